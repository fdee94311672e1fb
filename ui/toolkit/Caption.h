#pragma once

#include "Window.h"

// "caption": a container whose area moves the window when pressed (also through
// mouse-transparent texts and images on it); a double click maximises or restores a
// resizable window.
class SCaption final : public SWindow {
    SOUI_CLASS_NAME(SCaption, SWindow, "caption")

protected:
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
};
