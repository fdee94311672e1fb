/*
 * Adapts a list or tile view to the program's item logic. GetView builds an item window from the
 * template the first time it is used, and hooks five shared slots to its mouse events. Those slots
 * check that the event really came from an item panel, read the item's position and the mouse
 * point, and call the virtual handlers, which by default do nothing. A selection-changing
 * subscription on the view cancels any change to no selection.
 */
#include "LvAdapterHandle.h"

#include "ui/toolkit/ItemPanel.h"
#include "ui/toolkit/WindowMessages.h"

namespace {

// The item panel that sent an event of the given class, or none.
SItemPanel* PanelOf(EventArgs* e, const char* className)
{
    // A null event or one of another class gives no panel, and the caller then does nothing but
    // still reports the event as handled.
    if (!e || !e->IsClass(className))
        return nullptr;
    auto* args = dynamic_cast<WindowEventArgs*>(e);
    // Only events whose sender is an item panel are used; the same event classes from other
    // windows are ignored.
    if (!args || !args->sender || !args->sender->IsClass(QStringLiteral("itemPanel")))
        return nullptr;
    return dynamic_cast<SItemPanel*>(args->sender);
}

// Reads x and y from the event's lParam; callers use it only after PanelOf has confirmed that e is
// of class T.
template <class T>
QPoint PointOf(EventArgs* e)
{
    auto* args = static_cast<T*>(e);
    return {PointParamX(args->lParam), PointParamY(args->lParam)};
}

} // namespace

// The five slots are built once and shared by every item window, so one adapter serves all of
// them.
LvAdapterHandle::LvAdapterHandle(SWindow* view)
    : view_(view),
      clickSlot_([this](EventArgs* e) { return OnItemPanelClick(e); }),
      dbClickSlot_([this](EventArgs* e) { return OnItemPanelDbClick(e); }),
      rClickSlot_([this](EventArgs* e) { return OnItemPanelRClick(e); }),
      hoverSlot_([this](EventArgs* e) { return OnItemPanelHover(e); }),
      leaveSlot_([this](EventArgs* e) { return OnItemPanelLeave(e); })
{
    if (view_)
        view_->SubscribeEvent(EventLVSelChanging::EventID, [this](EventArgs* e) { return OnSelChanging(e); });
}

void LvAdapterHandle::GetView(int position, SItemPanel* item, pugi::xml_node xmlTemplate)
{
    if (!item)
        return;
    // A reused item window keeps its content and its subscriptions.
    if (item->GetChildrenCount() == 0) {
        // An item with no children is new. Building and subscribing only then keeps reused items
        // from getting duplicate subscriptions, which would fire each handler more than once.
        item->InitFromXml(xmlTemplate);
        item->SubscribeEvent(EventItemPanelClick::EventID, clickSlot_);
        item->SubscribeEvent(EventItemPanelDbclick::EventID, dbClickSlot_);
        item->SubscribeEvent(EventItemPanelRclick::EventID, rClickSlot_);
        item->SubscribeEvent(EventItemPanelHover::EventID, hoverSlot_);
        item->SubscribeEvent(EventItemPanelLeave::EventID, leaveSlot_);
    }
    // This runs on every call, fresh or reused, so the item shows the data for its current
    // position.
    InitItem(position, item);
}

// The defaults do nothing, so subclasses override only the events they need.
void LvAdapterHandle::InitItem(int, SWindow*) {}
void LvAdapterHandle::OnItemClick(int, SWindow*, const QPoint&) {}
void LvAdapterHandle::OnItemDbClick(int, SWindow*, const QPoint&) {}
void LvAdapterHandle::OnItemRClick(int, SWindow*, const QPoint&) {}
void LvAdapterHandle::OnItemHover(int, SWindow*, const QPoint&) {}
void LvAdapterHandle::OnItemLeave(int, SWindow*) {}

bool LvAdapterHandle::IsItemClickable(int, const QString&)
{
    return true;
}

bool LvAdapterHandle::OnSelChanging(EventArgs* e)
{
    if (!e)
        return true;
    e->bubbleUp = false;
    // A change to index -1 (no selection) is cancelled, so the view always keeps a selected item;
    // other changes pass through.
    if (auto* changing = dynamic_cast<EventLVSelChanging*>(e); changing && changing->iNewSel == -1)
        changing->bCancel = true;
    return true;
}

bool LvAdapterHandle::OnItemPanelClick(EventArgs* e)
{
    SItemPanel* panel = PanelOf(e, EventItemPanelClick::GetClassName());
    if (!panel)
        return true;
    int position = panel->GetItemIndex();
    QPoint pt = PointOf<EventItemPanelClick>(e);
    // A click on a child that IsItemClickable rejects stops bubbling and skips OnItemClick. A
    // click with no child under the point counts as an item click.
    if (SWindow* hit = panel->SwndFromPoint(pt)) {
        if (!IsItemClickable(position, hit->GetName())) {
            e->bubbleUp = false;
            return true;
        }
    }
    OnItemClick(position, panel, pt);
    return true;
}

bool LvAdapterHandle::OnItemPanelDbClick(EventArgs* e)
{
    if (SItemPanel* panel = PanelOf(e, EventItemPanelDbclick::GetClassName()))
        OnItemDbClick(panel->GetItemIndex(), panel, PointOf<EventItemPanelDbclick>(e));
    return true;
}

bool LvAdapterHandle::OnItemPanelRClick(EventArgs* e)
{
    if (SItemPanel* panel = PanelOf(e, EventItemPanelRclick::GetClassName()))
        OnItemRClick(panel->GetItemIndex(), panel, PointOf<EventItemPanelRclick>(e));
    return true;
}

bool LvAdapterHandle::OnItemPanelHover(EventArgs* e)
{
    if (SItemPanel* panel = PanelOf(e, EventItemPanelHover::GetClassName()))
        OnItemHover(panel->GetItemIndex(), panel, PointOf<EventItemPanelHover>(e));
    return true;
}

bool LvAdapterHandle::OnItemPanelLeave(EventArgs* e)
{
    if (SItemPanel* panel = PanelOf(e, EventItemPanelLeave::GetClassName()))
        OnItemLeave(panel->GetItemIndex(), panel);
    return true;
}
