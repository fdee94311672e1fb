#pragma once

#include <cstdint>
#include <vector>

#include "service/HostRecord.h"
#include "ui/toolkit/EventMapReg.h"
#include "ui/toolkit/HostWnd.h"

class SApplication;

// The first window: signs the user in (or registers an account). Service work runs on the
// service workers; the window learns the outcome through notify events on the UI thread.
class CLoginDlg final : public SHostWnd, public TAutoEventMapReg<CLoginDlg> {
public:
    CLoginDlg();
    ~CLoginDlg() override;

    bool HandleEvent(EventArgs* e) override;
    bool ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result,
                              uint32_t mapId = 0) override;

    void OnInitDialog();
    void OnLoginClick();
    void OnEventLogin(EventArgs* e);
    void OnEventSysconfig(EventArgs* e);
    void OnEventDownload(EventArgs* e);
    void OnEventSettings();
    void UpdateResetLink();
    void ToggleRegisterView();
    bool OnHostChosen(EventArgs* e);

    int32_t RegisterMode() const { return registerMode_; }

protected:
    void keyPressEvent(QKeyEvent* event) override;

private:
    void FocusFirstEmptyField();
    void SetLoginButton(const QString& text, bool enabled);
    void FillFields(const QString& email, const QString& password);
    void ShowNotice(const QString& text);

    std::vector<service::HostRecord> hostChoices_;
    std::vector<service::HostRecord> hostOrder_;
    int32_t registerMode_ = 0;
};

// Runs the login window until it is destroyed; the message loop's result.
int RunLoginWindow(SApplication* application);
