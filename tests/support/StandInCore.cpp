#include "StandInCore.h"

#include "Ports.h"

#include <csignal>
#include <random>
#include <stdexcept>

#include <httplib.h>

namespace velmor::test {

namespace {

// Thirty-two hex digits, each taken from one random_device draw modulo 16.
std::string RandomSecret()
{
    std::random_device device;
    static const char* digits = "0123456789abcdef";
    std::string secret;
    for (int i = 0; i < 32; ++i)
        secret += digits[device() % 16];
    return secret;
}

} // namespace

StandInCore::StandInCore(Options options) : home_(std::make_unique<TempDir>())
{
    if (options.withSecret)
        secret_ = RandomSecret();
    // Ports picked free can be taken by a parallel test before the core binds them; the
    // core then runs without that listener (or exits, for the controller's port), and
    // another set is tried.
    for (int attempt = 0; attempt < 5; ++attempt)
        if (launch(options))
            return;
    // process_ holds the last attempt's core, so its output explains the final failure.
    std::string output = process_ ? process_->output() : std::string();
    throw std::runtime_error("stand-in core did not come up:\n" + output);
}

StandInCore::~StandInCore()
{
    // SIGINT lets the core shut itself down, and the wait is bounded at ten seconds.
    if (process_ && process_->running()) {
        process_->signal(SIGINT);
        process_->wait(std::chrono::seconds(10));
    }
}

std::string StandInCore::baseYaml() const
{
    // Only numbers and the hex secret go in, so joining the text cannot change the document.
    std::string yaml = "port: " + std::to_string(httpPort_) + "\nsocks-port: " + std::to_string(socksPort_) +
                       "\nallow-lan: false\nexternal-controller: 127.0.0.1:" + std::to_string(controllerPort_) + "\n";
    if (!secret_.empty())
        yaml += "secret: \"" + secret_ + "\"\n";
    return yaml;
}

std::string StandInCore::writeFile(const std::string& name, const std::string& content) const
{
    std::string path = home_->file(name);
    WriteFile(path, content);
    return path;
}

bool StandInCore::launch(const Options& options)
{
    // Drops the previous attempt's process before new ports are chosen.
    process_.reset();
    // The three ports are picked independently, so a repeat is possible, and the loop redraws all
    // three until they differ.
    do {
        httpPort_ = PickFreePort();
        socksPort_ = PickFreePort();
        controllerPort_ = PickFreePort();
    } while (httpPort_ == socksPort_ || httpPort_ == controllerPort_ || socksPort_ == controllerPort_);
    startConfig_ = writeFile("config_info.yaml", baseYaml() + options.extraYaml);
    ChildProcess::Options child;
    child.env = options.env;
    process_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{BinPath("Assets/syscode"), "-d", home_->path(), "-f", startConfig_}, child);
    // The wait stops early when the core exits, which the check below counts as a failure, or once
    // the controller answers with 200.
    bool up = WaitFor([this] { return !process_->running() || call("GET", "/version").status == 200; },
                      std::chrono::seconds(30));
    if (!up || !process_->running())
        return false;
    const std::string output = process_->output();
    // A line of its own, ended by "\n" (or "\r\n" where the system's text output adds it).
    auto says = [&output](const std::string& line) {
        const size_t at = output.find(line);
        return at != std::string::npos && at + line.size() < output.size()
            && (output[at + line.size()] == '\n' || output[at + line.size()] == '\r');
    };
    // A listener missing from the output means its port was taken, so the core is stopped and the
    // caller tries another set of ports.
    for (const auto& [label, port] : {std::pair{"HTTP", httpPort_}, std::pair{"SOCKS", socksPort_}}) {
        if (!says(std::string(label) + " proxy listening at 127.0.0.1:" + std::to_string(port))) {
            process_->signal(SIGINT);
            process_->wait(std::chrono::seconds(10));
            return false;
        }
    }
    return true;
}

ControllerReply StandInCore::call(const std::string& method, const std::string& path, const std::string& body) const
{
    // Without a secret, no Authorization header is sent.
    return callAs(secret_.empty() ? std::nullopt : std::optional<std::string>("Bearer " + secret_), method, path, body);
}

ControllerReply StandInCore::callAs(std::optional<std::string> authorization, const std::string& method,
                                    const std::string& path, const std::string& body) const
{
    httplib::Client client("127.0.0.1", controllerPort_);
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(std::chrono::seconds(30));
    httplib::Headers headers;
    if (authorization)
        headers.emplace("Authorization", *authorization);
    const char* type = "application/json";
    httplib::Result result{nullptr, httplib::Error::Unknown};
    if (method == "GET")
        result = client.Get(path.c_str(), headers);
    else if (method == "PUT")
        result = client.Put(path.c_str(), headers, body, type);
    else if (method == "PATCH")
        result = client.Patch(path.c_str(), headers, body, type);
    else if (method == "POST")
        result = client.Post(path.c_str(), headers, body, type);
    else if (method == "DELETE")
        result = client.Delete(path.c_str(), headers, body, type);
    else
        throw std::invalid_argument("unsupported method " + method);
    // No connection or no answer gives the default reply, with status 0 and an empty body.
    if (!result)
        return {};
    return {result->status, result->body};
}

} // namespace velmor::test
