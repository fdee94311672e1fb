#include "ConnectMage.h"

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <vector>

#include "app/App.h"
#include "app/Logger.h"
#include "app/NotifyCenter.h"
#include "app/NotifyEvents.h"
#include "app/Util.h"
#include "app/WrittenFiles.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
#include "core/ProcessManager.h"
#include "core/SystemProxy.h"
#include "platform/NetTables.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "service/records/NodeListResult.h"

namespace {

const char16_t kCoreNotRunning[] = u"内核没有启动，重启电脑或者备用软件";
const char16_t kMissingParts[] = u"连失败缺少相关组件,重启电脑或者备用软件";
const char16_t kNoConfig[] = u"没有生成配置,检查系统是否有管理员";
const char16_t kRefused[] = u"连接失败,可以重新尝试";
const char16_t kConnectedText[] = u"连接成功";
const char16_t kSwitchBroken[] = u"错误,重启电脑";
const char16_t kSwitched[] = u"切换成功..点击断开";
const char16_t kSwitchRefused[] = u"切换失败,可以重新尝试";

bool CoreRunning()
{
    CApp* app = CApp::getSingletonPtr();
    return app && app->IsCoreRunning();
}

// A controller request can fail on a core that is on its way out before its end shows:
// that long it may take.
constexpr int kCoreEndSettleMs = 300;
// Once the core is seen to have ended, its watch tells the connection at once; this is
// only the bound of that wait.
constexpr auto kCoreEndNoticeBound = std::chrono::seconds(10);

// Whether the core of the current launch has ended. Without a core process there is no
// end to come, and so none that could speak for a failure.
bool CoreHasEnded()
{
    CProcessManager* manager = CProcessManager::getSingletonPtr();
    ProcessInformation core = manager ? manager->GetCoreProcess() : ProcessInformation{};
    return core.process && core.process->WaitForExit(kCoreEndSettleMs);
}

std::u16string BaseConfigPath()
{
    CApp* app = CApp::getSingletonPtr();
    return app ? app->GetConfigDir() + PathSeparatorString() + written_files::kBaseConfig : std::u16string();
}

// How long a core started a moment ago (the restart queues a connect at once) is given to
// open its controller.
constexpr auto kControllerBound = std::chrono::seconds(10);

// Whether the listener on the controller port is the core's own. Nothing goes to that port
// before: every request carries the controller's secret, and the configuration's path or
// the node, and the port is open to any local user, who may have bound it before the core
// (a core whose controller cannot listen runs on without one). The core gets a little time
// to listen (bound); false, and a log line, when the port stays someone else's or nobody's.
bool ControllerIsTheCores(int32_t port, std::chrono::milliseconds bound = kControllerBound)
{
    const auto deadline = std::chrono::steady_clock::now() + bound;
    for (;;) {
        CProcessManager* manager = CProcessManager::getSingletonPtr();
        const uint32_t core = manager ? manager->GetCoreProcess().processId : 0;
        if (core != 0 && port > 0 && port <= 0xFFFF
            && platform::ProcessOwnsLoopbackListener(core, static_cast<uint16_t>(port)))
            return true;
        if (std::chrono::steady_clock::now() >= deadline || !CoreRunning())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    LogWarning("the listener on the controller port 127.0.0.1:" + std::to_string(port)
        + " is not the core's: nothing is sent to it");
    return false;
}

std::string HolderText(const std::vector<platform::ListenerHolder>& holders)
{
    std::string text;
    for (const platform::ListenerHolder& holder : holders) {
        if (!text.empty())
            text += ", ";
        if (holder.pid == 0)
            text += "a program of another user";
        else
            text += "process " + std::to_string(holder.pid) + (holder.program.empty() ? "" : " (" + holder.program + ")");
    }
    return text;
}

// Who holds a proxy port of the core: empty when the core itself listens there, else the
// other holders, or "nobody" when no listener came up within the bound.
struct ProxyPort {
    const char* kind;
    uint16_t port;
    std::optional<std::string> holder;
};

// The core's HTTP and SOCKS listeners, which the desktop proxy and the page point at. A
// port another program bound after this run chose it, and before the core could, leaves
// the core without that listener (it runs on without it): each port is looked at until the
// core holds it, another program is seen holding it, or the bound is over.
std::vector<ProxyPort> ProxyPortsNotTheCores(CLashConfig& config)
{
    std::vector<ProxyPort> ports = {{"HTTP", static_cast<uint16_t>(config.GetHttpPort()), std::nullopt},
        {"SOCKS", static_cast<uint16_t>(config.GetSocksPort()), std::nullopt}};
    std::vector<bool> decided(ports.size(), false);
    const auto deadline = std::chrono::steady_clock::now() + kControllerBound;
    for (;;) {
        CProcessManager* manager = CProcessManager::getSingletonPtr();
        const uint32_t core = manager ? manager->GetCoreProcess().processId : 0;
        bool all = true;
        for (size_t i = 0; i < ports.size(); ++i) {
            if (decided[i])
                continue;
            if (core != 0 && platform::ProcessOwnsLoopbackListener(core, ports[i].port)) {
                decided[i] = true;
                continue;
            }
            std::vector<platform::ListenerHolder> holders = platform::LoopbackListenerHolders(ports[i].port);
            holders.erase(std::remove_if(holders.begin(), holders.end(),
                              [core](const platform::ListenerHolder& h) { return h.pid != 0 && h.pid == core; }),
                holders.end());
            if (!holders.empty()) {
                ports[i].holder = HolderText(holders);
                decided[i] = true;
            } else {
                all = false;
            }
        }
        if (all || std::chrono::steady_clock::now() >= deadline || !CoreRunning())
            break;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    std::vector<ProxyPort> taken;
    for (size_t i = 0; i < ports.size(); ++i) {
        if (!decided[i])
            ports[i].holder = "nobody (the core does not listen there)";
        if (ports[i].holder)
            taken.push_back(ports[i]);
    }
    return taken;
}

std::string TakenText(const std::vector<ProxyPort>& taken)
{
    std::string text;
    for (const ProxyPort& p : taken) {
        text += text.empty() ? "the core's " : "; its ";
        text += std::string(p.kind) + " port 127.0.0.1:" + std::to_string(p.port) + " is held by " + *p.holder;
    }
    return text;
}

bool Taken(const std::vector<ProxyPort>& taken, const char* kind)
{
    return std::any_of(taken.begin(), taken.end(), [kind](const ProxyPort& p) { return std::string(p.kind) == kind; });
}

// Moves the core off proxy ports another program holds, once: a base configuration with
// free ports in their place, the core started again on it. True once the new core holds its
// controller and both proxy ports.
bool MoveOffTakenPorts(CLashConfig& config)
{
    const std::vector<ProxyPort> taken = ProxyPortsNotTheCores(config);
    if (taken.empty())
        return true;
    if (!config.MoveProxyPorts(Taken(taken, "HTTP"), Taken(taken, "SOCKS"))) {
        LogWarning(TakenText(taken) + ": the core has no other port to move to");
        return false;
    }
    LogWarning(TakenText(taken) + ": the core is started again on 127.0.0.1:" + std::to_string(config.GetHttpPort())
        + " (HTTP) and 127.0.0.1:" + std::to_string(config.GetSocksPort()) + " (SOCKS)");
    if (!config.RestartCore() || !ControllerIsTheCores(config.GetControllerPort()))
        return false;
    const std::vector<ProxyPort> again = ProxyPortsNotTheCores(config);
    if (!again.empty())
        LogWarning(TakenText(again) + " too: the connect fails");
    return again.empty();
}

} // namespace

CConnectMage::CConnectMage() : pool_(std::make_unique<TaskPool>(4))
{
    if (SNotifyCenter* center = SNotifyCenter::getSingletonPtr())
        center->AddEvent<EventConnect>();
}

CConnectMage::~CConnectMage()
{
    StopTasks();
}

void CConnectMage::StopTasks()
{
    {
        std::lock_guard lock(orderLock_);
        stopping_ = true;
    }
    turn_.notify_all();
    pool_.reset();
}

void CConnectMage::SetConfig(IBaseClash* config)
{
    std::lock_guard lock(taskLock_);
    config_ = config;
}

void CConnectMage::EnsureApi()
{
    std::lock_guard lock(taskLock_);
    auto* config = dynamic_cast<CLashConfig*>(config_);
    if (!api_ && config)
        api_ = std::make_unique<ClashApi>(config->GetControllerPort(), config->GetControllerSecret());
}

void CConnectMage::SetNodeName(std::string name)
{
    std::lock_guard lock(textLock_);
    nodeName_ = std::move(name);
}

std::u16string CConnectMage::GetStatusText() const
{
    std::lock_guard lock(textLock_);
    return statusText_;
}

void CConnectMage::Enqueue(std::function<void()> task)
{
    if (!pool_)
        return;
    uint64_t ticket = 0;
    {
        std::lock_guard lock(orderLock_);
        ticket = nextTicket_++;
    }
    pool_->AddTask(
        [this, ticket, task = std::move(task)](int64_t) {
            {
                std::unique_lock lock(orderLock_);
                turn_.wait(lock, [&] { return serving_ == ticket || stopping_; });
                if (stopping_)
                    return;
            }
            // The next ticket's turn comes however this one ends.
            struct NextTurn {
                CConnectMage* self;
                ~NextTurn()
                {
                    {
                        std::lock_guard lock(self->orderLock_);
                        ++self->serving_;
                    }
                    self->turn_.notify_all();
                }
            } next{this};
            task();
        },
        0);
}

void CConnectMage::PostConnect()
{
    wanted_.store(true);
    uint64_t seen = interruptions_.load();
    Enqueue([this, seen] { RunConnect(seen); });
}

void CConnectMage::PostDisconnect()
{
    {
        std::lock_guard outcome(outcomeLock_);
        state_.store(kDisconnected);
        wanted_.store(false);
        interruptions_.fetch_add(1);
    }
    Enqueue([this] { Disconnect(0); });
}

void CConnectMage::PostSwitchNode()
{
    uint64_t seen = interruptions_.load();
    Enqueue([this, seen] { RunSwitchNode(seen); });
}

void CConnectMage::CoreEnded()
{
    std::lock_guard outcome(outcomeLock_);
    interruptions_.fetch_add(1);
    const bool wasOn = state_.load() == kConnected || wanted_.load();
    reconnect_.store(wasOn);
    state_.store(kDisconnected);
    ClearSystemProxy();
    if (wasOn)
        Report(kDisconnected, kCoreNotRunning);
}

bool CConnectMage::TakeReconnect()
{
    return reconnect_.exchange(false);
}

void CConnectMage::Report(int32_t state, std::u16string text)
{
    state_.store(state);
    {
        std::lock_guard lock(textLock_);
        statusText_ = text;
    }
    RaiseNotifyEvent<EventConnect>(state, std::move(text));
}

void CConnectMage::Fail(uint64_t interruptionsSeen, std::u16string text, bool coreFault, bool foreignController)
{
    state_.store(kDisconnected);
    ClearSystemProxy();
    // A request that failed because the core ended under it: the core's end speaks for
    // it (CoreEnded), and decides whether the restarted core is connected again.
    if (coreFault && CoreEndSpoke(interruptionsSeen))
        return;
    {
        std::lock_guard outcome(outcomeLock_);
        // Switched off since the task was posted: the switch-off has spoken.
        if (coreFault && interruptions_.load() != interruptionsSeen)
            return;
        wanted_.store(false);
    }
    // Nothing may route through a node while the switch shows off. A listener just found not
    // to be the core's controller is sent nothing, the way back neither (and the log has
    // said so once).
    if (!foreignController)
        BackToBase();
    Report(kDisconnected, std::move(text));
}

bool CConnectMage::CoreEndSpoke(uint64_t interruptionsSeen)
{
    if (interruptions_.load() != interruptionsSeen)
        return true;
    if (!CoreHasEnded())
        return false; // the core lives: the failure is the request's own
    auto deadline = std::chrono::steady_clock::now() + kCoreEndNoticeBound;
    while (interruptions_.load() == interruptionsSeen && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    return interruptions_.load() != interruptionsSeen;
}

bool CConnectMage::BackToBase()
{
    auto* config = dynamic_cast<CLashConfig*>(config_);
    // One look, no wait: a core that is only now opening its controller runs the base
    // configuration it was started on, and a task that found the port someone else's has
    // waited for it once already.
    if (!api_ || !config || !CoreRunning() || !ControllerIsTheCores(config->GetControllerPort(), {}))
        return false;
    if (api_->ReloadConfig(BaseConfigPath()))
        return true;
    // The base file is gone or damaged: the same file again, then once more.
    return config->RewriteBaseConfig() && api_->ReloadConfig(BaseConfigPath());
}

void CConnectMage::Succeed(uint64_t interruptionsSeen, std::u16string text, std::u16string failText)
{
    auto* config = dynamic_cast<CLashConfig*>(config_);
    {
        std::lock_guard outcome(outcomeLock_);
        // Switched off, or the core ended, while this task ran: leave the desktop alone and
        // report nothing the switch-off or the core's end has not said already.
        if (interruptions_.load() != interruptionsSeen)
            return;
        if (config && config->ApplySystemProxy()) {
            Report(kConnected, std::move(text));
            return;
        }
        // The desktop could not be pointed at the core (refused, or the port is someone
        // else's): no connection, whatever the core has loaded.
        state_.store(kDisconnected);
        wanted_.store(false);
        ClearSystemProxy();
    }
    // The core goes back to the configuration without nodes before the page says so.
    BackToBase();
    Report(kDisconnected, std::move(failText));
}

std::string CConnectMage::NodeToSelect() const
{
    {
        std::lock_guard lock(textLock_);
        if (!nodeName_.empty())
            return platform::CharactersOnly(nodeName_);
    }
    CApp* app = CApp::getSingletonPtr();
    if (!app)
        return {};
    auto lock = app->WriteRecords(); // picking the default writes it into the record
    records::NodeListResult* list = app->GetNodeList();
    if (!list)
        return {};
    list->PickDefaultNode();
    // No default either: the group's first member, the node a select group uses anyway,
    // so that a list with any node the core can use connects.
    return platform::CharactersOnly(
        list->default_node_name.empty() ? list->FirstNodeWithEntry() : list->default_node_name);
}

void CConnectMage::Connect(int64_t)
{
    RunConnect(interruptions_.load());
}

void CConnectMage::RunConnect(uint64_t interruptionsSeen)
{
    std::lock_guard task(taskLock_);
    auto* config = dynamic_cast<CLashConfig*>(config_);
    if (!CoreRunning())
        return Fail(interruptionsSeen, kCoreNotRunning, false);
    if (!config || !api_)
        return Fail(interruptionsSeen, kMissingParts, false);
    if (!ControllerIsTheCores(config->GetControllerPort()))
        return Fail(interruptionsSeen, kCoreNotRunning, true, true);
    // Before the full file, which names the ports the core has in the end.
    if (!MoveOffTakenPorts(*config))
        return Fail(interruptionsSeen, CoreRunning() ? kRefused : kCoreNotRunning, false);
    if (!config->WriteFullConfig())
        return Fail(interruptionsSeen, kNoConfig, false);
    if (!api_->ReloadConfig(config->GetFullConfigPath()))
        return Fail(interruptionsSeen, kRefused, true);
    const std::string node = NodeToSelect();
    if (node.empty()) {
        // The list gives the core no node (empty, or none of a kind it is given): a failed
        // connect, or the core would run a configuration the switch does not show.
        LogWarning("no node to select: the node list gives the core none");
        return Fail(interruptionsSeen, kRefused, false);
    }
    if (!api_->SelectProxy(node))
        return Fail(interruptionsSeen, kRefused, true);
    Succeed(interruptionsSeen, kConnectedText, kRefused);
}

void CConnectMage::Disconnect(int64_t)
{
    std::lock_guard task(taskLock_);
    auto* config = dynamic_cast<CLashConfig*>(config_);
    if (!CoreRunning() || !config || !api_ || !CApp::getSingletonPtr())
        return Report(kDisconnected, kMissingParts);
    // The full file is written as ever, but the switch-off never hangs on it: whatever it
    // gives, the core goes back to the configuration without nodes.
    const bool written = config->WriteFullConfig();
    if (!ControllerIsTheCores(config->GetControllerPort()))
        return Report(kDisconnected, kCoreNotRunning);
    if (!BackToBase()) {
        // The core still routes through the nodes: say so instead of leaving "停止成功".
        Report(kDisconnected, written ? kRefused : kNoConfig);
    }
}

void CConnectMage::SwitchNode(int64_t)
{
    RunSwitchNode(interruptions_.load());
}

void CConnectMage::RunSwitchNode(uint64_t interruptionsSeen)
{
    std::lock_guard task(taskLock_);
    auto* config = dynamic_cast<CLashConfig*>(config_);
    if (!config || !api_)
        return Fail(interruptionsSeen, kSwitchBroken, false);
    std::string node;
    {
        std::lock_guard lock(textLock_);
        node = platform::CharactersOnly(nodeName_);
    }
    if (!ControllerIsTheCores(config->GetControllerPort()))
        return Fail(interruptionsSeen, kSwitchRefused, true, true);
    if (api_->SelectProxy(node))
        return Succeed(interruptionsSeen, kSwitched, kSwitchRefused);
    Fail(interruptionsSeen, kSwitchRefused, true);
}
