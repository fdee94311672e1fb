#include "ProcessTree.h"

#include <map>
#include <vector>

#include <windows.h>

#include <tlhelp32.h>
#include <winternl.h>

#include "platform/WinText.h"

// The system's process list (a Toolhelp snapshot) names each live process's parent by id
// only, and ids are given again once a process has ended: a parent counts only when it was
// made before its child, and the executable is compared as a file, not as a name.
namespace velmor::test {

namespace {

struct Entry {
    DWORD parent = 0;
    std::wstring exe; // the file name alone
};

// The running processes by id; a process that has ended is no longer listed.
std::map<DWORD, Entry> Snapshot()
{
    std::map<DWORD, Entry> processes;
    HANDLE snapshot = CreateToolhelp32Snapshot(TH32CS_SNAPPROCESS, 0);
    if (snapshot == INVALID_HANDLE_VALUE)
        return processes;
    PROCESSENTRY32W entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Process32FirstW(snapshot, &entry); more; more = Process32NextW(snapshot, &entry))
        processes[entry.th32ProcessID] = {entry.th32ParentProcessID, entry.szExeFile};
    CloseHandle(snapshot);
    return processes;
}

// A process opened for its times and image, still running; null otherwise.
struct Opened {
    explicit Opened(DWORD pid) : handle(OpenProcess(PROCESS_QUERY_LIMITED_INFORMATION | SYNCHRONIZE, FALSE, pid))
    {
        if (handle && WaitForSingleObject(handle, 0) != WAIT_TIMEOUT) {
            CloseHandle(handle);
            handle = nullptr;
        }
    }
    ~Opened()
    {
        if (handle)
            CloseHandle(handle);
    }
    Opened(const Opened&) = delete;
    Opened& operator=(const Opened&) = delete;
    ULONGLONG Created() const
    {
        FILETIME created{}, exited{}, kernel{}, user{};
        if (!handle || !GetProcessTimes(handle, &created, &exited, &kernel, &user))
            return ~0ULL;
        return (static_cast<ULONGLONG>(created.dwHighDateTime) << 32) | created.dwLowDateTime;
    }
    std::wstring Image() const
    {
        wchar_t path[32768];
        DWORD size = sizeof path / sizeof path[0];
        return handle && QueryFullProcessImageNameW(handle, 0, path, &size) ? std::wstring(path, size) : std::wstring();
    }
    HANDLE handle;
};

// The volume and index of a file, which two names of the same file share.
bool FileIdentity(const std::wstring& path, BY_HANDLE_FILE_INFORMATION& info)
{
    HANDLE file = CreateFileW(path.c_str(), 0, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                              OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return false;
    bool ok = GetFileInformationByHandle(file, &info) != FALSE;
    CloseHandle(file);
    return ok;
}

bool SameFile(const std::wstring& a, const std::wstring& b)
{
    BY_HANDLE_FILE_INFORMATION one{}, two{};
    return FileIdentity(a, one) && FileIdentity(b, two) && one.dwVolumeSerialNumber == two.dwVolumeSerialNumber
        && one.nFileIndexHigh == two.nFileIndexHigh && one.nFileIndexLow == two.nFileIndexLow;
}

std::wstring FileName(const std::wstring& path)
{
    size_t slash = path.find_last_of(L"/\\");
    return slash == std::wstring::npos ? path : path.substr(slash + 1);
}

} // namespace

uint32_t OwnProcessId()
{
    return GetCurrentProcessId();
}

int GrandchildrenRunning(const std::string& executable, uint32_t grandparent)
{
    const std::wstring wanted = platform::WideFromUtf8(executable);
    const std::wstring wantedName = FileName(wanted);
    const std::map<DWORD, Entry> processes = Snapshot();
    const Opened top(grandparent);
    int count = 0;
    for (const auto& [pid, entry] : processes) {
        if (lstrcmpiW(entry.exe.c_str(), wantedName.c_str()) != 0)
            continue;
        auto parent = processes.find(entry.parent);
        if (parent == processes.end() || parent->second.parent != grandparent)
            continue;
        const Opened process(pid), host(entry.parent);
        if (!process.handle || !host.handle || !top.handle || !SameFile(process.Image(), wanted))
            continue;
        // Made in this order, or an id given again names another process.
        if (top.Created() <= host.Created() && host.Created() <= process.Created())
            ++count;
    }
    return count;
}

WatchedProcess::WatchedProcess(uint32_t pid)
    : pid_(pid), handle_(OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, pid))
{
}

WatchedProcess::~WatchedProcess()
{
    if (handle_)
        CloseHandle(handle_);
}

bool WatchedProcess::Gone() const
{
    return !handle_ || WaitForSingleObject(handle_, 0) == WAIT_OBJECT_0;
}

bool HoldStill(uint32_t pid, bool held)
{
    HANDLE threads = CreateToolhelp32Snapshot(TH32CS_SNAPTHREAD, 0);
    if (threads == INVALID_HANDLE_VALUE)
        return false;
    THREADENTRY32 entry{};
    entry.dwSize = sizeof entry;
    for (BOOL more = Thread32First(threads, &entry); more; more = Thread32Next(threads, &entry)) {
        if (entry.th32OwnerProcessID != pid)
            continue;
        if (HANDLE thread = OpenThread(THREAD_SUSPEND_RESUME, FALSE, entry.th32ThreadID)) {
            if (held)
                SuspendThread(thread);
            else
                ResumeThread(thread);
            CloseHandle(thread);
        }
    }
    CloseHandle(threads);
    return true;
}

long OwnWakeUps()
{
    // The system's count of each thread's switches to it (the field after the base
    // priority in a thread's entry of the process list).
    long total = 0;
    std::vector<unsigned char> list(1 << 20);
    ULONG size = 0;
    while (NtQuerySystemInformation(SystemProcessInformation, list.data(), static_cast<ULONG>(list.size()), &size)
        == static_cast<NTSTATUS>(0xC0000004L)) // the list grew: a larger buffer
        list.resize(size + (1 << 16));
    for (size_t at = 0;;) {
        const auto* process = reinterpret_cast<const SYSTEM_PROCESS_INFORMATION*>(list.data() + at);
        if (reinterpret_cast<uintptr_t>(process->UniqueProcessId) == GetCurrentProcessId()) {
            const auto* threads = reinterpret_cast<const SYSTEM_THREAD_INFORMATION*>(process + 1);
            for (ULONG i = 0; i < process->NumberOfThreads; ++i)
                total += static_cast<long>(threads[i].Reserved3);
        }
        if (!process->NextEntryOffset)
            break;
        at += process->NextEntryOffset;
    }
    return total;
}

} // namespace velmor::test
