/*
 * Hosts a top-level widget built from a layout and routes window messages through it. SendMessage
 * offers each message to ProcessWindowMessage and falls back to DefWindowProc, whose WM_CREATE
 * builds the controls from layout text or from the application's named layout. A file-local
 * registry lists created, not yet destroyed windows newest first for the lookups and
 * ActivateHostWindow. A close request becomes WM_CLOSE, and DestroyWindow marks the window, leaves
 * the registry, closes, hides and calls the destroy listeners. Resizable windows watch every mouse
 * press in the application to start a system resize in their edge band.
 */
#include "HostWnd.h"

#include <algorithm>

#include <QApplication>
#include <QCloseEvent>
#include <QKeyEvent>
#include <QKeySequence>
#include <QMouseEvent>
#include <QScreen>
#include <QThread>
#include <QWindow>

#include <pugixml.hpp>

#include "Application.h"
#include "AttrParse.h"

namespace {

std::vector<SHostWnd*>& Registry()
{
    // A function-local static, so the list exists before the first window registers.
    static std::vector<SHostWnd*> windows;
    return windows;
}

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

} // namespace

SHostWnd::SHostWnd(QString layoutName) : QWidget(nullptr), layoutName_(std::move(layoutName))
{
    setWindowFlags(Qt::Window | Qt::FramelessWindowHint);
}

SHostWnd::~SHostWnd()
{
    std::erase(Registry(), this);
    if (resizable_)
        qApp->removeEventFilter(this);
    // The controls go while this window is still whole: some ask their host on the way.
    delete root_;
    root_ = nullptr;
}

bool SHostWnd::Create(QWidget* owner)
{
    // A window builds only once: a second Create, or one after DestroyWindow, fails.
    if (root_ || destroyed_)
        return false;
    if (owner) {
        setParent(owner, windowFlags());
    }
    // Success is judged by root_, since an override may take WM_CREATE without running the default
    // build.
    SendMessage(WM_CREATE);
    if (!root_)
        return false;
    // Inserted at the front so the registry stays newest first.
    Registry().insert(Registry().begin(), this);
    return true;
}

bool SHostWnd::CreateFromXml(const QByteArray& layout, QWidget* owner)
{
    // The text is kept, and BuildFromLayout prefers it over layoutName_.
    layoutText_ = layout;
    return Create(owner);
}

intptr_t SHostWnd::SendMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam)
{
    intptr_t result = 0;
    // A handled message returns whatever the override put in result; any other message gets
    // DefWindowProc.
    if (ProcessWindowMessage(msg, wParam, lParam, result, 0))
        return result;
    return DefWindowProc(msg, wParam, lParam);
}

bool SHostWnd::ProcessWindowMessage(uint32_t, uintptr_t, intptr_t, intptr_t&, uint32_t)
{
    return false;
}

intptr_t SHostWnd::DefWindowProc(uint32_t msg, uintptr_t wParam, intptr_t)
{
    switch (msg) {
    case WM_CREATE:
        return BuildFromLayout() ? 0 : -1;
    case WM_CLOSE:
        DestroyWindow();
        return 0;
    case WM_SYSCOMMAND:
        // The low four bits of wParam are masked off before comparing with the SC_ codes; any
        // other command is ignored.
        if ((wParam & 0xFFF0) == SC_MINIMIZE)
            showMinimized();
        else if ((wParam & 0xFFF0) == SC_MAXIMIZE)
            showMaximized();
        else if ((wParam & 0xFFF0) == SC_RESTORE)
            showNormal();
        return 0;
    default:
        return 0;
    }
}

bool SHostWnd::HandleEvent(EventArgs*)
{
    return false;
}

bool SHostWnd::OnFireEvent(WindowEventArgs& e)
{
    // A destroyed window takes no more events, so they stay unhandled.
    if (destroyed_)
        return false;
    bool handled = HandleEvent(&e);
    if (handled)
        ++e.handled;
    return handled;
}

SWindow* SHostWnd::FindChildByName(const QString& name, int depth) const
{
    if (!root_ || name.isEmpty())
        return nullptr;
    // The root itself is matched first; its own search then covers the descendants down to depth.
    if (root_->GetName() == name)
        return root_;
    return root_->FindChildByName(name, depth);
}

SWindow* SHostWnd::FindChildByID(int id, int depth) const
{
    if (!root_)
        return nullptr;
    if (root_->GetID() == id)
        return root_;
    return root_->FindChildByID(id, depth);
}

bool SHostWnd::BuildFromLayout()
{
    pugi::xml_document doc;
    // Text from CreateFromXml wins; otherwise the named layout is loaded through the application,
    // and the build fails when there is no application.
    if (!layoutText_.isEmpty()) {
        if (!doc.load_buffer(layoutText_.constData(), static_cast<size_t>(layoutText_.size())))
            return false;
    } else {
        SApplication* app = SApplication::getSingletonPtr();
        if (!app || !app->LoadXmlDocument(doc, layoutName_))
            return false;
    }
    return Build(doc);
}

bool SHostWnd::Build(const pugi::xml_document& doc)
{
    pugi::xml_node soui = doc.document_element();
    // The document element must be soui, in any letter case.
    if (QString(Q(soui.name())).compare(u"soui", Qt::CaseInsensitive) != 0)
        return false;
    SApplication* app = SApplication::getSingletonPtr();
    // building_ keeps UpdateLayout quiet until root_ has read its whole layout.
    building_ = true;

    if (pugi::xml_node skins = soui.child("skin"); skins && app)
        SUiDef::LoadSkins(skins, *app->GetFactoryMgr(), privateSkins_);
    if (pugi::xml_node styles = soui.child("style")) {
        for (pugi::xml_node entry : styles.children()) {
            QString name = Q(entry.name());
            AttrList attrs = AttributesOf(entry);
            // A class element is stored under its name attribute, with that attribute dropped; any
            // other element is stored under its tag name, and a later entry with the same name
            // replaces the earlier one.
            if (name == u"class") {
                name = Q(entry.attribute("name").value());
                std::erase_if(attrs, [](const auto& a) { return a.first == u"name"; });
            }
            privateStyles_[name] = attrs;
        }
    }

    QString title = Q(soui.attribute("title").value());
    if (app)
        title = app->GetUiDef().ResolveString(title);
    setWindowTitle(title);
    resizable_ = attr::ParseBool(Q(soui.attribute("resizable").value()));
    if (auto band = attr::ParseMargins(Q(soui.attribute("margin").value())))
        resizeBand_ = *band;
    QString minSize = Q(soui.attribute("minsize").value());
    // Either spelling of the minimum size is read; it is set only when it has exactly two parts,
    // such as minsize="300,200".
    if (minSize.isEmpty())
        minSize = Q(soui.attribute("minSize").value());
    if (QStringList parts = attr::SplitList(minSize); parts.size() == 2)
        minSize_ = QSize(parts[0].toInt(), parts[1].toInt());
    if (attr::ParseBool(Q(soui.attribute("translucent").value())))
        setAttribute(Qt::WA_TranslucentBackground);
    Qt::WindowFlags flags = Qt::FramelessWindowHint;
    // toolWindow wins; otherwise a window with an owner is a dialog and one without is a plain
    // window, and each is frameless.
    flags |= attr::ParseBool(Q(soui.attribute("toolWindow").value())) ? Qt::Tool
             : parentWidget()                                       ? Qt::Dialog
                                                                    : Qt::Window;
    setWindowFlags(flags);
    if (app) {
        QIcon icon;
        // Every available size from both icon specs is merged into one icon.
        for (const char* which : {"smallIcon", "bigIcon"}) {
            QString spec = Q(soui.attribute(which).value());
            if (!spec.isEmpty()) {
                const QIcon sized = app->LoadIcon(spec);
                for (const QSize& s : sized.availableSizes())
                    icon.addPixmap(sized.pixmap(s));
            }
        }
        if (!icon.isNull())
            setWindowIcon(icon);
    }

    root_ = new SRootWindow();
    root_->setParent(this);
    pugi::xml_node rootNode = soui.child("root");
    // The window's width and height are the root's unless it sets its own.
    for (const char* dim : {"width", "height"}) {
        if (!rootNode.attribute(dim) && soui.attribute(dim))
            root_->SetAttribute(Q(dim), Q(soui.attribute(dim).value()), true);
    }
    root_->InitFromXml(rootNode);
    building_ = false;

    // The desired size grows to the minimum: a desired 200x100 with minsize 300,80 gives 300x100.
    QSize size = root_->GetDesiredSize(-1, -1).expandedTo(minSize_);
    if (!minSize_.isEmpty())
        setMinimumSize(minSize_);
    resize(size);
    UpdateLayout();
    root_->show();
    // The filter is installed on the whole application, so presses on child controls reach
    // eventFilter before the controls do.
    if (resizable_)
        qApp->installEventFilter(this);
    CenterWindow();
    return true;
}

const AttrList* SHostWnd::GetPrivateStyle(const QString& name) const
{
    auto it = privateStyles_.find(name);
    return it == privateStyles_.end() ? nullptr : &it->second;
}

void SHostWnd::UpdateLayout()
{
    // Skipped during Build, where resizes would lay out a half-read tree.
    if (building_ || !root_)
        return;
    root_->OnRelayout(rect());
}

void SHostWnd::resizeEvent(QResizeEvent* event)
{
    QWidget::resizeEvent(event);
    UpdateLayout();
}

void SHostWnd::closeEvent(QCloseEvent* event)
{
    if (destroyed_) {
        event->accept();
        return;
    }
    // Closing is the window's decision: it may hide instead.
    event->ignore();
    // The default WM_CLOSE calls DestroyWindow, whose close() comes back here with destroyed_ set,
    // and the close is then accepted.
    SendMessage(WM_CLOSE);
}

void SHostWnd::ShowWindow(int command)
{
    if (destroyed_)
        return;
    if (command == SW_HIDE) {
        hide();
        return;
    }
    // Every command other than SW_HIDE and SW_SHOWNORMAL just shows the window in its current
    // state.
    if (command == SW_SHOWNORMAL)
        showNormal();
    else
        show();
    // Shown normally, a window is also activated: it takes the keyboard focus (its
    // focused control gets the keys) and shows tooltips.
    raise();
    activateWindow();
}

SWindow* SHostWnd::FindMnemonicTarget(QChar key) const
{
    if (!root_ || key.isNull())
        return nullptr;
    // Depth-first preorder: children are pushed in reverse so the first child pops first, and a
    // hidden or disabled control skips its whole subtree.
    std::vector<SWindow*> pending{root_};
    while (!pending.empty()) {
        SWindow* w = pending.back();
        pending.pop_back();
        if (!w->isVisible() || !w->isEnabled())
            continue;
        if (w->GetMnemonic() == key.toUpper())
            return w;
        pending.insert(pending.end(), w->GetChildren().rbegin(), w->GetChildren().rend());
    }
    return nullptr;
}

void SHostWnd::keyPressEvent(QKeyEvent* event)
{
    // Alt with the key a control's text marks ("确定(&O)": Alt+O) acts as its click.
    if (event->modifiers() == Qt::AltModifier && !event->isAutoRepeat()) {
        // Only exactly Alt with no auto-repeat gets here; the key is turned into its text, and
        // only a single character is looked up.
        const QString typed = QKeySequence(event->key()).toString();
        if (typed.size() == 1) {
            if (SWindow* target = FindMnemonicTarget(typed[0])) {
                target->PerformClick();
                event->accept();
                return;
            }
        }
    }
    QWidget::keyPressEvent(event);
}

void SHostWnd::CenterWindow(QWidget* relativeTo)
{
    // An owner is used only while visible; otherwise the work area of the window's screen or of
    // the primary screen is used, and with no screen at all the window stays put.
    QWidget* ref = relativeTo ? relativeTo : parentWidget();
    QRect area;
    if (ref && ref->isVisible()) {
        area = ref->frameGeometry();
    } else {
        QScreen* screen = this->screen() ? this->screen() : QGuiApplication::primaryScreen();
        if (!screen)
            return;
        area = screen->availableGeometry();
    }
    QRect frame = frameGeometry();
    frame.moveCenter(area.center());
    move(frame.topLeft());
}

void SHostWnd::BringToFront()
{
    if (destroyed_)
        return;
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
}

void SHostWnd::DestroyWindow()
{
    if (destroyed_)
        return;
    intptr_t ignored = 0;
    // The override sees WM_DESTROY while destroyed_ is still false and the window is still listed.
    ProcessWindowMessage(WM_DESTROY, 0, 0, ignored, 0);
    // Set before close() so closeEvent accepts the close instead of sending WM_CLOSE again.
    destroyed_ = true;
    std::erase(Registry(), this);
    close();
    hide();
    // Listeners run from a copy, so a listener may remove itself or others during the call.
    auto listeners = destroyListeners_;
    for (auto& [token, listener] : listeners)
        listener();
}

int SHostWnd::AddDestroyListener(std::function<void()> listener)
{
    int token = nextListener_++;
    destroyListeners_.emplace_back(token, std::move(listener));
    return token;
}

void SHostWnd::RemoveDestroyListener(int token)
{
    std::erase_if(destroyListeners_, [token](const auto& l) { return l.first == token; });
}

QString SHostWnd::GetWndClassName() const
{
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetHostClassName() : QString();
}

std::vector<SHostWnd*> SHostWnd::HostWindows()
{
    return Registry();
}

SHostWnd* SHostWnd::FindWindowByClass(const QString& className)
{
    // The registry is newest first, so the most recently created match is returned.
    for (SHostWnd* w : Registry()) {
        if (w->GetWndClassName() == className)
            return w;
    }
    return nullptr;
}

void SHostWnd::StartMove(const QPoint& globalPos)
{
    moveOffset_ = globalPos - frameGeometry().topLeft();
    if (isMaximized())
        return;
    // The window system moves the window when it can; otherwise we follow the mouse.
    if (QWindow* handle = windowHandle(); handle && handle->startSystemMove())
        moveOffset_ = QPoint(-1, -1);
}

void SHostWnd::MoveTo(const QPoint& globalPos)
{
    if (moveOffset_ != QPoint(-1, -1) && !isMaximized())
        move(globalPos - moveOffset_);
}

void SHostWnd::ToggleMaximize()
{
    if (!resizable_)
        return;
    if (isMaximized())
        showNormal();
    else
        showMaximized();
}

bool SHostWnd::eventFilter(QObject* watched, QEvent* event)
{
    // The resize band along the edges of a resizable window, in front of the controls.
    if (event->type() != QEvent::MouseButtonPress || resizeBand_.isNull() || isMaximized())
        return QWidget::eventFilter(watched, event);
    auto* widget = qobject_cast<QWidget*>(watched);
    // The filter sees presses for every widget in the application; only presses inside this window
    // count.
    if (!widget || widget->window() != this)
        return QWidget::eventFilter(watched, event);
    auto* mouse = static_cast<QMouseEvent*>(event);
    if (mouse->button() != Qt::LeftButton)
        return QWidget::eventFilter(watched, event);
    QPoint pt = mapFromGlobal(mouse->globalPosition().toPoint());
    Qt::Edges edges;
    // An edge counts when the press falls in its band: with a 4 px right band on a 300 px wide
    // window, x from 296 to 299 gives RightEdge, and a corner combines two edges.
    if (pt.x() < resizeBand_.left())
        edges |= Qt::LeftEdge;
    if (pt.x() >= width() - resizeBand_.right())
        edges |= Qt::RightEdge;
    if (pt.y() < resizeBand_.top())
        edges |= Qt::TopEdge;
    if (pt.y() >= height() - resizeBand_.bottom())
        edges |= Qt::BottomEdge;
    // A started system resize swallows the press; if none starts, the press goes on to the
    // control.
    if (edges && windowHandle() && windowHandle()->startSystemResize(edges))
        return true;
    return QWidget::eventFilter(watched, event);
}

bool ActivateHostWindow()
{
    auto activate = [] {
        SHostWnd* w = SHostWnd::HostWindows().empty() ? nullptr : SHostWnd::HostWindows().front();
        if (!w)
            return false;
        w->BringToFront();
        return true;
    };
    if (!qApp)
        return false;
    // On the UI thread the work runs directly; from another thread it is queued and this thread
    // blocks until the UI thread has run it, so result is set before it is read.
    if (QThread::currentThread() == qApp->thread())
        return activate();
    bool result = false;
    QMetaObject::invokeMethod(qApp, [&] { result = activate(); }, Qt::BlockingQueuedConnection);
    return result;
}
