/*
 * Runs the sign-in window: it loads the host choices and saved credentials, asks the service for
 * the system configuration, and then sends a login or registration with what the user typed. The
 * service's answers come back as notify events through HandleEvent. Those handlers re-enable the
 * button, show the service's text, open a web page or destroy the window on success. registerMode_
 * (0 login, 1 register) is shared state: it decides what the button posts, whether late
 * credentials are filled in, and which links show. RunLoginWindow creates the window, sends
 * WM_INITDIALOG itself and runs the message loop until the window is destroyed.
 */
#include "LoginDlg.h"

#include <QApplication>
#include <QKeyEvent>

#include "FrameButtons.h"
#include "TerminationWatch.h"
#include "app/App.h"
#include "app/NotifyEvents.h"
#include "service/ManageNetWork.h"
#include "service/records/SystemConfig.h"
#include "ui/StabtypeControl.h"
#include "ui/UiText.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Events.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/UrlOpener.h"
#include "ui/toolkit/Window.h"

using service::CManageNetWork;

namespace {

// The login button's layout name, which is also the command name it sends, so HandleEvent and
// SetLoginButton both look it up under this one string.
const QString kLoginButton = "onlogin";
const QString kNoticeCaption = QStringLiteral("提示");

} // namespace

CLoginDlg::CLoginDlg() : SHostWnd("LAYOUT:XML_LOGIN")
{
}

CLoginDlg::~CLoginDlg() = default;

bool CLoginDlg::ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result, uint32_t mapId)
{
    if (msg == WM_INITDIALOG) {
        OnInitDialog();
        result = 0;
        return true;
    }
    // Closing destroys the login window outright rather than hiding it, which ends the loop
    // started by RunLoginWindow.
    if (msg == WM_CLOSE) {
        DestroyWindow();
        result = 0;
        return true;
    }
    return SHostWnd::ProcessWindowMessage(msg, wParam, lParam, result, mapId);
}

bool CLoginDlg::HandleEvent(EventArgs* e)
{
    // A window already on its way out takes nothing more: the next window gets it.
    if (IsDestroyed())
        return false;
    bool handled = true;
    // Commands are told apart by the sending control's name; any name not listed here is passed to
    // HandleFrameButton, and it stays unhandled only if that returns false too.
    if (e->GetID() == EventCmd::EventID) {
        const QString name = static_cast<EventCmd*>(e)->nameFrom;
        if (name == "btn_close")
            DestroyWindow();
        else if (name == kLoginButton)
            OnLoginClick();
        else if (name == "reglink")
            ToggleRegisterView();
        else
            handled = HandleFrameButton(*this, name);
    } else if (e->GetID() == EventLogin::EventID) {
        OnEventLogin(e);
    } else if (e->GetID() == EventDoWNload::EventID) {
        // The class check comes before OnEventDownload reads the payload; an event with this ID
        // but another class counts as handled and does nothing.
        if (e->IsClass(EventDoWNload::GetClassName()))
            OnEventDownload(e);
    } else if (e->GetID() == EventSysconfig::EventID) {
        if (e->IsClass(EventSysconfig::GetClassName()))
            OnEventSysconfig(e);
    } else if (e->GetID() == EventSettings::EventID) {
        OnEventSettings();
    } else {
        handled = false;
    }
    // A handled event stops bubbling so no parent window sees it a second time.
    if (handled)
        e->bubbleUp = false;
    return handled;
}

void CLoginDlg::OnInitDialog()
{
    CManageNetWork* manager = CManageNetWork::Instance();
    if (manager)
        manager->Init();

    const std::vector<service::HostRecord> all = service::BuiltInHosts();
    // Only entries 0, 1 and 2 of the built-in list become choices, in that order; OnHostChosen
    // later reads an item's ID as a position in hostChoices_.
    for (size_t id : {0u, 1u, 2u})
        hostChoices_.push_back(all[id]);
    // The probe order given to the manager is kept apart from the three choices shown in the
    // chooser.
    hostOrder_ = service::ProbeOrder();
    if (manager)
        manager->SetHostList(hostOrder_);

    if (auto* chooser = FindChildByName2<StabtypeControl>("nodeclass")) {
        for (size_t i = 0; i < hostChoices_.size(); ++i)
            chooser->AddItem(hostChoices_[i].id, hostChoices_[i].label, i == 0);
        // The first item is added as selected (i == 0), so the manager's host is set to match it
        // before the user picks another.
        if (!hostChoices_.empty() && manager)
            manager->SetHost(hostChoices_.front().host.c_str());
        chooser->SubscribeEvent(EventTabtypeControl::EventID, [this](EventArgs* e) { return OnHostChosen(e); });
    }

    if (manager)
        FillFields(FromUtf8(manager->GetUserName()), FromUtf8(manager->GetPassword()));
    FocusFirstEmptyField();
    // The button stays disabled until OnEventSysconfig answers; it enables the button on both
    // success and failure.
    SetLoginButton(QStringLiteral("正在获取系统配置.."), false);
    if (manager)
        manager->PostSysConfig();
}

bool CLoginDlg::OnHostChosen(EventArgs* e)
{
    if (!e->IsClass(EventTabtypeControl::GetClassName()))
        return false;
    auto index = static_cast<size_t>(static_cast<EventTabtypeControl*>(e)->itemId);
    if (index < hostChoices_.size()) {
        if (CManageNetWork* manager = CManageNetWork::Instance())
            manager->SetHost(hostChoices_[index].host.c_str());
    }
    return true;
}

void CLoginDlg::OnEventSysconfig(EventArgs* e)
{
    const NotifyPayload* payload = PayloadOf(e);
    // On success the reset link is pointed at the configured page; on failure login is still
    // allowed, and the service's text is shown.
    if (payload->NotifyEventCode == service::kServiceOk) {
        SetLoginButton(QStringLiteral("获取配置成功,点击登录"), true);
        UpdateResetLink();
    } else {
        SetLoginButton(QStringLiteral("登录"), true);
        ShowNotice(FromWide(payload->text));
    }
}

void CLoginDlg::OnEventSettings()
{
    // The saved password comes after the window opened when the secret store took its
    // time (its unlock prompt, say). It goes into an empty password field beside the
    // address it belongs to, never over what the user typed meanwhile.
    CManageNetWork* manager = CManageNetWork::Instance();
    SWindow* email = FindChildByName("edit_username");
    SWindow* password = FindChildByName("edit_password");
    // Nothing is filled in register mode, or when the user has already typed a password.
    if (registerMode_ != 0 || !manager || !email || !password || !password->GetWindowText().isEmpty())
        return;
    const QString savedEmail = FromUtf8(manager->GetUserName());
    const QString savedPassword = FromUtf8(manager->GetPassword());
    // For example, with a saved address of a@x and the field holding b@y, nothing changes; with
    // the field empty or holding a@x, both fields are filled.
    if (savedPassword.isEmpty() || (!email->GetWindowText().isEmpty() && email->GetWindowText() != savedEmail))
        return;
    // The field is checked before FillFields: if it was empty, focus moves on, and after the fill
    // that means to the password field.
    const bool untouched = email->GetWindowText().isEmpty();
    FillFields(savedEmail, savedPassword);
    if (untouched)
        FocusFirstEmptyField();
}

void CLoginDlg::UpdateResetLink()
{
    SWindow* link = FindChildByName("resetlink");
    CApp* app = CApp::getSingletonPtr();
    if (!link || !app)
        return;
    std::string reset;
    {
        // The records lock is held only while user_reset is copied, and is released before the
        // widget is touched.
        auto lock = app->ReadRecords();
        reset = app->GetSystemConfig()->user_reset;
    }
    link->SetAttribute("href", FromUtf8(reset));
    link->Invalidate();
}

void CLoginDlg::OnLoginClick()
{
    auto* email = FindChildByName("edit_username");
    auto* password = FindChildByName("edit_password");
    CManageNetWork* manager = CManageNetWork::Instance();
    if (email && password && manager) {
        std::string e = email->GetWindowText().toStdString();
        std::string p = password->GetWindowText().toStdString();
        // Mode 1 posts a registration and mode 0 a login, with the raw text of both fields.
        if (registerMode_ == 1)
            manager->PostRegister(e, p);
        else
            manager->PostLogin(e, p);
    }
    // The busy label disables the button; OnEventLogin and OnEventDownload are the handlers here
    // that enable it again.
    SetLoginButton(registerMode_ == 1 ? QStringLiteral("正在注册...") : QStringLiteral("正在登录..."), false);
}

void CLoginDlg::OnEventLogin(EventArgs* e)
{
    if (!e->IsClass(EventLogin::GetClassName()))
        return;
    const NotifyPayload* payload = PayloadOf(e);
    const QString text = FromWide(payload->text);
    const int32_t code = payload->NotifyEventCode;
    // Success marks the app as logged in and destroys the window, which ends RunLoginWindow's
    // loop.
    if (code == service::kServiceOk) {
        if (CApp* app = CApp::getSingletonPtr())
            app->SetLoggedIn();
        DestroyWindow();
        return;
    }
    if (code == service::kServiceRequestFailed) {
        ShowNotice(text);
        SetLoginButton(QStringLiteral("登录"), true);
        return;
    }
    // Only these three refusal codes go on to open a page; the code 446 opens the ticket page and
    // the other two open the login page.
    if (code != service::kServiceReplyRejected && code != service::kServiceRefused445
        && code != service::kServiceRefused446)
        return; // any other code: the button keeps its busy text
    SetLoginButton(QStringLiteral("登录"), true);
    ShowNotice(text);
    // The page for the user's next step, signed in where the service wants it.
    QString page;
    CApp* app = CApp::getSingletonPtr();
    CManageNetWork* manager = CManageNetWork::Instance();
    if (app && manager) {
        records::HeldCredentials held{manager->GetUserName(), manager->GetPassword()};
        // The lock covers the config read while the URL is built from the held credentials.
        auto lock = app->ReadRecords();
        const records::SystemConfig* config = app->GetSystemConfig();
        page = FromWide(code == service::kServiceRefused446 ? config->TicketUrl(held) : config->LoginUrl(held));
    }
    ShellOpenUrl(page);
}

void CLoginDlg::OnEventDownload(EventArgs* e)
{
    const NotifyPayload* payload = PayloadOf(e);
    if (payload->NotifyEventCode == service::kServiceOk) {
        if (CApp* app = CApp::getSingletonPtr())
            app->SetLoggedIn();
        DestroyWindow();
        return;
    }
    // On failure the service's own text becomes the button label as well as the notice.
    SetLoginButton(FromWide(payload->text), true);
    ShowNotice(FromWide(payload->text));
}

void CLoginDlg::ToggleRegisterView()
{
    CManageNetWork* manager = CManageNetWork::Instance();
    SWindow* reset = FindChildByName("resetlink");
    SWindow* reg = FindChildByName("reglink");
    // Entering register mode hides the reset link and clears both fields. Leaving it shows the
    // link again and refills the saved credentials.
    if (registerMode_ == 0) {
        if (reset)
            reset->SetAttribute("show", "0");
        if (reg)
            reg->SetWindowText(QStringLiteral("切换登录界面"));
        SetLoginButton(QStringLiteral("点击注册"), true);
        auto* email = FindChildByName("edit_username");
        auto* password = FindChildByName("edit_password");
        if (email && password) {
            email->SetWindowText({});
            password->SetWindowText({});
        }
        registerMode_ = 1;
    } else {
        if (reset)
            reset->SetAttribute("show", "1");
        if (reg)
            reg->SetWindowText(QStringLiteral("注册新用户"));
        if (manager)
            FillFields(FromUtf8(manager->GetUserName()), FromUtf8(manager->GetPassword()));
        SetLoginButton(QStringLiteral("点击登录"), true);
        registerMode_ = 0;
    }
}

void CLoginDlg::SetLoginButton(const QString& text, bool enabled)
{
    // With no button in the layout, the label and state are dropped without error.
    if (SWindow* button = FindChildByName(kLoginButton)) {
        button->SetWindowText(text);
        button->EnableWindow(enabled, true);
        button->Invalidate();
    }
}

void CLoginDlg::FillFields(const QString& email, const QString& password)
{
    if (SWindow* field = FindChildByName("edit_username")) {
        field->SetWindowText(email);
        field->Invalidate();
    }
    if (SWindow* field = FindChildByName("edit_password")) {
        field->SetWindowText(password);
        field->Invalidate();
    }
}

void CLoginDlg::FocusFirstEmptyField()
{
    // What the user types first goes where it is wanted: the e-mail, or the password
    // when the saved e-mail is already there.
    SWindow* email = FindChildByName("edit_username");
    SWindow* password = FindChildByName("edit_password");
    // For example, with the address field holding a@x and a password field present, the password
    // field gets focus; with it empty, the address field does.
    SWindow* target = email && !email->GetWindowText().isEmpty() && password ? password : email;
    if (target)
        target->SetFocus();
}

void CLoginDlg::keyPressEvent(QKeyEvent* event)
{
    // Return in either field acts as the login button, while that can be pressed.
    const bool enter = event->key() == Qt::Key_Return || event->key() == Qt::Key_Enter;
    if (enter && !IsDestroyed()) {
        for (const char* name : {"edit_username", "edit_password"}) {
            SWindow* field = FindChildByName(name);
            // Only a Return while focus is inside one of the two fields is taken over.
            if (!field || !field->isAncestorOf(QApplication::focusWidget()))
                continue;
            // When the button is disabled, the Return is still accepted and consumed, so it never
            // reaches the base class.
            if (SWindow* button = FindChildByName(kLoginButton); button && button->isEnabled())
                button->PerformClick();
            event->accept();
            return;
        }
    }
    // All other keys, and any Return outside the fields, go to the base class.
    SHostWnd::keyPressEvent(event);
}

void CLoginDlg::ShowNotice(const QString& text)
{
    SMessageBox(this, text, kNoticeCaption, MB_OK);
}

int RunLoginWindow(SApplication* application)
{
    // The dialog lives on this stack frame, so it outlives the message loop below.
    CLoginDlg dialog;
    if (!dialog.Create(nullptr))
        return -1;
    // WM_INITDIALOG is sent by hand after Create; ProcessWindowMessage routes it to OnInitDialog
    // before the window is shown.
    dialog.SendMessage(WM_INITDIALOG);
    dialog.CenterWindow();
    dialog.ShowWindow(SW_SHOWNORMAL);
    // Ending the session ends the login too; nothing is connected yet.
    TerminationWatch watch([&dialog] {
        dialog.DestroyWindow();
        CloseOtherWindows(&dialog);
    });
    return application->Run(&dialog);
}
