/*
 * Implements the tray-icon control. Layout attributes fill its icons, tooltip and menu.
 * OnInitFinished creates the Qt tray icon and wires its activation to the click handlers, which
 * act on the host window. Attributes set after the tray exists update it directly. A destroy
 * listener on the host hides the icon, and the destructor removes that listener.
 */
#include "ShellNotifyIcon.h"

#include <QCursor>
#include <QMenu>
#include <QSystemTrayIcon>

#include "Application.h"
#include "AttrParse.h"
#include "HostWnd.h"
#include "Menu.h"

SShellNotifyIcon::SShellNotifyIcon() : menu_(std::make_unique<SMenu>())
{
    SetMsgTransparent(true);
    menu_->SetOnChosen([this](int id) { OnMenuCommand(id); });
}

SShellNotifyIcon::~SShellNotifyIcon()
{
    // A token of 0 means OnInitFinished never registered a listener, so there is nothing to
    // remove.
    if (SHostWnd* host = GetHost(); host && destroyToken_)
        host->RemoveDestroyListener(destroyToken_);
}

bool SShellNotifyIcon::IsTrayAvailable()
{
    return QSystemTrayIcon::isSystemTrayAvailable();
}

bool SShellNotifyIcon::OnAttribute(const QString& name, const QString& value, bool loading)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (name == u"ico") {
        icons_.clear();
        // Entries are separated by ';' and empty ones are skipped; without an application object
        // the list stays empty.
        for (const QString& spec : value.split(u';', Qt::SkipEmptyParts)) {
            if (app)
                icons_.push_back(app->LoadIcon(spec.trimmed()));
        }
        if (tray_)
            tray_->setIcon(GetIcon());
        return true;
    }
    if (name == u"deficoidx") {
        defaultIcon_ = attr::ParseInt(value);
        if (tray_)
            tray_->setIcon(GetIcon());
        return true;
    }
    if (name == u"tip") {
        tip_ = ResolveString(value);
        if (tray_)
            tray_->setToolTip(tip_);
        return true;
    }
    if (name == u"menu") {
        menuName_ = value;
        menu_->LoadMenu(value);
        return true;
    }
    // These are accepted and ignored, so they do not reach the base class.
    if (name == u"startframe" || name == u"duration")
        return true;
    return SWindow::OnAttribute(name, value, loading);
}

QIcon SShellNotifyIcon::GetIcon() const
{
    if (icons_.empty()) {
        SApplication* app = SApplication::getSingletonPtr();
        return app ? app->LoadIcon(QStringLiteral("ICON_LOGO:16")) : QIcon();
    }
    // An out-of-range default index falls back to the first icon: with 3 icons and deficoidx 5,
    // icon 0 is shown.
    size_t i = defaultIcon_ >= 0 && defaultIcon_ < static_cast<int>(icons_.size()) ? static_cast<size_t>(defaultIcon_) : 0;
    return icons_[i];
}

void SShellNotifyIcon::OnInitFinished(const pugi::xml_node&)
{
    if (SHostWnd* host = GetHost())
        destroyToken_ = host->AddDestroyListener([this] { HideIcon(); });
    // Made whether or not a tray is there yet: a panel that starts after the program
    // (autostart) gets the icon as soon as it offers its tray.
    tray_ = std::make_unique<QSystemTrayIcon>(GetIcon());
    tray_->setToolTip(tip_);
    QObject::connect(tray_.get(), &QSystemTrayIcon::activated, this,
                     [this](QSystemTrayIcon::ActivationReason reason) {
                         // Only a single click and the context request are handled; other
                         // activation reasons do nothing.
                         if (reason == QSystemTrayIcon::Trigger)
                             OnLeftClick();
                         else if (reason == QSystemTrayIcon::Context)
                             OnRightClick(QCursor::pos());
                     });
    tray_->show();
}

bool SShellNotifyIcon::IsIconShown() const
{
    return tray_ && tray_->isVisible() && IsTrayAvailable();
}

void SShellNotifyIcon::HideIcon()
{
    if (tray_)
        tray_->hide();
}

void SShellNotifyIcon::OnLeftClick()
{
    SHostWnd* host = GetHost();
    if (!host || host->IsDestroyed())
        return;
    // A minimized host counts as not shown, so a click restores it instead of hiding it.
    if (host->isVisible() && !host->isMinimized())
        host->ShowWindow(SW_HIDE);
    else
        host->BringToFront();
}

void SShellNotifyIcon::OnRightClick(const QPoint& globalPos)
{
    if (SHostWnd* host = GetHost(); host && host->isVisible())
        host->activateWindow();
    menu_->Popup(globalPos, {});
}

void SShellNotifyIcon::OnMenuCommand(int id)
{
    if (SHostWnd* host = GetHost(); host && !host->IsDestroyed())
        host->SendMessage(WM_COMMAND, MakeWParam(static_cast<uint16_t>(id), 0), 0);
}
