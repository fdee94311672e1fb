/*
 * Records each event id the window gets and, for command events, the sender's name and id. It
 * handles WM_COMMAND messages itself, and WM_CLOSE when hideOnClose is set.
 */
#include "RecordingWnd.h"

#include "ui/toolkit/Events.h"

namespace uitest {

bool RecordingWnd::HandleEvent(EventArgs* e)
{
    events.push_back(e->GetID());
    if (e->GetID() == EventCmd::EventID) {
        auto* cmd = static_cast<EventCmd*>(e);
        commands.push_back({cmd->nameFrom, cmd->idFrom});
        return true;
    }
    return false;
}

bool RecordingWnd::ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result,
                                        uint32_t)
{
    if (msg == WM_COMMAND) {
        wmCommands.emplace_back(wParam, lParam);
        result = 0;
        return true;
    }
    // Hiding instead of closing keeps the window alive for later checks.
    if (msg == WM_CLOSE && hideOnClose) {
        ShowWindow(SW_HIDE);
        result = 0;
        return true;
    }
    return false;
}

} // namespace uitest
