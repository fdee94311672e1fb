/*
 * Runs the test service as a child process and drives its control endpoints over HTTP. The
 * constructor starts the service with port 0 and a port file, then polls that file with WaitFor
 * until a port is read or the child has exited. control, requests and reset each send one request
 * through call, which uses https when "--cert" was among the extra arguments. The destructor sends
 * SIGTERM only while the child still runs.
 */
#include "TestService.h"

#include <httplib.h>

#include <algorithm>
#include <csignal>
#include <stdexcept>

namespace velmor::test {

namespace {

int ReadPort(const std::string& path)
{
    std::string text = ReadFile(path);
    // A file without its closing newline may still be half written, so it counts as no port yet:
    // "41" from "4123\n" gives 0.
    if (text.empty() || text.back() != '\n')
        return 0;
    try {
        int port = std::stoi(text);
        // An unparsable or out-of-range value also gives 0, the one value meaning "no port".
        return port > 0 && port < 65536 ? port : 0;
    } catch (const std::exception&) {
        return 0;
    }
}

} // namespace

TestService::TestService(std::vector<std::string> extraArgs)
    : secure_(std::find(extraArgs.begin(), extraArgs.end(), "--cert") != extraArgs.end())
{
    const std::string portFile = dir_.file("port");
    std::vector<std::string> argv = {BinPath("velmor_test_service"), "--port", "0", "--port-file", portFile};
    argv.insert(argv.end(), extraArgs.begin(), extraArgs.end());
    child_ = std::make_unique<ChildProcess>(argv);

    int port = 0;
    WaitFor([&] {
        port = ReadPort(portFile);
        // The wait also ends once the child has exited, so a service that fails at start does not
        // hold the test for the whole bound.
        return port != 0 || !child_->running();
    });
    // Port 0 here means the wait timed out or the child ended; its output goes into the message.
    if (port == 0)
        throw std::runtime_error("velmor_test_service did not start: " + child_->output());
    port_ = static_cast<uint16_t>(port);
}

TestService::~TestService()
{
    if (child_ && child_->running())
        stop();
}

std::string TestService::baseUrl() const
{
    return (secure_ ? "https://" : "http://") + hostSpec();
}

std::string TestService::hostSpec() const
{
    return "127.0.0.1:" + std::to_string(port_);
}

bool TestService::control(const std::string& json)
{
    return call("POST", "/__control", json, nullptr) == 200;
}

std::string TestService::requests()
{
    std::string reply;
    call("GET", "/__requests", std::string(), &reply);
    return reply;
}

bool TestService::reset()
{
    return call("POST", "/__reset", std::string(), nullptr) == 200;
}

std::optional<int> TestService::stop()
{
    child_->signal(SIGTERM);
    return child_->exitCode(std::chrono::seconds(30));
}

int TestService::call(const std::string& method, const std::string& path, const std::string& body,
                      std::string* reply)
{
    httplib::Client client(baseUrl());
    // Verification is off so that a service started with a self-signed certificate can be reached.
    client.enable_server_certificate_verification(false);
    client.set_connection_timeout(std::chrono::seconds(10));
    client.set_read_timeout(std::chrono::seconds(30));
    client.set_keep_alive(false);
    // Any method other than "POST" is sent as a GET.
    httplib::Result result = method == "POST" ? client.Post(path, body, "application/json") : client.Get(path);
    // 0 cannot be confused with a real HTTP status.
    if (!result)
        return 0;
    if (reply)
        *reply = result->body;
    return result->status;
}

} // namespace velmor::test
