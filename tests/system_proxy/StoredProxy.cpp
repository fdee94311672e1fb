/*
 * Reads the GNOME proxy setting back as gsettings prints it, where text values keep their single
 * quotes. The http and https servers are rebuilt as "host:port" from separate host and port keys.
 */
#include "StoredProxy.h"

#include <filesystem>

#include "ExpectedBypass.h"
#include "GSettingsSandbox.h"

namespace velmor::test {

namespace {

// "'text'" → "text"
std::string Unquoted(const std::string& value)
{
    return value.size() >= 2 && value.front() == '\'' && value.back() == '\'' ? value.substr(1, value.size() - 2)
                                                                              : value;
}

std::string Server(const char* schema)
{
    const std::string host = Unquoted(GsettingsGet(schema, "host"));
    const std::string port = GsettingsGet(schema, "port");
    // An IPv6 host is bracketed, so "'::1'" and "9305" give "[::1]:9305"; the port is an integer
    // and has no quotes to remove.
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

} // namespace

const char kStoredManual[] = "'manual'";
const char kStoredNone[] = "'none'";
std::string StoredIgnoreHosts()
{
    // The list in gsettings' own text form, such as "['a', 'b']".
    return "['" + ExpectedIgnoreHosts("', '") + "']";
}

StoredProxy ReadStoredProxy()
{
    StoredProxy stored;
    stored.mode = GsettingsGet("org.gnome.system.proxy", "mode");
    stored.httpServer = Server("org.gnome.system.proxy.http");
    stored.httpsServer = Server("org.gnome.system.proxy.https");
    stored.ignoreHosts = GsettingsGet("org.gnome.system.proxy", "ignore-hosts");
    return stored;
}

bool WrittenToTheTestsStore()
{
    return std::filesystem::exists(SettingsHome() + "/glib-2.0/settings/keyfile");
}

bool StoreKeepsIgnoreHosts()
{
    // The GSettings store here keeps the ignore-hosts list in every case.
    return true;
}

} // namespace velmor::test
