#include "platform/Pipes.h"

#include <map>
#include <mutex>

#include <windows.h>

#include "WinText.h"

// Anonymous pipes and a hidden child on them (CreateProcessW with the command line as it
// stands: the system finds the program and the C runtime splits the arguments). The child
// inherits exactly its three standard handles and nothing else of ours.
namespace platform {

namespace {

HANDLE HandleOf(PipeHandle handle)
{
    return reinterpret_cast<HANDLE>(handle);
}

// The children started here, until someone waits for them or lets them go.
std::mutex g_childrenLock;
std::map<int32_t, HANDLE> g_children;

HANDLE TakeChild(int32_t pid)
{
    std::lock_guard lock(g_childrenLock);
    auto found = g_children.find(pid);
    if (found == g_children.end())
        return nullptr;
    HANDLE process = found->second;
    g_children.erase(found);
    return process;
}

// An inheritable copy of a standard handle for the child; the null device for an invalid one.
HANDLE ChildEnd(PipeHandle handle, bool forReading)
{
    if (handle == kInvalidPipeHandle) {
        SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
        return CreateFileW(L"NUL", forReading ? GENERIC_READ : GENERIC_WRITE, FILE_SHARE_READ | FILE_SHARE_WRITE,
                           &inherit, OPEN_EXISTING, 0, nullptr);
    }
    HANDLE copy = nullptr;
    if (!DuplicateHandle(GetCurrentProcess(), HandleOf(handle), GetCurrentProcess(), &copy, 0, TRUE,
                         DUPLICATE_SAME_ACCESS))
        return INVALID_HANDLE_VALUE;
    return copy;
}

} // namespace

uint32_t CreateAnonymousPipe(PipeHandle& readEnd, PipeHandle& writeEnd)
{
    readEnd = writeEnd = kInvalidPipeHandle;
    HANDLE reader = nullptr, writer = nullptr;
    // Neither end is inheritable: a child gets a copy of its end made for it alone.
    if (!CreatePipe(&reader, &writer, nullptr, 0))
        return GetLastError();
    readEnd = reinterpret_cast<PipeHandle>(reader);
    writeEnd = reinterpret_cast<PipeHandle>(writer);
    return 0;
}

void ClosePipeHandle(PipeHandle& handle)
{
    if (handle == kInvalidPipeHandle)
        return;
    CloseHandle(HandleOf(handle));
    handle = kInvalidPipeHandle;
}

bool ReadPipe(PipeHandle handle, void* buffer, size_t size, size_t& count)
{
    count = 0;
    DWORD got = 0;
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(HandleOf(handle), buffer, want, &got, nullptr))
        return GetLastError() == ERROR_BROKEN_PIPE; // every write end closed: the end, count 0
    count = got;
    return true;
}

bool WritePipe(PipeHandle handle, const void* data, size_t size, size_t& count)
{
    count = 0;
    DWORD put = 0;
    DWORD want = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!WriteFile(HandleOf(handle), data, want, &put, nullptr))
        return false;
    count = put;
    return true;
}

uint32_t StartPipedProcess(std::string_view commandLine, PipeHandle stdIn, PipeHandle stdOut, PipeHandle stdErr,
                           int32_t& pid)
{
    pid = 0;
    HANDLE ends[3] = {ChildEnd(stdIn, true), ChildEnd(stdOut, false), ChildEnd(stdErr, false)};
    auto closeEnds = [&ends] {
        for (HANDLE& end : ends) {
            if (end && end != INVALID_HANDLE_VALUE)
                CloseHandle(end);
            end = nullptr;
        }
    };
    for (HANDLE end : ends) {
        if (!end || end == INVALID_HANDLE_VALUE) {
            DWORD error = GetLastError();
            closeEnds();
            return error ? error : ERROR_INVALID_HANDLE;
        }
    }
    // Only these three are handed down, whatever else of ours is inheritable just now.
    SIZE_T size = 0;
    InitializeProcThreadAttributeList(nullptr, 1, 0, &size);
    std::string storage(size, '\0');
    auto* attributes = reinterpret_cast<LPPROC_THREAD_ATTRIBUTE_LIST>(storage.data());
    bool listed = InitializeProcThreadAttributeList(attributes, 1, 0, &size)
        && UpdateProcThreadAttribute(attributes, 0, PROC_THREAD_ATTRIBUTE_HANDLE_LIST, ends, sizeof ends, nullptr,
                                     nullptr);
    STARTUPINFOEXW startup{};
    startup.StartupInfo.cb = sizeof startup;
    startup.StartupInfo.dwFlags = STARTF_USESTDHANDLES | STARTF_USESHOWWINDOW;
    startup.StartupInfo.wShowWindow = SW_HIDE;
    startup.StartupInfo.hStdInput = ends[0];
    startup.StartupInfo.hStdOutput = ends[1];
    startup.StartupInfo.hStdError = ends[2];
    startup.lpAttributeList = listed ? attributes : nullptr;
    std::wstring line = WideFromUtf8(commandLine);
    PROCESS_INFORMATION info{};
    DWORD flags = listed ? EXTENDED_STARTUPINFO_PRESENT : 0;
    BOOL created = !line.empty()
        && CreateProcessW(nullptr, line.data(), nullptr, nullptr, TRUE, flags, nullptr, nullptr,
                          &startup.StartupInfo, &info);
    DWORD error = created ? 0 : (line.empty() ? ERROR_FILE_NOT_FOUND : GetLastError());
    if (listed)
        DeleteProcThreadAttributeList(attributes);
    closeEnds();
    if (!created)
        return error;
    CloseHandle(info.hThread);
    pid = static_cast<int32_t>(info.dwProcessId);
    std::lock_guard lock(g_childrenLock);
    g_children[pid] = info.hProcess;
    return 0;
}

int WaitForPipedProcess(int32_t pid)
{
    HANDLE process = TakeChild(pid);
    if (!process)
        return -1;
    DWORD code = 0;
    WaitForSingleObject(process, INFINITE);
    GetExitCodeProcess(process, &code);
    CloseHandle(process);
    return static_cast<int>(code);
}

// A process handle is all a child leaves with us; letting it go leaves nothing behind.
void ReleasePipedProcess(int32_t pid)
{
    if (HANDLE process = TakeChild(pid))
        CloseHandle(process);
}

} // namespace platform
