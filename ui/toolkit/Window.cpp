/*
 * A toolkit window on top of QWidget: it keeps its own child list beside Qt's parentage, builds
 * itself and its children from XML, and tracks hover, push-down and check flags that choose its
 * drawing state. InitFromXml gathers attributes from class defaults, a style and the element,
 * applies them, then creates children through CreateChildFromXml. Events and relayout requests
 * climb the parents to an owner, the nearest item panel or the host window.
 */
#include "Window.h"

#include <QFocusEvent>
#include <QKeyEvent>
#include <QMouseEvent>

#include <pugixml.hpp>

#include "Application.h"
#include "AttrParse.h"
#include "HostWnd.h"
#include "ItemPanel.h"
#include "SouiLayout.h"

SWindow::SWindow() : layout_(std::make_unique<SouiLayout>())
{
    // Lets handlers subscribe to the command event that FireCommand raises.
    eventSet_.AddEvent(EventCmd::EventID, EventCmd::GetClassName());
    setAttribute(Qt::WA_NoSystemBackground);
}

SWindow::~SWindow()
{
    // Children go first, while this window still knows them.
    std::vector<SWindow*> children;
    // The list is moved out first: each child's destructor calls RemoveChild on this window, which
    // then finds an empty list rather than the one being iterated.
    children.swap(children_);
    for (SWindow* child : children)
        delete child;
    if (SWindow* parent = GetParent())
        parent->RemoveChild(this);
}

SWindow* SWindow::GetParent() const
{
    return dynamic_cast<SWindow*>(parentWidget());
}

std::vector<SWindow*> SWindow::GetLayoutChildren() const
{
    std::vector<SWindow*> list;
    for (SWindow* child : children_) {
        // Floating children are skipped, and so is a hidden child unless display_ is set; a hidden
        // child with display_ keeps its place in the layout.
        if (child->float_ || (!child->visible_ && !child->display_))
            continue;
        list.push_back(child);
    }
    return list;
}

SHostWnd* SWindow::GetHost() const
{
    for (QWidget* w = parentWidget(); w; w = w->parentWidget()) {
        if (auto* host = dynamic_cast<SHostWnd*>(w))
            return host;
    }
    return nullptr;
}

void SWindow::SetName(const QString& name)
{
    name_ = name;
    setObjectName(name);
    // The name supplies the id only while no id is set and only when the application knows the
    // name.
    if (id_ == 0) {
        if (SApplication* app = SApplication::getSingletonPtr()) {
            if (auto id = app->Str2ID(name))
                id_ = *id;
        }
    }
}

SWindow* SWindow::FindChild(const std::function<bool(const SWindow*)>& match, int depth) const
{
    // Depth 0 finds nothing and a negative depth has no limit; depth 1 searches only direct
    // children, since the recursion then gets 0. All direct children are tested before any
    // grandchild.
    if (depth == 0)
        return nullptr;
    for (SWindow* child : children_) {
        if (match(child))
            return child;
    }
    for (SWindow* child : children_) {
        if (SWindow* found = child->FindChild(match, depth < 0 ? -1 : depth - 1))
            return found;
    }
    return nullptr;
}

SWindow* SWindow::FindChildByName(const QString& name, int depth) const
{
    // An empty name would match every unnamed child, so it finds nothing.
    if (name.isEmpty())
        return nullptr;
    return FindChild([&name](const SWindow* w) { return w->name_ == name; }, depth);
}

SWindow* SWindow::FindChildByID(int id, int depth) const
{
    return FindChild([id](const SWindow* w) { return w->id_ == id; }, depth);
}

SWindow* SWindow::SwndFromPoint(const QPoint& pt)
{
    // Children are tried last first, the later-inserted ones lying on top; pt is shifted into the
    // child's coordinates, and with no visible, non-transparent child hit the window itself is the
    // answer.
    for (auto it = children_.rbegin(); it != children_.rend(); ++it) {
        SWindow* child = *it;
        if (!child->IsVisible() || child->msgTransparent_ || !child->geometry().contains(pt))
            continue;
        return child->SwndFromPoint(pt - child->geometry().topLeft());
    }
    return this;
}

void SWindow::InsertChild(SWindow* child)
{
    children_.push_back(child);
    child->setParent(this);
    child->layoutParam_.parentIsLinear = layout_ && layout_->IsLinear();
    // A child flagged invisible is hidden; a visible one is shown only if this window already is,
    // because Qt shows it later together with its parent.
    if (!child->visible_)
        child->hide();
    else if (isVisible())
        child->show();
}

void SWindow::RemoveChild(SWindow* child)
{
    std::erase(children_, child);
}

void SWindow::DestroyChild(SWindow* child)
{
    auto it = std::find(children_.begin(), children_.end(), child);
    if (it == children_.end())
        return;
    children_.erase(it);
    child->hide();
    // The child may be the sender of the event being handled: delete it afterwards.
    child->setParent(nullptr);
    child->deleteLater();
}

void SWindow::DestroyAllChildren()
{
    while (!children_.empty())
        DestroyChild(children_.front());
}

namespace {

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

bool SWindow::InitFromXml(const pugi::xml_node& node)
{
    SApplication* app = SApplication::getSingletonPtr();
    AttrList attrs;
    if (app) {
        // Per-class defaults of the UI definition, falling back along the base classes.
        QString cls = QLatin1String(GetObjectClass());
        // Only the first class along the base chain that has defaults contributes; the defaults of
        // its own base classes are not added.
        while (!cls.isEmpty()) {
            if (const AttrList* defaults = app->GetUiDef().GetObjAttr(cls)) {
                attrs.insert(attrs.end(), defaults->begin(), defaults->end());
                break;
            }
            cls = app->GetFactoryMgr()->BaseClassName(cls, SObjectFactoryMgr::Kind::Window);
        }
    }
    // Apply order: class defaults, the element's layout, the style's layout entries, the style's
    // other entries, the element's other attributes, then the trimmed inner text as "text". Layout
    // entries precede the rest so the layout is in place before the attributes set after it.
    if (pugi::xml_attribute layout = node.attribute("layout"))
        attrs.emplace_back(QStringLiteral("layout"), Q(layout.value()));
    QString styleName = Q(node.attribute("class").value());
    // Without a class attribute, an element name with a dot names the style: <button.ok> uses
    // style "button.ok".
    if (styleName.isEmpty() && QString(Q(node.name())).contains(u'.'))
        styleName = Q(node.name());
    if (!styleName.isEmpty()) {
        const AttrList* style = nullptr;
        if (SHostWnd* host = GetHost())
            style = host->GetPrivateStyle(styleName);
        if (!style && app)
            style = app->GetUiDef().GetStyle(styleName);
        if (style) {
            for (const auto& a : *style) {
                if (a.first == u"layout")
                    attrs.push_back(a);
            }
            for (const auto& a : *style) {
                if (a.first != u"layout")
                    attrs.push_back(a);
            }
        }
    }
    for (pugi::xml_attribute a : node.attributes()) {
        QString name = Q(a.name());
        if (name != u"layout" && name != u"class")
            attrs.emplace_back(name, Q(a.value()));
    }
    QString inner = Q(node.text().get()).trimmed();
    if (!inner.isEmpty())
        attrs.emplace_back(QStringLiteral("text"), inner);

    for (const auto& [name, value] : attrs)
        SetAttribute(name, value, true);
    // OnCreate runs after all attributes are set and before any child exists; OnInitFinished runs
    // after the children.
    OnCreate();
    CreateChildren(node);
    OnInitFinished(node);
    return true;
}

bool SWindow::CreateChildren(const pugi::xml_node& node)
{
    SApplication* app = SApplication::getSingletonPtr();
    for (pugi::xml_node element : node.children()) {
        if (element.type() != pugi::node_element)
            continue;
        // An include loads its src document and creates the children of that root here, not the
        // root itself; without an application or a loadable document it is skipped silently.
        if (QString(Q(element.name())) == u"include") {
            pugi::xml_document doc;
            if (app && app->LoadXmlDocument(doc, Q(element.attribute("src").value())))
                CreateChildren(doc.document_element());
            continue;
        }
        CreateChildFromXml(element);
    }
    return true;
}

SWindow* SWindow::CreateChildFromXml(const pugi::xml_node& element)
{
    SApplication* app = SApplication::getSingletonPtr();
    if (!app)
        return nullptr;
    QString cls = Q(element.name());
    // The class is the part before the first dot, so "button.ok" creates a "button"; a name that
    // starts with a dot is kept whole.
    if (int dot = cls.indexOf(u'.'); dot > 0)
        cls = cls.left(dot);
    SWindow* child = app->GetFactoryMgr()->CreateWindowObject(cls);
    if (!child)
        return nullptr;
    // The child is inserted before it reads its XML, so GetHost and the parent chain already work
    // for its style lookup and relayout.
    InsertChild(child);
    child->InitFromXml(element);
    return child;
}

bool SWindow::CreateChildren(const QString& xml)
{
    // The fragment is wrapped in one root so several sibling elements parse as one document.
    QByteArray utf8 = QStringLiteral("<children>").toUtf8() + xml.toUtf8() + QByteArray("</children>");
    pugi::xml_document doc;
    if (!doc.load_buffer(utf8.constData(), static_cast<size_t>(utf8.size()), pugi::parse_default, pugi::encoding_utf8))
        return false;
    CreateChildren(doc.document_element());
    RequestRelayout();
    update();
    return true;
}

bool SWindow::FireEvent(WindowEventArgs& e)
{
    // Own handlers first; an unhandled bubbling event goes to the owner if set, else the nearest
    // item panel ancestor, else the host. The result tells whether anyone handled it.
    eventSet_.FireEvent(e);
    if (e.handled != 0 || !e.bubbleUp)
        return e.handled != 0;
    if (owner_)
        return owner_->FireEvent(e);
    for (SWindow* w = GetParent(); w; w = w->GetParent()) {
        if (auto* panel = dynamic_cast<SItemPanel*>(w))
            return panel->FireEvent(e);
    }
    if (SHostWnd* host = GetHost())
        return host->OnFireEvent(e);
    return false;
}

void SWindow::OnClick()
{
    if (id_ != 0 || !name_.isEmpty())
        FireCommand();
}

bool SWindow::FireCommand()
{
    EventCmd e(this);
    return FireEvent(e);
}

void SWindow::SetWindowText(const QString& text)
{
    text_ = text;
    OnTextChanged();
    RequestRelayout();
    update();
}

void SWindow::EnableWindow(bool enable, bool update)
{
    setEnabled(enable);
    if (update)
        this->update();
}

bool SWindow::IsDisabled(bool checkParent) const
{
    // With checkParent, Qt's isEnabled also counts disabled ancestors; without it,
    // WA_ForceDisabled is set only when this widget itself was disabled.
    return checkParent ? !isEnabled() : testAttribute(Qt::WA_ForceDisabled);
}

void SWindow::SetVisible(bool visible, bool update)
{
    // visible_ keeps the requested state apart from Qt, which reports a child of a hidden parent
    // as not visible; the parent repaints the area.
    visible_ = visible;
    QWidget::setVisible(visible);
    RequestRelayout();
    if (update && GetParent())
        GetParent()->update();
}

bool SWindow::IsVisible(bool checkParent) const
{
    if (!checkParent)
        return visible_;
    for (const SWindow* w = this; w; w = w->GetParent()) {
        if (!w->visible_)
            return false;
    }
    return true;
}

void SWindow::SetCheck(bool checked)
{
    ModifyState(checked ? WndState_Check : 0u, checked ? 0u : WndState_Check);
}

unsigned SWindow::GetState() const
{
    return state_ | (isEnabled() ? 0u : WndState_Disable);
}

void SWindow::ModifyState(unsigned add, unsigned remove, bool update)
{
    unsigned old = state_;
    // Removal is applied before addition, so a flag in both masks ends set: Hover plus add Check,
    // remove Hover|Check gives Check. OnStateChanged runs only on a real change.
    state_ = (state_ & ~remove) | add;
    if (state_ != old)
        OnStateChanged(old, state_);
    if (update)
        this->update();
}

void SWindow::OnStateChanged(unsigned, unsigned)
{
}

int SWindow::GetStateIndex() const
{
    // Checked in priority order: disabled 3, pushed or checked 2, hover or frameless keyboard
    // focus 1, else 0; a disabled, hovered window gives 3.
    if (!isEnabled())
        return 3;
    if (state_ & (WndState_PushDown | WndState_Check))
        return 2;
    // A control without a focus frame shows the keyboard focus with its hover look.
    if ((state_ & WndState_Hover) || (keyboardFocus_ && !focusFrame_))
        return 1;
    return 0;
}

QRect SWindow::GetClientRect() const
{
    return rect().marginsRemoved(margin_);
}

QRect SWindow::GetChildrenLayoutRect() const
{
    return GetClientRect().marginsRemoved(padding_);
}

QRect SWindow::GetTextRect() const
{
    return GetChildrenLayoutRect();
}

void SWindow::OnRelayout(const QRect& rect)
{
    setGeometry(rect);
    UpdateChildrenPosition();
    UpdateTextTip();
}

void SWindow::UpdateChildrenPosition()
{
    if (layout_ && !children_.empty())
        layout_->LayoutChildren(this, GetChildrenLayoutRect());
}

void SWindow::RequestRelayout()
{
    // An item window has its size from its view: it is the top of its own layout.
    for (SWindow* w = this; w; w = w->GetParent()) {
        if (auto* panel = dynamic_cast<SItemPanel*>(w)) {
            panel->UpdateChildrenPosition();
            return;
        }
    }
    // Outside item panels the host lays out everything; without a host the topmost ancestor lays
    // out its children.
    if (SHostWnd* host = GetHost()) {
        host->UpdateLayout();
        return;
    }
    SWindow* top = this;
    while (SWindow* p = top->GetParent())
        top = p;
    top->UpdateChildrenPosition();
}

void SWindow::SetMsgTransparent(bool transparent)
{
    msgTransparent_ = transparent;
    setAttribute(Qt::WA_TransparentForMouseEvents, transparent);
}

void SWindow::SetDefaultTextFormat(Qt::Alignment align, bool singleLine)
{
    align_ = align;
    singleLine_ = singleLine;
}

void SWindow::NotifyItemPanelMouse(int kind, const QPoint& ptInSelf)
{
    // The point is moved into the panel's coordinates by adding each window's top-left on the way
    // up: a child at (10,5) in the panel, clicked at (3,4), reports (13,9). With no panel above,
    // nothing is sent.
    QPoint pt = ptInSelf;
    for (SWindow* w = this; w; w = w->GetParent()) {
        if (auto* panel = dynamic_cast<SItemPanel*>(w)) {
            panel->OnItemMouse(static_cast<SItemPanel::Mouse>(kind), pt);
            return;
        }
        pt += w->geometry().topLeft();
    }
}

void SWindow::mousePressEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        pressed_ = true;
        // Only the left button arms a click; the right one only tells the item panel.
        ModifyState(WndState_PushDown, 0);
        NotifyItemPanelMouse(static_cast<int>(SItemPanel::Mouse::Click), event->position().toPoint());
    } else if (event->button() == Qt::RightButton) {
        NotifyItemPanelMouse(static_cast<int>(SItemPanel::Mouse::RClick), event->position().toPoint());
    }
    event->accept();
}

void SWindow::mouseDoubleClickEvent(QMouseEvent* event)
{
    if (event->button() == Qt::LeftButton) {
        // A double click counts as a press, so its release also produces a click.
        pressed_ = true;
        ModifyState(WndState_PushDown, 0);
        NotifyItemPanelMouse(static_cast<int>(SItemPanel::Mouse::DbClick), event->position().toPoint());
    }
    event->accept();
}

void SWindow::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !pressed_) {
        event->accept();
        return;
    }
    pressed_ = false;
    ModifyState(0, WndState_PushDown);
    event->accept();
    // The click fires only when the button is released inside the window.
    if (rect().contains(event->position().toPoint()))
        OnClick();
}

void SWindow::mouseMoveEvent(QMouseEvent* event)
{
    event->accept();
}

void SWindow::enterEvent(QEnterEvent* event)
{
    ModifyState(WndState_Hover, 0);
    QWidget::enterEvent(event);
}

void SWindow::leaveEvent(QEvent* event)
{
    ModifyState(0, WndState_Hover);
    QWidget::leaveEvent(event);
}

void SWindow::keyPressEvent(QKeyEvent* event)
{
    const int key = event->key();
    const bool clickKey = key == Qt::Key_Space || key == Qt::Key_Return || key == Qt::Key_Enter;
    // Space, Return and Enter click only with no modifier beyond the keypad one and while enabled;
    // an auto-repeat is consumed without another click.
    if (keyClickable_ && clickKey && (event->modifiers() & ~Qt::KeypadModifier) == 0 && isEnabled()) {
        if (!event->isAutoRepeat())
            PerformClick();
        event->accept();
        return;
    }
    // Everything else goes up to the parent and at last to the host window.
    event->ignore();
}

void SWindow::focusInEvent(QFocusEvent* event)
{
    const Qt::FocusReason reason = event->reason();
    // Only Tab, Backtab and shortcut focus count as keyboard focus, so focus gained by a mouse
    // click gives no hover look in GetStateIndex.
    keyboardFocus_ = reason == Qt::TabFocusReason || reason == Qt::BacktabFocusReason || reason == Qt::ShortcutFocusReason;
    update();
    QWidget::focusInEvent(event);
}

void SWindow::focusOutEvent(QFocusEvent* event)
{
    keyboardFocus_ = false;
    update();
    QWidget::focusOutEvent(event);
}

void SWindow::changeEvent(QEvent* event)
{
    if (event->type() == QEvent::EnabledChange)
        update();
    QWidget::changeEvent(event);
}

ISkinObj* SWindow::LookupSkin(const QString& name) const
{
    if (SHostWnd* host = GetHost()) {
        if (ISkinObj* skin = host->GetPrivateSkin(name))
            return skin;
    }
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetSkin(name) : nullptr;
}

std::optional<int> SWindow::ResolveLength(const QString& value) const
{
    SApplication* app = SApplication::getSingletonPtr();
    // Without an application the value goes straight to the parser, bypassing the UI definition's
    // tables.
    return app ? app->GetUiDef().ResolveLength(value) : attr::ParseLength(value);
}

QString SWindow::ResolveString(const QString& value) const
{
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetUiDef().ResolveString(value) : value;
}

std::optional<QColor> SWindow::ResolveColor(const QString& value) const
{
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetUiDef().ResolveColor(value) : attr::ParseColor(value);
}
