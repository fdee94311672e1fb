/*
 * Push buttons and image buttons are drawn from a skin frame per state. A state change that only
 * toggles hover starts a timer that raises the new frame's opacity step by step. Until the timer
 * stops at full opacity, DrawBackground paints the old frame fully with the new one blended over
 * it.
 */
#include "Button.h"

#include <QPainter>

#include "AttrParse.h"
#include "Skin.h"

namespace {
constexpr char kSystemButtonSkin[] = "_skin.sys.btn.normal";
}

SButton::SButton()
{
    SetDefaultTextFormat(Qt::AlignHCenter | Qt::AlignVCenter, true);
    setFocusPolicy(Qt::TabFocus);
    keyClickable_ = true;
    mnemonic_ = true;
    focusFrame_ = true;
    // Starting from alpha 50 with the default step of 25, the fade takes nine 10 ms ticks to reach
    // 255.
    fadeTimer_.setInterval(10);
    QObject::connect(&fadeTimer_, &QTimer::timeout, this, [this] {
        fadeAlpha_ = std::min(255, fadeAlpha_ + animateStep_);
        if (fadeAlpha_ >= 255)
            fadeTimer_.stop();
        update();
    });
}

int SButton::OnCreate()
{
    if (!GetSkin() && UsesSystemSkin())
        SetSkin(LookupSkin(QLatin1String(kSystemButtonSkin)));
    return SWindow::OnCreate();
}

bool SButton::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"animate") {
        animate_ = attr::ParseBool(value);
        return true;
    }
    if (name == u"animateStep") {
        // The step is at least 1, so every fade reaches 255 and stops the timer.
        animateStep_ = std::max(1, attr::ParseInt(value));
        return true;
    }
    return SWindow::OnAttribute(name, value, loading);
}

QSize SButton::MeasureContent(int innerWidth, int innerHeight)
{
    QSize size = SWindow::MeasureContent(innerWidth, innerHeight);
    if (GetSkin())
        size = size.expandedTo(GetSkin()->GetSkinSize());
    return size;
}

void SButton::OnStateChanged(unsigned oldState, unsigned newState)
{
    // Only the step between normal and hover fades; a press shows at once.
    const unsigned moved = oldState ^ newState;
    if (animate_ && moved == WndState_Hover && !(newState & (WndState_PushDown | WndState_Check)) && isVisible()) {
        // This is the frame being left: 1 when hover goes away, 0 when it arrives.
        fadeFromFrame_ = (oldState & WndState_Hover) ? 1 : 0;
        fadeAlpha_ = 50;
        fadeTimer_.start();
    } else {
        fadeTimer_.stop();
        fadeAlpha_ = 255;
    }
}

void SButton::DrawBackground(QPainter& painter)
{
    ISkinObj* skin = GetSkin();
    if (!skin || fadeAlpha_ >= 255) {
        SWindow::DrawBackground(painter);
        return;
    }
    // The skin is detached for the base call, so the base draws the background without the frame.
    // It is put back before the two frames are drawn over it.
    SetSkin(nullptr);
    SWindow::DrawBackground(painter);
    SetSkin(skin);
    QRect client = GetClientRect();
    skin->Draw(painter, client, skin->ClampFrame(fadeFromFrame_));
    skin->Draw(painter, client, skin->ClampFrame(GetStateIndex()), fadeAlpha_ / 255.0);
}

SImageButton::SImageButton()
{
    focusFrame_ = false;
}

int SImageButton::OnCreate()
{
    // The buttons of a caption (close, back, refresh) are the window's frame, as on the
    // title bar: the mouse reaches them, Tab does not.
    for (SWindow* w = GetParent(); w; w = w->GetParent()) {
        // Every ancestor is checked, not only the direct parent.
        if (w->IsClass(QStringLiteral("caption"))) {
            setFocusPolicy(Qt::NoFocus);
            break;
        }
    }
    return SButton::OnCreate();
}
