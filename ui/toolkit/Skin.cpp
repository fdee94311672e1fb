/*
 * Implements the image skins. Attributes set the name, frame count, source picture and layout. The
 * picture is decoded on first use, and frames are cut from it by index and painted at their size,
 * stretched, tiled or as nine-patches. SSkinPool owns the skins by name.
 */
#include "Skin.h"

#include <QPainter>
#include <QRect>
#include <QtWidgets/qdrawutil.h>

#include "Application.h"
#include "AttrParse.h"

bool ISkinObj::SetAttribute(const QString& name, const QString& value)
{
    if (name == u"name") {
        name_ = value;
        return true;
    }
    if (name == u"states") {
        // Clamping to at least one state keeps the divisions by GetStates in GetSkinSize away from
        // zero: "0" or "-3" become 1.
        states_ = std::max(1, attr::ParseInt(value));
        return true;
    }
    return false;
}

bool SSkinImgList::SetAttribute(const QString& name, const QString& value)
{
    if (name == u"src") {
        src_ = value;
        image_ = QPixmap();
        // A new source drops the old picture; it is decoded on the next GetImage.
        decoded_ = false;
        return true;
    }
    if (name == u"vertical") {
        vertical_ = attr::ParseBool(value);
        return true;
    }
    if (name == u"tile") {
        tile_ = attr::ParseBool(value);
        return true;
    }
    if (name == u"autoFit") {
        autoFit_ = attr::ParseBool(value);
        return true;
    }
    return ISkinObj::SetAttribute(name, value);
}

const QPixmap& SSkinImgList::GetImage() const
{
    if (!decoded_) {
        // The flag is set before loading, so a picture that fails to load is not tried again and
        // stays null.
        decoded_ = true;
        if (SApplication* app = SApplication::getSingletonPtr())
            image_ = app->LoadImage(src_);
    }
    return image_;
}

void SSkinImgList::SetImage(const QPixmap& image)
{
    image_ = image;
    decoded_ = true;
}

QSize SSkinImgList::ImageSize() const
{
    if (decoded_)
        return image_.size();
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->ImageSize(src_) : QSize();
}

QSize SSkinImgList::GetSkinSize() const
{
    const QSize image = ImageSize();
    if (image.isEmpty())
        return QSize(0, 0);
    if (vertical_)
        return {image.width(), image.height() / GetStates()};
    // Integer division drops the remainder: a 100-pixel-wide picture with 3 states gives 33-pixel
    // frames, and the last column is never shown.
    return {image.width() / GetStates(), image.height()};
}

QRect SSkinImgList::FrameRect(int frame) const
{
    QSize size = GetSkinSize();
    frame = ClampFrame(frame);
    if (vertical_)
        return QRect(0, frame * size.height(), size.width(), size.height());
    // With frames 30 wide, frame 2 is the rectangle at x 60; frame 7 of a 4-state skin is clamped
    // to frame 0.
    return QRect(frame * size.width(), 0, size.width(), size.height());
}

void SSkinImgList::Draw(QPainter& painter, const QRect& rect, int frame, qreal opacity) const
{
    if (rect.isEmpty() || GetImage().isNull())
        return;
    QRect source = FrameRect(frame);
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    painter.setRenderHint(QPainter::SmoothPixmapTransform);
    // autoFit="0" draws the frame at its own size from the top-left. The tile path copies the
    // frame first, because drawTiledPixmap repeats the whole pixmap it is given.
    if (!autoFit_) {
        painter.drawPixmap(QRect(rect.topLeft(), source.size()), image_, source);
    } else if (tile_) {
        painter.drawTiledPixmap(rect, image_.copy(source));
    } else {
        painter.drawPixmap(rect, image_, source);
    }
    painter.restore();
}

bool SSkinImgFrame::SetAttribute(const QString& name, const QString& value)
{
    if (name == u"margin") {
        // A value that does not parse leaves the margins as they were but still counts as handled.
        if (auto m = attr::ParseMargins(value))
            margin_ = *m;
        return true;
    }
    if (name == u"left" || name == u"top" || name == u"right" || name == u"bottom") {
        int n = attr::ParseLength(value).value_or(0);
        if (name == u"left")
            margin_.setLeft(n);
        else if (name == u"top")
            margin_.setTop(n);
        else if (name == u"right")
            margin_.setRight(n);
        else
            margin_.setBottom(n);
        return true;
    }
    if (name == u"margin-x" || name == u"margin-y") {
        int n = attr::ParseLength(value).value_or(0);
        if (name == u"margin-x") {
            margin_.setLeft(n);
            margin_.setRight(n);
        } else {
            margin_.setTop(n);
            margin_.setBottom(n);
        }
        return true;
    }
    return SSkinImgList::SetAttribute(name, value);
}

void SSkinImgFrame::Draw(QPainter& painter, const QRect& rect, int frame, qreal opacity) const
{
    if (rect.isEmpty() || GetImage().isNull())
        return;
    painter.save();
    painter.setOpacity(painter.opacity() * opacity);
    DrawNinePatch(painter, rect, image_, FrameRect(frame), margin_);
    painter.restore();
}

void DrawNinePatch(QPainter& painter, const QRect& target, const QPixmap& image, const QRect& source,
                   const QMargins& margin)
{
    // A target smaller than the borders keeps its borders proportionally smaller.
    QMargins m = margin;
    // Target margins too wide for the target are halved: a 10-pixel-wide target with 8 + 8 borders
    // uses 5 + 5, and an 11-pixel one uses 5 + 6, while the source keeps the full margins.
    if (m.left() + m.right() > target.width()) {
        m.setLeft(target.width() / 2);
        m.setRight(target.width() - m.left());
    }
    if (m.top() + m.bottom() > target.height()) {
        m.setTop(target.height() / 2);
        m.setBottom(target.height() - m.top());
    }
    qDrawBorderPixmap(&painter, target, m, image, source, margin, QTileRules(Qt::StretchTile));
}

void SSkinPool::Add(std::unique_ptr<ISkinObj> skin)
{
    if (!skin || skin->GetName().isEmpty())
        return;
    QString name = skin->GetName();
    // A skin whose name is already in the pool replaces and destroys the old one, so pointers Get
    // returned for it become invalid.
    skins_[name] = std::move(skin);
}

ISkinObj* SSkinPool::Get(const QString& name) const
{
    auto it = skins_.find(name);
    return it == skins_.end() ? nullptr : it->second.get();
}
