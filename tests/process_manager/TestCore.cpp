// The cores of the process-manager cases on Windows, in place of the Linux side's shell
// scripts. The test copies this program under the name it wants, with a text beside it
// ("<name>.mode": the name without ".exe") that says what the core does:
//   polite    says "hello from core" and its arguments; ends with 0 on the first Ctrl+C,
//             saying "bye"
//   counting  says "ready" and "int <n>" for the n-th Ctrl+C; runs until it is ended
//   quick     says "quick" and ends with 3
//   asking    says "ask", reads a line and says "got <line>"
// Each sets its Ctrl+C handler before it writes anything, and writes to its console as a
// core does; arguments are read from the wide command line and written as UTF-8.
#include <atomic>
#include <string>

#include <windows.h>

#include "platform/WinText.h"

namespace {

HANDLE g_output = nullptr;
HANDLE g_polite = nullptr;
std::atomic<int> g_interrupts{0};
bool g_counting = false;

void Say(const std::string& line)
{
    const std::string text = line + "\n";
    DWORD written = 0;
    WriteFile(g_output, text.data(), static_cast<DWORD>(text.size()), &written, nullptr);
}

BOOL WINAPI OnCtrlC(DWORD event)
{
    if (event != CTRL_C_EVENT)
        return FALSE;
    if (g_counting) {
        Say("int " + std::to_string(++g_interrupts));
        return TRUE;
    }
    Say("bye");
    SetEvent(g_polite);
    return TRUE;
}

// The mode written beside this program.
std::string Mode()
{
    wchar_t path[MAX_PATH];
    DWORD n = GetModuleFileNameW(nullptr, path, MAX_PATH);
    std::wstring name(path, n);
    if (name.size() > 4 && _wcsicmp(name.c_str() + name.size() - 4, L".exe") == 0)
        name.resize(name.size() - 4);
    HANDLE file = CreateFileW((name + L".mode").c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return "";
    char buffer[64];
    DWORD got = 0;
    ReadFile(file, buffer, sizeof buffer, &got, nullptr);
    CloseHandle(file);
    return std::string(buffer, got);
}

} // namespace

int wmain(int argc, wchar_t** argv)
{
    g_output = GetStdHandle(STD_OUTPUT_HANDLE);
    g_polite = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    const std::string mode = Mode();
    g_counting = mode == "counting";
    SetConsoleCtrlHandler(OnCtrlC, TRUE);
    if (mode == "polite") {
        std::string line = "hello from core";
        for (int i = 1; i < argc; ++i) {
            line += ' ';
            line += platform::Utf8FromWide(argv[i]);
        }
        Say(line);
        WaitForSingleObject(g_polite, INFINITE);
        return 0;
    }
    if (mode == "counting") {
        Say("ready");
        Sleep(INFINITE);
    }
    if (mode == "quick") {
        Say("quick");
        return 3;
    }
    if (mode == "asking") {
        Say("ask");
        std::string line;
        char c = 0;
        DWORD got = 0;
        while (ReadFile(GetStdHandle(STD_INPUT_HANDLE), &c, 1, &got, nullptr) && got == 1 && c != '\n') {
            if (c != '\r')
                line += c;
        }
        Say("got " + line);
        return 0;
    }
    return 2;
}
