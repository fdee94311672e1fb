#include "AppIdentity.h"

#include <mutex>

#ifdef _WIN32
#include <windows.h>

#include <shobjidl.h>
#endif

namespace platform {

namespace {
std::mutex g_lock;
std::u16string g_id;
} // namespace

HRESULT SetAppUserModelId(const std::u16string& id)
{
    if (id.empty() || id.size() > 128)
        return kE_INVALIDARG;
    std::lock_guard lock(g_lock);
#ifdef _WIN32
    // The process's explicit id: the taskbar groups the program's windows under it.
    std::wstring wide(id.begin(), id.end());
    HRESULT hr = SetCurrentProcessExplicitAppUserModelID(wide.c_str());
    if (FAILED(hr))
        return hr;
#endif
    g_id = id;
    return kS_OK;
}

std::u16string AppUserModelId()
{
    std::lock_guard lock(g_lock);
#ifdef _WIN32
    // Where the system keeps no id to give back (Wine), the one set is the answer.
    PWSTR id = nullptr;
    if (FAILED(GetCurrentProcessExplicitAppUserModelID(&id)) || !id)
        return g_id;
    std::u16string text(id, id + wcslen(id));
    CoTaskMemFree(id);
    return text;
#else
    return g_id;
#endif
}

} // namespace platform
