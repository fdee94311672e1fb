#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

#include "app/AsynTaskHandle.h"
#include "core/ConfigEmitter.h"
#include "service/records/NodeEntries.h"
#include "service/records/ServiceNode.h"

namespace platform {
class WakeSignal;
}

// The core configuration and launch object as the main window and the connection manager
// see it. CLashConfig is its only implementation, so a holder may turn it into one for the
// operations only CLashConfig has (the full configuration's path, the system proxy).
class IBaseClash {
public:
    virtual ~IBaseClash() = default;
    virtual bool WriteFullConfig() = 0;
    virtual bool WriteBaseConfig() = 0;
    virtual void StartCore() = 0;
    virtual void Stop() = 0;
    virtual int32_t GetHttpPort() = 0;
    virtual int32_t GetSocksPort() = 0;
    virtual int32_t GetControllerPort() = 0;
};

// Half-open ranges [first, end) searched for the core's three listeners. Tests narrow them
// to ports they hold.
struct CorePortRanges {
    uint16_t httpFirst = 9300;
    uint16_t httpEnd = 9500;
    uint16_t socksFirst = 9600;
    uint16_t socksEnd = 9800;
    uint16_t controllerFirst = 9900;
    uint16_t controllerEnd = 65535;
};

// What one full configuration is made of.
struct FullConfigInput {
    int32_t httpPort = 0;
    int32_t socksPort = 0;
    int32_t controllerPort = 0;
    std::string_view secret;
    int32_t proxyMode = 0;
    int32_t routeMode = 0;
    const std::vector<records::ServiceNode>* nodes = nullptr;
    const std::vector<std::string>* rules = nullptr;
};

// Writes the proxy core's configuration files into the application's configuration
// folder: "config_info.yaml" (listeners and controller only; the core starts with it) and
// "config.yaml" or "tun_config.yaml" (the full configuration of the current proxy mode).
// Both name the same controller secret, new for each base configuration; the controller
// client sends it with every request. The files hold node passwords and that secret, so
// they are readable by the user only, and each is replaced whole or not at all.
class CLashConfig final : public IBaseClash {
public:
    explicit CLashConfig(CorePortRanges ranges = {});
    ~CLashConfig() override;
    CLashConfig(const CLashConfig&) = delete;
    CLashConfig& operator=(const CLashConfig&) = delete;

    // UI thread, once: chooses the three ports and a new secret and writes the base file.
    // A range with no free port gives way to a port the system hands out on 127.0.0.1.
    // False (and nothing written, ports and secret unchanged) when not even that could be
    // had, no secret could be drawn or the file could not be written.
    bool WriteBaseConfig() override;
    // Connection workers, serialised here: writes the full file of the current modes and
    // node list. False when nothing could be written, also before a base configuration
    // exists (there is no secret yet).
    bool WriteFullConfig() override;
    // Connection workers: writes the base file again with the ports and secret in use, for a
    // core that refused the one on disk. False when there is none yet or it cannot be written.
    bool RewriteBaseConfig();
    // Connection workers: another program holds the core's HTTP or SOCKS port. Writes the
    // base file again with a free port in place of each one held (the controller's port and
    // the secret stay), and the getters give the new ports; the core takes them when it is
    // started again. False, and nothing changed, when no port or no file could be had.
    bool MoveProxyPorts(bool http, bool socks);
    // Starts the core on the base configuration this object wrote; without one (the write
    // failed) nothing is started, and the log says why.
    void StartCore() override;
    void Stop() override;
    int32_t GetHttpPort() override { return httpPort_.load(); }
    int32_t GetSocksPort() override { return socksPort_.load(); }
    int32_t GetControllerPort() override { return controllerPort_.load(); }

    // The file the last full write chose (empty before the first).
    std::u16string GetFullConfigPath() const;
    // The controller secret of the written configurations (empty before the first base
    // write). Never to be logged or shown.
    std::string GetControllerSecret() const;
    // Points the desktop proxy at the core's HTTP listener; does nothing in TUN mode (true).
    // False when the listener on the port is not the core's or the desktop refused.
    bool ApplySystemProxy();

    // The core watcher's task: waits for the core's end and, when nobody asked for it,
    // closes its core host and raises EventClashPreOceeQut. The arguments are the process
    // manager's address and the launch (the count of starts) it watches. Every end is logged.
    void WatchCoreExit(int64_t manager, uint64_t launch);
    void QueueExitWatch();
    // Connection workers: stops the running core and starts it anew on the base
    // configuration as written now; true when a core runs again.
    bool RestartCore();
    // The exit: no core is started from here on (a connection worker's restart included),
    // and a start under way has ended when this returns, so the core the exit then stops
    // is the last one.
    void RefuseStarts();
    // Called on the core watcher the moment the core is seen to have ended unasked (or its
    // core host to have died), before any wait for its console: whoever routes through
    // the core lets go of it at once. Set before the core starts.
    void SetCoreEndedHandler(std::function<void()> handler);

    // The whole full configuration, in order, without a copy of the nodes.
    static void PutFullConfig(ConfigSink& out, const FullConfigInput& in);
    static void PutListeners(ConfigSink& out, int32_t httpPort, int32_t socksPort, int32_t controllerPort,
        std::string_view secret);
    // Whether the node gets an entry, logging why not.
    static bool AdmitProxyEntry(records::NodeEntryFilter& filter, const records::ServiceNode& node);
    // The entry map of a node of that kind.
    static void PutShadowsocksEntry(ConfigSink& out, const records::ServiceNode& node);
    static void PutTrojanEntry(ConfigSink& out, const records::ServiceNode& node);
    static void PutVlessEntry(ConfigSink& out, const records::ServiceNode& node);
    static void PutVmessEntry(ConfigSink& out, const records::ServiceNode& node);
    // The entry the node's type picks; false, and nothing written, for a type the core is
    // not given.
    static bool PutProxyEntry(ConfigSink& out, const records::ServiceNode& node);
    // The sequence holding the one group "Proxy" over these members (DIRECT alone when
    // there are none).
    static void PutProxyGroups(ConfigSink& out, const std::vector<std::string_view>& members);
    static void PutDnsBlock(ConfigSink& out, int32_t proxyMode);
    static void PutTunBlock(ConfigSink& out);
    static void PutRuleProviders(ConfigSink& out);

    static std::vector<std::string> RuleTexts(int32_t routeMode);

private:
    bool WaitForEnd(const std::vector<int>& processes) const;
    void BuildRules(int32_t routeMode);
    // Streams the document into a new file that then replaces the one at path.
    static bool WriteConfigFile(const std::u16string& path, const std::function<void(ConfigStream&)>& document);
    static bool WriteBaseFile(int32_t http, int32_t socks, int32_t controller, std::string_view secret);

    const CorePortRanges ranges_;
    std::atomic<int32_t> socksPort_{9200};
    std::atomic<int32_t> httpPort_{9300};
    std::atomic<int32_t> controllerPort_{9090};
    std::atomic<bool> stopped_{false};

    // Held for a whole write: two full writes never interleave on the rules or the file.
    std::mutex writeLock_;
    std::vector<std::string> rules_;

    mutable std::mutex stateLock_;
    std::u16string fullConfigPath_;
    std::string secret_;

    // Set when the object goes: a watch still waiting ends instead of holding it up. The
    // wake-up is among what the watch waits on; without one it looks every so often.
    std::atomic<bool> watchEnding_{false};
    std::unique_ptr<platform::WakeSignal> watchWake_;
    std::function<void()> coreEnded_; // under stateLock_
    // When the core of the current launch started (monotonic milliseconds): the run time
    // when its core host can no longer say.
    std::atomic<int64_t> coreStartedMs_{0};
    std::u16string coreExecutable_; // under stateLock_
    // Held by a start, a restart's stop and a watch's decisions about its launch: a watch
    // acts only for the launch it was queued for (launch_ counts the starts), so a core
    // restarted meanwhile is never taken for the one that ended.
    std::mutex startLock_;
    uint64_t launch_ = 0;
    bool startsRefused_ = false; // under startLock_
    // The core watcher: one worker, so watches run one after the other.
    std::unique_ptr<TaskPool> watchPool_;
};
