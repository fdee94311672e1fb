#pragma once

#include <vector>

#include <QString>

#include "ui/toolkit/HostWnd.h"

namespace uitest {

// A host window that notes the events and messages it gets, as a window of the program
// would receive them.
class RecordingWnd final : public SHostWnd {
public:
    using SHostWnd::SHostWnd;

    struct Command {
        QString name;
        int id;
    };
    std::vector<Command> commands;
    std::vector<int> events;
    std::vector<std::pair<uintptr_t, intptr_t>> wmCommands;
    bool hideOnClose = false;

    bool HandleEvent(EventArgs* e) override;
    bool ProcessWindowMessage(uint32_t msg, uintptr_t wParam, intptr_t lParam, intptr_t& result,
                              uint32_t mapId) override;
};

} // namespace uitest
