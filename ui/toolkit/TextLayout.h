#pragma once

#include <vector>

#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

// Text of several lines: broken at "\n" and, given a width, at word boundaries
// (wordBreak) or between any characters, with a gap between lines.
struct TextLines {
    std::vector<QString> lines;
    int lineHeight = 0;
    int gap = 0;
    int width = 0;
    int Height() const;
};

// The height a line of text takes in layouts. CJK fonts carry tall ascents and descents
// for their Latin glyphs; the layouts were made for a face whose line is its em, so a line
// counts 1.25 em at most, which still holds every glyph of the face.
int TextLineHeight(const QFont& font);

// One line of text cut to a width: when it is wider than the width, its end is replaced
// by "…" so that it fits. A text that its measured width fits is never cut. With
// mnemonic, "&X" counts as the one character it shows.
QString ElideLine(const QString& text, const QFont& font, int width, bool mnemonic, bool* elided = nullptr);

TextLines BreakText(const QString& text, const QFont& font, int wrapWidth, bool wordBreak, int gap);
void DrawTextLines(QPainter& painter, const TextLines& lines, const QRect& rect, Qt::Alignment align);
