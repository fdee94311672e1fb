#include "DesktopProxy.h"

#include <cstring>
#include <functional>
#include <future>
#include <iterator>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <gio/gio.h>

#include "SharedLibrary.h"

namespace platform {

namespace {

// The GIO calls made here (GLib's and GObject's among them, which GIO brings along). GIO
// is loaded with the first use of the desktop's proxy setting, not with the program.
#define VELMOR_GIO_CALLS(X)                 \
    X(g_settings_schema_source_get_default) \
    X(g_settings_schema_source_lookup)      \
    X(g_settings_schema_has_key)            \
    X(g_settings_schema_get_key)            \
    X(g_settings_schema_key_get_value_type) \
    X(g_settings_schema_key_unref)          \
    X(g_settings_schema_unref)              \
    X(g_settings_new_full)                  \
    X(g_settings_is_writable)               \
    X(g_settings_get_string)                \
    X(g_settings_get_int)                   \
    X(g_settings_get_strv)                  \
    X(g_settings_set_string)                \
    X(g_settings_set_int)                   \
    X(g_settings_set_strv)                  \
    X(g_settings_sync)                      \
    X(g_variant_type_dup_string)            \
    X(g_free)                               \
    X(g_strfreev)                           \
    X(g_object_unref)                       \
    X(g_main_context_new)                   \
    X(g_main_loop_new)                      \
    X(g_main_context_invoke_full)           \
    X(g_main_context_push_thread_default)   \
    X(g_main_loop_run)

VELMOR_FUNCTION_TABLE(GioCalls, VELMOR_GIO_CALLS);

// GIO's calls: set when the settings thread below is made, and every GIO call runs there.
const GioCalls* gio = nullptr;

constexpr char kProxySchema[] = "org.gnome.system.proxy";
constexpr char kHttpSchema[] = "org.gnome.system.proxy.http";
constexpr char kHttpsSchema[] = "org.gnome.system.proxy.https";

// The connection workers set the proxy while the UI thread may clear it; one at a time
// keeps a read-then-write of ours from interleaving with another of ours (they all run
// on the settings thread below as well).
std::mutex g_lock;

struct KeyType {
    const char* key;
    const char* type;
};

// The keys used here with their types: a schema of that name with other keys would make
// GSettings abort the process instead of failing.
constexpr KeyType kProxyKeys[] = {{"mode", "s"}, {"ignore-hosts", "as"}, {"autoconfig-url", "s"}};
constexpr KeyType kServerKeys[] = {{"host", "s"}, {"port", "i"}};

template <class T, void (*Free)(T*)>
class GRef final {
public:
    explicit GRef(T* p = nullptr) : p_(p) {}
    ~GRef()
    {
        if (p_)
            Free(p_);
    }
    GRef(const GRef&) = delete;
    GRef& operator=(const GRef&) = delete;
    T* get() const { return p_; }
    explicit operator bool() const { return p_ != nullptr; }

private:
    T* p_;
};

void UnrefSettings(GSettings* s) { gio->g_object_unref(s); }
void UnrefSchema(GSettingsSchema* s) { gio->g_settings_schema_unref(s); }
using SettingsRef = GRef<GSettings, UnrefSettings>;
using SchemaRef = GRef<GSettingsSchema, UnrefSchema>;

bool HasKeys(GSettingsSchema* schema, const KeyType* keys, size_t count)
{
    for (size_t i = 0; i < count; ++i) {
        if (!gio->g_settings_schema_has_key(schema, keys[i].key))
            return false;
        GSettingsSchemaKey* key = gio->g_settings_schema_get_key(schema, keys[i].key);
        gchar* type = gio->g_variant_type_dup_string(gio->g_settings_schema_key_get_value_type(key));
        bool same = std::strcmp(type, keys[i].type) == 0;
        gio->g_free(type);
        gio->g_settings_schema_key_unref(key);
        if (!same)
            return false;
    }
    return true;
}

// Looked up in the installed schemas before any GSettings object is made: creating one
// for a schema that is not installed ends the process.
GSettingsSchema* LookupSchema(const char* id, const KeyType* keys, size_t count)
{
    GSettingsSchemaSource* source = gio->g_settings_schema_source_get_default();
    if (!source)
        return nullptr;
    GSettingsSchema* schema = gio->g_settings_schema_source_lookup(source, id, TRUE);
    if (schema && !HasKeys(schema, keys, count)) {
        gio->g_settings_schema_unref(schema);
        return nullptr;
    }
    return schema;
}

GSettings* NewSettings(GSettingsSchema* schema)
{
    return schema ? gio->g_settings_new_full(schema, nullptr, nullptr) : nullptr;
}

// The three settings objects of the proxy schema; ok() only when all three exist.
class ProxySettings final {
public:
    ProxySettings()
        : proxySchema_(LookupSchema(kProxySchema, kProxyKeys, std::size(kProxyKeys))),
          httpSchema_(LookupSchema(kHttpSchema, kServerKeys, std::size(kServerKeys))),
          httpsSchema_(LookupSchema(kHttpsSchema, kServerKeys, std::size(kServerKeys))),
          proxy_(NewSettings(proxySchema_.get())),
          http_(NewSettings(httpSchema_.get())),
          https_(NewSettings(httpsSchema_.get()))
    {
    }

    bool ok() const { return proxy_ && http_ && https_; }
    GSettings* proxy() const { return proxy_.get(); }
    GSettings* http() const { return http_.get(); }
    GSettings* https() const { return https_.get(); }

    // A locked-down key would refuse its write half-way through a change; refusing the
    // whole change up front leaves the setting as it was.
    bool Writable(bool servers, bool ignoreHosts) const
    {
        if (!gio->g_settings_is_writable(proxy(), "mode"))
            return false;
        if (ignoreHosts && !gio->g_settings_is_writable(proxy(), "ignore-hosts"))
            return false;
        if (servers) {
            for (GSettings* s : {http(), https()}) {
                if (!gio->g_settings_is_writable(s, "host") || !gio->g_settings_is_writable(s, "port"))
                    return false;
            }
        }
        return true;
    }

private:
    SchemaRef proxySchema_;
    SchemaRef httpSchema_;
    SchemaRef httpsSchema_;
    SettingsRef proxy_;
    SettingsRef http_;
    SettingsRef https_;
};

std::string GetString(GSettings* settings, const char* key)
{
    gchar* value = gio->g_settings_get_string(settings, key);
    std::string text = value ? value : "";
    gio->g_free(value);
    return text;
}

bool SetIgnoreHosts(GSettings* settings, const std::vector<std::string>& hosts)
{
    std::vector<const gchar*> list;
    list.reserve(hosts.size() + 1);
    for (const std::string& host : hosts)
        list.push_back(host.c_str());
    list.push_back(nullptr);
    return gio->g_settings_set_strv(settings, "ignore-hosts", list.data());
}

void ReadLocked(const ProxySettings& s, DesktopProxySetting& out)
{
    out.mode = GetString(s.proxy(), "mode");
    out.httpHost = GetString(s.http(), "host");
    out.httpPort = gio->g_settings_get_int(s.http(), "port");
    out.httpsHost = GetString(s.https(), "host");
    out.httpsPort = gio->g_settings_get_int(s.https(), "port");
    out.autoconfigUrl = GetString(s.proxy(), "autoconfig-url");
    out.ignoreHosts.clear();
    gchar** hosts = gio->g_settings_get_strv(s.proxy(), "ignore-hosts");
    for (gchar** h = hosts; h && *h; ++h)
        out.ignoreHosts.emplace_back(*h);
    gio->g_strfreev(hosts);
}

} // namespace

namespace {

bool AvailableHere()
{
    std::lock_guard lock(g_lock);
    return ProxySettings().ok();
}

bool ReadHere(DesktopProxySetting& out)
{
    std::lock_guard lock(g_lock);
    ProxySettings s;
    if (!s.ok())
        return false;
    ReadLocked(s, out);
    return true;
}

bool SetManualHere(const std::string& host, int32_t port, const std::vector<std::string>& ignoreHosts)
{
    std::lock_guard lock(g_lock);
    ProxySettings s;
    if (!s.ok() || !s.Writable(true, true))
        return false;
    // The servers first and the mode last: the desktop never sees "manual" pointing at a
    // half-written server.
    bool ok = gio->g_settings_set_string(s.http(), "host", host.c_str()) && gio->g_settings_set_int(s.http(), "port", port)
        && gio->g_settings_set_string(s.https(), "host", host.c_str()) && gio->g_settings_set_int(s.https(), "port", port)
        && SetIgnoreHosts(s.proxy(), ignoreHosts) && gio->g_settings_set_string(s.proxy(), "mode", "manual");
    gio->g_settings_sync();
    return ok;
}

bool SetDirectHere(const std::vector<std::string>& ignoreHosts)
{
    std::lock_guard lock(g_lock);
    ProxySettings s;
    if (!s.ok() || !s.Writable(false, true))
        return false;
    bool ok = SetIgnoreHosts(s.proxy(), ignoreHosts) && gio->g_settings_set_string(s.proxy(), "mode", "none");
    gio->g_settings_sync();
    return ok;
}

bool ClearIfServerHere(const std::string& host, int32_t port, bool& cleared)
{
    cleared = false;
    std::lock_guard lock(g_lock);
    ProxySettings s;
    if (!s.ok())
        return false;
    if (GetString(s.proxy(), "mode") != "manual" || GetString(s.http(), "host") != host
        || gio->g_settings_get_int(s.http(), "port") != port)
        return true;
    if (!s.Writable(false, false))
        return false;
    bool ok = gio->g_settings_set_string(s.proxy(), "mode", "none");
    gio->g_settings_sync();
    cleared = ok;
    return ok;
}

// Every GSettings call runs on one thread of ours, with a main context of its own made
// its default before the first call. The settings back end (a key file, say) reloads
// itself on the context it was created in whenever its store changes; on the UI thread's
// context that reload could run in the middle of a write from a connection worker and
// lose it. Here reloads and writes take turns.
class SettingsThread final {
public:
    // Null when GIO cannot be loaded: there is no desktop proxy setting to reach then.
    static SettingsThread* Get()
    {
        // Lives until the process ends: a call may come from any thread at any time.
        static SettingsThread* thread = [] {
            gio = FunctionTable<GioCalls>(VELMOR_GIO_LIBRARY);
            return gio != nullptr ? new SettingsThread() : nullptr;
        }();
        return thread;
    }

    template <class F>
    auto Run(F&& work) -> decltype(work())
    {
        using Result = decltype(work());
        std::promise<Result> done;
        // What the work throws comes back to the caller here, never through GLib's frames.
        std::function<void()> task = [&] {
            try {
                done.set_value(work());
            } catch (...) {
                done.set_exception(std::current_exception());
            }
        };
        gio->g_main_context_invoke_full(context_, G_PRIORITY_DEFAULT, &SettingsThread::RunTask,
            new std::function<void()>(std::move(task)), &SettingsThread::FreeTask);
        return done.get_future().get();
    }

private:
    SettingsThread() : context_(gio->g_main_context_new()), loop_(gio->g_main_loop_new(context_, FALSE))
    {
        std::thread([this] {
            gio->g_main_context_push_thread_default(context_);
            gio->g_main_loop_run(loop_);
        }).detach();
    }

    static gboolean RunTask(gpointer data)
    {
        // The task hands its failure to its caller; this is the last guard before C code.
        try {
            (*static_cast<std::function<void()>*>(data))();
        } catch (...) {
        }
        return G_SOURCE_REMOVE;
    }
    static void FreeTask(gpointer data) { delete static_cast<std::function<void()>*>(data); }

    GMainContext* context_;
    GMainLoop* loop_;
};

// Runs the work on the settings thread; false when there is none.
template <class F>
bool OnSettingsThread(F&& work)
{
    SettingsThread* thread = SettingsThread::Get();
    return thread != nullptr && thread->Run(std::forward<F>(work));
}

} // namespace

bool DesktopProxyAvailable()
{
    return OnSettingsThread([] { return AvailableHere(); });
}

bool ReadDesktopProxy(DesktopProxySetting& out)
{
    return OnSettingsThread([&] { return ReadHere(out); });
}

bool SetDesktopManualProxy(const std::string& host, int32_t port, const std::vector<std::string>& ignoreHosts)
{
    return OnSettingsThread([&] { return SetManualHere(host, port, ignoreHosts); });
}

bool SetDesktopDirect(const std::vector<std::string>& ignoreHosts)
{
    return OnSettingsThread([&] { return SetDirectHere(ignoreHosts); });
}

bool ClearDesktopProxyIfServer(const std::string& host, int32_t port, bool& cleared)
{
    cleared = false;
    return OnSettingsThread([&] { return ClearIfServerHere(host, port, cleared); });
}

} // namespace platform
