#pragma once

#include <optional>
#include <vector>

#include <QColor>
#include <QFont>
#include <QMargins>
#include <QString>
#include <QStringList>

// Parsing of the attribute values the layouts write. Pure functions: table look-ups
// (@color/, @dim/, @string/) are done by the UI definition before or after these.
namespace attr {

// "1"/"0" and the usual words; anything else false.
bool ParseBool(const QString& v);
// Decimal, or hex with "0x"; leading blanks and a sign allowed; no digits give 0.
int ParseInt(const QString& v);
float ParseFloat(const QString& v);
// Splits on commas, trimming blanks.
QStringList SplitList(const QString& v, QChar sep = u',');

// "#rrggbb", "#rrggbbaa", "rgb()", "rgba()", "rgba2(r,g,b,p%)", "rgba3(r,g,b,0..1)".
// Anything else (also "#rgb") is no colour.
std::optional<QColor> ParseColor(const QString& v);

// A length with an optional unit px|dp|dip|sp: px truncates, the others round at the
// scale of 100 (96 DPI). Without a unit, dp when defaultIsDp.
std::optional<int> ParseLength(const QString& v, bool defaultIsDp = false);

// 1, 2 or 4 lengths: l,t,r,b (2 values are x,y).
std::optional<QMargins> ParseMargins(const QString& v);

// Replaces the escapes \n, \t and \\ of a text attribute.
QString UnescapeText(const QString& v);

// Applies "face:..,size:..,adding:..,bold:1,italic:1,underline:1,strike:1,weight:700" to
// the default font (never to the parent's): size is the pixel height, adding is relative
// to the default size, and size wins over adding. An empty description is the default.
QFont ParseFont(const QString& v, const QFont& defaultFont);

// DrawText flags of "textMode" mapped to Qt alignment (1 centre, 2 right, 4 v-centre,
// 8 bottom, 0x10 word break, 0x20 single line).
struct TextFormat {
    Qt::Alignment align = Qt::AlignLeft | Qt::AlignVCenter;
    bool singleLine = true;
    bool wordBreak = false;
    bool ellipsis = false;
};
TextFormat TextModeToFormat(int mode);

} // namespace attr
