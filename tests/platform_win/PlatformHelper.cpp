// A second process for the Windows platform tests:
//   beacon NAME   holds the running-instance mark, says "created" or "exists" and, for each
//                 activation request, "activated"; ends when its input closes
//   lock PATH     opens the folder as the instance lock, says the error; ends with its input
//   interrupt     sends Ctrl+C to its own console and says what number the watch gave
//   session       says "ready", then the number the watch gave for a session's end
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <winsock2.h>
#include <windows.h>

#include "platform/FileSystem.h"
#include "platform/InstanceBeacon.h"
#include "platform/TerminationSignals.h"

namespace {

void Say(const std::string& text)
{
    std::printf("%s\n", text.c_str());
    std::fflush(stdout);
}

void WaitForInputEnd()
{
    char buffer[64];
    DWORD got = 0;
    while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0) {
    }
}

// The number the termination watch gives within the bound, 0 when none came.
int WaitForTermination(int seconds)
{
    SOCKET s = static_cast<SOCKET>(platform::TerminationSignals::Descriptor());
    fd_set readable;
    FD_ZERO(&readable);
    FD_SET(s, &readable);
    timeval bound{seconds, 0};
    if (select(0, &readable, nullptr, nullptr, &bound) != 1)
        return 0;
    return platform::TerminationSignals::Take();
}

} // namespace

int main(int argc, char** argv)
{
    if (argc < 2)
        return 2;
    _setmode(_fileno(stdout), _O_BINARY);
    const std::string mode = argv[1];
    if (mode == "beacon" && argc == 3) {
        std::unique_ptr<platform::InstanceBeacon> beacon;
        auto result = platform::InstanceBeacon::Create(argv[2], beacon);
        Say(result == platform::InstanceBeacon::Result::Created ? "created"
                : result == platform::InstanceBeacon::Result::AlreadyExists ? "exists" : "failed");
        if (beacon)
            beacon->SetActivateHandler([] { Say("activated"); return true; });
        WaitForInputEnd();
        return 0;
    }
    if (mode == "lock" && argc == 3) {
        Say(std::to_string(platform::OpenDirectoryLocked(argv[2])));
        WaitForInputEnd();
        return 0;
    }
    if (mode == "interrupt") {
        if (!platform::TerminationSignals::Install())
            return 3;
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Say(std::to_string(WaitForTermination(20)));
        return 0;
    }
    if (mode == "session") {
        if (!platform::TerminationSignals::Install())
            return 3;
        Say("ready");
        Say(std::to_string(WaitForTermination(30)));
        return 0;
    }
    return 2;
}
