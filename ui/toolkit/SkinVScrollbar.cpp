/*
 * Parses the scroll bar skin's margin and gripper attributes and draws its rail and thumb.
 * PartRect splits the state's frame column into an upper thumb half and a lower rail half.
 * DrawRail and DrawThumb stretch their half into the target rect as a nine-patch with margin_.
 * Draw paints only the rail, at the painter's opacity times the given factor, and restores the
 * painter afterwards.
 */
#include "SkinVScrollbar.h"

#include <QPainter>

#include "AttrParse.h"

bool SSkinVScrollbar::SetAttribute(const QString& name, const QString& value)
{
    if (name == u"margin") {
        // A margin that fails to parse leaves the previous margin but still counts as handled.
        if (auto m = attr::ParseMargins(value))
            margin_ = *m;
        return true;
    }
    if (name == u"hasgripper") {
        hasGripper_ = attr::ParseBool(value);
        return true;
    }
    return SSkinImgList::SetAttribute(name, value);
}

QRect SSkinVScrollbar::PartRect(bool thumb, int state) const
{
    QRect column = FrameRect(state);
    // With an odd height the lower rail half gets the extra row: a 41-pixel column gives a 20-row
    // thumb and a 21-row rail.
    int half = column.height() / 2;
    return thumb ? QRect(column.x(), column.y(), column.width(), half)
                 : QRect(column.x(), column.y() + half, column.width(), column.height() - half);
}

void SSkinVScrollbar::Draw(QPainter& painter, const QRect& rect, int frame, qreal opacity) const
{
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    DrawRail(painter, rect, frame);
    painter.restore();
}

void SSkinVScrollbar::DrawRail(QPainter& painter, const QRect& rect, int state) const
{
    if (!rect.isEmpty() && !GetImage().isNull())
        DrawNinePatch(painter, rect, image_, PartRect(false, state), margin_);
}

void SSkinVScrollbar::DrawThumb(QPainter& painter, const QRect& rect, int state) const
{
    if (!rect.isEmpty() && !GetImage().isNull())
        DrawNinePatch(painter, rect, image_, PartRect(true, state), margin_);
}
