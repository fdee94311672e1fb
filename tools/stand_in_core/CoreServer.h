#pragma once

#include "Controller.h"
#include "CoreState.h"
#include "Net.h"
#include "ProxyListener.h"
#include "SessionPool.h"

#include <memory>
#include <mutex>
#include <optional>
#include <string>

namespace velmor::standin {

// The running core: its state, its proxy listeners, its sessions and its controller.
// Loads and setting changes are all-or-nothing: a refused one leaves everything running
// as it was. A listener port that is taken is not a refusal: that listener stays off.
class CoreServer final : public CoreControl {
public:
    CoreServer(std::string home, std::string startFile);
    ~CoreServer() override;
    CoreServer(const CoreServer&) = delete;
    CoreServer& operator=(const CoreServer&) = delete;

    // Opens the listeners and the controller of the start configuration; false after
    // printing why one could not be opened.
    bool start(CoreConfig config);
    // Closes the listeners and the controller, ends the sessions and joins every thread.
    void stop();

    std::optional<std::string> loadFile(const std::string& path) override;
    std::optional<std::string> loadText(const std::string& yaml) override;
    std::optional<std::string> patchGeneral(const nlohmann::json& changes) override;
    std::string startFile() const override { return startFile_; }
    std::string home() const override { return home_; }

private:
    enum class Inbound { Http, Socks, Mixed };

    std::optional<std::string> apply(CoreConfig config, const std::string& source);
    // Opens and closes proxy listeners to match next; a port that cannot be opened is
    // printed and set to 0 in next.
    void moveListeners(GeneralConfig& next);   // applyMutex_ held
    ProxyListener::Handler handlerFor(Inbound kind, uint16_t port);
    void describe(const CoreConfig& config, const std::string& source) const;

    std::string home_;
    std::string startFile_;
    CoreState state_;
    StopSignal stop_;
    SessionPool sessions_;
    std::mutex applyMutex_;
    std::unique_ptr<ProxyListener> http_;
    std::unique_ptr<ProxyListener> socks_;
    std::unique_ptr<ProxyListener> mixed_;
    std::unique_ptr<Controller> controller_;
    std::string controllerAddress_;   // as started; loads do not move the controller
    std::string controllerSecret_;
    bool stopped_ = false;
};

} // namespace velmor::standin
