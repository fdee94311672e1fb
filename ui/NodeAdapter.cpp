/*
 * Stands between the node tile view and the main window: the adapter keeps only the tile count,
 * and the view calls it to build and fill tiles and to report clicks, hovering and commands, which
 * it passes on to callbacks. GetView subscribes one shared slot to each newly built tile, so a
 * command from an image button on the tile reaches OnCommand and then the command callback with
 * the tile's index. Hovering shows the delete button in place of the count label, and leaving
 * swaps them back, but the label stays hidden while it is empty.
 */
#include "NodeAdapter.h"

#include "ui/toolkit/ItemPanel.h"

namespace {

constexpr char kDeleteButton[] = "ml_btn_del";
constexpr char kCountLabel[] = "ml_count";

} // namespace

// commandSlot_ is built once and captures this; every tile's subscription shares it and calls
// OnCommand on this adapter.
CNodeAdapter::CNodeAdapter(SWindow* view)
    : LvAdapterHandle(view), commandSlot_([this](EventArgs* e) { return OnCommand(e); })
{
}

void CNodeAdapter::SetCount(int32_t count)
{
    // A count of 0 empties the view; the notification makes every observer ask again.
    count_ = count;
    NotifyDataSetChanged();
}

void CNodeAdapter::GetView(int position, SItemPanel* item, pugi::xml_node xmlTemplate)
{
    // A tile the view reuses keeps the subscription it got when it was built.
    const bool building = item && item->GetChildrenCount() == 0;
    LvAdapterHandle::GetView(position, item, xmlTemplate);
    if (building)
        item->SubscribeEvent(EventCmd::EventID, commandSlot_);
}

void CNodeAdapter::InitItem(int position, SWindow* item)
{
    if (onFillItem_)
        onFillItem_(position, item);
}

void CNodeAdapter::OnItemClick(int position, SWindow*, const QPoint&)
{
    if (onClick_)
        onClick_(position);
}

void CNodeAdapter::OnItemHover(int, SWindow* item, const QPoint&)
{
    if (!item)
        return;
    if (SWindow* del = item->FindChildByName(QLatin1String(kDeleteButton))) {
        del->SetVisible(true);
        del->Invalidate();
    }
    if (SWindow* count = item->FindChildByName(QLatin1String(kCountLabel))) {
        count->SetVisible(false);
        count->Invalidate();
    }
}

void CNodeAdapter::OnItemLeave(int, SWindow* item)
{
    if (!item)
        return;
    if (SWindow* del = item->FindChildByName(QLatin1String(kDeleteButton))) {
        del->SetVisible(false);
        del->Invalidate();
    }
    if (SWindow* count = item->FindChildByName(QLatin1String(kCountLabel))) {
        // The count label returns only when it has text.
        if (!count->GetWindowText().isEmpty())
            count->SetVisible(true);
        count->Invalidate();
    }
}

bool CNodeAdapter::IsItemClickable(int, const QString& childName)
{
    // The comparison ignores case, and any other child name counts as a click on the tile.
    return childName.compare(QLatin1String(kDeleteButton), Qt::CaseInsensitive) != 0;
}

QString CNodeAdapter::GetColumnName() const
{
    return QStringLiteral("col_nick");
}

bool CNodeAdapter::OnCommand(EventArgs* e)
{
    // Every path returns true, so the event always counts as handled.
    if (!e)
        return true;
    // A command of a tile's button ends here: nothing above the list acts on it.
    e->bubbleUp = false;
    auto* args = dynamic_cast<WindowEventArgs*>(e);
    // Only image buttons qualify.
    if (!args || !e->IsClass(EventCmd::GetClassName()) || !args->sender
        || !args->sender->IsClass(QStringLiteral("imgbtn")))
        return true;
    // The button's direct parent must be the item panel; a button nested deeper has another parent
    // and is ignored.
    auto* panel = dynamic_cast<SItemPanel*>(args->sender->GetParent());
    if (panel && panel->IsClass(QStringLiteral("itemPanel")) && onCommand_)
        onCommand_(panel->GetItemIndex());
    return true;
}
