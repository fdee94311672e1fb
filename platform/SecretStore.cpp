#include "SecretStore.h"

#include <cstdlib>
#include <string>

#include <libsecret/secret.h>

#include "SharedLibrary.h"

namespace platform {

namespace {

// The libsecret calls made here (and GLib's, GIO's and GObject's, which it brings along).
// libsecret, with GIO under it, is loaded when the store is first opened, not with the
// program.
#define VELMOR_SECRET_CALLS(X)     \
    X(secret_service_get_sync)     \
    X(secret_password_store_sync)  \
    X(secret_password_lookup_sync) \
    X(secret_password_clear_sync)  \
    X(secret_password_free)        \
    X(g_error_free)                \
    X(g_object_unref)

VELMOR_FUNCTION_TABLE(SecretCalls, VELMOR_SECRET_CALLS);

const SecretSchema* PasswordSchema()
{
    static const SecretSchema schema = {
        "com.orvanta.velmor.Password",
        SECRET_SCHEMA_NONE,
        {{"account", SECRET_SCHEMA_ATTRIBUTE_STRING}, {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING}},
        0, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr,
    };
    return &schema;
}

// libsecret's table, loaded once; null (with the reason) when it cannot be loaded. The
// table is never freed: a call abandoned at exit may still run through it.
const SecretCalls* LoadSecretCalls(std::string& why)
{
    static std::string error;
    static const SecretCalls* const calls = LoadFunctionTable<SecretCalls>(VELMOR_SECRET_LIBRARY, error).release();
    why = error;
    return calls;
}

class DesktopSecretStore final : public ISecretStore {
public:
    explicit DesktopSecretStore(const SecretCalls& calls) : secret_(calls) {}

    bool Store(const std::string& account, const std::string& secret) override
    {
        GError* error = nullptr;
        gboolean ok = secret.empty()
            // FALSE without an error: there was nothing to remove.
            ? (secret_.secret_password_clear_sync(PasswordSchema(), nullptr, &error, "account", account.c_str(), nullptr),
                  TRUE)
            : secret_.secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, "velmor account",
                  secret.c_str(), nullptr, &error, "account", account.c_str(), nullptr);
        lastError_.clear();
        if (error) {
            lastError_ = error->message && *error->message ? error->message : "unknown error";
            secret_.g_error_free(error);
        }
        return ok && lastError_.empty();
    }

    std::string LastError() const override { return lastError_; }

    std::optional<std::string> Lookup(const std::string& account) override
    {
        GError* error = nullptr;
        gchar* secret = secret_.secret_password_lookup_sync(PasswordSchema(), nullptr, &error, "account", account.c_str(), nullptr);
        if (error)
            secret_.g_error_free(error);
        if (!secret)
            return std::nullopt;
        std::string out(secret);
        secret_.secret_password_free(secret);
        return out;
    }

private:
    const SecretCalls& secret_;
    std::string lastError_;
};

} // namespace

std::unique_ptr<ISecretStore> OpenDesktopSecretStore(std::string* why)
{
    std::string reason;
    auto answer = [&](std::string text) {
        if (why)
            *why = std::move(text);
        return nullptr;
    };
    // Without a session bus libsecret would try to launch one; there is no desktop then.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return answer("no session bus");
    const SecretCalls* secret = LoadSecretCalls(reason);
    if (!secret)
        return answer("libsecret cannot be loaded: " + reason);
    // Probe once: a bus without a secret service answers with an error at once.
    GError* error = nullptr;
    SecretService* service = secret->secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        reason = error->message ? error->message : "";
        secret->g_error_free(error);
        return answer("no secret service on the session bus: " + reason);
    }
    if (!service)
        return answer("no secret service on the session bus");
    secret->g_object_unref(service);
    return std::make_unique<DesktopSecretStore>(*secret);
}

} // namespace platform
