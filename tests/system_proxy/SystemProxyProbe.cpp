// Runs each system-proxy operation once and prints its result, for tests that need the
// operations in a process with an environment of its own (no proxy schema installed).
#include <cstdio>
#include <filesystem>
#include <optional>

#include "app/App.h"
#include "app/Util.h"
#include "core/SystemProxy.h"
#include "platform/DesktopProxy.h"

int main()
{
    // The record of what the program set lives in its data directory.
    CApp app;
    app.CreateMembers();
    app.InitDirectories();
    std::error_code ec;
    std::filesystem::create_directories(WideToUtf8(app.GetDataDir()), ec);
    SystemProxyQuery query;
    const bool available = platform::DesktopProxyAvailable();
    const bool queried = QuerySystemProxy();
    const bool queriedOut = QuerySystemProxy(query);
    const bool set = SetSystemProxy(u"127.0.0.1:9300");
    const bool direct = SetSystemProxy(std::nullopt);
    const bool cleared = ClearSystemProxy();
    std::printf("available=%d query=%d query_out=%d set=%d direct=%d clear=%d\n", available, queried, queriedOut,
        set, direct, cleared);
    return 0;
}
