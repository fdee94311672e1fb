#pragma once

#include <functional>
#include <map>
#include <memory>
#include <vector>

#include <QByteArray>
#include <QString>
#include <QWidget>

#include "Skin.h"
#include "UiDef.h"
#include "Window.h"
#include "WindowMessages.h"

class EventArgs;
namespace pugi {
class xml_document;
}

// A top-level window built from a layout ("LAYOUT:XML_LOGIN"): frameless, sized as the
// layout says, centred on its screen, dragged by its caption. The code driving a window
// derives from it and overrides two entries:
//  - ProcessWindowMessage: the window messages (WM_CREATE, WM_INITDIALOG, WM_CLOSE,
//    WM_COMMAND from the tray menu, …); whatever it leaves unhandled gets the default
//    handling (WM_CREATE builds the layout, WM_CLOSE destroys the window, WM_SYSCOMMAND
//    minimises, maximises or restores).
//  - HandleEvent: the controls' events (EventCmd carrying the clicked control's name)
//    and, through an event map registered with the notify centre, the notify events.
// The window object may live on the stack: DestroyWindow ends its message loop and hides
// it; the object itself goes when its owner deletes it.
class SHostWnd : public QWidget {
public:
    explicit SHostWnd(QString layoutName);
    ~SHostWnd() override;

    // Creates the window (hidden): sends WM_CREATE, whose default handling builds the
    // layout. The owner, when given, is the window this one stays in front of.
    bool Create(QWidget* owner = nullptr);
    // The same from a layout document given as text.
    bool CreateFromXml(const QByteArray& layout, QWidget* owner = nullptr);

    intptr_t SendMessage(uint32_t msg, uintptr_t wParam = 0, intptr_t lParam = 0);
    virtual bool ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result,
                                      uint32_t mapId = 0);
    // True when the event was handled. The default handles nothing.
    virtual bool HandleEvent(EventArgs* e);
    // Where the controls' events end up when no subscriber took them.
    bool OnFireEvent(WindowEventArgs& e);

    SWindow* GetRoot() const { return root_; }
    SWindow* FindChildByName(const QString& name, int depth = -1) const;
    SWindow* FindChildByID(int id, int depth = -1) const;
    template <class T>
    T* FindChildByName2(const QString& name, int depth = -1) const
    {
        return dynamic_cast<T*>(FindChildByName(name, depth));
    }
    template <class T>
    T* FindChildByID2(int id, int depth = -1) const
    {
        return dynamic_cast<T*>(FindChildByID(id, depth));
    }

    // SW_SHOWNORMAL and SW_SHOW show the window and activate it; SW_HIDE hides it.
    void ShowWindow(int command);
    // The visible, enabled control whose text marks that key with "&"; none is null.
    SWindow* FindMnemonicTarget(QChar key) const;
    bool IsWindowVisible() const { return isVisible(); }
    // Centres on the given window, else the owner when it is shown, else the work area of
    // the screen the window is on.
    void CenterWindow(QWidget* relativeTo = nullptr);
    void BringToFront();
    void DestroyWindow();
    bool IsDestroyed() const { return destroyed_; }
    bool IsCreated() const { return root_ != nullptr; }
    int GetExitCode() const { return exitCode_; }
    void SetExitCode(int code) { exitCode_ = code; }
    int AddDestroyListener(std::function<void()> listener);
    void RemoveDestroyListener(int token);

    // Lays the controls out again for the current size.
    void UpdateLayout();
    const QString& GetLayoutName() const { return layoutName_; }
    // The window class every host window has ("ORVATNA").
    QString GetWndClassName() const;
    bool IsResizable() const { return resizable_; }
    QSize GetMinSize() const { return minSize_; }

    ISkinObj* GetPrivateSkin(const QString& name) const { return privateSkins_.Get(name); }
    const AttrList* GetPrivateStyle(const QString& name) const;

    // The host windows that exist (created, not destroyed), newest first.
    static std::vector<SHostWnd*> HostWindows();
    // The newest host window of that window class; none for any other class name.
    static SHostWnd* FindWindowByClass(const QString& className);

    // Caption behaviour: a press starts moving the window; a double click maximises or
    // restores a resizable one.
    void StartMove(const QPoint& globalPos);
    void MoveTo(const QPoint& globalPos);
    void ToggleMaximize();

protected:
    virtual intptr_t DefWindowProc(uint32_t msg, uintptr_t wParam, intptr_t lParam);
    void closeEvent(QCloseEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    bool BuildFromLayout();
    bool Build(const pugi::xml_document& doc);

    QString layoutName_;
    QByteArray layoutText_;
    SWindow* root_ = nullptr;
    bool building_ = false;
    bool destroyed_ = false;
    bool resizable_ = false;
    QMargins resizeBand_;
    QSize minSize_;
    int exitCode_ = 0;
    QPoint moveOffset_;
    SSkinPool privateSkins_;
    std::map<QString, AttrList> privateStyles_;
    std::vector<std::pair<int, std::function<void()>>> destroyListeners_;
    int nextListener_ = 1;
};

// Shows and raises the newest host window; true when there was one. Callable from any
// thread (the work is done on the UI thread).
bool ActivateHostWindow();
