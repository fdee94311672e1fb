/*
 * Makes a clickable text link. Hover and presses count only inside the box the text itself covers,
 * not the whole control. A click first runs the base command and then opens href, or the text when
 * href is empty.
 */
#include "Link.h"

#include <QFontMetrics>
#include <QMouseEvent>

#include "UrlOpener.h"

SLink::SLink()
{
    SetDefaultTextFormat(Qt::AlignLeft | Qt::AlignVCenter, true);
    setMouseTracking(true);
    setFocusPolicy(Qt::TabFocus);
    keyClickable_ = true;
    focusFrame_ = true;
}

QRect SLink::GetFocusFrameRect() const
{
    // The focus frame is the text box widened by one pixel on the left and right.
    return GetTextExtent().adjusted(-1, 0, 1, 0);
}

bool SLink::OnAttribute(const QString& name, const QString& value, bool loading)
{
    if (name == u"href") {
        href_ = value;
        // Once a non-empty tip has been seen, href no longer replaces the tooltip.
        if (!ownTip_)
            setToolTip(href_);
        return true;
    }
    if (name == u"tip")
        ownTip_ = !value.isEmpty();
    return SWindow::OnAttribute(name, value, loading);
}

QRect SLink::GetTextExtent() const
{
    QRect area = GetTextRect();
    QFontMetrics fm(GetTextFont(0));
    QRect r = fm.boundingRect(area, static_cast<int>(align_ | Qt::TextSingleLine), GetText());
    // Clipped to the text rect, so a text longer than the control does not widen the hit area past
    // it.
    return r.intersected(area);
}

void SLink::UpdateHover(const QPoint& pt)
{
    bool over = GetTextExtent().contains(pt);
    // The state changes only when hover actually flips, not on every mouse move.
    if (over != ((GetState() & WndState_Hover) != 0))
        ModifyState(over ? WndState_Hover : 0u, over ? 0u : WndState_Hover);
}

void SLink::enterEvent(QEnterEvent* event)
{
    UpdateHover(event->position().toPoint());
}

void SLink::mouseMoveEvent(QMouseEvent* event)
{
    UpdateHover(event->position().toPoint());
    event->accept();
}

void SLink::mousePressEvent(QMouseEvent* event)
{
    // A press outside the text is accepted and goes no further, so it never starts a click.
    if (!GetTextExtent().contains(event->position().toPoint())) {
        event->accept();
        return;
    }
    SWindow::mousePressEvent(event);
}

void SLink::OnClick()
{
    // The command goes first; the address opened is the one the link holds afterwards.
    SWindow::OnClick();
    ShellOpenUrl(href_.isEmpty() ? GetText() : href_);
}
