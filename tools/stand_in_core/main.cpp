// A small core of the Clash family for tests and for running the program without the real
// core: it checks configurations as such a core does, serves the REST controller, and runs
// HTTP and SOCKS5 proxies that connect directly to their targets.
#include "CommandLine.h"
#include "ConfigLoader.h"
#include "CoreServer.h"
#include "Output.h"
#include "SystemText.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#ifdef _WIN32
#include <winsock2.h>
#include <windows.h>
#else
#include <pthread.h>
#endif

using namespace velmor::standin;

namespace {

constexpr const char* kVersionLine = "velmor stand-in core 1.0 (Clash-family controller, direct connections only)";

#ifdef _WIN32
// Console events (Ctrl+C, Ctrl+Break, the console closing) end the core like the signals do
// elsewhere; the handler runs on a thread of its own and only wakes the main thread.
HANDLE g_endEvent = nullptr;
DWORD g_endType = 0;

BOOL WINAPI OnConsoleEvent(DWORD type)
{
    g_endType = type;
    SetEvent(g_endEvent);
    return TRUE;
}

const char* WaitForEnd()
{
    WaitForSingleObject(g_endEvent, INFINITE);
    return g_endType == CTRL_C_EVENT ? "SIGINT" : g_endType == CTRL_BREAK_EVENT ? "SIGTERM" : "SIGHUP";
}
#else
sigset_t EndSignals()
{
    sigset_t set;
    sigemptyset(&set);
    sigaddset(&set, SIGINT);
    sigaddset(&set, SIGTERM);
    // The program's console host closing the terminal ends the core like Ctrl+C would.
    sigaddset(&set, SIGHUP);
    return set;
}
#endif

int RunCore(int argc, char** argv)
{
    // On the console host's pseudo-terminal every line must show up as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
#ifdef _WIN32
    WSADATA winsock{};
    WSAStartup(MAKEWORD(2, 2), &winsock);
    g_endEvent = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
    std::signal(SIGPIPE, SIG_IGN);
    // Blocked before any thread starts, so only the wait below ever takes these signals.
    const sigset_t endSignals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);
#endif

    const CommandLine line = ParseCommandLine(argc, argv);
    if (!line.error.empty()) {
        PrintLine(line.error);
        PrintLine(Usage());
        return 2;
    }
    if (line.help) {
        PrintLine(Usage());
        return 0;
    }
    if (line.version) {
        PrintLine(kVersionLine);
        return 0;
    }

    std::error_code ec;
    std::filesystem::create_directories(PathFromUtf8(line.home), ec);
    if (!std::filesystem::is_directory(PathFromUtf8(line.home), ec)) {
        PrintLine("home directory " + line.home + " cannot be used");
        return 1;
    }

    CoreConfig config;
    try {
        config = LoadConfigFile(line.configFile, line.home);
    } catch (const ConfigError& e) {
        PrintLine(std::string("parse config error: ") + e.what());
        return 1;
    }
    if (line.testOnly) {
        PrintLine("configuration file " + line.configFile + " test is successful");
        return 0;
    }

    PrintLine(std::string(kVersionLine) + ", home " + line.home);
    CoreServer server(line.home, line.configFile);
    if (!server.start(std::move(config))) {
        server.stop();
        return 1;
    }

#ifdef _WIN32
    PrintLine(std::string("received ") + WaitForEnd() + ", stopping");
#else
    int received = 0;
    sigwait(&endSignals, &received);
    PrintLine(std::string("received ") + (received == SIGINT ? "SIGINT" : received == SIGTERM ? "SIGTERM" : "SIGHUP") +
              ", stopping");
#endif
    server.stop();
    PrintLine("stopped");
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    const int code = RunCore(argc, argv);
    NoteExit(code);
    return code;
}
