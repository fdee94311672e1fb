#pragma once

#include <memory>
#include <optional>
#include <string>
#include <thread>

#include <nlohmann/json.hpp>

namespace httplib {
class Server;
struct Request;
struct Response;
}

namespace velmor::standin {

class CoreState;

// What the controller asks of the core beyond its state: loading a file and changing the
// general settings. Both answer the refusal's reason, or nothing on success.
class CoreControl {
public:
    virtual ~CoreControl() = default;
    virtual std::optional<std::string> loadFile(const std::string& path) = 0;
    virtual std::optional<std::string> loadText(const std::string& yaml) = 0;
    virtual std::optional<std::string> patchGeneral(const nlohmann::json& changes) = 0;
    virtual std::string startFile() const = 0;
    virtual std::string home() const = 0;
};

// The REST controller. Every request must carry "Authorization: Bearer <secret>" when a
// secret is set; the secret is fixed when the controller starts.
class Controller final {
public:
    Controller(CoreState& state, CoreControl& control, std::string secret);
    ~Controller();
    Controller(const Controller&) = delete;
    Controller& operator=(const Controller&) = delete;

    // Binds host:port and serves on a thread of its own; false and the reason when the
    // address cannot be taken.
    bool start(const std::string& host, uint16_t port, std::string& error);
    void stop();

private:
    bool authorized(const httplib::Request& request) const;
    void onGet(const httplib::Request& request, httplib::Response& response);
    void onPut(const httplib::Request& request, httplib::Response& response);
    void onPatch(const httplib::Request& request, httplib::Response& response);
    void putConfigs(const httplib::Request& request, httplib::Response& response);
    void putProxy(const std::string& name, const httplib::Request& request, httplib::Response& response);
    void getDelay(const std::string& name, const httplib::Request& request, httplib::Response& response);

    CoreState& state_;
    CoreControl& control_;
    std::string secret_;
    std::unique_ptr<httplib::Server> server_;
    std::thread thread_;
};

} // namespace velmor::standin
