#include "RuntimeNames.h"

#include <algorithm>
#include <set>

#include <windows.h>

#include <winternl.h>

#include "TempDir.h"
#include "platform/LaunchNames.h"
#include "platform/WinText.h"

// The session's named objects are listed as the object directory they are kept in
// (\Sessions\<n>\BaseNamedObjects, where "Local\" leads). The pipes' namespace cannot be
// listed under Wine (its file system gives STATUS_BAD_DEVICE_TYPE); a channel is looked for
// by the name of each launch found, which its core host holds with the channel as long as it
// runs.
extern "C" NTSTATUS NTAPI NtOpenDirectoryObject(PHANDLE, ACCESS_MASK, POBJECT_ATTRIBUTES);
extern "C" NTSTATUS NTAPI NtQueryDirectoryObject(HANDLE, PVOID, ULONG, BOOLEAN, BOOLEAN, PULONG, PULONG);

namespace velmor::test {

namespace {

constexpr ACCESS_MASK kDirectoryQuery = 0x0001;

struct DirectoryEntry {
    UNICODE_STRING name;
    UNICODE_STRING type;
};

std::vector<std::string> SessionObjectNames()
{
    DWORD session = 0;
    ProcessIdToSessionId(GetCurrentProcessId(), &session);
    const std::wstring path = session ? L"\\Sessions\\" + std::to_wstring(session) + L"\\BaseNamedObjects"
                                      : std::wstring(L"\\BaseNamedObjects");
    UNICODE_STRING name;
    RtlInitUnicodeString(&name, path.c_str());
    OBJECT_ATTRIBUTES attributes;
    InitializeObjectAttributes(&attributes, &name, 0, nullptr, nullptr);
    HANDLE directory = nullptr;
    std::vector<std::string> names;
    if (!NT_SUCCESS(NtOpenDirectoryObject(&directory, kDirectoryQuery, &attributes)))
        return names;
    alignas(8) char buffer[4096];
    ULONG context = 0, size = 0;
    while (NT_SUCCESS(NtQueryDirectoryObject(directory, buffer, sizeof buffer, TRUE, FALSE, &context, &size))) {
        const auto* entry = reinterpret_cast<const DirectoryEntry*>(buffer);
        names.push_back(platform::Utf8FromWide({entry->name.Buffer, entry->name.Length / sizeof(wchar_t)}));
    }
    CloseHandle(directory);
    return names;
}

// The launch whose shared block or event the name is; empty for any other name.
std::string LaunchOfObject(const std::string& name)
{
    const std::string block = platform::LaunchGuidOf(name, platform::LaunchObject::kBlock);
    return block.empty() ? platform::LaunchGuidOf(name, platform::LaunchObject::kEvent) : block;
}

bool PipeExists(const std::string& name)
{
    const std::wstring path = L"\\\\.\\pipe\\" + platform::WideFromUtf8(name);
    // A pipe that is there answers at once when an instance is free, or after the wait when
    // all are busy; one that is not fails with "file not found".
    return WaitNamedPipeW(path.c_str(), 1) || GetLastError() != ERROR_FILE_NOT_FOUND;
}

// The file name of a path: a console channel's pipe is named as its path's file.
std::string FileName(const std::string& path)
{
    const size_t slash = path.find_last_of("/\\");
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

} // namespace

PrivateRuntime::PrivateRuntime() = default;

PrivateRuntime::~PrivateRuntime() = default;

std::map<std::string, std::string> RuntimeEnvironment()
{
    return {};
}

std::vector<std::string> RuntimeLeftovers()
{
    std::set<std::string> names;
    for (const std::string& name : SessionObjectNames()) {
        const std::string guid = LaunchOfObject(name);
        if (guid.empty())
            continue;
        names.insert(name);
        const std::string channel = platform::RuntimeFileName(platform::LaunchName(guid, platform::LaunchObject::kChannel));
        if (PipeExists(channel))
            names.insert(channel);
    }
    return {names.begin(), names.end()};
}

std::vector<std::string> NamesOfRunningLaunch(const std::string& channel)
{
    const std::string name = FileName(channel);
    const std::string guid = platform::LaunchGuidOf(name, platform::LaunchObject::kChannel, platform::kRuntimeFilePrefix);
    if (guid.empty())
        return {name};
    return {platform::LaunchName(guid, platform::LaunchObject::kEvent), platform::LaunchName(guid, platform::LaunchObject::kBlock), name};
}

bool RuntimeNamesOutliveTheirHolders()
{
    return false;
}

} // namespace velmor::test
