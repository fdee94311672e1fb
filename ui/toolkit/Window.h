#pragma once

#include <array>
#include <memory>
#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QWidget>

#include "EventSet.h"
#include "Events.h"
#include "Layout.h"
#include "LayoutParam.h"

class ISkinObj;
class SHostWnd;
class QPainter;
namespace pugi {
class xml_node;
}

// Gives a window class its name in layouts and its base class.
#define SOUI_CLASS_NAME(ThisClass, BaseClass, name)                                                \
public:                                                                                            \
    static const char* GetClassName() { return name; }                                             \
    static const char* GetBaseClassName() { return BaseClass::GetClassName(); }                    \
    const char* GetObjectClass() const override { return name; }                                   \
    bool IsClass(const QString& n) const override { return n == QLatin1String(name) || BaseClass::IsClass(n); }

// The state bits that pick a skin frame and a text colour.
enum WndState : unsigned {
    WndState_Normal = 0,
    WndState_Hover = 1,
    WndState_PushDown = 2,
    WndState_Check = 4,
    WndState_Disable = 0x10,
};

// A control of a host window, built from a layout element. It carries its attributes
// (placement, margins, colours, font, skin, text), draws its background, skin frame and
// text by state, fires a command when a named control is clicked, and lays out its
// children with the layout its "layout" attribute names.
class SWindow : public QWidget {
public:
    SWindow();
    ~SWindow() override;

    static const char* GetClassName() { return "window"; }
    static const char* GetBaseClassName() { return ""; }
    virtual const char* GetObjectClass() const { return "window"; }
    virtual bool IsClass(const QString& name) const { return name == u"window"; }

    // Tree.
    SWindow* GetParent() const;
    const std::vector<SWindow*>& GetChildren() const { return children_; }
    int GetChildrenCount() const { return static_cast<int>(children_.size()); }
    // Children that take part in layout: not floating, and not both hidden and
    // removed from display.
    std::vector<SWindow*> GetLayoutChildren() const;
    SHostWnd* GetHost() const;
    SWindow* GetOwner() const { return owner_; }
    void SetOwner(SWindow* owner) { owner_ = owner; }

    const QString& GetName() const { return name_; }
    void SetName(const QString& name);
    int GetID() const { return id_; }
    void SetID(int id) { id_ = id; }

    // Look-ups among the descendants, depth-first in child order; depth -1 is unlimited.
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
    // The deepest visible descendant under the point (this window's coordinates) that
    // takes mouse input; this window when none does.
    SWindow* SwndFromPoint(const QPoint& pt);

    // Built from an element: attributes in their order, creation, then the children.
    bool InitFromXml(const pugi::xml_node& node);
    // Creates the element children of a node (an "include" brings in its document's).
    bool CreateChildren(const pugi::xml_node& node);
    // The same from XML text holding one or more elements; lays the window out again.
    bool CreateChildren(const QString& xml);
    void DestroyChild(SWindow* child);
    void DestroyAllChildren();

    // Attributes; at run time (not loading) the window is laid out again and redrawn.
    bool SetAttribute(const QString& name, const QString& value, bool loading = false);
    QString GetWindowText() const { return GetText(); }
    void SetWindowText(const QString& text);
    void EnableWindow(bool enable, bool update = false);
    bool IsDisabled(bool checkParent = true) const;
    void SetVisible(bool visible, bool update = false);
    bool IsVisible(bool checkParent = false) const;
    bool IsChecked() const { return (state_ & WndState_Check) != 0; }
    virtual void SetCheck(bool checked);
    unsigned GetState() const;
    void ModifyState(unsigned add, unsigned remove, bool update = true);
    void Invalidate() { update(); }
    void SetFocus() { setFocus(Qt::OtherFocusReason); }
    // Acts as a click of the mouse does: from the keyboard or a mnemonic.
    void PerformClick() { OnClick(); }
    // The key that "&X" in the text marks on a control that draws mnemonics; none is 0.
    QChar GetMnemonic() const;
    // The text as one line of it shows in the control's box: cut at its end with "…"
    // when it does not fit. A control whose text is cut shows the whole text as its
    // tooltip, unless it has a tooltip of its own.
    QString GetShownText() const;
    bool IsTextElided() const;
    ISkinObj* GetSkin() const { return skin_; }
    bool IsFloat() const { return float_; }
    bool IsMsgTransparent() const { return msgTransparent_; }

    // Events.
    SEventSet* GetEventSet() { return &eventSet_; }
    int SubscribeEvent(int id, SEventSet::Slot slot) { return eventSet_.SubscribeEvent(id, std::move(slot)); }
    // Subscribers first; unless one handled it, the owner, the item panel holding this
    // window, or else the host window.
    bool FireEvent(WindowEventArgs& e);
    bool FireCommand();

    // Layout.
    LayoutParam& GetLayoutParam() { return layoutParam_; }
    const LayoutParam& GetLayoutParam() const { return layoutParam_; }
    ILayout* GetLayout() const { return layout_.get(); }
    // The size wanted inside a parent of the given size (-1 unknown), margin included.
    virtual QSize GetDesiredSize(int width, int height);
    QRect GetClientRect() const;
    QRect GetChildrenLayoutRect() const;
    const QMargins& GetMargin() const { return margin_; }
    const QMargins& GetPadding() const { return padding_; }
    // Places the window (parent's coordinates) and lays out its children.
    virtual void OnRelayout(const QRect& rect);
    virtual void UpdateChildrenPosition();
    // Lays the whole host window out again after a change of size or content.
    void RequestRelayout();

    // Text look, by state (0 normal, 1 hover, 2 pushed, 3 disabled): own value, the normal
    // one, then the parent's; the default font and black at the top.
    QFont GetTextFont(int stateIndex) const;
    QColor GetTextColor(int stateIndex) const;
    // 0 normal, 1 hover, 2 pushed or checked, 3 disabled.
    int GetStateIndex() const;

protected:
    // WM_CREATE: after the attributes, before the children. 0 for success.
    virtual int OnCreate() { return 0; }
    virtual void OnInitFinished(const pugi::xml_node&) {}
    // Creates one child from an element; the base skips elements that are not windows.
    virtual SWindow* CreateChildFromXml(const pugi::xml_node& element);
    virtual bool OnAttribute(const QString& name, const QString& value, bool loading);
    virtual QString GetText() const { return text_; }
    virtual void OnTextChanged() {}
    virtual QSize MeasureContent(int innerWidth, int innerHeight);
    QSize MeasureText(int wrapWidth) const;
    virtual void DrawBackground(QPainter& painter);
    virtual void DrawContent(QPainter& painter);
    void DrawText(QPainter& painter, const QRect& rect, const QString& text, int stateIndex) const;
    // The dotted frame of the keyboard focus, and where it goes.
    void DrawFocusFrame(QPainter& painter, const QRect& rect) const;
    virtual QRect GetFocusFrameRect() const { return GetClientRect().adjusted(3, 3, -3, -3); }
    // A click fires the command of a control that has a name or an id.
    virtual void OnClick();
    virtual void OnStateChanged(unsigned oldState, unsigned newState);
    QRect GetTextRect() const;

    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void changeEvent(QEvent* event) override;
    // Space and Return click a control that takes them while it has the focus.
    void keyPressEvent(QKeyEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;
    // The focus came from the keyboard (Tab): the control shows that it has it.
    bool HasKeyboardFocus() const { return keyboardFocus_; }

    void SetMsgTransparent(bool transparent);
    void SetDefaultTextFormat(Qt::Alignment align, bool singleLine);
    void SetSkin(ISkinObj* skin) { skin_ = skin; }
    ISkinObj* LookupSkin(const QString& name) const;
    std::optional<int> ResolveLength(const QString& value) const;
    QString ResolveString(const QString& value) const;
    std::optional<QColor> ResolveColor(const QString& value) const;

    QString text_;
    Qt::Alignment align_ = Qt::AlignHCenter | Qt::AlignVCenter;
    bool singleLine_ = true;
    bool wordBreak_ = false;
    bool multiLines_ = false;
    // "dotted"/textMode 0x8000: a line that does not fit is cut with "…" in any case.
    bool ellipsis_ = false;
    int lineGap_ = 5;
    int maxWidth_ = -1;
    // Clicked by Space and Return while focused (buttons, links).
    bool keyClickable_ = false;
    // "&X" in the text marks a key and is drawn underlined (buttons).
    bool mnemonic_ = false;
    // A dotted frame shows the keyboard focus (push buttons, links); others show their
    // hover look instead.
    bool focusFrame_ = false;
    // Whether a cut text puts the whole text in the tooltip (not for input fields).
    bool elideTip_ = true;

private:
    friend class SHostWnd;
    void InsertChild(SWindow* child);
    void RemoveChild(SWindow* child);
    SWindow* FindChild(const std::function<bool(const SWindow*)>& match, int depth) const;
    bool ApplyCommonAttribute(const QString& name, const QString& value);
    void SetLayoutKind(const QString& kind);
    void NotifyItemPanelMouse(int kind, const QPoint& ptInSelf);
    void UpdateTextTip();

    QString name_;
    int id_ = 0;
    SWindow* owner_ = nullptr;
    std::vector<SWindow*> children_;
    SEventSet eventSet_;
    LayoutParam layoutParam_;
    std::unique_ptr<ILayout> layout_;
    QMargins margin_;
    QMargins padding_;
    std::optional<QColor> colorBkgnd_;
    std::optional<QColor> colorBorder_;
    std::array<std::optional<QColor>, 4> colorText_;
    std::array<std::optional<QFont>, 4> font_;
    ISkinObj* skin_ = nullptr;
    ISkinObj* ncSkin_ = nullptr;
    unsigned state_ = WndState_Normal;
    bool visible_ = true;
    bool display_ = true;
    bool float_ = false;
    bool msgTransparent_ = false;
    bool pressed_ = false;
    bool keyboardFocus_ = false;
    // The tooltip this window set for its cut text; any other tooltip is left alone.
    QString textTip_;
};

// The root of a host window's layout.
class SRootWindow final : public SWindow {
    SOUI_CLASS_NAME(SRootWindow, SWindow, "root")
};
