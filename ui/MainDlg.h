#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "ui/toolkit/EventMapReg.h"
#include "ui/toolkit/HostWnd.h"

class CConnectMage;
class CLashConfig;
class CNodeAdapter;
class SApplication;

// One choice of a tab-type control: its position, the mode it stands for, its label.
struct ModeItem {
    int32_t id = 0;
    int32_t value = 0;
    std::u16string text;
};

// The main window: the home page (account, switch, node, modes, version) and the node
// page on an animated tab control, and the tray icon. It owns the core configuration
// object and the connection manager, starts the core when it opens, restarts it when it
// ends unasked, and takes everything down on exit.
class CMainDlg final : public SHostWnd, public TAutoEventMapReg<CMainDlg> {
public:
    CMainDlg();
    ~CMainDlg() override;

    bool HandleEvent(EventArgs* e) override;
    bool ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result,
                              uint32_t mapId = 0) override;

    // Frame, tray and exit.
    void OnInitDialog();
    void ExitApp(bool forced = false);
    void ToggleCoreConsole();
    void OnCoreExited();
    // Closing hides the window to the tray; without a tray it exits as the tray would.
    void CloseToTray();

    // Home page.
    void SetConnectUi(bool enabled, const QString& text, bool switchOn);
    void ShowUserInfo();
    // The core's HTTP and SOCKS ports while it runs; the bare labels otherwise.
    void ShowProxyPorts();
    void OnConnectClick();
    void OnEventAuth(EventArgs* e);
    void ToggleConnect();
    void OnEventConnect(EventArgs* e);
    void ShowNodeName();
    bool OnSysModeChanged(EventArgs* e);
    bool OnRouteModeChanged(EventArgs* e);
    void OnEventVersion(EventArgs* e);
    void ShowVersion(const QString& text, const QString& address, int32_t update);
    void RefreshUser();
    void OnEventLogin(EventArgs* e);

    // Node page.
    void ShowNodePage();
    void ShowHomePage();
    void FillNodeItem(int32_t position, SWindow* item);
    void ItemRClick(int32_t position);
    void RefreshNodes();
    void OnEventNodeList(EventArgs* e);

    CLashConfig* Config() const { return config_.get(); }
    CConnectMage* Connection() const { return connect_.get(); }

private:
    void SetText(const QString& name, const QString& text, std::optional<bool> enabled = std::nullopt);
    void SelectPage(int page);
    void ReleaseCore();

    std::vector<ModeItem> proxyModes_;
    std::vector<ModeItem> routeModes_;
    std::unique_ptr<CLashConfig> config_;
    CNodeAdapter* adapter_ = nullptr; // one counted reference
    bool refreshing_ = false;
    std::unique_ptr<CConnectMage> connect_;
    // The page's looks at whether the core listens on its ports yet (ShowProxyPorts): a
    // few for each core process, one at a time.
    static constexpr int kPortLooks = 40;
    static constexpr int kPortLookMs = 250;
    uint32_t portsCheckedCore_ = 0;
    int portLooksLeft_ = 0;
    bool portLookPending_ = false;
};

// Runs the main window until it is destroyed; the message loop's result.
int RunMainWindow(SApplication* application);

// The load label and its colour for a node's number of online users.
struct LoadLabel {
    const char16_t* text;
    const char* color;
};
LoadLabel LoadLabelFor(int32_t onlineUsers);
