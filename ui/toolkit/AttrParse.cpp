/*
 * Turns the attribute strings of layouts into values: booleans, integers, floats, lists, colours,
 * lengths, margins, escaped text, fonts and text alignment. The scalar parsers underpin the
 * others: ParseBool falls back to ParseInt, ParseMargins splits with SplitList and reads each part
 * with ParseLength, and ParseFont applies ParseInt and ParseBool per key. Malformed input yields
 * nullopt, 0 or the given default, never an error.
 */
#include "AttrParse.h"

#include <algorithm>
#include <cmath>

#include <QRegularExpression>

namespace attr {

// Case and surrounding blanks are ignored. Any other word goes through ParseInt, so "no" or "off"
// is false while "2" or "0x1" is true.
bool ParseBool(const QString& v)
{
    QString s = v.trimmed().toLower();
    if (s == u"true" || s == u"yes")
        return true;
    return ParseInt(s) != 0;
}

// Reads an optional sign, then hex digits after "0x" or decimal digits, and stops at the first
// other character: " -12px" gives -12 and "0x1G" gives 1.
int ParseInt(const QString& v)
{
    QString s = v.trimmed();
    bool negative = false;
    int i = 0;
    if (i < s.size() && (s[i] == u'-' || s[i] == u'+')) {
        negative = s[i] == u'-';
        ++i;
    }
    long long value = 0;
    if (s.mid(i, 2).compare(u"0x", Qt::CaseInsensitive) == 0) {
        i += 2;
        for (; i < s.size(); ++i) {
            char16_t c = s[i].unicode();
            int d = (c >= u'0' && c <= u'9') ? c - u'0'
                : (c >= u'a' && c <= u'f') ? c - u'a' + 10
                : (c >= u'A' && c <= u'F') ? c - u'A' + 10 : -1;
            if (d < 0)
                break;
            value = value * 16 + d;
            // Accumulation stops once the value passes the 32-bit range, so the 64-bit accumulator
            // cannot overflow on long digit runs.
            if (value > 0xFFFFFFFFLL)
                break;
        }
    } else {
        for (; i < s.size() && s[i].isDigit(); ++i) {
            value = value * 10 + s[i].digitValue();
            if (value > 0x7FFFFFFFLL)
                break;
        }
    }
    long long r = negative ? -value : value;
    return static_cast<int>(std::clamp<long long>(r, INT32_MIN, static_cast<long long>(UINT32_MAX)));
}

// Only the leading number is read, so "1.5px" gives 1.5 and ".5" gives 0.5. Text without a leading
// number gives 0.
float ParseFloat(const QString& v)
{
    static const QRegularExpression number(QStringLiteral(R"(^\s*[-+]?(\d+\.?\d*|\.\d+))"));
    auto m = number.match(v);
    return m.hasMatch() ? m.captured(0).trimmed().toFloat() : 0.0f;
}

QStringList SplitList(const QString& v, QChar sep)
{
    QStringList parts = v.split(sep);
    for (QString& p : parts)
        p = p.trimmed();
    return parts;
}

namespace {

// One colour channel is a decimal integer clamped to 0..255, so "300" is 255. Anything that is not
// an integer fails the whole colour.
std::optional<int> Channel(const QString& s)
{
    bool ok = false;
    int c = s.trimmed().toInt(&ok);
    if (!ok)
        return std::nullopt;
    return std::clamp(c, 0, 255);
}

std::optional<QColor> Functional(const QString& v)
{
    // At least three channels are needed. A fourth argument is alpha, read according to the form:
    // an integer channel for rgb and rgba, a percentage for rgba2, and a fraction for rgba3.
    static const QRegularExpression form(QStringLiteral(R"(^\s*(rgba3|rgba2|rgba|rgb)\s*\(([^)]*)\)\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    auto m = form.match(v);
    if (!m.hasMatch())
        return std::nullopt;
    QString kind = m.captured(1).toLower();
    QStringList args = SplitList(m.captured(2));
    if (args.size() < 3)
        return std::nullopt;
    auto r = Channel(args[0]), g = Channel(args[1]), b = Channel(args[2]);
    if (!r || !g || !b)
        return std::nullopt;
    int a = 255;
    if (args.size() >= 4) {
        QString alpha = args[3];
        if (kind == u"rgba2") {
            alpha.remove(u'%');
            // For example, "rgba2(255,0,0,50%)" gives 50 * 255 / 100 = 127.5, rounded to 128;
            // "rgba3(...,0.5)" gives the same alpha.
            a = static_cast<int>(std::lround(std::clamp(alpha.toDouble(), 0.0, 100.0) * 255.0 / 100.0));
        } else if (kind == u"rgba3") {
            a = static_cast<int>(std::lround(std::clamp(alpha.toDouble(), 0.0, 1.0) * 255.0));
        } else {
            auto c = Channel(alpha);
            if (!c)
                return std::nullopt;
            a = *c;
        }
    }
    return QColor(*r, *g, *b, a);
}

} // namespace

std::optional<QColor> ParseColor(const QString& value)
{
    QString v = value.trimmed();
    if (v.startsWith(u'#')) {
        // Only the six- and eight-digit forms are accepted. For example, "#3366cc80" gives red 51,
        // green 102, blue 204 and alpha 128.
        if (v.size() != 7 && v.size() != 9)
            return std::nullopt;
        bool ok = false;
        uint rgb = v.mid(1, 6).toUInt(&ok, 16);
        if (!ok)
            return std::nullopt;
        int a = 255;
        if (v.size() == 9) {
            a = static_cast<int>(v.mid(7, 2).toUInt(&ok, 16));
            if (!ok)
                return std::nullopt;
        }
        return QColor(static_cast<int>((rgb >> 16) & 0xFF), static_cast<int>((rgb >> 8) & 0xFF),
                      static_cast<int>(rgb & 0xFF), a);
    }
    return Functional(v);
}

std::optional<int> ParseLength(const QString& value, bool defaultIsDp)
{
    static const QRegularExpression form(QStringLiteral(R"(^\s*([-+]?(?:\d+\.?\d*|\.\d+))\s*(px|dp|dip|sp)?\s*$)"),
                                         QRegularExpression::CaseInsensitiveOption);
    auto m = form.match(value);
    if (!m.hasMatch())
        return std::nullopt;
    double n = m.captured(1).toDouble();
    QString unit = m.captured(2).toLower();
    // A unit other than px, or no unit when defaultIsDp is set, rounds; px truncates. So "1.6dp"
    // is 2 and "1.6px" is 1.
    bool scaled = unit.isEmpty() ? defaultIsDp : unit != u"px";
    // The scale is 100 at 96 DPI, which is what these windows are drawn at.
    if (scaled)
        return static_cast<int>(std::lround(n));
    return static_cast<int>(n);
}

std::optional<QMargins> ParseMargins(const QString& v)
{
    // Each part is read as a px-default length. An empty string, an unparseable part or a count of
    // three fails. "4,2" gives left and right 4, top and bottom 2.
    QStringList parts = SplitList(v);
    std::vector<int> n;
    for (const QString& p : parts) {
        auto len = ParseLength(p);
        if (!len)
            return std::nullopt;
        n.push_back(*len);
    }
    if (n.size() == 1)
        return QMargins(n[0], n[0], n[0], n[0]);
    if (n.size() == 2)
        return QMargins(n[0], n[1], n[0], n[1]);
    if (n.size() == 4)
        return QMargins(n[0], n[1], n[2], n[3]);
    return std::nullopt;
}

QString UnescapeText(const QString& v)
{
    QString out;
    out.reserve(v.size());
    // Unknown escapes and a trailing backslash are kept as written. A doubled backslash followed
    // by n therefore yields a backslash and an n, not a newline.
    for (int i = 0; i < v.size(); ++i) {
        if (v[i] == u'\\' && i + 1 < v.size()) {
            QChar n = v[i + 1];
            if (n == u'n') {
                out += u'\n';
                ++i;
                continue;
            }
            if (n == u't') {
                out += u'\t';
                ++i;
                continue;
            }
            if (n == u'\\') {
                out += u'\\';
                ++i;
                continue;
            }
        }
        out += v[i];
    }
    return out;
}

QFont ParseFont(const QString& v, const QFont& defaultFont)
{
    QFont font = defaultFont;
    // A default font set in points has no pixel size, so 12 px is then the base that adding is
    // applied to.
    const int defaultSize = defaultFont.pixelSize() > 0 ? defaultFont.pixelSize() : 12;
    std::optional<int> size;
    std::optional<int> adding;
    for (const QString& item : SplitList(v)) {
        int colon = item.indexOf(u':');
        // Items without a colon are skipped, and for a repeated key the last one wins.
        if (colon < 0)
            continue;
        QString key = item.left(colon).trimmed().toLower();
        QString value = item.mid(colon + 1).trimmed();
        if (key == u"face") {
            if (!value.isEmpty())
                font.setFamilies({value});
        } else if (key == u"size") {
            size = ParseInt(value);
        } else if (key == u"adding") {
            adding = ParseInt(value);
        } else if (key == u"bold") {
            font.setBold(ParseBool(value));
        } else if (key == u"italic") {
            font.setItalic(ParseBool(value));
        } else if (key == u"underline") {
            font.setUnderline(ParseBool(value));
        } else if (key == u"strike") {
            font.setStrikeOut(ParseBool(value));
        } else if (key == u"weight") {
            int w = ParseInt(value);
            if (w > 0)
                font.setWeight(static_cast<QFont::Weight>(std::clamp(w, 1, 1000)));
        }
    }
    // For example, with a 12 px default, "adding:2" gives 14 and "size:16,adding:2" gives 16. A
    // result below 1, such as "size:0", becomes 1.
    int px = size ? *size : adding ? defaultSize + *adding : defaultSize;
    font.setPixelSize(std::max(1, px));
    return font;
}

// Centre beats right, and v-centre beats bottom, when both bits are set. Mode 0 gives left, top
// and multi-line, unlike TextFormat's defaults.
TextFormat TextModeToFormat(int mode)
{
    TextFormat f;
    Qt::Alignment h = (mode & 0x1) ? Qt::AlignHCenter : (mode & 0x2) ? Qt::AlignRight : Qt::AlignLeft;
    Qt::Alignment vert = (mode & 0x4) ? Qt::AlignVCenter : (mode & 0x8) ? Qt::AlignBottom : Qt::AlignTop;
    f.align = h | vert;
    f.wordBreak = (mode & 0x10) != 0;
    f.singleLine = (mode & 0x20) != 0;
    f.ellipsis = (mode & 0x8000) != 0;
    return f;
}

} // namespace attr
