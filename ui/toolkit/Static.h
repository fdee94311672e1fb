#pragma once

#include "Window.h"

// "text": a label, left-aligned and vertically centred on one line unless multiLines="1";
// it lets the mouse through to what lies under it.
class SStatic final : public SWindow {
    SOUI_CLASS_NAME(SStatic, SWindow, "text")

public:
    SStatic();
};
