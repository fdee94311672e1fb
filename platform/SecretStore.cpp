#include "SecretStore.h"

#include <cstdlib>

#include <libsecret/secret.h>

namespace platform {

namespace {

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

class DesktopSecretStore final : public ISecretStore {
public:
    bool Store(const std::string& account, const std::string& secret) override
    {
        GError* error = nullptr;
        gboolean ok = secret_password_store_sync(PasswordSchema(), SECRET_COLLECTION_DEFAULT, "velmor account",
            secret.c_str(), nullptr, &error, "account", account.c_str(), nullptr);
        lastError_.clear();
        if (error) {
            lastError_ = error->message ? error->message : "";
            g_error_free(error);
        }
        return ok && lastError_.empty();
    }

    std::string LastError() const override { return lastError_; }

    std::optional<std::string> Lookup(const std::string& account) override
    {
        GError* error = nullptr;
        gchar* secret = secret_password_lookup_sync(PasswordSchema(), nullptr, &error, "account", account.c_str(), nullptr);
        if (error)
            g_error_free(error);
        if (!secret)
            return std::nullopt;
        std::string out(secret);
        secret_password_free(secret);
        return out;
    }

private:
    std::string lastError_;
};

} // namespace

std::unique_ptr<ISecretStore> OpenDesktopSecretStore()
{
    // Without a session bus libsecret would try to launch one; there is no desktop then.
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    if (!bus || !*bus)
        return nullptr;
    // Probe once: a bus without a secret service answers with an error at once.
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (error) {
        g_error_free(error);
        return nullptr;
    }
    if (!service)
        return nullptr;
    g_object_unref(service);
    return std::make_unique<DesktopSecretStore>();
}

} // namespace platform
