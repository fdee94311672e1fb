// A second process for the Windows platform tests:
//   beacon NAME   holds the running-instance mark, says "created" or "exists" and, for each
//                 activation request, "activated"; ends when its input closes
//   lock PATH     opens the folder as the instance lock, says the error; ends with its input
//   interrupt     sends Ctrl+C to its own console and says what number the watch gave
//   session       says "ready", then the number the watch gave for a session's end
//   notice        with the termination watch installed, shows the second instance's notice
//                 and says "answered" once it is closed
//   touch PATH    creates the file, then runs until it is ended
//   parent PATH   starts "touch PATH" suspended in a job of its own, resumes it, says the
//                 child's id and runs until it is ended
//   until-ctrl-c PATH  creates the file once Ctrl+C would reach it, ends with 0 on Ctrl+C
//   console-host PATH  in its own console: starts "until-ctrl-c PATH" suspended there,
//                 resumes it, sends Ctrl+C to the console and says the child's exit code
//   console-reader PATH  with no console of its own: takes a hidden console, starts
//                 "until-ctrl-c PATH" in it, reads what it wrote there, stops it with
//                 Ctrl+C and says "read <0|1> exit <code>"
//   -d HOME -f CONFIG  a core: writes "hello from core" on its console, creates CONFIG +
//                 ".running", and ends with 0 on the first Ctrl+C
//   echo          copies its input to its output, then ends with 7
//   args ...      says its arguments, each between brackets
//   block NAME    opens the shared block of the launch NAME, writes "seen" at its start
//                 and signals its event (platform/LaunchNames.h)
#include <cstdio>
#include <cstring>
#include <optional>
#include <string>

#include <fcntl.h>
#include <io.h>
#include <winsock2.h>
#include <windows.h>

#include "platform/CoreHostIpc.h"
#include "platform/LaunchNames.h"
#include "platform/FileSystem.h"
#include "platform/InstanceBeacon.h"
#include "platform/NoticeBox.h"
#include "platform/Process.h"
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

void Touch(const char* path)
{
    if (FILE* f = std::fopen(path, "w"))
        std::fclose(f);
}

bool Exists(const char* path)
{
    return GetFileAttributesA(path) != INVALID_FILE_ATTRIBUTES;
}

std::string Self()
{
    char path[MAX_PATH];
    GetModuleFileNameA(nullptr, path, MAX_PATH);
    return path;
}

HANDLE g_ctrlC = nullptr;

BOOL WINAPI OnCtrlC(DWORD event)
{
    if (event != CTRL_C_EVENT)
        return FALSE;
    SetEvent(g_ctrlC);
    return TRUE;
}

// Starts "until-ctrl-c PATH" suspended on our console, as the core host starts the core,
// ignores Ctrl+C from then on, resumes it and waits until Ctrl+C would reach it.
std::shared_ptr<platform::ProcessHandle> StartCoreInOurConsole(const char* path)
{
    platform::SpawnRequest request;
    request.program = Self();
    request.arguments = {"until-ctrl-c", path};
    uint32_t error = 0;
    pid_t child = platform::SpawnSuspended(request, error);
    std::shared_ptr<platform::ProcessHandle> handle;
    if (child < 0 || platform::ProcessHandle::Open(child, true, handle) != 0)
        return nullptr;
    // Only now, so the child does not start out ignoring Ctrl+C as well.
    platform::IgnoreInterruptSignal();
    if (!platform::Resume(child))
        return nullptr;
    for (int i = 0; i < 600 && !Exists(path); ++i)
        Sleep(50);
    return handle;
}

std::string ExitOf(platform::ProcessHandle& process)
{
    std::optional<int> code = process.WaitForExit(30000) ? process.Reap(true) : std::nullopt;
    return code ? std::to_string(*code) : "running";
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
    if (mode == "notice") {
        if (!platform::TerminationSignals::Install() || !platform::ShowSystemNotice(u"velmor 正在运行中."))
            return 3;
        Say("answered");
        return 0;
    }
    if (mode == "touch" && argc == 3) {
        Touch(argv[2]);
        Sleep(INFINITE);
    }
    if (mode == "parent" && argc == 3) {
        platform::SpawnRequest request;
        request.program = Self();
        request.arguments = {"touch", argv[2]};
        request.ownProcessGroup = true;
        uint32_t error = 0;
        pid_t child = platform::SpawnSuspended(request, error);
        if (child < 0 || !platform::Resume(child))
            return 3;
        Say(std::to_string(child));
        Sleep(INFINITE);
    }
    if (mode == "until-ctrl-c" && argc == 3) {
        g_ctrlC = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(OnCtrlC, TRUE);
        // Written to the console itself, as a core on it writes.
        HANDLE console = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                     nullptr, OPEN_EXISTING, 0, nullptr);
        DWORD written = 0;
        WriteConsoleA(console, "core ready\n", 11, &written, nullptr);
        Touch(argv[2]);
        return WaitForSingleObject(g_ctrlC, 60000) == WAIT_OBJECT_0 ? 0 : 4;
    }
    if (mode == "console-host" && argc == 3) {
        auto core = StartCoreInOurConsole(argv[2]);
        if (!core)
            return 3;
        GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0);
        Say(ExitOf(*core));
        return 0;
    }
    if (mode == "console-reader" && argc == 3) {
        std::unique_ptr<platform::PseudoTerminal> console;
        if (platform::PseudoTerminal::Open(console) != 0)
            return 3;
        auto core = StartCoreInOurConsole(argv[2]);
        if (!core)
            return 3;
        std::string text;
        for (int i = 0; i < 100 && text.find("core ready") == std::string::npos; ++i) {
            if (platform::WaitAny({console->Master()}, 1000) == 0) {
                if (auto data = console->ReadAvailable())
                    text += *data;
            }
        }
        console->Write("\x03");
        Say(std::string("read ") + (text.find("core ready\n") != std::string::npos ? "1" : "0") + " exit " + ExitOf(*core));
        return 0;
    }
    if (mode == "-d" && argc == 5) {
        g_ctrlC = CreateEventW(nullptr, TRUE, FALSE, nullptr);
        SetConsoleCtrlHandler(OnCtrlC, TRUE);
        std::printf("hello from core\n");
        std::fflush(stdout);
        Touch((std::string(argv[4]) + ".running").c_str());
        return WaitForSingleObject(g_ctrlC, INFINITE) == WAIT_OBJECT_0 ? 0 : 4;
    }
    if (mode == "echo") {
        char buffer[256];
        DWORD got = 0, put = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), buffer, sizeof buffer, &got, nullptr) && got > 0)
            WriteFile(GetStdHandle(STD_OUTPUT_HANDLE), buffer, got, &put, nullptr);
        return 7;
    }
    if (mode == "args") {
        std::string said;
        for (int i = 2; i < argc; ++i)
            said += std::string("[") + argv[i] + "]";
        Say(said);
        return 0;
    }
    if (mode == "block" && argc == 3) {
        std::unique_ptr<platform::SharedBlock> block;
        std::unique_ptr<platform::NamedEvent> event;
        if (platform::SharedBlock::Open(platform::LaunchName(argv[2], platform::LaunchObject::kBlock), block) != 0
            || platform::NamedEvent::Open(platform::LaunchName(argv[2], platform::LaunchObject::kEvent), event) != 0)
            return 3;
        std::memcpy(block->Data(), "seen", 4);
        return event->Signal() ? 0 : 4;
    }
    return 2;
}
