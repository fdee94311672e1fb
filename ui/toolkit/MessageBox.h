#pragma once

#include <functional>

#include <QRect>
#include <QString>

#include "HostWnd.h"

class QWidget;
class QWindow;

// The modal message box: a caption, a text and an OK button ("确定(&O)"), built from the
// toolkit's system layout, with the information icon for MB_ICONINFORMATION. The OK button
// has the focus; Return, Escape, Space and Alt+O answer the box. Returns the id of the
// button that closed it (IDOK; IDCANCEL for the close button).
int SMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type = MB_OK);
// The same box owned by a window that need not be ours (another program's, by its
// native id, say): the box stays above it.
int SMessageBoxOwnedBy(QWindow* owner, const QString& text, const QString& caption, unsigned type = MB_OK);

// A box about to be shown: what it says, and the box itself, laid out and not yet shown.
struct MessageBoxCall {
    QString text;
    QString caption;
    unsigned type = MB_OK;
    SHostWnd* box = nullptr;
};
// Tests answer boxes through this instead of a user: when set, it is called with each
// box and its result is the box's answer; the box is then closed without being shown
// modally. Returns the handler it replaces; an empty one restores modal boxes.
using MessageBoxHandler = std::function<int(const MessageBoxCall& call)>;
MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler);

// The message box window: ends with the id of the button pressed.
class SMessageBoxImpl final : public SHostWnd {
public:
    SMessageBoxImpl();
    // Builds the box with its texts, sized to them, centred on the owner, within the screen:
    // a text too long for the screen is cut at its end ("…").
    bool Init(QWidget* owner, const QString& text, const QString& caption, unsigned type);
    // Makes the box a transient window of owner.
    void SetOwnerWindow(QWindow* owner);
    // Shows the box and waits (other windows blocked) until a button ends it.
    int DoModal();
    void EndDialog(int id);

    bool HandleEvent(EventArgs* e) override;

protected:
    bool ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result,
                              uint32_t mapId) override;
    // Return answers with the default button, Escape as the system's boxes do (Cancel
    // when there is one, else OK); Alt with a button's key presses it.
    void keyPressEvent(QKeyEvent* event) override;

private:
    // Where a box may show: the free area of its owner's screen, else of its own.
    QRect AvailableArea(QWidget* owner) const;
    // Moves the box into area as far as it has to (nothing for an invalid area).
    void KeepWithin(const QRect& area);

    int result_ = IDCANCEL;
    unsigned type_ = MB_OK;
};
