#pragma once

#include <QPoint>
#include <QString>

#include "ui/toolkit/Adapter.h"
#include "ui/toolkit/EventSet.h"

class SWindow;
class SItemPanel;
class EventArgs;

// The program's adapter base for list and tile views: builds each item window from the
// view's template on its first use, turns the item windows' mouse events into the
// virtual operations below, and keeps the view's selection from becoming empty.
class LvAdapterHandle : public SAdapterBase {
public:
    explicit LvAdapterHandle(SWindow* view);

    void GetView(int position, SItemPanel* item, pugi::xml_node xmlTemplate) override;
    void InitByTemplate(pugi::xml_node) override {}

    virtual void InitItem(int position, SWindow* item);
    virtual void OnItemClick(int position, SWindow* item, const QPoint& pt);
    virtual void OnItemDbClick(int position, SWindow* item, const QPoint& pt);
    virtual void OnItemRClick(int position, SWindow* item, const QPoint& pt);
    virtual void OnItemHover(int position, SWindow* item, const QPoint& pt);
    virtual void OnItemLeave(int position, SWindow* item);
    // Whether a click on the child of that name counts as a click on the item.
    virtual bool IsItemClickable(int position, const QString& childName);

    bool OnSelChanging(EventArgs* e);
    bool OnItemPanelClick(EventArgs* e);
    bool OnItemPanelDbClick(EventArgs* e);
    bool OnItemPanelRClick(EventArgs* e);
    bool OnItemPanelHover(EventArgs* e);
    bool OnItemPanelLeave(EventArgs* e);

protected:
    ~LvAdapterHandle() override = default;

    SWindow* view_;

private:
    SEventSet::Slot clickSlot_;
    SEventSet::Slot dbClickSlot_;
    SEventSet::Slot rClickSlot_;
    SEventSet::Slot hoverSlot_;
    SEventSet::Slot leaveSlot_;
};
