#include "ConnectMage.h"

#include <chrono>
#include <thread>

#include "app/App.h"
#include "app/NotifyCenter.h"
#include "app/NotifyEvents.h"
#include "app/Util.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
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

// A core started a moment ago (the restart queues a connect at once) may not listen yet:
// give its controller a little time before its silence counts as a refusal.
void WaitForController(const ClashApi& api)
{
    constexpr auto kBound = std::chrono::seconds(10);
    constexpr auto kStep = std::chrono::milliseconds(100);
    auto deadline = std::chrono::steady_clock::now() + kBound;
    while (std::chrono::steady_clock::now() < deadline && CoreRunning() && !api.Answers())
        std::this_thread::sleep_for(kStep);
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

void CConnectMage::PostConnect()
{
    if (!pool_)
        return;
    uint64_t seen = switchOffs_.load();
    pool_->AddTask([this, seen](int64_t) { RunConnect(seen); }, 0);
}

void CConnectMage::PostDisconnect()
{
    state_.store(kDisconnected);
    switchOffs_.fetch_add(1);
    if (pool_)
        pool_->AddTask([this](int64_t arg) { Disconnect(arg); }, 0);
}

void CConnectMage::PostSwitchNode()
{
    if (pool_)
        pool_->AddTask([this](int64_t arg) { SwitchNode(arg); }, 0);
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

std::string CConnectMage::NodeToSelect() const
{
    {
        std::lock_guard lock(textLock_);
        if (!nodeName_.empty())
            return nodeName_;
    }
    CApp* app = CApp::getSingletonPtr();
    if (!app)
        return {};
    auto lock = app->WriteRecords(); // picking the default writes it into the record
    NodeListResult* list = app->GetNodeList();
    if (!list)
        return {};
    list->PickDefaultNode();
    return list->default_node_name;
}

void CConnectMage::Connect(int64_t)
{
    RunConnect(switchOffs_.load());
}

void CConnectMage::RunConnect(uint64_t switchOffsSeen)
{
    std::lock_guard task(taskLock_);
    auto* config = dynamic_cast<CLashConfig*>(config_);
    if (!CoreRunning())
        return Report(kDisconnected, kCoreNotRunning);
    if (!config || !api_)
        return Report(kDisconnected, kMissingParts);
    if (!config->WriteFullConfig())
        return Report(kDisconnected, kNoConfig);
    WaitForController(*api_);
    if (!api_->ReloadConfig(config->GetFullConfigPath()))
        return Report(kDisconnected, kRefused);
    std::string node = NodeToSelect();
    if (node.empty())
        return Report(state_.load(), GetStatusText()); // nothing to select: the state stays
    bool selected = api_->SelectProxy(node);
    // The user switched off while this connect ran: leave the desktop proxy alone and do
    // not report a connection the disconnect that follows is about to undo.
    if (switchOffs_.load() != switchOffsSeen)
        return;
    if (!selected)
        return Report(kDisconnected, kRefused);
    config->ApplySystemProxy();
    Report(kConnected, kConnectedText);
}

void CConnectMage::Disconnect(int64_t)
{
    std::lock_guard task(taskLock_);
    auto* config = dynamic_cast<CLashConfig*>(config_);
    CApp* app = CApp::getSingletonPtr();
    if (!CoreRunning() || !config || !api_ || !app)
        return Report(kDisconnected, kMissingParts);
    if (!config->WriteFullConfig())
        return Report(kDisconnected, kNoConfig);
    if (!api_->ReloadConfig(app->GetConfigDir() + PathSeparatorString() + u"config_info.yaml")) {
        // The core still routes through the nodes: say so instead of leaving "停止成功".
        Report(kDisconnected, kRefused);
    }
}

void CConnectMage::SwitchNode(int64_t)
{
    std::lock_guard task(taskLock_);
    auto* config = dynamic_cast<CLashConfig*>(config_);
    if (!config || !api_)
        return Report(kDisconnected, kSwitchBroken);
    std::string node;
    {
        std::lock_guard lock(textLock_);
        node = nodeName_;
    }
    if (api_->SelectProxy(node)) {
        config->ApplySystemProxy();
        Report(kConnected, kSwitched);
    } else {
        Report(kDisconnected, kSwitchRefused);
    }
}
