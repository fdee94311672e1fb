// A small core of the Clash family for tests and for running the program without the real
// core: it checks configurations as such a core does, serves the REST controller, and runs
// HTTP and SOCKS5 proxies that connect directly to their targets.
#include "CommandLine.h"
#include "ConfigLoader.h"
#include "CoreServer.h"
#include "Output.h"

#include <csignal>
#include <cstdio>
#include <filesystem>

#include <pthread.h>

using namespace velmor::standin;

namespace {

constexpr const char* kVersionLine = "velmor stand-in core 1.0 (Clash-family controller, direct connections only)";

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

} // namespace

int main(int argc, char** argv)
{
    // On the console host's pseudo-terminal every line must show up as it is written.
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    std::signal(SIGPIPE, SIG_IGN);
    // Blocked before any thread starts, so only the wait below ever takes these signals.
    const sigset_t endSignals = EndSignals();
    pthread_sigmask(SIG_BLOCK, &endSignals, nullptr);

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
    std::filesystem::create_directories(line.home, ec);
    if (!std::filesystem::is_directory(line.home, ec)) {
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

    int received = 0;
    sigwait(&endSignals, &received);
    PrintLine(std::string("received ") + (received == SIGINT ? "SIGINT" : received == SIGTERM ? "SIGTERM" : "SIGHUP") +
              ", stopping");
    server.stop();
    PrintLine("stopped");
    return 0;
}
