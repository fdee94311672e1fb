#pragma once

#include <cstdint>
#include <string>

#include "ui/toolkit/Window.h"

// Fired by a tab-type control when one of its items is clicked; carries only the item's id.
class EventTabtypeControl final : public TplWindowEvent<EventTabtypeControl> {
public:
    static constexpr int EventID = 10000400;
    static const char* GetClassName() { return "on_tabtype_constrol"; }
    explicit EventTabtypeControl(SWindow* sender) : TplWindowEvent<EventTabtypeControl>(sender) {}

    int32_t itemId = 0;
};

// "tabtypecontrol": a row of mutually exclusive choices drawn as "radio2" buttons that
// share the row's width. A consumer adds items (id and text); a click on one fires
// EventTabtypeControl with its id. Items are named after their ids, so ids must differ.
class StabtypeControl final : public SWindow {
    SOUI_CLASS_NAME(StabtypeControl, SWindow, "tabtypecontrol")

public:
    StabtypeControl();

    // Appends an item to the row; nothing when the control has no row.
    void AddItem(int32_t id, const QString& text, bool checked);
    void AddItem(int32_t id, const std::u16string& text, bool checked);
    // Removes every item; nothing when there is no row.
    void Clear();
    // The command of an item: fires EventTabtypeControl with the item's id.
    bool OnItemCommand(EventArgs* e);
    // What creation answered: 0, or E_FAIL when the row's layout could not be read.
    int32_t GetCreateResult() const { return createResult_; }

protected:
    int OnCreate() override;

private:
    int32_t createResult_ = 0;
};
