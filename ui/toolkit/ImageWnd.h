#pragma once

#include "Window.h"

// "img": one frame (iconIndex) of its skin, stretched over the control, or letterboxed with
// keepAspect="1". It measures one frame and lets the mouse through.
class SImageWnd final : public SWindow {
    SOUI_CLASS_NAME(SImageWnd, SWindow, "img")

public:
    SImageWnd();
    int GetIconIndex() const { return iconIndex_; }

protected:
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    QSize MeasureContent(int innerWidth, int innerHeight) override;
    void DrawBackground(QPainter& painter) override;

private:
    int iconIndex_ = 0;
    bool keepAspect_ = false;
};
