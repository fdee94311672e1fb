#include "AppIdentity.h"

#include <mutex>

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
    g_id = id;
    return kS_OK;
}

std::u16string AppUserModelId()
{
    std::lock_guard lock(g_lock);
    return g_id;
}

} // namespace platform
