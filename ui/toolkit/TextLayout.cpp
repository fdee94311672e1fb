/*
 * Measures, breaks and draws text for the toolkit's layouts. TextLineHeight gives the line height
 * that BreakText stores with its lines and that Height and DrawTextLines use, so measuring and
 * drawing agree. ElideLine cuts one line to a width.
 */
#include "TextLayout.h"

#include <cmath>

#include <QFontMetrics>
#include <QPainter>
#include <QTextLayout>

int TextLines::Height() const
{
    int n = static_cast<int>(lines.size());
    // Gaps come only between lines: 3 lines of 20 with a gap of 4 give 68.
    return n == 0 ? 0 : n * lineHeight + (n - 1) * gap;
}

int TextLineHeight(const QFont& font)
{
    QFontMetrics fm(font);
    int em = font.pixelSize() > 0 ? font.pixelSize() : fm.height();
    // The line is capped at 1.25 em: a 16-pixel font whose metrics report 24 gets 20.
    return std::min(fm.height(), static_cast<int>(std::ceil(em * 1.25)));
}

QString ElideLine(const QString& text, const QFont& font, int width, bool mnemonic, bool* elided)
{
    QFontMetrics fm(font);
    const int flags = mnemonic ? Qt::TextShowMnemonic : 0;
    // The same measure as the layouts take, so a text sized to its content stays whole.
    const int full = mnemonic ? fm.size(flags, text).width() : fm.horizontalAdvance(text);
    const bool cut = full > width;
    if (elided)
        *elided = cut;
    // A negative width is treated as 0.
    return cut ? fm.elidedText(text, Qt::ElideRight, std::max(0, width), flags) : text;
}

TextLines BreakText(const QString& text, const QFont& font, int wrapWidth, bool wordBreak, int gap)
{
    TextLines out;
    QFontMetrics fm(font);
    out.lineHeight = TextLineHeight(font);
    out.gap = gap;
    const QStringList paragraphs = text.split(u'\n');
    for (const QString& paragraph : paragraphs) {
        // Without a wrap width, and for an empty paragraph, the paragraph stays one line, so an
        // empty paragraph still takes a line.
        if (wrapWidth <= 0 || paragraph.isEmpty()) {
            out.lines.push_back(paragraph);
            out.width = std::max(out.width, fm.horizontalAdvance(paragraph));
            continue;
        }
        QTextLayout layout(paragraph, font);
        QTextOption option;
        option.setWrapMode(wordBreak ? QTextOption::WrapAtWordBoundaryOrAnywhere : QTextOption::WrapAnywhere);
        layout.setTextOption(option);
        layout.beginLayout();
        // Each line gets the full wrap width; its text is copied out by offset, and the widest
        // natural width is kept.
        for (QTextLine line = layout.createLine(); line.isValid(); line = layout.createLine()) {
            line.setLineWidth(wrapWidth);
            QString part = paragraph.mid(line.textStart(), line.textLength());
            out.lines.push_back(part);
            out.width = std::max(out.width, static_cast<int>(std::ceil(line.naturalTextWidth())));
        }
        layout.endLayout();
    }
    return out;
}

void DrawTextLines(QPainter& painter, const TextLines& lines, const QRect& rect, Qt::Alignment align)
{
    int total = lines.Height();
    int y = rect.top();
    // Without a vertical flag the block starts at the top. Centred and bottom alignment place the
    // whole block, which can start above the rect when it is taller.
    if (align & Qt::AlignVCenter)
        y = rect.top() + (rect.height() - total) / 2;
    else if (align & Qt::AlignBottom)
        y = rect.bottom() + 1 - total;
    Qt::Alignment h = align & Qt::AlignHorizontal_Mask;
    for (const QString& line : lines.lines) {
        QRect lineRect(rect.left(), y, rect.width(), lines.lineHeight);
        // Each line is drawn single-line and unclipped in its own row, so the row height, not the
        // text, sets the spacing.
        painter.drawText(lineRect, static_cast<int>(h | Qt::AlignVCenter | Qt::TextSingleLine | Qt::TextDontClip), line);
        y += lines.lineHeight + lines.gap;
    }
}
