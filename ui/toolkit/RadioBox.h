#pragma once

#include "Window.h"

// "radio": a round box at the left and the text after it; a click checks it and unchecks
// the other radio buttons of the same parent, then fires the command event.
class SRadioBox : public SWindow {
    SOUI_CLASS_NAME(SRadioBox, SWindow, "radio")

public:
    SRadioBox();

protected:
    void OnClick() override;
    QSize MeasureContent(int innerWidth, int innerHeight) override;
    void DrawContent(QPainter& painter) override;
    static constexpr int kBoxSize = 16;
};

// "radio2": a radio button drawn as its skin over the whole control (normal, hover,
// checked) with its text aligned inside, for rows of choices that look like tabs.
class SRadioBox2 final : public SRadioBox {
    SOUI_CLASS_NAME(SRadioBox2, SRadioBox, "radio2")

public:
    SRadioBox2();

protected:
    QSize MeasureContent(int innerWidth, int innerHeight) override;
    void DrawContent(QPainter& painter) override;
};
