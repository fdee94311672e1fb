// Sends a console event to the console of another process, as a user's Ctrl+C or
// Ctrl+Break there would: velmor_console_event PID EVENT (0 Ctrl+C, 1 Ctrl+Break).
// A process of its own, since a process can be attached to one console only.
#include <cstdlib>

#include <windows.h>

namespace {

// The event reaches this process too, now attached to that console: it is not ours.
BOOL WINAPI Ignore(DWORD)
{
    return TRUE;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc != 3)
        return 2;
    const DWORD pid = std::strtoul(argv[1], nullptr, 10);
    const DWORD event = std::strtoul(argv[2], nullptr, 10);
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT)
        return 2;
    FreeConsole();
    if (!AttachConsole(pid))
        return 3;
    SetConsoleCtrlHandler(Ignore, TRUE);
    return GenerateConsoleCtrlEvent(event, 0) ? 0 : 4;
}
