#pragma once

#include <memory>
#include <vector>

#include <QIcon>

#include "Window.h"

class QSystemTrayIcon;
class SMenu;

// "shellnotifyicon": the program's icon in the desktop's tray, with the menu named by
// "menu". It draws nothing in its window and measures 0 × 0. A left click hides the host
// window when it is shown, and otherwise shows, restores and raises it; a right click
// opens the menu at the cursor, and the chosen item reaches the host window as
// WM_COMMAND with notification code 0 and the item's id. Where the desktop has no tray
// the icon is simply not shown; the menu is still built.
class SShellNotifyIcon final : public SWindow {
    SOUI_CLASS_NAME(SShellNotifyIcon, SWindow, "shellnotifyicon")

public:
    SShellNotifyIcon();
    ~SShellNotifyIcon() override;

    static bool IsTrayAvailable();
    // Whether the icon is in the tray now.
    bool IsIconShown() const;
    SMenu* GetMenu() const { return menu_.get(); }
    QSystemTrayIcon* GetTrayIcon() const { return tray_.get(); }
    QIcon GetIcon() const;

    // What the clicks do; public so a test can act as the user.
    void OnLeftClick();
    void OnRightClick(const QPoint& globalPos);
    void OnMenuCommand(int id);
    void HideIcon();

protected:
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    void OnInitFinished(const pugi::xml_node& node) override;
    QSize GetDesiredSize(int, int) override { return {0, 0}; }
    void DrawBackground(QPainter&) override {}
    void DrawContent(QPainter&) override {}

private:
    std::vector<QIcon> icons_;
    int defaultIcon_ = 0;
    QString tip_;
    QString menuName_;
    std::unique_ptr<SMenu> menu_;
    std::unique_ptr<QSystemTrayIcon> tray_;
    int destroyToken_ = 0;
};
