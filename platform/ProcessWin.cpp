#include "Process.h"

#include <map>
#include <mutex>

#include <windows.h>

#include <tlhelp32.h>

#include "AppIdentity.h"
#include "WinHandles.h"
#include "WinText.h"

// Processes on Windows: a process handle is what waits and ends; "created suspended" is
// CREATE_SUSPENDED and Resume resumes the process's threads; a child that leads a group of
// its own is put, before it runs, into a job object that kills everything in it when the
// job's last handle closes (KillProcessGroup, or the end of this process). The "terminal"
// is this process's own hidden console, which a child started without one shares.
namespace platform {

namespace {

// What this process holds of the children it started: the job of a group leader.
std::mutex g_childrenLock;
std::map<pid_t, HANDLE> g_jobs;

// One argument quoted by the C runtime's rules, so SplitCommandLine gives it back.
std::wstring QuoteArgument(const std::wstring& argument)
{
    if (!argument.empty() && argument.find_first_of(L" \t\"") == std::wstring::npos)
        return argument;
    std::wstring quoted = L"\"";
    size_t slashes = 0;
    for (wchar_t c : argument) {
        if (c == L'\\') {
            ++slashes;
            continue;
        }
        quoted.append(c == L'"' ? 2 * slashes + 1 : slashes, L'\\');
        slashes = 0;
        quoted.push_back(c);
    }
    quoted.append(2 * slashes, L'\\');
    return quoted + L"\"";
}

// Our environment with the request's variables added or replaced, as a CreateProcessW block.
std::wstring EnvironmentBlock(const std::map<std::string, std::string>& extra)
{
    std::map<std::wstring, std::wstring, bool (*)(const std::wstring&, const std::wstring&)> variables(
        [](const std::wstring& a, const std::wstring& b) { return _wcsicmp(a.c_str(), b.c_str()) < 0; });
    if (LPWCH current = GetEnvironmentStringsW()) {
        for (const wchar_t* entry = current; *entry; entry += wcslen(entry) + 1) {
            std::wstring text = entry;
            size_t equals = text.find(L'=', 1); // "=C:=C:\..." entries start with "="
            if (equals != std::wstring::npos)
                variables[text.substr(0, equals)] = text.substr(equals + 1);
        }
        FreeEnvironmentStringsW(current);
    }
    for (const auto& [name, value] : extra)
        variables[WideFromUtf8(name)] = WideFromUtf8(value);
    std::wstring block;
    for (const auto& [name, value] : variables)
        block += name + L"=" + value + L'\0';
    return block + L'\0';
}

// A job that ends every process in it once its last handle closes, and ends a process that
// crashes instead of showing the system's error box.
HANDLE CreateKillOnCloseJob()
{
    HANDLE job = CreateJobObjectW(nullptr, nullptr);
    if (!job)
        return nullptr;
    JOBOBJECT_EXTENDED_LIMIT_INFORMATION limits{};
    limits.BasicLimitInformation.LimitFlags = JOB_OBJECT_LIMIT_KILL_ON_JOB_CLOSE | JOB_OBJECT_LIMIT_DIE_ON_UNHANDLED_EXCEPTION;
    if (!SetInformationJobObject(job, JobObjectExtendedLimitInformation, &limits, sizeof limits)) {
        DWORD error = GetLastError();
        CloseHandle(job);
        SetLastError(error);
        return nullptr;
    }
    return job;
}

// Calls visit with a handle (suspend and resume access) on each thread of the process,
// until it returns false.
template <typename Visit>
void ForEachThread(pid_t pid, Visit visit)
{
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(snapshot, &entry); more; more = Thread32Next(snapshot, &entry)) {
        if (entry.th32OwnerProcessID != static_cast<DWORD>(pid))
            continue;
        HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID);
        if (!thread)
            continue;
        bool goOn = visit(thread);
        CloseHandle(thread);
        if (!goOn)
            break;
    }
    CloseHandle(snapshot);
}

// Suspends and resumes the first thread of a process to learn whether it ran: the count
// SuspendThread gives back is that before the call.
bool FirstThreadRuns(pid_t pid)
{
    bool runs = false;
    ForEachThread(pid, [&](HANDLE thread) {
        DWORD before = SuspendThread(thread);
        if (before != static_cast<DWORD>(-1)) {
            ResumeThread(thread);
            runs = before == 0;
        }
        return false;
    });
    return runs;
}

} // namespace

uint32_t ProcessHandle::Open(pid_t pid, bool ourChild, std::shared_ptr<ProcessHandle>& out)
{
    HANDLE process = OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION | PROCESS_TERMINATE, FALSE,
                                 static_cast<DWORD>(pid));
    if (!process)
        return GetLastError();
    out.reset(new ProcessHandle(pid, DescriptorOf(process), ourChild));
    return 0;
}

ProcessHandle::~ProcessHandle()
{
    CloseHandle(HandleOf(fd_));
}

bool ProcessHandle::WaitForExit(int timeoutMs) const
{
    DWORD bound = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    return WaitForSingleObject(HandleOf(fd_), bound) == WAIT_OBJECT_0;
}

void ProcessHandle::Terminate() const
{
    // The exit code a process ended by SIGKILL gives elsewhere.
    TerminateProcess(HandleOf(fd_), 128 + 9);
}

bool ProcessHandle::WaitForContinued(int timeoutMs)
{
    const ULONGLONG end = GetTickCount64() + static_cast<ULONGLONG>(timeoutMs < 0 ? 0 : timeoutMs);
    for (;;) {
        if (FirstThreadRuns(pid_))
            return true;
        if (GetTickCount64() >= end)
            return false;
        Sleep(10);
    }
}

std::optional<int> ProcessHandle::Reap(bool block)
{
    if (status_)
        return status_;
    if (!WaitForExit(block ? -1 : 0))
        return std::nullopt;
    DWORD code = 0;
    if (!GetExitCodeProcess(HandleOf(fd_), &code))
        return std::nullopt;
    status_ = static_cast<int>(code);
    return status_;
}

pid_t SpawnSuspended(const SpawnRequest& request, uint32_t& error)
{
    std::wstring program = WideFromUtf8(request.program);
    std::wstring commandLine = QuoteArgument(program);
    for (const std::string& argument : request.arguments)
        commandLine += L" " + QuoteArgument(WideFromUtf8(argument));
    std::wstring environment = EnvironmentBlock(request.environment);

    HANDLE job = nullptr;
    if (request.ownProcessGroup && !(job = CreateKillOnCloseJob())) {
        error = GetLastError();
        return -1;
    }
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    std::wstring appId;
    if (request.ownProcessGroup) {
        // A group leader is the program's core host: hidden, without the busy cursor, under
        // the program's app id and never pinned on its own.
        startup.dwFlags = STARTF_USESHOWWINDOW | STARTF_FORCEOFFFEEDBACK | STARTF_PREVENTPINNING;
        startup.wShowWindow = SW_HIDE;
        std::u16string id = AppUserModelId();
        if (!id.empty()) {
            appId.assign(id.begin(), id.end());
            startup.lpTitle = appId.data();
            startup.dwFlags |= STARTF_TITLEISAPPID;
        }
    }
    // No error boxes for it and what it starts: a crash ends the process, the job sees it.
    const UINT previousMode = SetErrorMode(SEM_FAILCRITICALERRORS | SEM_NOGPFAULTERRORBOX);
    PROCESS_INFORMATION info{};
    DWORD flags = CREATE_SUSPENDED | CREATE_UNICODE_ENVIRONMENT;
    BOOL created = CreateProcessW(program.c_str(), commandLine.data(), nullptr, nullptr, FALSE, flags,
                                  environment.data(), nullptr, &startup, &info);
    error = created ? 0 : GetLastError();
    SetErrorMode(previousMode);
    if (!created) {
        if (job)
            CloseHandle(job);
        return -1;
    }
    // Into the job before it runs one instruction, so nothing it starts escapes the job.
    if (job && !AssignProcessToJobObject(job, info.hProcess)) {
        error = GetLastError();
        TerminateProcess(info.hProcess, 1);
        CloseHandle(info.hThread);
        CloseHandle(info.hProcess);
        CloseHandle(job);
        return -1;
    }
    CloseHandle(info.hThread);
    CloseHandle(info.hProcess);
    const auto pid = static_cast<pid_t>(info.dwProcessId);
    if (job) {
        std::lock_guard lock(g_childrenLock);
        g_jobs[pid] = job;
    }
    error = 0;
    return pid;
}

uint32_t WaitForProgramStart(pid_t)
{
    return 0; // CreateProcessW has loaded the program, or failed
}

bool Resume(pid_t pid)
{
    bool resumed = false;
    ForEachThread(pid, [&](HANDLE thread) {
        resumed = ResumeThread(thread) != static_cast<DWORD>(-1) || resumed;
        return true;
    });
    return resumed;
}

void KillProcessGroup(pid_t group)
{
    HANDLE job = nullptr;
    {
        std::lock_guard lock(g_childrenLock);
        auto found = g_jobs.find(group);
        if (found == g_jobs.end())
            return;
        job = found->second;
        g_jobs.erase(found);
    }
    // The job's kill-on-close ends the leader and everything it started.
    CloseHandle(job);
}

namespace {

// Waits for the first of the handles; its index, -1 on time-out, -2 when the wait failed.
int WaitFirst(const std::vector<int>& descriptors, int timeoutMs, std::vector<HANDLE>& handles)
{
    for (int descriptor : descriptors)
        handles.push_back(HandleOf(descriptor));
    if (handles.empty() || handles.size() > MAXIMUM_WAIT_OBJECTS)
        return -2;
    DWORD bound = timeoutMs < 0 ? INFINITE : static_cast<DWORD>(timeoutMs);
    DWORD result = WaitForMultipleObjects(static_cast<DWORD>(handles.size()), handles.data(), FALSE, bound);
    if (result == WAIT_TIMEOUT)
        return -1;
    if (result >= WAIT_OBJECT_0 + handles.size())
        return -2;
    NoteSignalTaken(handles[result - WAIT_OBJECT_0]);
    return static_cast<int>(result - WAIT_OBJECT_0);
}

} // namespace

int WaitReady(const std::vector<int>& descriptors, int timeoutMs, std::vector<int>& ready)
{
    ready.clear();
    std::vector<HANDLE> handles;
    const int first = WaitFirst(descriptors, timeoutMs, handles);
    if (first < 0)
        return first;
    ready.push_back(first);
    // The others that are ready too get their turn in this round.
    for (size_t i = static_cast<size_t>(first) + 1; i < handles.size(); ++i) {
        if (WaitForSingleObject(handles[i], 0) == WAIT_OBJECT_0) {
            NoteSignalTaken(handles[i]);
            ready.push_back(static_cast<int>(i));
        }
    }
    return static_cast<int>(ready.size());
}

int WaitAny(const std::vector<int>& descriptors, int timeoutMs)
{
    std::vector<HANDLE> handles;
    return WaitFirst(descriptors, timeoutMs, handles);
}

namespace {

// How often the console's text is looked at for what the core wrote.
constexpr LONG kConsolePollMs = 200;

// Where the last look at the console's screen buffer ended, by the terminal's master.
std::mutex g_consolesLock;
std::map<int, COORD> g_consoleRead;

} // namespace

// A console of this process's own stands in for the terminal: allocated and hidden at
// once (its standard handles become the console's); a child started without a console of
// its own shares it. Master() is a periodic timer: the
// caller then reads what was written since the last look.
uint32_t PseudoTerminal::Open(std::unique_ptr<PseudoTerminal>& out)
{
    // A console of its own, whatever this process was started with.
    FreeConsole();
    if (!AllocConsole())
        return GetLastError();
    HWND window = GetConsoleWindow();
    if (!window)
        return GetLastError() ? GetLastError() : ERROR_INVALID_WINDOW_HANDLE;
    ShowWindow(window, SW_HIDE);
    HANDLE timer = CreateWaitableTimerW(nullptr, FALSE, nullptr);
    LARGE_INTEGER due{};
    due.QuadPart = -10000LL * kConsolePollMs;
    if (!timer || !SetWaitableTimer(timer, &due, kConsolePollMs, nullptr, nullptr, FALSE)) {
        DWORD error = GetLastError();
        if (timer)
            CloseHandle(timer);
        return error;
    }
    {
        std::lock_guard lock(g_consolesLock);
        g_consoleRead[DescriptorOf(timer)] = COORD{0, 0};
    }
    out.reset(new PseudoTerminal(DescriptorOf(timer), "CONOUT$"));
    return 0;
}

PseudoTerminal::~PseudoTerminal()
{
    {
        std::lock_guard lock(g_consolesLock);
        g_consoleRead.erase(master_);
    }
    CloseHandle(HandleOf(master_));
}

// The text from the last look up to the cursor, a line break at each row's end with the
// row's trailing blanks dropped. A screen that scrolled or was cleared is read from its top.
std::optional<std::string> PseudoTerminal::ReadAvailable()
{
    HANDLE screen = CreateFileW(L"CONOUT$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                                OPEN_EXISTING, 0, nullptr);
    if (screen == INVALID_HANDLE_VALUE)
        return std::nullopt;
    std::string text;
    CONSOLE_SCREEN_BUFFER_INFO info{};
    if (GetConsoleScreenBufferInfo(screen, &info)) {
        std::lock_guard lock(g_consolesLock);
        COORD& from = g_consoleRead[master_];
        const COORD to = info.dwCursorPosition;
        if (to.Y < from.Y || (to.Y == from.Y && to.X < from.X))
            from = COORD{0, 0};
        std::wstring wide;
        for (SHORT row = from.Y; row <= to.Y; ++row) {
            SHORT start = row == from.Y ? from.X : 0;
            SHORT stop = row == to.Y ? to.X : info.dwSize.X;
            std::wstring cells(static_cast<size_t>(stop > start ? stop - start : 0), L' ');
            DWORD got = 0;
            if (!cells.empty())
                ReadConsoleOutputCharacterW(screen, cells.data(), static_cast<DWORD>(cells.size()), COORD{start, row}, &got);
            cells.resize(got);
            if (row < to.Y) {
                cells.erase(cells.find_last_not_of(L' ') + 1);
                cells += L'\n';
            }
            wide += cells;
        }
        from = to;
        text = Utf8FromWide(wide);
    }
    CloseHandle(screen);
    return text;
}

// Ctrl+C goes to every process of the console (the one who sends it ignores it); other
// bytes become key presses in the console's input.
bool PseudoTerminal::Write(std::string_view bytes)
{
    bool ok = true;
    HANDLE input = CreateFileW(L"CONIN$", GENERIC_READ | GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE, nullptr,
                               OPEN_EXISTING, 0, nullptr);
    for (char byte : bytes) {
        if (byte == 0x03) {
            ok = GenerateConsoleCtrlEvent(CTRL_C_EVENT, 0) && ok;
            continue;
        }
        // With the key that types it, as a keyboard's press comes: the console's line editing
        // goes by the key (Enter ends the line), not by the character alone.
        const WCHAR character = static_cast<WCHAR>(static_cast<unsigned char>(byte));
        const SHORT key = VkKeyScanW(character);
        const WORD virtualKey = key == -1 ? 0 : LOBYTE(key);
        INPUT_RECORD keys[2]{};
        for (int i = 0; i < 2; ++i) {
            keys[i].EventType = KEY_EVENT;
            keys[i].Event.KeyEvent.bKeyDown = i == 0;
            keys[i].Event.KeyEvent.wRepeatCount = 1;
            keys[i].Event.KeyEvent.wVirtualKeyCode = virtualKey;
            keys[i].Event.KeyEvent.wVirtualScanCode = static_cast<WORD>(MapVirtualKeyW(virtualKey, MAPVK_VK_TO_VSC));
            keys[i].Event.KeyEvent.uChar.UnicodeChar = character;
        }
        DWORD written = 0;
        ok = input != INVALID_HANDLE_VALUE && WriteConsoleInputW(input, keys, 2, &written) && ok;
    }
    if (input != INVALID_HANDLE_VALUE)
        CloseHandle(input);
    return ok;
}

// The console is looked at once each period: a write shows at the next look.
int PseudoTerminal::ShowDelayMs()
{
    return kConsolePollMs;
}

uint32_t CurrentProcessId()
{
    return GetCurrentProcessId();
}

void IgnoreInterruptSignal()
{
    SetConsoleCtrlHandler(nullptr, TRUE);
}

int64_t MonotonicMilliseconds()
{
    return static_cast<int64_t>(GetTickCount64());
}

uint32_t ProgramFileError(const std::string& path)
{
    const DWORD attributes = GetFileAttributesW(WideFromUtf8(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES)
        return GetLastError();
    // What the system's process creation answers for a folder.
    return (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? ERROR_ACCESS_DENIED : 0;
}

std::string SignalText(int signal)
{
    return "signal " + std::to_string(signal);
}

std::string ProgramFileName(std::string_view name)
{
    return std::string(name) + ".exe";
}

} // namespace platform
