/*
 * An item panel registers its five item events, tracks its index, view type and selection, and
 * paints a state colour before the base drawing. Mouse handling turns each kind of mouse event
 * into its item event, with the point packed by MakePointParam; a click is also passed on to the
 * view.
 */
#include "ItemPanel.h"

#include <QEnterEvent>
#include <QPainter>

#include "TileView.h"
#include "WindowMessages.h"

SItemPanel::SItemPanel(STileView* view) : view_(view)
{
    SetOwner(view);
    // Registered here because the event set refuses subscriptions to ids it has not been given.
    SEventSet* events = GetEventSet();
    events->AddEvent(EventItemPanelClick::EventID, EventItemPanelClick::GetClassName());
    events->AddEvent(EventItemPanelDbclick::EventID, EventItemPanelDbclick::GetClassName());
    events->AddEvent(EventItemPanelRclick::EventID, EventItemPanelRclick::GetClassName());
    events->AddEvent(EventItemPanelHover::EventID, EventItemPanelHover::GetClassName());
    events->AddEvent(EventItemPanelLeave::EventID, EventItemPanelLeave::GetClassName());
}

void SItemPanel::SetSelected(bool selected)
{
    if (selected_ != selected) {
        selected_ = selected;
        update();
    }
}

bool SItemPanel::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"colorNormal") {
        // An unresolved value leaves the optional empty, so that state paints no colour of its
        // own.
        colorNormal_ = ResolveColor(value);
        return true;
    }
    if (name == u"colorHover") {
        colorHover_ = ResolveColor(value);
        return true;
    }
    if (name == u"colorSelected") {
        // Unlike the other two colours, an unresolved value keeps the current selected colour.
        if (auto c = ResolveColor(value))
            colorSelected_ = *c;
        return true;
    }
    // The template's item size is the view's business.
    if (name == u"itemWidth" || name == u"itemHeight")
        return true;
    return SWindow::OnAttribute(name, value, loading);
}

void SItemPanel::DrawBackground(QPainter& painter)
{
    // Selection wins over hover, and hover counts only when a hover colour is set; otherwise the
    // normal colour is used, and when it is empty nothing is filled.
    std::optional<QColor> fill = selected_ ? std::optional<QColor>(colorSelected_)
                                 : (GetState() & WndState_Hover) && colorHover_ ? colorHover_
                                                                                 : colorNormal_;
    if (fill)
        painter.fillRect(GetClientRect(), *fill);
    SWindow::DrawBackground(painter);
}

void SItemPanel::OnItemMouse(Mouse kind, const QPoint& pt)
{
    const intptr_t lParam = MakePointParam(pt.x(), pt.y());
    switch (kind) {
    case Mouse::Click: {
        EventItemPanelClick e(this);
        e.lParam = lParam;
        FireEvent(e);
        // The view is told after the subscribers, and only when the panel has a view.
        if (view_)
            view_->OnItemClick(index_);
        break;
    }
    case Mouse::DbClick: {
        EventItemPanelDbclick e(this);
        e.lParam = lParam;
        FireEvent(e);
        break;
    }
    case Mouse::RClick: {
        EventItemPanelRclick e(this);
        e.lParam = lParam;
        FireEvent(e);
        break;
    }
    case Mouse::Hover: {
        EventItemPanelHover e(this);
        e.lParam = lParam;
        FireEvent(e);
        break;
    }
    case Mouse::Leave: {
        EventItemPanelLeave e(this);
        FireEvent(e);
        break;
    }
    }
}

void SItemPanel::enterEvent(QEnterEvent* event)
{
    SWindow::enterEvent(event);
    OnItemMouse(Mouse::Hover, event->position().toPoint());
}

void SItemPanel::leaveEvent(QEvent* event)
{
    SWindow::leaveEvent(event);
    OnItemMouse(Mouse::Leave, QPoint());
}
