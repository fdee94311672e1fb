// The home page: account panel, connect switch, node name, modes, version and refresh.
#include "MainDlg.h"

#include <QTimer>

#include "app/App.h"
#include "app/NotifyEvents.h"
#include "core/ClashConfig.h"
#include "core/ConnectMage.h"
#include "core/ProcessManager.h"
#include "platform/NetTables.h"
#include "platform/Process.h"
#include "core/SystemProxy.h"
#include "service/ManageNetWork.h"
#include "service/records/AccountInfo.h"
#include "service/records/NodeListResult.h"
#include "service/records/SystemConfig.h"
#include "service/records/VersionInfo.h"
#include "ui/StabtypeControl.h"
#include "ui/UiText.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/UrlOpener.h"
#include "ui/toolkit/Window.h"

using service::CManageNetWork;

// Looks the control up by name and does nothing when the layout lacks it; an empty enabled leaves
// the enabled state as it was, so callers that pass only a text change nothing but the text.
void CMainDlg::SetText(const QString& name, const QString& text, std::optional<bool> enabled)
{
    SWindow* control = FindChildByName(name);
    if (!control)
        return;
    control->SetWindowText(text);
    if (enabled)
        control->EnableWindow(*enabled, true);
    control->Invalidate();
}

// Sets the node selector, refresh button, status text and connect switch in one step. The switch's
// skin follows switchOn alone, while enabled decides whether any of them can be pressed, so a busy
// state passes false and a second press cannot post a second request.
void CMainDlg::SetConnectUi(bool enabled, const QString& text, bool switchOn)
{
    for (const char* name : {"selectnode", "OnRefresh"}) {
        if (SWindow* control = FindChildByName(name)) {
            control->EnableWindow(enabled, true);
            control->Invalidate();
        }
    }
    SetText("text_touch", text, enabled);
    if (SWindow* toggle = FindChildByName("connect_touch")) {
        toggle->SetAttribute("skin", switchOn ? "skin_btnswitchon" : "skin_btnswitchoff");
        toggle->EnableWindow(enabled, true);
        toggle->Invalidate();
    }
}

// Returns at once when no account record is held. Credentials come from the network manager before
// the record lock is taken, every text and link address is built under one read lock, and widgets
// are touched only after the lock is released.
void CMainDlg::ShowUserInfo()
{
    CApp* app = CApp::getSingletonPtr();
    if (!app || !app->GetAccountInfo())
        return;
    CManageNetWork* manager = CManageNetWork::Instance();
    records::HeldCredentials held;
    // With no manager, held stays default-constructed and the link addresses are built without
    // credentials.
    if (manager)
        held = {manager->GetUserName(), manager->GetPassword()};
    QString user, time, traffic, tutorial, login, affiliate, ticket;
    {
        // The lock covers every read of the account and config records; the config record is read
        // without a null check, so this path expects one to be held whenever an account record is.
        auto lock = app->ReadRecords();
        const records::AccountInfo* account = app->GetAccountInfo();
        // An enable value of exactly 1 picks the first state word; any other value picks the
        // second.
        user = QStringLiteral("用户名:%1 代理状态:%2")
                   .arg(FromUtf8(account->account), account->enable == 1 ? QStringLiteral("启用") : QStringLiteral("禁用"));
        time = QStringLiteral("到期时间:%1").arg(FromUtf8(account->expired_at));
        traffic = QStringLiteral("用户流量:%1").arg(FromUtf8(account->unusedTraffic));
        const records::SystemConfig* config = app->GetSystemConfig();
        tutorial = FromWide(config->TutorialUrl());
        login = FromWide(config->LoginUrl(held));
        affiliate = FromWide(config->AffiliateUrl(held));
        ticket = FromWide(config->TicketUrl(held));
    }
    SetText("username", user, false);
    SetText("username_time", time, false);
    SetText("username_liulaing", traffic, false);
    const std::pair<const char*, QString> links[] = {
        {"username_jiaocheng", tutorial}, {"username_chongzhi", login},
        {"username_tuiguang", affiliate}, {"username_online_kf", ticket}};
    // Each link gets its address and is enabled; a name missing from the layout is skipped.
    for (const auto& [name, href] : links) {
        if (SWindow* link = FindChildByName(name)) {
            link->SetAttribute("href", href);
            link->EnableWindow(true, true);
            link->Invalidate();
        }
    }
    // Without config_ there are no written ports to check, so the port lines are left as they are.
    if (config_)
        ShowProxyPorts();
}

void CMainDlg::ShowProxyPorts()
{
    // Only the ports of a core that runs, started on the configuration this run wrote:
    // before that, or once it has ended, they could be anyone's listeners.
    CApp* app = CApp::getSingletonPtr();
    CProcessManager* processes = CProcessManager::getSingletonPtr();
    // With no process manager the default ProcessInformation has no process, so running is false
    // and both lines show their placeholder text.
    const ProcessInformation core = processes ? processes->GetCoreProcess() : ProcessInformation{};
    // The core's end is told to the page before the state says it (the connection lets go
    // first), so the process itself is asked too.
    const bool running = config_ && app && app->IsCoreRunning() && core.process && !core.process->WaitForExit(0);
    // And only a port the core itself listens on: one another program took before the core
    // could (a connect then moves the core) is that program's.
    auto held = [&](int32_t port) {
        // The range check comes before the narrowing cast, so an out-of-range value cannot wrap
        // onto another port: 70000 would otherwise become 4464.
        return running && port > 0 && port <= 0xFFFF
            && platform::ProcessOwnsLoopbackListener(core.processId, static_cast<uint16_t>(port));
    };
    // A missing config gives port 0, which held rejects.
    const int32_t http = config_ ? config_->GetHttpPort() : 0;
    const int32_t socks = config_ ? config_->GetSocksPort() : 0;
    const bool httpHeld = held(http);
    const bool socksHeld = held(socks);
    SetText("httpproxy", httpHeld ? QStringLiteral("http proxy 127.0.0.1:%1").arg(http) : QStringLiteral("http代理地址"), false);
    SetText("socksproxy",
        socksHeld ? QStringLiteral("socks proxy 127.0.0.1:%1").arg(socks) : QStringLiteral("socks代理地址"), false);
    // A core started a moment ago may not listen yet: the page looks again, for a while.
    if (core.processId != portsCheckedCore_) {
        // A new core process id resets the budget to kPortLooks, so each started core gets its own
        // series of looks; the same id keeps counting down.
        portsCheckedCore_ = core.processId;
        portLooksLeft_ = kPortLooks;
    }
    // ShowProxyPorts is also called on connect and account events. portLookPending_ keeps at most
    // one timer queued, so those calls do not each add a look.
    if (running && !(httpHeld && socksHeld) && portLooksLeft_ > 0 && !portLookPending_) {
        --portLooksLeft_;
        portLookPending_ = true;
        // The timer uses this as its context, so Qt drops the call if the dialog is destroyed
        // first.
        QTimer::singleShot(kPortLookMs, this, [this] {
            portLookPending_ = false;
            ShowProxyPorts();
        });
    }
}

void CMainDlg::OnConnectClick()
{
    // A connection in any state but disconnected is toggled at once. Only a press from the
    // disconnected state goes through authentication, with the controls disabled until OnEventAuth
    // answers.
    if (connect_ && connect_->GetState() != CConnectMage::kDisconnected) {
        ToggleConnect();
        return;
    }
    SetConnectUi(false, QStringLiteral("正在验证中.."), false);
    if (CManageNetWork* manager = CManageNetWork::Instance())
        manager->PostAuth();
}

void CMainDlg::OnEventAuth(EventArgs* e)
{
    if (!e->IsClass(EventAUTH::GetClassName()))
        return;
    const NotifyPayload* payload = PayloadOf(e);
    // On success ToggleConnect runs, and because the state is still disconnected it starts the
    // connection. Any other code re-enables the controls with the switch off and shows the payload
    // text in a box.
    if (payload->NotifyEventCode == service::kServiceOk) {
        ToggleConnect();
        return;
    }
    SetConnectUi(true, QStringLiteral("未连接"), false);
    SMessageBox(this, FromWide(payload->text), QStringLiteral("提醒"), MB_OK);
}

void CMainDlg::ToggleConnect()
{
    if (!connect_)
        return;
    // The current state picks the direction: disconnected posts a connect, and any other state
    // posts a disconnect.
    if (connect_->GetState() == CConnectMage::kDisconnected) {
        connect_->PostConnect();
        SetConnectUi(false, QStringLiteral("正在启动中.."), false);
    } else {
        connect_->PostDisconnect();
        // The system proxy is cleared as soon as the disconnect is posted, not when the core has
        // stopped.
        ClearSystemProxy();
        SetConnectUi(true, QStringLiteral("停止成功"), false);
    }
}

void CMainDlg::OnEventConnect(EventArgs* e)
{
    if (!e->IsClass(EventConnect::GetClassName()))
        return;
    const NotifyPayload* payload = PayloadOf(e);
    // Code 0 shows the switch off and code 2 shows it on, both with the payload text. Any other
    // code changes nothing and skips the node and port refresh below.
    if (payload->NotifyEventCode == 0)
        SetConnectUi(true, FromWide(payload->text), false);
    else if (payload->NotifyEventCode == 2)
        SetConnectUi(true, FromWide(payload->text), true);
    else
        return;
    ShowNodeName();
    ShowProxyPorts(); // a core that ended unasked is said here first
}

void CMainDlg::ShowNodeName()
{
    CApp* app = CApp::getSingletonPtr();
    if (!app)
        return;
    // The user's chosen node wins. Only when it is empty does the list supply its default, or else
    // its first node with an entry; with no list the label is cleared.
    std::string name = app->GetChosenNode();
    if (name.empty() && app->GetNodeList()) {
        auto lock = app->ReadRecords();
        // Without a default node nothing is selected, and the group's first member is used.
        const records::NodeListResult* list = app->GetNodeList();
        name = list->default_node_name.empty() ? list->FirstNodeWithEntry() : list->default_node_name;
    }
    SetText("node_name", FromUtf8(name));
}

namespace {

// Returns true for every tab-type event, even when its item id maps to no mode, so the event
// counts as handled while the mode stays unchanged; events of any other class return false.
bool TakeMode(EventArgs* e, const std::vector<ModeItem>& modes, void (CApp::*set)(int32_t))
{
    if (!e->IsClass(EventTabtypeControl::GetClassName()))
        return false;
    // A negative itemId becomes a huge size_t and fails the bound check below; for example -1
    // becomes SIZE_MAX.
    auto index = static_cast<size_t>(static_cast<EventTabtypeControl*>(e)->itemId);
    CApp* app = CApp::getSingletonPtr();
    if (index < modes.size() && app)
        (app->*set)(modes[index].value);
    return true;
}

} // namespace

// The clicked item's position in proxyModes_ selects the value passed to CApp::SetProxyMode.
bool CMainDlg::OnSysModeChanged(EventArgs* e)
{
    return TakeMode(e, proxyModes_, &CApp::SetProxyMode);
}

bool CMainDlg::OnRouteModeChanged(EventArgs* e)
{
    // The same mapping as the proxy modes, over routeModes_ and CApp::SetRouteMode.
    return TakeMode(e, routeModes_, &CApp::SetRouteMode);
}

void CMainDlg::OnEventVersion(EventArgs* e)
{
    if (!e->IsClass(EventVerions::GetClassName()))
        return;
    const auto* version = static_cast<EventVerions*>(e);
    // A failure shows only the text, with no address and update 0, so no box is shown and no
    // browser is opened.
    if (version->NotifyEventCode != service::kServiceOk) {
        ShowVersion(FromWide(version->text), {}, 0);
        return;
    }
    QString address;
    if (CApp* app = CApp::getSingletonPtr()) {
        // The download address is copied under the record lock before ShowVersion shows any box.
        auto lock = app->ReadRecords();
        address = FromUtf8(app->GetVersionInfo()->appdownload);
    }
    ShowVersion(FromWide(version->text), address, version->versionUpdate);
}

void CMainDlg::ShowVersion(const QString& text, const QString& address, int32_t update)
{
    if (SWindow* link = FindChildByName("app_version")) {
        // An empty address keeps the link's previous href instead of clearing it.
        if (!address.isEmpty())
            link->SetAttribute("href", address);
        link->SetWindowText(text);
        link->EnableWindow(true, true);
        link->Invalidate();
    }
    // Only an update value of 1 shows the box and then opens the address; any other value only
    // refreshes the link.
    if (update == 1) {
        SMessageBox(this, text, QStringLiteral("更新提示"), MB_OK);
        ShellOpenUrl(address);
    }
}

void CMainDlg::RefreshUser()
{
    // The reply arrives as a login event, and only a successful one redraws the account lines
    // through ShowUserInfo.
    SetText("username_time", QStringLiteral("正在刷新"), false);
    if (CManageNetWork* manager = CManageNetWork::Instance())
        manager->PostLogin(manager->GetUserName(), manager->GetPassword());
}

void CMainDlg::OnEventLogin(EventArgs* e)
{
    if (e->IsClass(EventLogin::GetClassName()) && PayloadOf(e)->NotifyEventCode == service::kServiceOk)
        ShowUserInfo();
}
