#pragma once

#include <memory>
#include <optional>
#include <string>

namespace platform {

// Where the user's password is kept between runs, keyed by the account's e-mail address.
class ISecretStore {
public:
    virtual ~ISecretStore() = default;
    // True only once the store has confirmed that it keeps the secret. An empty secret
    // leaves nothing to keep: the account's stored secret is removed, and true means that
    // none is left.
    virtual bool Store(const std::string& account, const std::string& secret) = 0;
    // The stored secret, or nothing when there is none or the store cannot be reached.
    virtual std::optional<std::string> Lookup(const std::string& account) = 0;
    // Why the last Store refused, in the store's own words (empty when it gave none).
    virtual std::string LastError() const { return {}; }
    // A call may wait as long as the store does (for its unlock prompt, say); it is never
    // broken off from here: GNOME Keyring 42 aborts when a client dismisses its unlock
    // prompt, and the user's keyring would go with it.
};

// The desktop's secret service (through libsecret), or nothing when no session bus is
// there to reach one, libsecret cannot be loaded or no service answers; why then says so.
std::unique_ptr<ISecretStore> OpenDesktopSecretStore(std::string* why = nullptr);

// Keeps secrets in memory for this process only.
class MemorySecretStore final : public ISecretStore {
public:
    bool Store(const std::string& account, const std::string& secret) override
    {
        if (secret.empty()) {
            if (account == account_)
                secret_.reset();
            return true;
        }
        account_ = account;
        secret_ = secret;
        return true;
    }
    std::optional<std::string> Lookup(const std::string& account) override
    {
        if (!secret_ || account != account_)
            return std::nullopt;
        return secret_;
    }

private:
    std::string account_;
    std::optional<std::string> secret_;
};

} // namespace platform
