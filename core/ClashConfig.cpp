/*
 * Writes the proxy core's base and full configuration files and keeps the ports and controller
 * secret they carry. WriteBaseConfig chooses three distinct local ports, makes a new secret and
 * writes the base file; ports and secret are stored only once that write succeeds, and a non-empty
 * secret is what RewriteBaseConfig, MoveProxyPorts and WriteFullConfig then require. writeLock_
 * serialises the writes, while stateLock_ guards the secret and the full file's path for readers
 * on other threads. Every file is streamed through WriteConfigFile into an atomic file writer and
 * committed at the end.
 */
#include "core/ClashConfig.h"

#include <algorithm>
#include <initializer_list>
#include <stdexcept>

#include "app/App.h"
#include "app/FailureReport.h"
#include "app/Logger.h"
#include "app/NotifyEvents.h"
#include "app/Tool.h"
#include "app/Util.h"
#include "app/WrittenFiles.h"
#include "core/ConfigEmitter.h"
#include "platform/AtomicFile.h"
#include "platform/NetTables.h"
#include "platform/Random.h"
#include "platform/WakeSignal.h"
#include "service/records/NodeListResult.h"

namespace {

// 256 bits from the system's random source, as hex: plain ASCII that passes unchanged
// through the YAML file and the controller's Authorization header.
constexpr size_t kSecretBytes = 32;

// The line numbers the failure reports of the two configuration writes carry: fixed, so
// that a report names the same place whatever this file's layout (the others give __LINE__).
constexpr int kBaseConfigReportLine = 195;
constexpr int kFullConfigReportLine = 151;

// 32 random bytes become 64 lowercase hex characters, high nibble first, so a byte 0xA7 gives
// "a7". A failing random source throws, which the callers' catch logs and reports.
std::string NewControllerSecret()
{
    unsigned char bytes[kSecretBytes];
    if (!platform::FillRandomBytes(bytes, sizeof bytes))
        throw std::runtime_error("the system's random source gave no bytes for the controller secret");
    static constexpr char kHex[] = "0123456789abcdef";
    std::string secret;
    secret.reserve(2 * sizeof bytes);
    for (unsigned char b : bytes) {
        secret += kHex[b >> 4];
        secret += kHex[b & 0x0F];
    }
    return secret;
}

// Only for log text: ports 7890 and 7900 give "7890-7900".
std::string RangeText(uint16_t first, uint16_t end)
{
    return std::to_string(first) + "-" + std::to_string(end);
}

// The first free port of [first, end); when the range has none, one the system gives on
// 127.0.0.1, said in the log. Never one of the ports already chosen. 0 when neither has one.
uint16_t ChoosePort(uint16_t first, uint16_t end, std::initializer_list<uint16_t> chosen)
{
    // Callers pass the ports picked before this one, so the ports chosen one after another never
    // coincide.
    auto taken = [&](uint16_t port) { return std::find(chosen.begin(), chosen.end(), port) != chosen.end(); };
    const uint16_t inRange = CTool::FindFreeTcpPort(first, end);
    // A 0 from the range search, or a port already chosen, falls through to the system.
    if (inRange != 0 && !taken(inRange))
        return inRange;
    // A port the system gives may repeat one already chosen, so up to eight are asked for before
    // giving up with 0.
    for (int attempt = 0; attempt < 8; ++attempt) {
        const uint16_t given = platform::LoopbackPortFromSystem();
        if (given != 0 && !taken(given)) {
            LogWarning("no free local port in " + RangeText(first, end) + ": the core gets 127.0.0.1:"
                + std::to_string(given) + " from the system");
            return given;
        }
    }
    return 0;
}

std::u16string ConfigPath(const char16_t* name)
{
    // Uses the application singleton without a check; the writes test getSingletonPtr before they
    // get here.
    return CApp::getSingleton().GetConfigDir() + PathSeparatorString() + name;
}

} // namespace

CLashConfig::CLashConfig(CorePortRanges ranges)
    : ranges_(ranges), watchWake_(platform::WakeSignal::Create()), watchPool_(std::make_unique<TaskPool>(1))
{
    // The event is registered only when a notify centre exists.
    if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr())
        center->AddEvent<EventClashPreOceeQut>();
}

CLashConfig::~CLashConfig()
{
    // The flag is set before the signal fires, so the end is already visible to anything the
    // signal wakes.
    watchEnding_.store(true);
    if (watchWake_)
        watchWake_->Set();
    watchPool_.reset();
}

void CLashConfig::Stop()
{
    stopped_.store(true);
}

std::u16string CLashConfig::GetFullConfigPath() const
{
    std::lock_guard lock(stateLock_);
    return fullConfigPath_;
}

std::string CLashConfig::GetControllerSecret() const
{
    std::lock_guard lock(stateLock_);
    return secret_;
}

bool CLashConfig::WriteBaseConfig()
{
    std::lock_guard lock(writeLock_);
    try {
        if (!CApp::getSingletonPtr())
            throw std::logic_error("the configuration folder is not known yet");
        // Chosen in the order http, socks, controller, each excluding the ones before it.
        const uint16_t http = ChoosePort(ranges_.httpFirst, ranges_.httpEnd, {});
        const uint16_t socks = ChoosePort(ranges_.socksFirst, ranges_.socksEnd, {http});
        const uint16_t controller = ChoosePort(ranges_.controllerFirst, ranges_.controllerEnd, {http, socks});
        // Port 0 would switch the listener off while the system proxy pointed at it.
        if (http == 0 || socks == 0 || controller == 0) {
            LogWarning("no free local port for the core, neither in its ranges nor from the system");
            return false;
        }
        // Each call makes a new secret, so a written base file never keeps the old one.
        std::string secret = NewControllerSecret();

        // The file is written before anything is stored: a failed write leaves the previous ports
        // and secret in place.
        if (!WriteBaseFile(http, socks, controller, secret))
            return false;

        // The ports are stored before the secret under stateLock_, so a thread that reads the new
        // secret through GetControllerSecret also sees the new ports.
        httpPort_.store(http);
        socksPort_.store(socks);
        controllerPort_.store(controller);
        std::lock_guard state(stateLock_);
        secret_ = std::move(secret);
        return true;
    } catch (const std::exception& e) {
        // The exception's text goes to the log, since the report carries only the fixed line.
        LogInfo(e.what());
        ReportCaughtException("CLashConfig", kBaseConfigReportLine);
        return false;
    }
}

bool CLashConfig::WriteBaseFile(int32_t http, int32_t socks, int32_t controller, std::string_view secret)
{
    return WriteConfigFile(ConfigPath(written_files::kBaseConfig), [&](ConfigStream& out) {
        out.BeginMap();
        PutListeners(out, http, socks, controller, secret);
        out.EndMap();
        out.Finish(true);
    });
}

bool CLashConfig::RewriteBaseConfig()
{
    std::lock_guard lock(writeLock_);
    try {
        std::string secret = GetControllerSecret();
        // An empty secret means no base configuration has been written yet, so there is nothing to
        // rewrite.
        if (secret.empty() || !CApp::getSingletonPtr())
            return false;
        return WriteBaseFile(httpPort_.load(), socksPort_.load(), controllerPort_.load(), secret);
    } catch (const std::exception& e) {
        LogInfo(e.what());
        ReportCaughtException("CLashConfig", __LINE__);
        return false;
    }
}

bool CLashConfig::MoveProxyPorts(bool http, bool socks)
{
    std::lock_guard lock(writeLock_);
    try {
        const std::string secret = GetControllerSecret();
        if (secret.empty() || !CApp::getSingletonPtr())
            return false;
        const auto oldHttp = static_cast<uint16_t>(httpPort_.load());
        const auto oldSocks = static_cast<uint16_t>(socksPort_.load());
        const auto controller = static_cast<uint16_t>(controllerPort_.load());
        // The old http and socks ports and the controller are all excluded, so a moved port always
        // differs from the one it replaces and from both others; a flag that is false keeps its
        // old port.
        const uint16_t newHttp = http ? ChoosePort(ranges_.httpFirst, ranges_.httpEnd, {oldHttp, oldSocks, controller}) : oldHttp;
        const uint16_t newSocks =
            socks ? ChoosePort(ranges_.socksFirst, ranges_.socksEnd, {oldHttp, oldSocks, controller, newHttp}) : oldSocks;
        if (newHttp == 0 || newSocks == 0) {
            LogWarning("no free local port for the core to move to, neither in its ranges nor from the system");
            return false;
        }
        // The controller port and secret are written unchanged; the new proxy ports are stored
        // only after the write succeeds.
        if (!WriteBaseFile(newHttp, newSocks, controller, secret))
            return false;
        httpPort_.store(newHttp);
        socksPort_.store(newSocks);
        return true;
    } catch (const std::exception& e) {
        LogInfo(e.what());
        ReportCaughtException("CLashConfig", __LINE__);
        return false;
    }
}

bool CLashConfig::WriteFullConfig()
{
    std::lock_guard lock(writeLock_);
    try {
        CApp* app = CApp::getSingletonPtr();
        if (!app)
            throw std::logic_error("the configuration folder is not known yet");
        std::string secret = GetControllerSecret();
        if (secret.empty()) {
            LogWarning("no full core configuration before the base configuration is written");
            return false;
        }
        // Both modes are read once, so the file name, the blocks and the rules agree.
        const int32_t proxyMode = app->GetProxyMode();
        const int32_t routeMode = app->GetRouteMode();
        // rules_ is filled under writeLock_, and the document reads it through in.rules.
        BuildRules(routeMode);

        // Mode 1 selects the TUN file; any other value selects the system-proxy file.
        std::u16string path = ConfigPath(proxyMode == 1 ? written_files::kTunConfig : written_files::kSystemProxyConfig);
        {
            std::lock_guard state(stateLock_);
            // Recorded before the write, so after a failed write fullConfigPath_ still names the
            // file that was attempted.
            fullConfigPath_ = path;
        }
        return WriteConfigFile(path, [&](ConfigStream& out) {
            FullConfigInput in;
            in.httpPort = httpPort_.load();
            in.socksPort = socksPort_.load();
            in.controllerPort = controllerPort_.load();
            in.secret = secret;
            in.proxyMode = proxyMode;
            in.routeMode = routeMode;
            in.rules = &rules_;
            // Straight from the application's list under the records lock: a refresh that
            // replaces it waits for the document, and entries and group see the same nodes.
            auto records = app->ReadRecords();
            if (const records::NodeListResult* list = app->GetNodeList())
                in.nodes = &list->nodes;
            PutFullConfig(out, in);
            out.Finish();
        });
    } catch (const std::exception&) {
        // Only std::exception is caught here, and unlike the base write nothing of its text is
        // logged.
        ReportCaughtException("CLashConfig", kFullConfigReportLine);
        return false;
    }
}

// The listeners and the controller, shared by both configurations. "allow-lan" stays off:
// the core's proxies carry no authentication and must answer this machine only.
void CLashConfig::PutListeners(ConfigSink& out, int32_t httpPort, int32_t socksPort, int32_t controllerPort,
    std::string_view secret)
{
    out.PutInt("port", httpPort);
    out.PutInt("socks-port", socksPort);
    out.PutBool("allow-lan", false);
    out.PutPlain("external-controller", "127.0.0.1:" + std::to_string(controllerPort));
    out.PutText("secret", secret);
}

void CLashConfig::PutFullConfig(ConfigSink& out, const FullConfigInput& in)
{
    out.BeginMap();
    PutListeners(out, in.httpPort, in.socksPort, in.controllerPort, in.secret);
    out.PutPlain("mode", "rule");
    out.PutPlain("log-level", "info");
    out.Key("dns");
    PutDnsBlock(out, in.proxyMode);
    // The TUN block appears only in mode 1, matching the file name chosen from the same value.
    if (in.proxyMode == 1) {
        out.Key("tun");
        PutTunBlock(out);
    }

    // The group offers exactly the nodes that got an entry, in the same order.
    std::vector<std::string_view> members;
    out.Key("proxies");
    out.BeginSeq();
    if (in.nodes) {
        // One filter object serves the whole loop, so each admission is decided with the same
        // filter as the nodes before it.
        records::NodeEntryFilter filter;
        for (const records::ServiceNode& node : *in.nodes) {
            if (!AdmitProxyEntry(filter, node))
                continue;
            PutProxyEntry(out, node);
            // The group's members are views into the node names, valid only while the node list is
            // held, which the caller's records lock ensures until the document is finished.
            members.push_back(node.name);
        }
    }
    out.EndSeq();
    out.Key("proxy-groups");
    PutProxyGroups(out, members);

    // Rule providers are written only for route mode 0.
    if (in.routeMode == 0) {
        out.Key("rule-providers");
        PutRuleProviders(out);
    }
    out.Key("rules");
    out.BeginSeq();
    if (in.rules) {
        // Rules are written in the order RuleTexts gave them, each as a plain scalar.
        for (const std::string& rule : *in.rules)
            out.Plain(rule);
    }
    out.EndSeq();
    out.EndMap();
}

void CLashConfig::BuildRules(int32_t routeMode)
{
    rules_ = RuleTexts(routeMode);
}

bool CLashConfig::WriteConfigFile(const std::u16string& path, const std::function<void(ConfigStream&)>& document)
{
    // The writer opens a new file on the UTF-8 form of the path; nothing reaches the target until
    // Commit.
    const std::string narrow = WideToUtf8(path);
    platform::AtomicFileWriter file(narrow);
    uint32_t error = file.Error();
    // An opening error skips the document entirely; otherwise the commit's error decides the
    // result, and either one is logged with the path.
    if (error == 0) {
        // The document goes to the new file as it is produced, a buffer at a time.
        ConfigStream out([&file](std::string_view bytes) { file.Write(bytes); });
        document(out);
        error = file.Commit();
    }
    if (error != 0) {
        LogWarning("cannot write the core configuration " + narrow + ": error " + std::to_string(error));
        return false;
    }
    return true;
}
