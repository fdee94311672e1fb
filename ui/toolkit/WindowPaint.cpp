// Measuring and drawing of a window: background, skin frame and text.
#include <QFontMetrics>
#include <QPainter>

#include "Application.h"
#include "Skin.h"
#include "TextLayout.h"
#include "Window.h"

// The state's own font (states above 0), then this window's normal font, then the parent's normal
// font, then the application default. For example, stateIndex 1 with only font_[0] set returns
// font_[0]; a parent's hover font never reaches a child.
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

// The same chain as the font: the state's own colour, the normal colour, the parent's normal
// colour, and black at the top.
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
    // Measuring uses the normal-state font, so the size does not change on hover or push.
    QFont font = GetTextFont(0);
    if (multiLines_) {
        TextLines lines = BreakText(text, font, wrapWidth, wordBreak_, lineGap_);
        return {lines.width, lines.Height()};
    }
    QFontMetrics fm(font);
    // With mnemonics, the size is measured with TextShowMnemonic, so a "&" marker adds no width.
    const int width = mnemonic_ ? fm.size(Qt::TextShowMnemonic, text).width() : fm.horizontalAdvance(text);
    return {width, TextLineHeight(font)};
}

QSize SWindow::MeasureContent(int innerWidth, int innerHeight)
{
    int wrap = innerWidth;
    // With the parent's width unknown, wrapping uses maxWidth less margin and padding: maxWidth
    // 200, margins 2+2 and padding 4+4 give 188.
    if (wrap < 0 && maxWidth_ > 0)
        wrap = maxWidth_ - margin_.left() - margin_.right() - padding_.left() - padding_.right();
    QSize size = MeasureText(wrap);
    // Each dimension is the larger of the text and the children's measured size.
    if (layout_ && !children_.empty())
        size = size.expandedTo(layout_->MeasureChildren(this, innerWidth, innerHeight));
    return size;
}

QSize SWindow::GetDesiredSize(int width, int height)
{
    const LayoutSize& ws = layoutParam_.width;
    const LayoutSize& hs = layoutParam_.height;
    // A fixed size wins; match-parent takes the parent's size only when it is known. Otherwise -1
    // means measure, and when both sides are known, no measuring happens.
    int w = ws.IsFixed() ? ws.px : (ws.IsMatch() && width >= 0) ? width : -1;
    int h = hs.IsFixed() ? hs.px : (hs.IsMatch() && height >= 0) ? height : -1;
    if (w >= 0 && h >= 0)
        return {w, h};
    const int padW = margin_.left() + margin_.right() + padding_.left() + padding_.right();
    const int padH = margin_.top() + margin_.bottom() + padding_.top() + padding_.bottom();
    // The content gets the inner size with margin and padding removed, never below 0: a fixed
    // width of 100 with padW 20 gives 80.
    QSize content = MeasureContent(w >= 0 ? std::max(0, w - padW) : -1, h >= 0 ? std::max(0, h - padH) : -1);
    if (w < 0) {
        w = content.width() + padW;
        // The cap applies only to a measured width, never to a fixed or matched one.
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
    // The margin ring is painted only when a margin exists: ncSkin covers the whole rect, with the
    // client drawn over it later; otherwise the border colour fills just the ring between rect()
    // and the client area.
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
    // The skin frame is chosen by state and drawn over the background colour.
    if (skin_)
        skin_->Draw(painter, client, skin_->ClampFrame(GetStateIndex()));
}

void SWindow::DrawContent(QPainter& painter)
{
    QString text = GetText();
    if (!text.isEmpty())
        DrawText(painter, GetTextRect(), text, GetStateIndex());
    // Only controls with focusFrame_ set, and only when the focus came from the keyboard.
    if (focusFrame_ && keyboardFocus_)
        DrawFocusFrame(painter, GetFocusFrameRect());
}

void SWindow::DrawText(QPainter& painter, const QRect& rect, const QString& text, int stateIndex) const
{
    painter.save();
    painter.setFont(GetTextFont(stateIndex));
    painter.setPen(GetTextColor(stateIndex));
    if (multiLines_ || !singleLine_) {
        // Only multiLines_ wraps at the rect width; !singleLine_ alone passes -1 as the width.
        TextLines lines = BreakText(text, painter.font(), multiLines_ ? rect.width() : -1, wordBreak_, lineGap_);
        DrawTextLines(painter, lines, rect, align_);
    } else {
        // A line that does not fit is cut at its end, never on both sides.
        const QString shown = ElideLine(text, painter.font(), rect.width(), mnemonic_);
        // TextDontClip is used because the text was already elided to fit.
        const int flags = static_cast<int>(align_ | Qt::TextSingleLine | Qt::TextDontClip)
                          | (mnemonic_ ? Qt::TextShowMnemonic : 0);
        painter.drawText(rect, flags, shown);
    }
    painter.restore();
}

QString SWindow::GetShownText() const
{
    // Multi-line text is never elided, so it is returned whole.
    if (multiLines_ || !singleLine_)
        return GetText();
    return ElideLine(GetText(), GetTextFont(GetStateIndex()), GetTextRect().width(), mnemonic_);
}

bool SWindow::IsTextElided() const
{
    if (multiLines_ || !singleLine_ || GetText().isEmpty())
        return false;
    bool elided = false;
    ElideLine(GetText(), GetTextFont(GetStateIndex()), GetTextRect().width(), mnemonic_, &elided);
    return elided;
}

QChar SWindow::GetMnemonic() const
{
    if (!mnemonic_)
        return {};
    const QString text = GetText();
    // The loop stops before the last character, so a trailing "&" marks nothing: "Save && E&xit"
    // yields 'X'.
    for (qsizetype i = 0; i + 1 < text.size(); ++i) {
        if (text[i] != u'&')
            continue;
        if (text[i + 1] != u'&')
            return text[i + 1].toUpper();
        ++i; // "&&" is a plain "&"
    }
    return {};
}

void SWindow::UpdateTextTip()
{
    if (!elideTip_)
        return;
    // A tooltip of the control's own (its "tip", a link's address) stays.
    if (!toolTip().isEmpty() && toolTip() != textTip_)
        return;
    textTip_ = IsTextElided() ? GetText() : QString();
    setToolTip(textTip_);
}

void SWindow::DrawFocusFrame(QPainter& painter, const QRect& rect) const
{
    painter.save();
    QPen pen(GetTextColor(GetStateIndex()));
    pen.setStyle(Qt::DotLine);
    painter.setPen(pen);
    painter.setBrush(Qt::NoBrush);
    // The rect is shrunk by one pixel on the right and bottom so the pen's outline stays inside
    // the given rect.
    painter.drawRect(rect.adjusted(0, 0, -1, -1));
    painter.restore();
}
