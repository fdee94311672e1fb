#pragma once

#include <QString>

#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/WindowMessages.h"

// The window buttons the host windows share: minimise, maximise, restore. True when the
// name was one of them.
inline bool HandleFrameButton(SHostWnd& window, const QString& name)
{
    if (name == "btn_min")
        window.SendMessage(WM_SYSCOMMAND, SC_MINIMIZE);
    else if (name == "btn_max")
        window.SendMessage(WM_SYSCOMMAND, SC_MAXIMIZE);
    else if (name == "btn_restore")
        window.SendMessage(WM_SYSCOMMAND, SC_RESTORE);
    else
        return false;
    return true;
}
