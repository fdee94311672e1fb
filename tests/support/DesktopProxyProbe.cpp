/*
 * The proxy probe reads the setting by running gsettings on the test's own keyfile store. Children
 * are pointed at that store through one environment variable, and the store is broken by putting a
 * file where its folder belongs.
 */
#include "DesktopProxyProbe.h"

#include <filesystem>
#include <fstream>

#include "GSettingsSandbox.h"

namespace fs = std::filesystem;

namespace velmor::test {

namespace {

// The last line of `gsettings get` (warnings of GIO come before it).
std::string Setting(const std::string& schema, const std::string& key)
{
    std::string out = GsettingsGet(schema, key);
    // Only the text after the last line feed is kept, which drops GIO warnings printed before the
    // value; output with no line feed is returned whole.
    size_t nl = out.rfind('\n');
    return nl == std::string::npos ? out : out.substr(nl + 1);
}

// The folder the keyfile back end keeps the settings in.
fs::path Store()
{
    return fs::path(SettingsHome()) / "glib-2.0" / "settings";
}

} // namespace

void UseTheTestsDesktopProxyStore()
{
    (void)SettingsHome();
}

std::string DesktopProxyState()
{
    std::string mode = Setting("org.gnome.system.proxy", "mode");
    if (mode != "'manual'")
        return mode == "'none'" ? "none" : mode;
    std::string host = Setting("org.gnome.system.proxy.http", "host");
    // gsettings prints strings single-quoted, so "'h'" loses its first and last characters and
    // becomes h; the port comes out bare, giving "manual h:8080".
    if (host.size() >= 2)
        host = host.substr(1, host.size() - 2);
    return "manual " + host + ":" + Setting("org.gnome.system.proxy.http", "port");
}

std::map<std::string, std::string> DesktopProxyEnvironment()
{
    return {{kSharedSettingsHome, SettingsHome()}};
}

UnwritableDesktopProxyStore::UnwritableDesktopProxyStore()
{
    std::error_code ec;
    fs::remove_all(Store(), ec);
    // A file named like the folder leaves GSettings nowhere to write, and ok_ reports whether that
    // file is there.
    std::ofstream(Store().string()) << "not a folder";
    fs::permissions(Store(), fs::perms::owner_read | fs::perms::owner_write, fs::perm_options::replace, ec);
    ok_ = fs::is_regular_file(Store());
}

UnwritableDesktopProxyStore::~UnwritableDesktopProxyStore()
{
    std::error_code ec;
    // The file is removed and an empty folder is put back in its place.
    fs::remove(Store(), ec);
    fs::create_directories(Store(), ec);
}

} // namespace velmor::test
