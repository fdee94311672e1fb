#include "ChildProcess.h"

#include "TempDir.h"
#include "WindowOfProcess.h"

#include <csignal>
#include <cstdlib>
#include <mutex>
#include <stdexcept>

#include <windows.h>

#include "platform/Process.h"
#include "platform/WinText.h"

namespace velmor::test {

namespace {

int g_counter = 0;

// The process handles of the children, by id (the class keeps only the id).
std::mutex g_lock;
std::map<pid_t, HANDLE> g_handles;

HANDLE HandleOf(pid_t pid)
{
    std::lock_guard lock(g_lock);
    auto it = g_handles.find(pid);
    return it == g_handles.end() ? nullptr : it->second;
}

// One argument quoted so the C runtime's splitting gives it back unchanged.
void AppendQuoted(std::wstring& line, const std::wstring& arg)
{
    if (!line.empty())
        line += L' ';
    if (!arg.empty() && arg.find_first_of(L" \t\"") == std::wstring::npos) {
        line += arg;
        return;
    }
    line += L'"';
    size_t slashes = 0;
    for (wchar_t c : arg) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        line.append(c == L'"' ? slashes * 2 + 1 : slashes, L'\\');
        slashes = 0;
        line += c;
    }
    line.append(slashes * 2, L'\\');
    line += L'"';
}

// Our environment with the options applied, as a block for CreateProcessW.
std::wstring EnvironmentBlock(const ChildProcess::Options& options)
{
    std::map<std::wstring, std::wstring> vars;
    if (wchar_t* env = GetEnvironmentStringsW()) {
        for (const wchar_t* p = env; *p; p += wcslen(p) + 1) {
            std::wstring entry(p);
            size_t eq = entry.find(L'=', 1);
            if (eq != std::wstring::npos)
                vars[entry.substr(0, eq)] = entry.substr(eq + 1);
        }
        FreeEnvironmentStringsW(env);
    }
    for (const auto& name : options.unsetEnv)
        vars.erase(platform::WideFromUtf8(name));
    for (const auto& [k, v] : options.env)
        vars[platform::WideFromUtf8(k)] = platform::WideFromUtf8(v);
    std::wstring block;
    for (const auto& [k, v] : vars)
        block += k + L'=' + v + L'\0';
    block += L'\0';
    return block;
}

// Whether the program runs in a console (and so gets one of its own from us); a GUI
// program has none.
bool IsConsoleProgram(std::wstring path)
{
    if (GetFileAttributesW(path.c_str()) == INVALID_FILE_ATTRIBUTES)
        path += L".exe";
    HANDLE file = CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr, OPEN_EXISTING, 0,
                              nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    IMAGE_DOS_HEADER dos{};
    IMAGE_NT_HEADERS64 nt{};
    DWORD got = 0;
    bool console = ReadFile(file, &dos, sizeof dos, &got, nullptr) && got == sizeof dos
        && dos.e_magic == IMAGE_DOS_SIGNATURE && SetFilePointer(file, dos.e_lfanew, nullptr, FILE_BEGIN) != INVALID_SET_FILE_POINTER
        && ReadFile(file, &nt, sizeof nt, &got, nullptr) && got == sizeof nt && nt.Signature == IMAGE_NT_SIGNATURE
        && nt.OptionalHeader.Subsystem == IMAGE_SUBSYSTEM_WINDOWS_CUI;
    CloseHandle(file);
    return console;
}

std::map<pid_t, bool> g_console; // by id: whether the child has a console of its own

// The job of this test process's children: it ends them when the process ends without their
// destructors (killed, or a time-out's kill), as their own process group does on Linux, so
// none of them outlives the test holding the test runner's output. What they start leaves
// the job at once (silently), free to be put in jobs of its own (the program's core host).
HANDLE ChildrenJob()
{
    static HANDLE job = [] {
        HANDLE made = CreateJobObjectW(nullptr, nullptr);
        JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
        limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_SILENT_BREAKAWAY_OK;
        if (made && !SetInformationJobObject(made, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
            CloseHandle(made);
            made = nullptr;
        }
        return made;
    }();
    return job;
}

// Ctrl+C or Ctrl+Break in the child's own console, sent from a process attached to it.
bool SendConsoleEvent(pid_t pid, DWORD event)
{
    std::wstring line = L"\"" + platform::WideFromUtf8(BinPath(platform::ProgramFileName("velmor_console_event"))) + L"\" " + std::to_wstring(pid) + L" " +
                        std::to_wstring(event);
    STARTUPINFOW si{};
    si.cb = sizeof si;
    PROCESS_INFORMATION pi{};
    if (!CreateProcessW(nullptr, line.data(), nullptr, nullptr, FALSE, CREATE_NO_WINDOW, nullptr, nullptr, &si, &pi))
        return false;
    DWORD code = 1;
    if (WaitForSingleObject(pi.hProcess, 30000) == WAIT_OBJECT_0)
        GetExitCodeProcess(pi.hProcess, &code);
    CloseHandle(pi.hThread);
    CloseHandle(pi.hProcess);
    return code == 0;
}

// The session's end, as the system tells a GUI program of ours.
bool EndSession(pid_t pid)
{
    HWND window = nullptr;
    // The hidden window through which a program of ours hears of the session's end.
    WaitFor([&] { return (window = FindWindowOfProcess(static_cast<DWORD>(pid), L"com.orvanta.velmor.Session", false)); },
            std::chrono::seconds(10));
    if (!window)
        return false;
    DWORD_PTR answer = 0;
    SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer);
    return PostMessageW(window, WM_ENDSESSION, TRUE, 0) != FALSE;
}

} // namespace

ChildProcess::ChildProcess(std::vector<std::string> argv, Options options)
{
    const char* tmp = std::getenv("TEMP");
    outputPath_ = std::string(tmp && *tmp ? tmp : ".") + "\\velmor-child-" + std::to_string(GetCurrentProcessId()) +
                  "-" + std::to_string(++g_counter) + ".log";

    SECURITY_ATTRIBUTES inherit{sizeof(SECURITY_ATTRIBUTES), nullptr, TRUE};
    HANDLE out = CreateFileW(platform::WideFromUtf8(outputPath_).c_str(), GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit,
                             CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (out == INVALID_HANDLE_VALUE)
        throw std::runtime_error("cannot create child output file");
    HANDLE in = CreateFileW(L"NUL", GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE, &inherit, OPEN_EXISTING, 0,
                            nullptr);

    std::wstring line;
    for (const auto& a : argv)
        AppendQuoted(line, platform::WideFromUtf8(a));
    std::wstring env = EnvironmentBlock(options);
    std::wstring dir = platform::WideFromUtf8(options.workDir);

    // A console program gets a hidden console of its own: what a Ctrl+C or Ctrl+Break
    // there reaches is the child alone.
    const bool console = !argv.empty() && IsConsoleProgram(platform::WideFromUtf8(argv.front()));
    STARTUPINFOW si{};
    si.cb = sizeof si;
    si.dwFlags = STARTF_USESTDHANDLES | (console ? STARTF_USESHOWWINDOW : 0);
    si.wShowWindow = SW_HIDE;
    si.hStdInput = in;
    si.hStdOutput = out;
    si.hStdError = out;
    PROCESS_INFORMATION pi{};
    const DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT | (console ? CREATE_NEW_CONSOLE : 0);
    BOOL ok = CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, env.data(),
                             dir.empty() ? nullptr : dir.c_str(), &si, &pi);
    const DWORD error = ok ? 0 : GetLastError();
    CloseHandle(out);
    if (in != INVALID_HANDLE_VALUE)
        CloseHandle(in);
    if (!ok)
        throw std::runtime_error("cannot start " + (argv.empty() ? std::string() : argv.front()) + " (error " +
                                 std::to_string(error) + ")");
    // In the job before it runs a single instruction.
    if (HANDLE job = ChildrenJob())
        AssignProcessToJobObject(job, pi.hProcess);
    ResumeThread(pi.hThread);
    CloseHandle(pi.hThread);
    pid_ = static_cast<pid_t>(pi.dwProcessId);
    std::lock_guard lock(g_lock);
    g_handles[pid_] = pi.hProcess;
    g_console[pid_] = console;
}

ChildProcess::~ChildProcess()
{
    if (running()) {
        TerminateProcess(HandleOf(pid_), 137);
        wait(std::chrono::seconds(10));
    }
    {
        std::lock_guard lock(g_lock);
        auto it = g_handles.find(pid_);
        if (it != g_handles.end()) {
            CloseHandle(it->second);
            g_handles.erase(it);
        }
        g_console.erase(pid_);
    }
    DeleteFileW(platform::WideFromUtf8(outputPath_).c_str());
}

bool ChildProcess::running()
{
    if (status_)
        return false;
    HANDLE h = HandleOf(pid_);
    if (!h)
        return false;
    if (WaitForSingleObject(h, 0) != WAIT_OBJECT_0)
        return true;
    DWORD code = 0;
    GetExitCodeProcess(h, &code);
    status_ = static_cast<int>(code);
    return false;
}

// Windows has no signals for other processes. A request to end takes the system's own
// form: SIGINT a Ctrl+C and SIGTERM a Ctrl+Break (a Ctrl+C where the system cannot make
// one) in the child's console, or, for a GUI program, the session's end. Any other signal (or a request the child cannot be given)
// ends the child at once, its exit code telling which one it was (128 + the number, as a
// shell reports it).
void ChildProcess::signal(int sig)
{
    if (!running())
        return;
    bool console = false;
    {
        std::lock_guard lock(g_lock);
        console = g_console[pid_];
    }
    if (sig == SIGINT || sig == SIGTERM) {
        // Wine generates no Ctrl+Break (only Ctrl+C): there a SIGTERM is a Ctrl+C as well.
        if (console ? (sig == SIGTERM && SendConsoleEvent(pid_, CTRL_BREAK_EVENT)) || SendConsoleEvent(pid_, CTRL_C_EVENT)
                    : EndSession(pid_))
            return;
    }
    TerminateProcess(HandleOf(pid_), static_cast<UINT>(128 + sig));
}

std::optional<int> ChildProcess::wait(std::chrono::milliseconds timeout)
{
    WaitFor([this] { return !running(); }, timeout);
    return status_;
}

std::optional<int> ChildProcess::exitCode(std::chrono::milliseconds timeout)
{
    return wait(timeout);
}

std::string ChildProcess::output() const
{
    return ReadFile(outputPath_);
}

} // namespace velmor::test
