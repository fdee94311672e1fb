// Measuring and drawing of a window: background, skin frame and text.
#include <QFontMetrics>
#include <QPainter>

#include "Application.h"
#include "Skin.h"
#include "TextLayout.h"
#include "Window.h"

QFont SWindow::GetTextFont(int stateIndex) const
{
    if (stateIndex > 0 && font_[static_cast<size_t>(stateIndex)])
        return *font_[static_cast<size_t>(stateIndex)];
    if (font_[0])
        return *font_[0];
    if (SWindow* parent = GetParent())
        return parent->GetTextFont(0);
    SApplication* app = SApplication::getSingletonPtr();
    return app ? app->GetUiDef().DefaultFont() : QFont();
}

QColor SWindow::GetTextColor(int stateIndex) const
{
    if (stateIndex > 0 && colorText_[static_cast<size_t>(stateIndex)])
        return *colorText_[static_cast<size_t>(stateIndex)];
    if (colorText_[0])
        return *colorText_[0];
    if (SWindow* parent = GetParent())
        return parent->GetTextColor(0);
    return Qt::black;
}

QSize SWindow::MeasureText(int wrapWidth) const
{
    QString text = GetText();
    if (text.isEmpty())
        return QSize(0, 0);
    QFont font = GetTextFont(0);
    if (multiLines_) {
        TextLines lines = BreakText(text, font, wrapWidth, wordBreak_, lineGap_);
        return {lines.width, lines.Height()};
    }
    QFontMetrics fm(font);
    return {fm.horizontalAdvance(text), TextLineHeight(font)};
}

QSize SWindow::MeasureContent(int innerWidth, int innerHeight)
{
    int wrap = innerWidth;
    if (wrap < 0 && maxWidth_ > 0)
        wrap = maxWidth_ - margin_.left() - margin_.right() - padding_.left() - padding_.right();
    QSize size = MeasureText(wrap);
    if (layout_ && !children_.empty())
        size = size.expandedTo(layout_->MeasureChildren(this, innerWidth, innerHeight));
    return size;
}

QSize SWindow::GetDesiredSize(int width, int height)
{
    const LayoutSize& ws = layoutParam_.width;
    const LayoutSize& hs = layoutParam_.height;
    int w = ws.IsFixed() ? ws.px : (ws.IsMatch() && width >= 0) ? width : -1;
    int h = hs.IsFixed() ? hs.px : (hs.IsMatch() && height >= 0) ? height : -1;
    if (w >= 0 && h >= 0)
        return {w, h};
    const int padW = margin_.left() + margin_.right() + padding_.left() + padding_.right();
    const int padH = margin_.top() + margin_.bottom() + padding_.top() + padding_.bottom();
    QSize content = MeasureContent(w >= 0 ? std::max(0, w - padW) : -1, h >= 0 ? std::max(0, h - padH) : -1);
    if (w < 0) {
        w = content.width() + padW;
        if (maxWidth_ > 0)
            w = std::min(w, maxWidth_);
    }
    if (h < 0)
        h = content.height() + padH;
    return {w, h};
}

void SWindow::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    DrawBackground(painter);
    DrawContent(painter);
}

void SWindow::DrawBackground(QPainter& painter)
{
    QRect client = GetClientRect();
    if (!margin_.isNull()) {
        if (ncSkin_)
            ncSkin_->Draw(painter, rect(), ncSkin_->ClampFrame(GetStateIndex()));
        else if (colorBorder_) {
            QRegion border = QRegion(rect()).subtracted(QRegion(client));
            for (const QRect& r : border)
                painter.fillRect(r, *colorBorder_);
        }
    }
    if (colorBkgnd_)
        painter.fillRect(client, *colorBkgnd_);
    if (skin_)
        skin_->Draw(painter, client, skin_->ClampFrame(GetStateIndex()));
}

void SWindow::DrawContent(QPainter& painter)
{
    QString text = GetText();
    if (!text.isEmpty())
        DrawText(painter, GetTextRect(), text, GetStateIndex());
}

void SWindow::DrawText(QPainter& painter, const QRect& rect, const QString& text, int stateIndex) const
{
    painter.save();
    painter.setFont(GetTextFont(stateIndex));
    painter.setPen(GetTextColor(stateIndex));
    if (multiLines_ || !singleLine_) {
        TextLines lines = BreakText(text, painter.font(), multiLines_ ? rect.width() : -1, wordBreak_, lineGap_);
        DrawTextLines(painter, lines, rect, align_);
    } else {
        QString shown = text;
        if (ellipsis_)
            shown = QFontMetrics(painter.font()).elidedText(text, Qt::ElideRight, rect.width());
        painter.drawText(rect, static_cast<int>(align_ | Qt::TextSingleLine | Qt::TextDontClip), shown);
    }
    painter.restore();
}
