#pragma once

#include <QTimer>

#include "Window.h"

// "button": a push button drawn with its skin's frame for its state (the system push
// button skin unless it names one) and its text centred on one line ("&X" underlines the
// key X). A click, or Space or Return while it has the focus, fires the command event.
// animate="1" fades between the normal and the hover frame.
class SButton : public SWindow {
    SOUI_CLASS_NAME(SButton, SWindow, "button")

public:
    SButton();
    // Opacity of the frame being faded in (1 when no fade runs).
    qreal GetFadeOpacity() const { return fadeAlpha_ / 255.0; }
    bool IsFading() const { return fadeTimer_.isActive(); }

protected:
    int OnCreate() override;
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    QSize MeasureContent(int innerWidth, int innerHeight) override;
    void DrawBackground(QPainter& painter) override;
    void OnStateChanged(unsigned oldState, unsigned newState) override;
    virtual bool UsesSystemSkin() const { return true; }

private:
    bool animate_ = false;
    int animateStep_ = 25;
    int fadeAlpha_ = 255;
    int fadeFromFrame_ = 0;
    QTimer fadeTimer_;
};

// "imgbtn": a button that is only its skin (no built-in look, no focus frame: the keyboard
// focus shows as its hover frame); text is optional and drawn centred. Tab reaches it
// unless it sits in a caption.
class SImageButton final : public SButton {
    SOUI_CLASS_NAME(SImageButton, SButton, "imgbtn")

public:
    SImageButton();

protected:
    int OnCreate() override;
    bool UsesSystemSkin() const override { return false; }
};
