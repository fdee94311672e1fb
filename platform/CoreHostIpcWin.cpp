#include "CoreHostIpc.h"

#include <map>
#include <mutex>
#include <set>

#include <windows.h>

#include <objbase.h>

#include "WinHandles.h"
#include "WinSecurity.h"
#include "WinText.h"

// The named file mapping (backed by the paging file) and the named auto-reset event a
// program shares with its core host, in the session's "Local\" namespace. Both are created
// exclusively (a name taken before is ERROR_ALREADY_EXISTS) with a DACL that lets only the
// user in. A name lives while a handle on its object is open: a created block keeps its
// mapping's handle until Unlink, a view alone keeps the memory but not the name.
namespace platform {

namespace {

std::wstring ObjectName(const std::string& name)
{
    return L"Local\\" + WideFromUtf8(name);
}

std::mutex g_mappingsLock;
std::map<void*, HANDLE> g_mappings; // view of a created block → its mapping's handle

std::mutex g_takenLock;
std::set<HANDLE> g_events; // every NamedEvent of the process
std::set<HANDLE> g_taken; // those whose signal a wait took

void Register(HANDLE event)
{
    std::lock_guard lock(g_takenLock);
    g_events.insert(event);
}

void Unregister(HANDLE event)
{
    std::lock_guard lock(g_takenLock);
    g_events.erase(event);
    g_taken.erase(event);
}

} // namespace

void NoteSignalTaken(HANDLE handle)
{
    std::lock_guard lock(g_takenLock);
    if (g_events.count(handle))
        g_taken.insert(handle);
}

std::string PrivateRuntimeDir()
{
    wchar_t buf[MAX_PATH + 1];
    DWORD n = GetTempPathW(MAX_PATH + 1, buf);
    if (n == 0 || n > MAX_PATH)
        return {};
    std::string dir = Utf8FromWide({buf, n});
    while (!dir.empty() && (dir.back() == '\\' || dir.back() == '/'))
        dir.pop_back();
    return dir;
}

uint32_t SharedBlock::Create(const std::string& name, size_t size, std::unique_ptr<SharedBlock>& out)
{
    PrivateAttributes attributes(UserOnlySddl());
    if (!attributes.Get())
        return attributes.Error();
    const auto high = static_cast<DWORD>(static_cast<uint64_t>(size) >> 32);
    HANDLE mapping = CreateFileMappingW(INVALID_HANDLE_VALUE, attributes.Get(), PAGE_READWRITE, high,
                                        static_cast<DWORD>(size), ObjectName(name).c_str());
    DWORD error = GetLastError();
    if (!mapping)
        return error;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(mapping);
        return ERROR_ALREADY_EXISTS;
    }
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, size);
    if (!view) {
        error = GetLastError();
        CloseHandle(mapping);
        return error;
    }
    {
        std::lock_guard lock(g_mappingsLock);
        g_mappings[view] = mapping;
    }
    out.reset(new SharedBlock(name, view, size));
    return 0;
}

uint32_t SharedBlock::Open(const std::string& name, std::unique_ptr<SharedBlock>& out)
{
    HANDLE mapping = OpenFileMappingW(FILE_MAP_READ | FILE_MAP_WRITE, FALSE, ObjectName(name).c_str());
    if (!mapping)
        return GetLastError();
    void* view = MapViewOfFile(mapping, FILE_MAP_READ | FILE_MAP_WRITE, 0, 0, 0);
    DWORD error = GetLastError();
    CloseHandle(mapping);
    if (!view)
        return error;
    MEMORY_BASIC_INFORMATION region{};
    VirtualQuery(view, &region, sizeof region);
    out.reset(new SharedBlock(name, view, region.RegionSize));
    return 0;
}

SharedBlock::~SharedBlock()
{
    Unlink();
    if (data_)
        UnmapViewOfFile(data_);
}

void SharedBlock::Unlink()
{
    HANDLE mapping = nullptr;
    {
        std::lock_guard lock(g_mappingsLock);
        auto found = g_mappings.find(data_);
        if (found == g_mappings.end())
            return;
        mapping = found->second;
        g_mappings.erase(found);
    }
    CloseHandle(mapping);
}

uint32_t NamedEvent::Create(const std::string& name, std::unique_ptr<NamedEvent>& out)
{
    PrivateAttributes attributes(UserOnlySddl());
    if (!attributes.Get())
        return attributes.Error();
    HANDLE event = CreateEventW(attributes.Get(), FALSE, FALSE, ObjectName(name).c_str());
    DWORD error = GetLastError();
    if (!event)
        return error;
    if (error == ERROR_ALREADY_EXISTS) {
        CloseHandle(event);
        return ERROR_ALREADY_EXISTS;
    }
    Register(event);
    out.reset(new NamedEvent(name, DescriptorOf(event)));
    return 0;
}

uint32_t NamedEvent::Open(const std::string& name, std::unique_ptr<NamedEvent>& out)
{
    HANDLE event = OpenEventW(SYNCHRONIZE | EVENT_MODIFY_STATE, FALSE, ObjectName(name).c_str());
    if (!event)
        return GetLastError();
    Register(event);
    out.reset(new NamedEvent(name, DescriptorOf(event)));
    return 0;
}

NamedEvent::~NamedEvent()
{
    Unregister(HandleOf(fd_));
    CloseHandle(HandleOf(fd_));
}

bool NamedEvent::Signal()
{
    return SetEvent(HandleOf(fd_)) != FALSE;
}

bool NamedEvent::TryConsume()
{
    {
        std::lock_guard lock(g_takenLock);
        if (g_taken.erase(HandleOf(fd_)))
            return true;
    }
    return WaitForSingleObject(HandleOf(fd_), 0) == WAIT_OBJECT_0;
}

// An auto-reset event tells no count: at most the one signal it holds (taken by a wait of
// ours or not), and looking must not take it.
int NamedEvent::Pending() const
{
    std::lock_guard lock(g_takenLock);
    return g_taken.count(HandleOf(fd_)) ? 1 : 0;
}

// The name goes with the last handle; the holder's handle is the event itself.
void NamedEvent::Unlink() {}

std::string NewGuidText()
{
    GUID guid{};
    constexpr int kTextSize = static_cast<int>(kLaunchGuidLength) + 1; // with its terminating 0
    wchar_t text[kTextSize];
    if (FAILED(CoCreateGuid(&guid)) || StringFromGUID2(guid, text, kTextSize) != kTextSize)
        return {};
    return Utf8FromWide({text, kLaunchGuidLength});
}

} // namespace platform

namespace platform {

// Named mappings and events go with their last handle, so a killed run leaves none behind.
void RemoveLeftoversOfEndedRuns() {}

} // namespace platform
