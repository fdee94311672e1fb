#include "PrivateKeyring.h"

#include <cstdlib>
#include <map>
#include <vector>

#include <sys/stat.h>

#include <libsecret/secret.h>

namespace velmor::test {

namespace {

const char* const kVariables[] = {"DBUS_SESSION_BUS_ADDRESS", "HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME",
    "XDG_CACHE_HOME", "XDG_RUNTIME_DIR", "DISPLAY", "WAYLAND_DISPLAY"};

} // namespace

struct PrivateKeyring::Saved {
    std::map<std::string, std::optional<std::string>> values;
};

PrivateKeyring::PrivateKeyring() : saved_(std::make_unique<Saved>())
{
    for (const char* name : kVariables) {
        const char* value = std::getenv(name);
        saved_->values[name] = value ? std::optional<std::string>(value) : std::nullopt;
    }
    for (const char* folder : {"home", "data", "config", "cache", "runtime", "keyring"})
        mkdir(dir_.file(folder).c_str(), 0700);
    const std::string bus = "unix:path=" + dir_.file("bus");
    const std::map<std::string, std::string> env = {{"DBUS_SESSION_BUS_ADDRESS", bus}, {"HOME", dir_.file("home")},
        {"XDG_DATA_HOME", dir_.file("data")}, {"XDG_CONFIG_HOME", dir_.file("config")},
        {"XDG_CACHE_HOME", dir_.file("cache")}, {"XDG_RUNTIME_DIR", dir_.file("runtime")}};
    for (const auto& [name, value] : env)
        setenv(name.c_str(), value.c_str(), 1);
    // Without a display the keyring's prompts fail at once instead of asking anyone.
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");

    bus_ = std::make_unique<ChildProcess>(
        std::vector<std::string>{"/usr/bin/dbus-daemon", "--config-file=" + SourcePath("scripts/session-bus.conf"),
            "--nofork", "--address=" + bus});
    struct stat st{};
    if (!WaitFor([&] { return stat(dir_.file("bus").c_str(), &st) == 0; })) {
        problem_ = "the session bus did not start: " + bus_->output();
        return;
    }
    // The login keyring, created and unlocked with a password of this run. The daemon stays
    // in the foreground, a child of the test with its output kept, and ends with it.
    keyring_ = std::make_unique<ChildProcess>(std::vector<std::string>{"/bin/sh", "-c",
        "printf %s velmor-private | exec gnome-keyring-daemon --foreground --unlock --components=secrets "
        "--control-directory=\"$0\"",
        dir_.file("keyring")});
    // Nothing may ask for the secret service before the daemon owns its name: the service
    // object of the process would be made without one, and keep no collections.
    GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
    const bool owned = connection && WaitFor([&] {
        GVariant* reply = g_dbus_connection_call_sync(connection, "org.freedesktop.DBus", "/org/freedesktop/DBus",
            "org.freedesktop.DBus", "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
            G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, -1, nullptr, nullptr);
        gboolean has = FALSE;
        if (reply) {
            g_variant_get(reply, "(b)", &has);
            g_variant_unref(reply);
        }
        return has == TRUE;
    });
    if (connection)
        g_object_unref(connection);
    if (!owned) {
        problem_ = "the keyring did not come onto the bus: " + keyring_->output();
        return;
    }
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_NONE, nullptr, &error);
    if (!service) {
        problem_ = std::string("no secret service on the bus: ") + (error ? error->message : "");
        g_clear_error(&error);
        return;
    }
    // The daemon answers on the bus before it has made and unlocked the login keyring; a
    // store before then would go to a prompt that nobody answers. (The bus starts nothing
    // on demand, so the service found above is this daemon.)
    std::string state;
    const bool unlocked = WaitFor([&] {
        SecretCollection* collection = secret_collection_for_alias_sync(
            service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, nullptr);
        const bool ready = collection && !secret_collection_get_locked(collection);
        state = !collection ? "there is no default collection" : "it is locked";
        if (collection)
            g_object_unref(collection);
        return ready;
    });
    if (!unlocked)
        problem_ = "the login keyring was not unlocked (" + state + "); the keyring said: " + keyring_->output();
    g_object_unref(service);
}

PrivateKeyring::~PrivateKeyring()
{
    // The process's bus connection would end the process when the bus goes.
    if (GDBusConnection* connection = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_set_exit_on_close(connection, FALSE);
        g_object_unref(connection);
    }
    secret_service_disconnect();
    keyring_.reset();
    bus_.reset();
    for (const auto& [name, value] : saved_->values) {
        if (value)
            setenv(name.c_str(), value->c_str(), 1);
        else
            unsetenv(name.c_str());
    }
}

bool PrivateKeyring::Ready(std::string* why) const
{
    if (why)
        *why = problem_;
    return problem_.empty();
}

bool PrivateKeyring::LockDefaultCollection()
{
    GError* error = nullptr;
    SecretService* service = secret_service_get_sync(SECRET_SERVICE_LOAD_COLLECTIONS, nullptr, &error);
    if (!service) {
        g_clear_error(&error);
        return false;
    }
    SecretCollection* collection =
        secret_collection_for_alias_sync(service, SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error);
    gint locked = 0;
    if (collection) {
        GList objects = {collection, nullptr, nullptr};
        locked = secret_service_lock_sync(service, &objects, nullptr, nullptr, &error);
        g_object_unref(collection);
    }
    g_clear_error(&error);
    g_object_unref(service);
    return locked == 1;
}

} // namespace velmor::test
