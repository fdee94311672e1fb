#include "StoredProxy.h"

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
    return (host.find(':') != std::string::npos ? "[" + host + "]" : host) + ":" + port;
}

} // namespace

const char kStoredManual[] = "'manual'";
const char kStoredNone[] = "'none'";
const char kStoredIgnoreHosts[] =
    "['localhost', '127.0.0.0/8', '10.0.0.0/8', '172.16.0.0/16', '172.17.0.0/16', '172.18.0.0/16', "
    "'172.19.0.0/16', '172.20.0.0/16', '172.21.0.0/16', '172.22.0.0/16', '172.23.0.0/16', '172.24.0.0/16', "
    "'172.25.0.0/16', '172.26.0.0/16', '172.27.0.0/16', '172.28.0.0/16', '172.29.0.0/16', '172.30.0.0/16', "
    "'172.31.0.0/16', '192.168.0.0/16']";

StoredProxy ReadStoredProxy()
{
    StoredProxy stored;
    stored.mode = GsettingsGet("org.gnome.system.proxy", "mode");
    stored.httpServer = Server("org.gnome.system.proxy.http");
    stored.httpsServer = Server("org.gnome.system.proxy.https");
    stored.ignoreHosts = GsettingsGet("org.gnome.system.proxy", "ignore-hosts");
    return stored;
}

bool StoreKeepsIgnoreHosts()
{
    return true;
}

} // namespace velmor::test
