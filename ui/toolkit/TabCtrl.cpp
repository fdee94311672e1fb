/*
 * Implements tab pages and the tab control that shows one page at a time beside a strip of tabs.
 * Attributes set the selection, the strip's geometry and skin, and the slide animation;
 * OnInitFinished checks the loaded selection and shows only that page. SetCurSel either switches
 * pages at once or starts animation_, whose values move both pages through OnAnimationStep until
 * OnAnimationEnd hides the old page and lays the pages out again. Pages are found each time by
 * scanning the children for STabPage, so indices follow child order.
 */
#include "TabCtrl.h"

#include <QApplication>
#include <QMouseEvent>
#include <QPainter>

#include <pugixml.hpp>

#include "AttrParse.h"
#include "Skin.h"

bool STabPage::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"title") {
        title_ = ResolveString(value);
        return true;
    }
    if (name == u"iconIndex") {
        iconIndex_ = attr::ParseInt(value);
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

STabCtrl::STabCtrl()
{
    // Registers the selection-change event that SetCurSel fires.
    GetEventSet()->AddEvent(EventTabSelChanged::EventID, EventTabSelChanged::GetClassName());
    // The animation runs from 0 to 1, and OnAnimationStep turns that progress into the slide's
    // shift.
    animation_.setStartValue(0.0);
    animation_.setEndValue(1.0);
    QObject::connect(&animation_, &QVariantAnimation::valueChanged, this,
                     [this](const QVariant& v) { OnAnimationStep(v); });
    QObject::connect(&animation_, &QVariantAnimation::finished, this, [this] { OnAnimationEnd(); });
}

SWindow* STabCtrl::CreateChildFromXml(const pugi::xml_node& element)
{
    // Only pages belong in a tab control.
    if (QString::fromUtf8(element.name()) != u"page")
        return nullptr;
    return SWindow::CreateChildFromXml(element);
}

bool STabCtrl::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"curSel") {
        // While loading, only the index is stored and OnInitFinished checks it later; afterwards
        // it goes through SetCurSel, with its checks, animation and event.
        if (loading)
            curSel_ = attr::ParseInt(value);
        else
            SetCurSel(attr::ParseInt(value));
        return true;
    }
    if (name == u"tabWidth" || name == u"tabHeight" || name == u"tabInterSize" || name == u"tabPos") {
        // A length that does not resolve becomes 0 here, unlike in tabSize, where it becomes -1
        // and lets the skin's size take over.
        int n = ResolveLength(value).value_or(0);
        (name == u"tabWidth" ? tabWidth_ : name == u"tabHeight" ? tabHeight_ : name == u"tabPos" ? tabPos_ : tabInterSize_) = n;
        return true;
    }
    if (name == u"tabSize") {
        QStringList parts = attr::SplitList(value);
        // Needs exactly two values; otherwise nothing changes.
        if (parts.size() == 2) {
            tabWidth_ = ResolveLength(parts[0]).value_or(-1);
            tabHeight_ = ResolveLength(parts[1]).value_or(-1);
        }
        return true;
    }
    if (name == u"tabAlign") {
        tabAlign_ = value.trimmed().toLower();
        return true;
    }
    if (name == u"tabSkin") {
        tabSkin_ = LookupSkin(value);
        return true;
    }
    if (name == u"animateSteps") {
        // Negative steps count as 0, which turns the slide off.
        animateSteps_ = std::max(0, attr::ParseInt(value));
        return true;
    }
    if (name == u"animateType") {
        animateType_ = attr::ParseInt(value);
        return true;
    }
    if (name == u"interpolator") {
        QString v = value.trimmed().toLower();
        // Any other name, or an empty one, gives a linear curve.
        curve_ = v == u"decelerate" ? QEasingCurve::OutQuad
                 : v == u"accelerate" ? QEasingCurve::InQuad
                 : v == u"acceleratedecelerate" ? QEasingCurve::InOutQuad
                                                : QEasingCurve::Linear;
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

void STabCtrl::OnInitFinished(const pugi::xml_node&)
{
    // A loaded selection out of range falls back to the first page, or -1 when there are no pages.
    if (curSel_ < 0 || curSel_ >= GetItemCount())
        curSel_ = GetItemCount() > 0 ? 0 : -1;
    ShowOnly(curSel_);
}

std::vector<STabPage*> STabCtrl::Pages() const
{
    std::vector<STabPage*> pages;
    for (SWindow* child : GetChildren()) {
        if (auto* page = dynamic_cast<STabPage*>(child))
            pages.push_back(page);
    }
    return pages;
}

int STabCtrl::GetItemCount() const
{
    return static_cast<int>(Pages().size());
}

STabPage* STabCtrl::GetItem(int index) const
{
    auto pages = Pages();
    // An index out of range gives nullptr.
    return index >= 0 && index < static_cast<int>(pages.size()) ? pages[static_cast<size_t>(index)] : nullptr;
}

void STabCtrl::ShowOnly(int index)
{
    auto pages = Pages();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        STabPage* page = pages[static_cast<size_t>(i)];
        // A page going out of sight takes the keyboard focus with it: handed on, it would
        // land on the next control as if Tab had been pressed, and show there.
        if (QWidget* focus = QApplication::focusWidget(); i != index && page->isAncestorOf(focus))
            focus->clearFocus();
        page->setVisible(i == index);
    }
}

bool STabCtrl::SetCurSel(const QString& pageName)
{
    auto pages = Pages();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        if (pages[static_cast<size_t>(i)]->GetName() == pageName)
            return SetCurSel(i);
    }
    return false;
}

bool STabCtrl::SetCurSel(int index)
{
    // An index out of range is refused with false; reselecting the current page returns true
    // without an event.
    if (index < 0 || index >= GetItemCount())
        return false;
    if (index == curSel_)
        return true;
    // A running slide is finished first, so its pages end in place before a new slide begins.
    if (IsAnimating()) {
        animation_.stop();
        OnAnimationEnd();
    }
    int old = curSel_;
    curSel_ = index;
    // Slides only with steps set, the control visible and an old page to slide out; both pages
    // show during the slide, with the new one on top.
    if (animateSteps_ > 0 && isVisible() && old >= 0) {
        prevSel_ = old;
        GetItem(old)->setVisible(true);
        GetItem(index)->setVisible(true);
        GetItem(index)->raise();
        // Each step counts as 10 ms, so 20 steps last 200 ms.
        animation_.setDuration(animateSteps_ * 10);
        animation_.setEasingCurve(curve_);
        animation_.start();
        // Puts both pages at the slide's start at once, rather than waiting for the first value
        // change.
        OnAnimationStep(0.0);
    } else {
        ShowOnly(curSel_);
        UpdateChildrenPosition();
    }
    update();
    EventTabSelChanged e(this);
    e.oldSel = old;
    e.newSel = index;
    // The event fires right away, before any slide finishes.
    FireEvent(e);
    return true;
}

void STabCtrl::OnAnimationStep(const QVariant& value)
{
    if (prevSel_ < 0)
        return;
    QRect area = PageRect();
    double p = value.toDouble();
    // Moving to a higher index brings the new page in from the right, and a lower index from the
    // left.
    int direction = curSel_ > prevSel_ ? 1 : -1;
    // Horizontal slide; animateType 1 and the rest alike here.
    int shift = static_cast<int>((1.0 - p) * area.width());
    if (STabPage* next = GetItem(curSel_))
        next->move(area.left() + direction * shift, area.top());
    if (STabPage* prev = GetItem(prevSel_))
        prev->move(area.left() - direction * (area.width() - shift), area.top());
}

void STabCtrl::OnAnimationEnd()
{
    prevSel_ = -1;
    ShowOnly(curSel_);
    UpdateChildrenPosition();
}

QRect STabCtrl::PageRect() const
{
    QRect area = GetChildrenLayoutRect();
    // Sizes below 0 mean unset and fall back to the tab skin's size, or to 0 without a skin.
    int strip = tabHeight_ >= 0 ? tabHeight_ : (tabSkin_ ? tabSkin_->GetSkinSize().height() : 0);
    if (tabAlign_ == u"left" || tabAlign_ == u"right") {
        int side = tabWidth_ >= 0 ? tabWidth_ : (tabSkin_ ? tabSkin_->GetSkinSize().width() : 0);
        return tabAlign_ == u"left" ? area.adjusted(side, 0, 0, 0) : area.adjusted(0, 0, -side, 0);
    }
    // Any alignment other than left, right or bottom puts the strip on top.
    return tabAlign_ == u"bottom" ? area.adjusted(0, 0, 0, -strip) : area.adjusted(0, strip, 0, 0);
}

QRect STabCtrl::TabRect(int index) const
{
    QRect area = GetChildrenLayoutRect();
    // Without a width or a skin a tab is 80 wide; a height of 0 makes every tab empty, and
    // DrawContent then skips it.
    int w = tabWidth_ >= 0 ? tabWidth_ : (tabSkin_ ? tabSkin_->GetSkinSize().width() : 80);
    int h = tabHeight_ >= 0 ? tabHeight_ : (tabSkin_ ? tabSkin_->GetSkinSize().height() : 0);
    if (tabAlign_ == u"left" || tabAlign_ == u"right") {
        int x = tabAlign_ == u"left" ? area.left() : area.right() + 1 - w;
        // Tabs run down the side: tab 2 with height 30, gap 5 and tabPos 10 starts 10+2*35 = 80
        // below the top.
        return QRect(x, area.top() + tabPos_ + index * (h + tabInterSize_), w, h);
    }
    int y = tabAlign_ == u"bottom" ? area.bottom() + 1 - h : area.top();
    return QRect(area.left() + tabPos_ + index * (w + tabInterSize_), y, w, h);
}

void STabCtrl::UpdateChildrenPosition()
{
    QRect area = PageRect();
    for (STabPage* page : Pages()) {
        // A sliding page keeps its place in the slide.
        if (IsAnimating() && (page == GetItem(curSel_) || page == GetItem(prevSel_))) {
            page->resize(area.size());
            page->UpdateChildrenPosition();
            continue;
        }
        // Every page outside the slide gets the full page area.
        page->OnRelayout(area);
    }
}

QSize STabCtrl::MeasureContent(int innerWidth, int innerHeight)
{
    QSize size(0, 0);
    // The content size is the largest page in each dimension; the tab strip is not added.
    for (STabPage* page : Pages())
        size = size.expandedTo(page->GetDesiredSize(innerWidth, innerHeight));
    return size;
}

void STabCtrl::DrawContent(QPainter& painter)
{
    auto pages = Pages();
    for (int i = 0; i < static_cast<int>(pages.size()); ++i) {
        QRect tab = TabRect(i);
        if (tab.isEmpty())
            continue;
        // Frame 2 marks the selected tab and 0 the rest, clamped to the frames the skin has.
        int frame = i == curSel_ ? 2 : 0;
        if (tabSkin_)
            tabSkin_->Draw(painter, tab, tabSkin_->ClampFrame(frame));
        DrawText(painter, tab, pages[static_cast<size_t>(i)]->GetTitle(), frame);
    }
}

void STabCtrl::mousePressEvent(QMouseEvent* event)
{
    for (int i = 0; i < GetItemCount(); ++i) {
        // The first tab under the press is selected, and the press still goes on to the base
        // handler.
        if (TabRect(i).contains(event->position().toPoint())) {
            SetCurSel(i);
            break;
        }
    }
    SWindow::mousePressEvent(event);
}
