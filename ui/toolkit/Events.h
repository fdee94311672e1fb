#pragma once

#include <cstdint>
#include <string_view>

#include <QString>

#include "app/EventArgs.h"

class SWindow;

// The base of the events controls fire: the sender (window, id and name) and how many
// subscribers handled it. The notify events of the application core travel the same road
// into a host window's event handler, so one handler sees both kinds.
class WindowEventArgs : public EventArgs {
public:
    void SetSender(SWindow* window);

    SWindow* sender = nullptr;
    int idFrom = 0;
    QString nameFrom;
    int handled = 0;

protected:
    WindowEventArgs() = default;
};

template <class T>
class TplWindowEvent : public WindowEventArgs {
public:
    bool IsClass(std::string_view name) const override
    {
        return name == T::GetClassName() || EventArgs::IsClass(name);
    }
    const char* GetObjectClass() const override { return T::GetClassName(); }
    int GetID() const override { return T::EventID; }
    const char* GetName() const override { return T::GetClassName(); }

protected:
    explicit TplWindowEvent(SWindow* sender) { SetSender(sender); }
};

#define VELMOR_WINDOW_EVENT(Class, id, name, extra)                                    \
    class Class final : public TplWindowEvent<Class> {                                 \
    public:                                                                            \
        static constexpr int EventID = id;                                             \
        static const char* GetClassName() { return name; }                             \
        explicit Class(SWindow* sender) : TplWindowEvent<Class>(sender) {}             \
        extra                                                                          \
    };

// A click on a named control (or one with an id).
VELMOR_WINDOW_EVENT(EventCmd, 10000, "on_command", )
// Mouse events of a list item panel; lParam holds the point inside the panel.
VELMOR_WINDOW_EVENT(EventItemPanelClick, 10007, "on_itempanel_click", uintptr_t wParam = 0; intptr_t lParam = 0;)
VELMOR_WINDOW_EVENT(EventItemPanelDbclick, 10008, "on_itempanel_dbclick", uintptr_t wParam = 0; intptr_t lParam = 0;)
VELMOR_WINDOW_EVENT(EventItemPanelRclick, 10009, "on_itemparem_rclick", uintptr_t wParam = 0; intptr_t lParam = 0;)
VELMOR_WINDOW_EVENT(EventItemPanelHover, 10010, "on_itempanel_hover", uintptr_t wParam = 0; intptr_t lParam = 0;)
VELMOR_WINDOW_EVENT(EventItemPanelLeave, 10011, "on_itempanel_leave", )
// Tab control page change (after the change).
VELMOR_WINDOW_EVENT(EventTabSelChanged, 11001, "on_tab_sel_changed", int oldSel = -1; int newSel = -1;)
// List/tile view selection: bCancel set by a subscriber keeps the old selection.
VELMOR_WINDOW_EVENT(EventLVSelChanging, 15100, "on_listview_select_changing", int iOldSel = -1; int iNewSel = -1; bool bCancel = false;)
VELMOR_WINDOW_EVENT(EventLVSelChanged, 15101, "on_listview_select_changed", int iOldSel = -1; int iNewSel = -1;)
