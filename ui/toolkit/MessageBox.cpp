#include "MessageBox.h"

#include <algorithm>

#include <QApplication>
#include <QEventLoop>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPointer>
#include <QScreen>
#include <QWindow>

#include "Application.h"
#include "Events.h"

namespace {

MessageBoxHandler& Handler()
{
    static MessageBoxHandler handler;
    return handler;
}

} // namespace

MessageBoxHandler SetMessageBoxHandler(MessageBoxHandler handler)
{
    MessageBoxHandler previous = std::move(Handler());
    Handler() = std::move(handler);
    return previous;
}

SMessageBoxImpl::SMessageBoxImpl() : SHostWnd(QStringLiteral("XML:SYS_XML_MSGBOX"))
{
}

bool SMessageBoxImpl::Init(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    type_ = type;
    SApplication* app = SApplication::getSingletonPtr();
    if (!app || !CreateFromXml(app->GetSystemMessageBoxLayout(), owner ? owner->window() : nullptr))
        return false;
    setWindowTitle(caption);
    setWindowModality(Qt::ApplicationModal);
    if (SWindow* title = FindChildByName(QStringLiteral("msgtitle")))
        title->SetWindowText(caption);
    SWindow* body = FindChildByName(QStringLiteral("msgtext"));
    if (body)
        body->SetWindowText(text);
    if (SWindow* icon = FindChildByName(QStringLiteral("msgicon")))
        icon->SetVisible((type & MB_ICONINFORMATION) != 0);
    // The box takes the size of its texts, at least its minimum size, and never more than
    // the screen it shows on: a longer text is cut, so that its button stays on the screen.
    const QRect area = AvailableArea(owner);
    auto desired = [this] { return GetRoot()->GetDesiredSize(-1, -1).expandedTo(GetMinSize()); };
    if (body && area.isValid() && desired().height() > area.height()) {
        // The longest beginning of the text whose box fits, ended by "…".
        auto cut = [&text](qsizetype length) {
            if (length > 0 && text[length - 1].isHighSurrogate())
                --length;
            return text.left(length) + QStringLiteral("…");
        };
        qsizetype fits = 0;
        qsizetype tooLong = text.size();
        while (tooLong - fits > 1) {
            const qsizetype middle = fits + (tooLong - fits) / 2;
            body->SetWindowText(cut(middle));
            (desired().height() <= area.height() ? fits : tooLong) = middle;
        }
        body->SetWindowText(cut(fits));
    }
    resize(area.isValid() ? desired().boundedTo(area.size()) : desired());
    UpdateLayout();
    CenterWindow();
    KeepWithin(area);
    // The keys go to the OK button from the start: Space presses it.
    if (SWindow* ok = FindChildByID(IDOK))
        ok->SetFocus();
    return true;
}

int SMessageBoxImpl::DoModal()
{
    if (IsDestroyed())
        return result_;
    // Whose keyboard the box takes for its time: its owner's, else the window active now.
    QPointer<QWidget> ownerWidget = parentWidget() ? parentWidget()->window() : QApplication::activeWindow();
    QPointer<QWindow> ownerWindow = windowHandle() ? windowHandle()->transientParent() : nullptr;
    QEventLoop loop;
    int token = AddDestroyListener([&loop] { loop.quit(); });
    show();
    raise();
    activateWindow();
    loop.exec();
    RemoveDestroyListener(token);
    // The keyboard goes back to it: with no window manager nobody else would give it, and
    // keys typed next would be lost. Asked of its native window directly: the owner still
    // counts as active while the box's focus has not left yet.
    if (ownerWidget && ownerWidget->isVisible())
        ownerWindow = ownerWidget->windowHandle();
    if (ownerWindow && ownerWindow->isVisible())
        ownerWindow->requestActivate();
    return result_;
}

void SMessageBoxImpl::EndDialog(int id)
{
    result_ = id;
    DestroyWindow();
}

bool SMessageBoxImpl::HandleEvent(EventArgs* e)
{
    if (e->GetID() != EventCmd::EventID)
        return false;
    auto* cmd = static_cast<EventCmd*>(e);
    if (cmd->idFrom >= IDOK && cmd->idFrom <= 7) {
        EndDialog(cmd->idFrom);
        return true;
    }
    return false;
}

void SMessageBoxImpl::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    if (event->modifiers() & ~Qt::KeypadModifier) {
        SHostWnd::keyPressEvent(event); // Alt with a button's key
        return;
    }
    if (key == Qt::Key_Return || key == Qt::Key_Enter) {
        // The first button is the default one.
        if (SWindow* ok = FindChildByID(IDOK); ok && ok->isEnabled())
            ok->PerformClick();
        else
            EndDialog(IDOK);
        event->accept();
        return;
    }
    if (key == Qt::Key_Escape) {
        // As with the system's boxes: Cancel when the box has one, else OK.
        EndDialog((type_ & 0xF) == MB_OK ? IDOK : IDCANCEL);
        event->accept();
        return;
    }
    SHostWnd::keyPressEvent(event);
}

bool SMessageBoxImpl::ProcessWindowMessage(uint32_t msg, uintptr_t, intptr_t, intptr_t& result, uint32_t)
{
    if (msg == WM_CLOSE) {
        EndDialog(IDCANCEL);
        result = 0;
        return true;
    }
    return false;
}

void SMessageBoxImpl::SetOwnerWindow(QWindow* owner)
{
    winId(); // the box's own native window, which the owner is set on
    if (QWindow* own = windowHandle())
        own->setTransientParent(owner);
    if (owner && owner->geometry().isValid()) {
        move(owner->geometry().center() - rect().center());
        KeepWithin(owner->screen() ? owner->screen()->availableGeometry() : QRect());
    }
}

QRect SMessageBoxImpl::AvailableArea(QWidget* owner) const
{
    QScreen* screen = owner && owner->window()->screen() ? owner->window()->screen() : this->screen();
    if (!screen)
        screen = QGuiApplication::primaryScreen();
    return screen ? screen->availableGeometry() : QRect();
}

void SMessageBoxImpl::KeepWithin(const QRect& area)
{
    if (!area.isValid())
        return;
    QRect frame = frameGeometry();
    frame.moveLeft(std::max(area.left(), std::min(frame.left(), area.right() + 1 - frame.width())));
    frame.moveTop(std::max(area.top(), std::min(frame.top(), area.bottom() + 1 - frame.height())));
    move(frame.topLeft());
}

namespace {

int Run(SMessageBoxImpl& box, const QString& text, const QString& caption, unsigned type)
{
    if (Handler()) {
        int answer = Handler()(MessageBoxCall{text, caption, type, &box});
        box.EndDialog(answer);
        return answer;
    }
    return box.DoModal();
}

} // namespace

int SMessageBox(QWidget* owner, const QString& text, const QString& caption, unsigned type)
{
    SMessageBoxImpl box;
    if (!box.Init(owner, text, caption, type))
        return 0;
    return Run(box, text, caption, type);
}

int SMessageBoxOwnedBy(QWindow* owner, const QString& text, const QString& caption, unsigned type)
{
    SMessageBoxImpl box;
    if (!box.Init(nullptr, text, caption, type))
        return 0;
    if (owner)
        box.SetOwnerWindow(owner);
    return Run(box, text, caption, type);
}
