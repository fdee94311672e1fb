#include "SecretStore.h"

namespace platform {

// The Windows credential store is not reached yet: the password is kept for the session
// only, as where no desktop secret service runs.
std::unique_ptr<ISecretStore> OpenDesktopSecretStore()
{
    return nullptr;
}

bool MemorySecretStore::Store(const std::string& account, const std::string& secret)
{
    account_ = account;
    secret_ = secret;
    return true;
}

std::optional<std::string> MemorySecretStore::Lookup(const std::string& account)
{
    if (!secret_ || account != account_)
        return std::nullopt;
    return secret_;
}

} // namespace platform
