// velmor_test_service: a stand-in for the subscription service on 127.0.0.1, for the tests
// and for running the client without the real service.

#include "AccessLog.h"
#include "Connection.h"
#include "FaultPlan.h"
#include "Fixture.h"
#include "Options.h"
#include "RequestLog.h"
#include "Service.h"

#include <httplib.h>
#include <openssl/ssl.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <memory>
#include <thread>

#ifdef _WIN32
#include <windows.h>
#else
#include <pthread.h>
#include <unistd.h>
#endif

namespace {

using namespace velmor::testservice;

// The request to end: SIGINT or SIGTERM here, a console event (Ctrl+C, Ctrl+Break, the
// console closing) on Windows. Taken by one watcher thread alone.
#ifdef _WIN32
HANDLE g_endEvent = nullptr;

BOOL WINAPI OnConsoleEvent(DWORD)
{
    SetEvent(g_endEvent);
    return TRUE;
}

void RouteEndRequests()
{
    g_endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

void WaitForEndRequest()
{
    WaitForSingleObject(g_endEvent, INFINITE);
}

void WakeEndWaiter(std::thread&)
{
    SetEvent(g_endEvent);
}

int ProcessId()
{
    return static_cast<int>(GetCurrentProcessId());
}
#else
sigset_t EndSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    return set;
}

// Every thread starts with the signals blocked, so only the watcher's wait takes them.
void RouteEndRequests()
{
    const sigset_t set = EndSignals();
    pthread_sigmask(SIG_BLOCK, &set, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

void WaitForEndRequest()
{
    const sigset_t set = EndSignals();
    int sig = 0;
    sigwait(&set, &sig);
}

void WakeEndWaiter(std::thread& waiter)
{
    pthread_kill(waiter.native_handle(), SIGTERM);
}

int ProcessId()
{
    return static_cast<int>(getpid());
}
#endif

// Written next to the target and renamed into place, so a reader never sees half a number.
bool WritePortFile(const std::string& path, int port)
{
    std::string temp = path + ".tmp" + std::to_string(ProcessId());
    {
        std::ofstream out(temp, std::ios::binary | std::ios::trunc);
        out << port << "\n";
        if (!out.flush())
            return false;
    }
    if (std::rename(temp.c_str(), path.c_str()) != 0) {
        std::remove(temp.c_str());
        return false;
    }
    return true;
}

std::unique_ptr<httplib::Server> MakeServer(const Options& options, std::string& error)
{
    if (options.certPath.empty())
        return std::make_unique<httplib::Server>();
    auto server = std::make_unique<httplib::SSLServer>(options.certPath.c_str(), options.keyPath.c_str());
    if (!server->is_valid()) {
        error = "cannot use the certificate " + options.certPath + " with the key " + options.keyPath;
        return nullptr;
    }
    if (options.tlsMaxVersion == "1.2")
        SSL_CTX_set_max_proto_version(server->ssl_context(), TLS1_2_VERSION);
    return server;
}

int Run(const Options& options)
{
    Fixture fixture;
    try {
        fixture = Fixture::Load(options.fixturePath);
    } catch (const std::exception& e) {
        std::cerr << "velmor_test_service: " << e.what() << "\n";
        return 1;
    }

    FaultPlan faults;
    for (const auto& text : options.faults) {
        try {
            nlohmann::json control = nlohmann::json::parse(text);
            std::optional<Fault> fault = ParseFault(control);
            if (!fault)
                throw std::invalid_argument("no fault given");
            faults.add(std::move(*fault));
        } catch (const std::exception& e) {
            std::cerr << "velmor_test_service: --fault: " << e.what() << "\n";
            return 2;
        }
    }

    AccessLog access;
    if (!options.logPath.empty() && !access.open(options.logPath)) {
        std::cerr << "velmor_test_service: cannot append to " << options.logPath << "\n";
        return 1;
    }

    std::string error;
    std::unique_ptr<httplib::Server> server = MakeServer(options, error);
    if (!server) {
        std::cerr << "velmor_test_service: " << error << "\n";
        return 1;
    }
    // Keep-alive connections hold a worker each; the client, the tests and delayed
    // requests together need more than httplib's default handful.
    server->new_task_queue = [] { return new httplib::ThreadPool(64); };
    server->set_payload_max_length(1 << 20);
    // A reply's head and body go out in separate writes; without this the body waits
    // for the client's delayed acknowledgement of the head (some 40 ms per request).
    server->set_tcp_nodelay(true);

    int port = options.port;
    if (port == 0) {
        port = server->bind_to_any_port("127.0.0.1");
        if (port <= 0) {
            std::cerr << "velmor_test_service: cannot listen on 127.0.0.1\n";
            return 1;
        }
    } else if (!server->bind_to_port("127.0.0.1", port)) {
        std::cerr << "velmor_test_service: cannot listen on 127.0.0.1:" << port << "\n";
        return 1;
    }

    const std::string scheme = options.certPath.empty() ? "http" : "https";
    fixture.applyBase(scheme + "://127.0.0.1:" + std::to_string(port));
    RequestLog requests;
    Service service(std::move(fixture), faults, requests, access);
    service.install(*server);

    if (!options.portFile.empty() && !WritePortFile(options.portFile, port)) {
        std::cerr << "velmor_test_service: cannot write " << options.portFile << "\n";
        return 1;
    }
    std::cout << "velmor_test_service: listening on " << scheme << "://127.0.0.1:" << port << std::endl;

    // A signal that comes before the watcher waits stays pending (it is blocked everywhere),
    // so none is lost.
    std::atomic<bool> signalled{false};
    std::atomic<bool> listenEnded{false};
    std::thread watcher([&] {
        WaitForEndRequest();
        if (listenEnded)
            return;
        signalled = true;
        service.stop();
        // A stop that lands before the accept loop runs is lost, so repeat it until the
        // loop has ended; idle kept-alive connections would hold their workers for seconds.
        while (!listenEnded) {
            server->stop();
            DropAllConnections(port);
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    });

    bool ok = server->listen_after_bind();
    listenEnded = true;
    if (!signalled)
        WakeEndWaiter(watcher);
    watcher.join();
    service.stop();
    if (signalled)
        return 0;
    std::cerr << "velmor_test_service: the server stopped unexpectedly\n";
    return ok ? 0 : 1;
}

} // namespace

int main(int argc, char** argv)
{
    RouteEndRequests();

    std::string error;
    std::optional<Options> options = ParseOptions(std::vector<std::string>(argv + 1, argv + argc), error);
    if (!options) {
        std::cerr << "velmor_test_service: " << error << "\n" << UsageText();
        return 2;
    }
    if (options->help) {
        std::cout << UsageText();
        return 0;
    }
    return Run(*options);
}
