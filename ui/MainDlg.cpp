// The main window's frame: initialisation, event dispatch, tray, exit and core restart.
#include "MainDlg.h"

#include "CoreConsoleWindow.h"
#include "FrameButtons.h"
#include "TerminationWatch.h"
#include "app/App.h"
#include "app/NotifyEvents.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
#include "core/ConnectMage.h"
#include "core/ProcessManager.h"
#include "core/SystemProxy.h"
#include "platform/ConsoleWindow.h"
#include "platform/Process.h"
#include "service/ManageNetWork.h"
#include "ui/NodeAdapter.h"
#include "ui/StabtypeControl.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Events.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ShellNotifyIcon.h"
#include "ui/toolkit/TileView.h"

using service::CManageNetWork;

namespace {

constexpr int kTrayShowConsole = 2;
constexpr int kTrayExit = 6;
constexpr int kTrayIconId = 110; // the layout's tray icon
// How long the exit waits for the core to take its Ctrl+C before the job ends it.
constexpr int kCoreStopWaitMs = 3000;

// The console's own window, where the system gives it one.
void ToggleConsoleWindow(uint64_t window)
{
    if (platform::IsConsoleWindowVisible(window))
        platform::HideConsoleWindow(window);
    else
        platform::ShowConsoleWindow(window);
}

} // namespace

CMainDlg::CMainDlg() : SHostWnd("LAYOUT:XML_MAINWND")
{
}

CMainDlg::~CMainDlg()
{
    // The connection tasks use the configuration object: they stop before it goes.
    if (connect_)
        connect_->StopTasks();
    config_.reset();
    connect_.reset();
    if (adapter_)
        adapter_->Release();
}

bool CMainDlg::ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result, uint32_t mapId)
{
    if (mapId != 0)
        return false;
    switch (msg) {
    case WM_INITDIALOG:
        OnInitDialog();
        SetConnectUi(false, QStringLiteral("正在获取节点..不能操作"), false);
        if (CManageNetWork* manager = CManageNetWork::Instance())
            manager->PostNodeList();
        result = 0;
        return true;
    case WM_CLOSE:
        CloseToTray();
        result = 0;
        return true;
    case WM_COMMAND:
        if (HiWord(wParam) == 0) {
            if (LoWord(wParam) == kTrayShowConsole)
                ToggleCoreConsole();
            else if (LoWord(wParam) == kTrayExit)
                ExitApp();
        }
        result = 0;
        return true;
    default:
        return SHostWnd::ProcessWindowMessage(msg, wParam, lParam, result, mapId);
    }
}

bool CMainDlg::HandleEvent(EventArgs* e)
{
    if (IsDestroyed())
        return false;
    const int id = e->GetID();
    bool handled = true;
    if (id == EventCmd::EventID) {
        const QString name = static_cast<EventCmd*>(e)->nameFrom;
        if (name == "btn_close")
            CloseToTray();
        else if (name == "selectnode")
            ShowNodePage();
        else if (name == "list_back")
            ShowHomePage();
        else if (name == "OnRefreshUser")
            RefreshUser();
        else if (name == "OnRefresh" || name == "onRefresh")
            RefreshNodes();
        else if (name == "connect_touch")
            OnConnectClick();
        else
            handled = HandleFrameButton(*this, name);
    } else if (id == EventLogin::EventID) {
        OnEventLogin(e);
    } else if (id == EventNodeList::EventID) {
        OnEventNodeList(e);
    } else if (id == EventClashPreOceeQut::EventID) {
        OnCoreExited();
    } else if (id == EventVerions::EventID) {
        OnEventVersion(e);
    } else if (id == EventConnect::EventID) {
        OnEventConnect(e);
    } else if (id == EventAUTH::EventID) {
        OnEventAuth(e);
    } else {
        handled = false;
    }
    if (handled)
        e->bubbleUp = false;
    return handled;
}

void CMainDlg::OnInitDialog()
{
    CApp* app = CApp::getSingletonPtr();
    if (app)
        app->CreateConfigDir();
    if (!config_) {
        config_ = std::make_unique<CLashConfig>();
        config_->WriteBaseConfig();
        config_->StartCore();
    }
    if (!connect_) {
        connect_ = std::make_unique<CConnectMage>();
        connect_->SetConfig(config_.get());
        connect_->EnsureApi();
    }
    // The connection lets go of a core that ended unasked at once, not after its restart.
    if (config_)
        config_->SetCoreEndedHandler([connection = connect_.get()] { connection->CoreEnded(); });

    proxyModes_ = {{0, 0, u"系统代理"}, {1, 1, u"网卡代理"}};
    routeModes_ = {{0, 0, u"智能"}, {1, 1, u"全局"}};
    if (auto* sysmode = FindChildByName2<StabtypeControl>("sysmode")) {
        for (size_t i = 0; i < proxyModes_.size(); ++i)
            sysmode->AddItem(proxyModes_[i].id, proxyModes_[i].text, i == 0);
        if (app)
            app->SetProxyMode(0);
        sysmode->SubscribeEvent(EventTabtypeControl::EventID, [this](EventArgs* e) { return OnSysModeChanged(e); });
    }
    if (auto* routemode = FindChildByName2<StabtypeControl>("routemode")) {
        for (size_t i = 0; i < routeModes_.size(); ++i)
            routemode->AddItem(routeModes_[i].id, routeModes_[i].text, i == 0);
        if (app)
            app->SetRouteMode(0);
        routemode->SubscribeEvent(EventTabtypeControl::EventID, [this](EventArgs* e) { return OnRouteModeChanged(e); });
    }
    if (auto* view = FindChildByName2<STileView>("nodeList")) {
        view->SetFocus();
        auto* adapter = new CNodeAdapter(view);
        if (adapter_)
            adapter_->Release();
        adapter_ = adapter;
        view->SetAdapter(adapter);
        adapter->SetFillCallback([this](int32_t position, SWindow* item) { FillNodeItem(position, item); });
        adapter->SetClickCallback([this](int32_t position) { ItemRClick(position); });
    }
    ShowUserInfo();
}

void CMainDlg::CloseToTray()
{
    // Hidden with no icon in a tray to bring it back, the window would be lost for good.
    auto* icon = FindChildByID2<SShellNotifyIcon>(kTrayIconId);
    if (icon && icon->IsIconShown())
        ShowWindow(SW_HIDE);
    else
        ExitApp();
}

void CMainDlg::ReleaseCore()
{
    // A connect moving the core off a taken port would otherwise start one after the stop.
    config_->RefuseStarts();
    ClearSystemProxy();
    CProcessManager* manager = CProcessManager::getSingletonPtr();
    if (manager) {
        manager->RequestStop();
        if (ProcessInformation core = manager->GetCoreProcess(); core.process)
            core.process->WaitForExit(kCoreStopWaitMs);
        manager->Close();
    }
    // The connection tasks use the configuration object: none may run once it is gone.
    if (connect_)
        connect_->StopTasks();
    config_->Stop();
    config_.reset();
}

void CMainDlg::ExitApp(bool forced)
{
    CManageNetWork* service = CManageNetWork::Instance();
    // A refresh whose first request is still out would be cut short; once it has been
    // answered (or has failed) the exit may end it.
    if (!forced && refreshing_ && service && service->NodeListFirstAttemptPending()) {
        SMessageBox(this, QStringLiteral("正在刷新,无法退出"), QStringLiteral("提示"), MB_OK);
        return;
    }
    if (config_)
        ReleaseCore();
    CoreConsoleWindow::Release();
    DestroyWindow();
}

void CMainDlg::ToggleCoreConsole()
{
    CProcessManager* manager = CProcessManager::getSingletonPtr();
    if (!manager || manager->GetCoreConsoleWindow() == 0)
        return;
    if (platform::ConsoleHasOwnWindow()) {
        ToggleConsoleWindow(manager->GetCoreConsoleWindow());
        return;
    }
    CoreConsoleWindow& console = CoreConsoleWindow::Instance();
    if (console.IsVisible())
        console.Hide();
    else
        console.ShowFor(manager->GetConsoleChannel());
}

void CMainDlg::OnCoreExited()
{
    if (config_)
        config_->StartCore();
    ShowProxyPorts();
    // Connected again only when the connection was on, or being switched on, when the
    // core ended: a core's crash never turns on what the user switched off.
    if (connect_ && connect_->TakeReconnect()) {
        connect_->PostConnect();
        SetConnectUi(false, QStringLiteral("正在启动中.."), false);
    }
}

int RunMainWindow(SApplication* application)
{
    CMainDlg window;
    if (!window.Create(nullptr))
        return -1;
    window.SendMessage(WM_INITDIALOG);
    window.CenterWindow();
    window.ShowWindow(SW_SHOWNORMAL);
    // The session ending takes the same way out as the tray's exit, so the desktop proxy
    // is cleared and the core stopped.
    TerminationWatch watch([&window] {
        window.ExitApp(true);
        CloseOtherWindows(&window);
    });
    return application->Run(&window);
}
