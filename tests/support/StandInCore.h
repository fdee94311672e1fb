#pragma once

#include "ChildProcess.h"
#include "TempDir.h"

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>

namespace velmor::test {

// A controller answer; status 0 when the controller did not answer at all.
struct ControllerReply {
    int status = 0;
    std::string body;
};

// The stand-in core (BinPath("Assets/syscode")) as a real process: started with -d/-f on a
// minimal configuration of its own (free ports, allow-lan false, a random secret) in a
// temporary home folder, ready once its controller answers. Ended with SIGINT on
// destruction. Throws std::runtime_error with the core's output when it does not come up.
class StandInCore final {
public:
    struct Options {
        bool withSecret = true;
        std::string extraYaml;   // more top-level keys for the start configuration
        std::map<std::string, std::string> env;   // added to the core's environment
    };

    StandInCore() : StandInCore(Options{}) {}
    explicit StandInCore(Options options);
    ~StandInCore();
    StandInCore(const StandInCore&) = delete;
    StandInCore& operator=(const StandInCore&) = delete;

    uint16_t controllerPort() const { return controllerPort_; }
    uint16_t httpPort() const { return httpPort_; }
    uint16_t socksPort() const { return socksPort_; }
    const std::string& secret() const { return secret_; }   // empty without a secret
    const std::string& home() const { return home_->path(); }
    const std::string& startConfigPath() const { return startConfig_; }

    // The start configuration's listener and controller keys, a base for tests' own files.
    std::string baseYaml() const;
    // Writes a file into the home folder and returns its absolute path.
    std::string writeFile(const std::string& name, const std::string& content) const;

    // A controller request carrying the secret.
    ControllerReply call(const std::string& method, const std::string& path, const std::string& body = {}) const;
    // The same with the given Authorization header, or none when nullopt.
    ControllerReply callAs(std::optional<std::string> authorization, const std::string& method,
                           const std::string& path, const std::string& body = {}) const;

    ChildProcess& process() { return *process_; }

private:
    bool launch(const Options& options);

    std::unique_ptr<TempDir> home_;
    std::unique_ptr<ChildProcess> process_;
    std::string startConfig_;
    std::string secret_;
    uint16_t controllerPort_ = 0;
    uint16_t httpPort_ = 0;
    uint16_t socksPort_ = 0;
};

} // namespace velmor::test
