/*
 * A scrolling grid of item windows filled from an adapter, in columns of itemWidth_ plus margin_,
 * where only the rows in view get an SItemPanel. RefreshPanels works out the visible range from
 * scrollY_ and keeps panels that are still in range with the same view type. It parks the rest in
 * recycled_ by view type, and TakePanel reuses those before making new ones. The view observes the
 * adapter and holds a reference to it until SetAdapter or destruction. It draws its own vertical
 * scroll bar and scrolls by wheel, page clicks or thumb dragging, all through SetScrollPos.
 */
#include "TileView.h"

#include <cmath>

#include <QMouseEvent>
#include <QPainter>
#include <QWheelEvent>

#include "AttrParse.h"
#include "ItemPanel.h"
#include "SkinVScrollbar.h"

namespace {
// Bar width when no scroll bar skin is set.
constexpr int kDefaultBarWidth = 10;
// The thumb is never drawn shorter than this.
constexpr int kMinThumb = 16;
} // namespace

STileView::STileView()
{
    GetEventSet()->AddEvent(EventLVSelChanging::EventID, EventLVSelChanging::GetClassName());
    GetEventSet()->AddEvent(EventLVSelChanged::EventID, EventLVSelChanged::GetClassName());
    // Strong focus lets the view take focus by click and by Tab; mouse tracking delivers moves
    // without a button held.
    setFocusPolicy(Qt::StrongFocus);
    setMouseTracking(true);
}

STileView::~STileView()
{
    if (adapter_) {
        adapter_->UnregisterDataSetObserver(this);
        adapter_->Release();
    }
}

SWindow* STileView::CreateChildFromXml(const pugi::xml_node& element)
{
    // Only a template element is kept, copied into template_ after clearing it; its itemWidth and
    // itemHeight set the tile size when they resolve.
    if (QString::fromUtf8(element.name()) == u"template") {
        template_.reset();
        template_.append_copy(element);
        if (auto w = ResolveLength(QString::fromUtf8(element.attribute("itemWidth").value())))
            itemWidth_ = *w;
        if (auto h = ResolveLength(QString::fromUtf8(element.attribute("itemHeight").value())))
            itemHeight_ = *h;
    }
    // Item windows are made by the view itself.
    return nullptr;
}

bool STileView::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"marginSize") {
        margin_ = ResolveLength(value).value_or(0);
        return true;
    }
    if (name == u"sbSkin") {
        // A skin that is not a vertical scroll bar gives nullptr, and the plain bar is drawn
        // instead.
        scrollSkin_ = dynamic_cast<SSkinVScrollbar*>(LookupSkin(value));
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

void STileView::SetAdapter(ILvAdapter* adapter)
{
    // Setting the same adapter again does nothing; otherwise every panel is deleted, the old
    // adapter is released, and the selection and scroll position are reset.
    if (adapter == adapter_)
        return;
    for (auto& [pos, panel] : shown_)
        delete panel;
    for (auto& [type, panel] : recycled_)
        delete panel;
    shown_.clear();
    recycled_.clear();
    if (adapter_) {
        adapter_->UnregisterDataSetObserver(this);
        adapter_->Release();
    }
    adapter_ = adapter;
    sel_ = -1;
    scrollY_ = 0;
    if (adapter_) {
        adapter_->AddRef();
        adapter_->RegisterDataSetObserver(this);
        // The new adapter is referenced, observed and given the template before any panels are
        // built from it.
        adapter_->InitByTemplate(GetTemplate());
    }
    RefreshPanels();
}

bool STileView::NeedsScrollBar() const
{
    return GetContentHeight() > GetChildrenLayoutRect().height();
}

int STileView::ItemsWidth() const
{
    int width = GetChildrenLayoutRect().width();
    // The bar takes its column only while the content is taller than the view.
    int rows = 0;
    int count = adapter_ ? adapter_->GetCount() : 0;
    if (count > 0) {
        // Columns are first counted on the full width, and the bar's width comes off only if that
        // many rows overflow. Width 330 with 100-pixel tiles and a margin of 10 gives 3 columns.
        int cols = std::max(1, width / std::max(1, itemWidth_ + margin_));
        rows = (count + cols - 1) / cols;
        if (rows * (itemHeight_ + margin_) + margin_ > GetChildrenLayoutRect().height())
            width -= scrollSkin_ ? scrollSkin_->GetBarWidth() : kDefaultBarWidth;
    }
    return std::max(0, width);
}

int STileView::GetColumns() const
{
    return std::max(1, ItemsWidth() / std::max(1, itemWidth_ + margin_));
}

int STileView::GetContentHeight() const
{
    int count = adapter_ ? adapter_->GetCount() : 0;
    if (count <= 0)
        return 0;
    // The height is found first without the bar. If it overflows, the columns are recounted on the
    // narrower width, which can add rows: 7 items in 3 columns on the full width but 2 after the
    // bar go from 3 rows to 4.
    int cols = std::max(1, GetChildrenLayoutRect().width() / std::max(1, itemWidth_ + margin_));
    int rows = (count + cols - 1) / cols;
    int height = rows * (itemHeight_ + margin_) + margin_;
    if (height > GetChildrenLayoutRect().height()) {
        cols = GetColumns();
        rows = (count + cols - 1) / cols;
        height = rows * (itemHeight_ + margin_) + margin_;
    }
    return height;
}

QRect STileView::GetItemRect(int position) const
{
    int cols = GetColumns();
    // Row-major order: with 3 columns, position 7 is row 2, column 1; the rect moves up by
    // scrollY_.
    int row = position / cols;
    int col = position % cols;
    QRect area = GetChildrenLayoutRect();
    return QRect(area.left() + margin_ + col * (itemWidth_ + margin_),
                 area.top() + margin_ + row * (itemHeight_ + margin_) - scrollY_, itemWidth_, itemHeight_);
}

void STileView::SetScrollPos(int y)
{
    // The position is kept between 0 and the content height minus the view height; an unchanged
    // value neither refreshes nor repaints.
    int most = std::max(0, GetContentHeight() - GetChildrenLayoutRect().height());
    int clamped = std::clamp(y, 0, most);
    if (clamped == scrollY_)
        return;
    scrollY_ = clamped;
    RefreshPanels();
    update();
}

void STileView::EnsureVisible(int position)
{
    QRect item = GetItemRect(position);
    QRect area = GetChildrenLayoutRect();
    // Scrolls by just enough to put the item's top, or else its bottom, at the view's edge.
    if (item.top() < area.top())
        SetScrollPos(scrollY_ - (area.top() - item.top()));
    else if (item.bottom() > area.bottom())
        SetScrollPos(scrollY_ + (item.bottom() - area.bottom()));
}

SItemPanel* STileView::TakePanel(int viewType)
{
    // A recycled panel of the requested view type is reused as it is; the caller sets its
    // contents.
    auto it = recycled_.find(viewType);
    if (it != recycled_.end()) {
        SItemPanel* panel = it->second;
        recycled_.erase(it);
        return panel;
    }
    // New panels are parented to the view and get the template's root attributes.
    auto* panel = new SItemPanel(this);
    panel->SetViewType(viewType);
    panel->setParent(this);
    // The template's own attributes (colours by state) belong to every item window.
    for (pugi::xml_attribute a : GetTemplate().attributes())
        panel->SetAttribute(QString::fromUtf8(a.name()), QString::fromUtf8(a.value()), true);
    return panel;
}

void STileView::RefreshPanels()
{
    // Filling an item may change its texts, which asks for a new layout: not again here.
    if (refreshing_)
        return;
    // The flag is cleared only at the end, so any refresh asked for in the meantime is dropped.
    refreshing_ = true;
    const int count = adapter_ ? adapter_->GetCount() : 0;
    // Re-clamps the scroll position, since the count or the size may have changed since it was
    // set.
    scrollY_ = std::clamp(scrollY_, 0, std::max(0, GetContentHeight() - GetChildrenLayoutRect().height()));

    std::map<int, SItemPanel*> keep;
    QRect area = GetChildrenLayoutRect();
    int first = 0;
    int last = -1;
    if (count > 0 && !area.isEmpty()) {
        int cols = GetColumns();
        int rowHeight = itemHeight_ + margin_;
        // With a row height of 110, margin 10, scrollY 250 and a view height of 300, rows 2 to 5
        // are visible, so with 3 columns positions 6 to 17, or fewer if the count ends first.
        int firstRow = std::max(0, (scrollY_ - margin_) / std::max(1, rowHeight));
        int lastRow = (scrollY_ + area.height()) / std::max(1, rowHeight);
        first = firstRow * cols;
        last = std::min(count - 1, (lastRow + 1) * cols - 1);
    }
    for (auto& [pos, panel] : shown_) {
        // A shown panel stays only while its position is in range and its view type still matches;
        // the others are hidden, unindexed and parked for reuse.
        bool stays = pos >= first && pos <= last
                     && panel->GetViewType() == adapter_->GetItemViewType(pos, 0);
        if (stays) {
            keep[pos] = panel;
        } else {
            panel->hide();
            panel->SetItemIndex(-1);
            recycled_.emplace(panel->GetViewType(), panel);
        }
    }
    shown_ = std::move(keep);
    for (int pos = first; pos <= last; ++pos) {
        int type = adapter_->GetItemViewType(pos, 0);
        // Panels are refilled even when kept, so every visible item gets its data, selection and
        // geometry on each refresh.
        SItemPanel* panel = shown_.count(pos) ? shown_[pos] : TakePanel(type);
        shown_[pos] = panel;
        panel->SetItemIndex(pos);
        panel->SetSelected(pos == sel_);
        panel->setGeometry(GetItemRect(pos));
        adapter_->GetView(pos, panel, GetTemplate());
        panel->UpdateChildrenPosition();
        panel->show();
    }
    refreshing_ = false;
}

SItemPanel* STileView::GetItemPanel(int position) const
{
    auto it = shown_.find(position);
    return it == shown_.end() ? nullptr : it->second;
}

std::vector<SItemPanel*> STileView::GetVisiblePanels() const
{
    std::vector<SItemPanel*> panels;
    for (const auto& [pos, panel] : shown_)
        panels.push_back(panel);
    return panels;
}

void STileView::SetSel(int item, bool notify)
{
    int count = adapter_ ? adapter_->GetCount() : 0;
    // Indices at or past the count, or below -1, become -1, meaning no selection.
    if (item >= count)
        item = -1;
    if (item < -1)
        item = -1;
    if (item == sel_)
        return;
    // With notify, a handler that sets bCancel on the changing event stops the change; without
    // notify, no event fires.
    if (notify) {
        EventLVSelChanging changing(this);
        changing.iOldSel = sel_;
        changing.iNewSel = item;
        FireEvent(changing);
        if (changing.bCancel)
            return;
    }
    int old = sel_;
    sel_ = item;
    for (auto& [pos, panel] : shown_)
        panel->SetSelected(pos == sel_);
    if (notify) {
        EventLVSelChanged changed(this);
        changed.iOldSel = old;
        changed.iNewSel = sel_;
        FireEvent(changed);
    }
}

void STileView::OnItemClick(int position)
{
    SetSel(position, true);
}

void STileView::OnChanged()
{
    int count = adapter_ ? adapter_->GetCount() : 0;
    // A selection past the new count is dropped without any event.
    if (sel_ >= count)
        sel_ = -1;
    RefreshPanels();
    update();
}

void STileView::OnInvalidated()
{
    OnChanged();
}

void STileView::OnItemChanged(int position)
{
    // Only a panel currently shown is refilled; an item out of view is filled when it scrolls in.
    if (SItemPanel* panel = GetItemPanel(position)) {
        adapter_->GetView(position, panel, GetTemplate());
        panel->UpdateChildrenPosition();
        panel->update();
    }
}

void STileView::UpdateChildrenPosition()
{
    RefreshPanels();
}

QRect STileView::ScrollBarRect() const
{
    QRect area = GetChildrenLayoutRect();
    int width = scrollSkin_ ? scrollSkin_->GetBarWidth() : kDefaultBarWidth;
    // The bar runs down the right edge of the children area at full height.
    return QRect(area.right() + 1 - width, area.top(), width, area.height());
}

QRect STileView::ThumbRect() const
{
    QRect bar = ScrollBarRect();
    int content = GetContentHeight();
    if (content <= 0)
        return {};
    // The thumb's length is the bar height scaled by bar/content, and at least kMinThumb: a bar of
    // 200 over content of 800 gives 50. Its top moves over the free track as scrollY_ runs from 0
    // to the content minus the bar.
    int thumb = std::max(kMinThumb, bar.height() * bar.height() / content);
    int range = std::max(1, content - bar.height());
    int top = bar.top() + (bar.height() - thumb) * scrollY_ / range;
    return QRect(bar.left(), top, bar.width(), thumb);
}

void STileView::DrawContent(QPainter& painter)
{
    SWindow::DrawContent(painter);
    if (!NeedsScrollBar())
        return;
    // The thumb uses state 2 while dragging, 1 while hovered and 0 otherwise; the rail always uses
    // state 0.
    int state = dragOffset_ >= 0 ? 2 : (GetState() & WndState_Hover) ? 1 : 0;
    if (scrollSkin_) {
        scrollSkin_->DrawRail(painter, ScrollBarRect(), 0);
        scrollSkin_->DrawThumb(painter, ThumbRect(), state);
    } else {
        painter.fillRect(ScrollBarRect(), QColor(0, 0, 0, 40));
        painter.fillRect(ThumbRect(), QColor(255, 255, 255, 160));
    }
}

void STileView::wheelEvent(QWheelEvent* event)
{
    // Scrolls only by whole notches, one row per notch, so a delta under 120 scrolls nothing; the
    // event is consumed either way.
    int notches = event->angleDelta().y() / 120;
    if (notches != 0)
        SetScrollPos(scrollY_ - notches * (itemHeight_ + margin_));
    event->accept();
}

void STileView::mousePressEvent(QMouseEvent* event)
{
    QPoint pt = event->position().toPoint();
    if (event->button() == Qt::LeftButton && NeedsScrollBar() && ScrollBarRect().contains(pt)) {
        QRect thumb = ThumbRect();
        // A press on the thumb starts a drag and remembers where in the thumb it was grabbed; a
        // press elsewhere on the bar scrolls one view height toward the press.
        if (thumb.contains(pt)) {
            dragOffset_ = pt.y() - thumb.top();
        } else {
            int page = GetChildrenLayoutRect().height();
            SetScrollPos(scrollY_ + (pt.y() < thumb.top() ? -page : page));
        }
        update();
        event->accept();
        return;
    }
    // A press between the items would leave nothing selected.
    if (event->button() == Qt::LeftButton)
        SetSel(-1, true);
    SWindow::mousePressEvent(event);
}

void STileView::mouseMoveEvent(QMouseEvent* event)
{
    if (dragOffset_ >= 0 && (event->buttons() & Qt::LeftButton)) {
        QRect bar = ScrollBarRect();
        int thumbHeight = ThumbRect().height();
        // Maps the thumb's top on the free track back to a scroll position: a track of 150, a
        // range of 600 and a top of 75 give 300.
        int track = std::max(1, bar.height() - thumbHeight);
        int top = static_cast<int>(event->position().y()) - dragOffset_ - bar.top();
        int range = std::max(0, GetContentHeight() - bar.height());
        SetScrollPos(static_cast<int>(std::lround(static_cast<double>(top) * range / track)));
    }
    SWindow::mouseMoveEvent(event);
}

void STileView::mouseReleaseEvent(QMouseEvent* event)
{
    if (dragOffset_ >= 0) {
        // Ending the drag makes the next paint show the thumb out of its pushed state.
        dragOffset_ = -1;
        update();
    }
    SWindow::mouseReleaseEvent(event);
}
