/*
 * Parses a child's layout attributes into its LayoutParam; which names are accepted depends on
 * parentIsLinear. Lengths go through the caller's resolver, and size keywords map to wrap, match
 * or fixed. A pos with four items also resets width and height from how its second corner is
 * written.
 */
#include "LayoutParam.h"

#include <QStringList>

#include "AttrParse.h"

Gravity ParseGravity(const QString& value)
{
    QString v = value.trimmed().toLower();
    // Horizontal and vertical words share values: left and top are both Start, right and bottom
    // both End, and anything else is Unset.
    if (v == u"left" || v == u"top")
        return Gravity::Start;
    if (v == u"center")
        return Gravity::Center;
    if (v == u"right" || v == u"bottom")
        return Gravity::End;
    return Gravity::Unset;
}

std::optional<LayoutSize> LayoutParam::ParseSize(const QString& value, const LengthResolver& length, bool allowFull)
{
    QString v = value.trimmed();
    if (v == u"-1" || v.compare(u"wrapContent", Qt::CaseInsensitive) == 0 || v.compare(u"wrap_content", Qt::CaseInsensitive) == 0)
        return LayoutSize{SizeMode::Wrap, 0};
    if (v == u"-2" || v.compare(u"matchParent", Qt::CaseInsensitive) == 0 || v.compare(u"match_parent", Qt::CaseInsensitive) == 0
        || (allowFull && v.compare(u"full", Qt::CaseInsensitive) == 0))
        return LayoutSize{SizeMode::Match, 0};
    // Anything that is not a keyword goes to the resolver; a failure returns nothing so the caller
    // keeps its old size, and a negative length means wrap.
    auto px = length(v);
    if (!px)
        return std::nullopt;
    if (*px < 0)
        return LayoutSize{SizeMode::Wrap, 0};
    return LayoutSize{SizeMode::Fixed, *px};
}

bool LayoutParam::SetAttribute(const QString& name, const QString& value, const LengthResolver& length)
{
    if (name == u"size") {
        QStringList parts = attr::SplitList(value);
        // Returns true even when the value is ignored, so a malformed size is consumed rather than
        // passed on.
        if (parts.size() != 2)
            return true;
        if (auto w = ParseSize(parts[0], length, !parentIsLinear))
            width = *w;
        if (auto h = ParseSize(parts[1], length, !parentIsLinear))
            height = *h;
        return true;
    }
    if (name == u"width" || name == u"height") {
        if (auto s = ParseSize(value, length, !parentIsLinear))
            (name == u"width" ? width : height) = *s;
        return true;
    }
    // Without a linear parent only pos and offset remain; false lets the caller try the name
    // elsewhere.
    if (!parentIsLinear) {
        if (name == u"pos")
            return ParsePos(value, length);
        if (name == u"offset") {
            QStringList parts = attr::SplitList(value);
            if (parts.size() == 2) {
                offsetX = parts[0].toFloat();
                offsetY = parts[1].toFloat();
            }
            return true;
        }
        return false;
    }
    if (name == u"weight") {
        weight = attr::ParseFloat(value);
        return true;
    }
    if (name == u"layout_gravity") {
        layoutGravity = ParseGravity(value);
        return true;
    }
    if (name == u"extend") {
        QStringList parts = attr::SplitList(value);
        // One value sets all four sides, while four values go in left, top, right, bottom order;
        // an unresolvable part becomes 0, and other counts are ignored.
        if (parts.size() == 1 || parts.size() == 4) {
            std::array<int, 4> n{};
            for (int i = 0; i < 4; ++i)
                n[static_cast<size_t>(i)] = length(parts[parts.size() == 1 ? 0 : i]).value_or(0);
            extend = QMargins(n[0], n[1], n[2], n[3]);
        }
        return true;
    }
    if (name == u"extend_left" || name == u"extend_top" || name == u"extend_right" || name == u"extend_bottom") {
        int n = length(value).value_or(0);
        if (name == u"extend_left")
            extend.setLeft(n);
        else if (name == u"extend_top")
            extend.setTop(n);
        else if (name == u"extend_right")
            extend.setRight(n);
        else
            extend.setBottom(n);
        return true;
    }
    return false;
}

namespace {

std::optional<PosItem> ParsePosItem(QString s, const LayoutParam::LengthResolver& length)
{
    PosItem item;
    s = s.trimmed();
    // For example, sib.left@3:5 gives SibLeft, sibling 3 and value 5; without a colon the value is
    // 0.
    if (s.startsWith(u"sib.")) {
        // sib.left@ID:n
        int at = s.indexOf(u'@');
        int colon = s.indexOf(u':', at);
        if (at < 0)
            return std::nullopt;
        QString edge = s.mid(4, at - 4).toLower();
        if (edge == u"left")
            item.ref = PosItem::Ref::SibLeft;
        else if (edge == u"top")
            item.ref = PosItem::Ref::SibTop;
        else if (edge == u"right")
            item.ref = PosItem::Ref::SibRight;
        else if (edge == u"bottom")
            item.ref = PosItem::Ref::SibBottom;
        else
            return std::nullopt;
        item.sibId = s.mid(at + 1, colon < 0 ? -1 : colon - at - 1).toInt();
        s = colon < 0 ? QStringLiteral("0") : s.mid(colon + 1).trimmed();
    } else if (!s.isEmpty()) {
        // One leading symbol picks the reference and is stripped; with no symbol the item stays
        // Abs.
        switch (s[0].unicode()) {
        case u'|': item.ref = PosItem::Ref::Center; break;
        case u'%': item.ref = PosItem::Ref::Percent; break;
        case u'[': item.ref = PosItem::Ref::PrevEnd; break;
        case u'{': item.ref = PosItem::Ref::PrevStart; break;
        case u']': item.ref = PosItem::Ref::NextStart; break;
        case u'}': item.ref = PosItem::Ref::NextEnd; break;
        case u'@': item.ref = PosItem::Ref::Size; break;
        default: break;
        }
        if (item.ref != PosItem::Ref::Abs)
            s = s.mid(1).trimmed();
    }
    // The minus sign is kept apart from the number, so -0 differs from 0.
    if (s.startsWith(u'-')) {
        item.minus = true;
        s = s.mid(1).trimmed();
    }
    if (item.ref == PosItem::Ref::Percent) {
        bool ok = false;
        // %50 gives percent 50; the resolver is not used for percentages.
        item.percent = s.toFloat(&ok);
        if (!ok)
            return std::nullopt;
        return item;
    }
    auto v = length(s);
    if (!v)
        return std::nullopt;
    item.value = *v;
    return item;
}

} // namespace

bool LayoutParam::ParsePos(const QString& value, const LengthResolver& length)
{
    QStringList parts = attr::SplitList(value);
    // Other counts, a bad item, or a size item among the first two leave pos untouched while the
    // attribute still counts as consumed.
    if (parts.size() != 2 && parts.size() != 4)
        return true;
    std::array<PosItem, 4> items;
    for (int i = 0; i < parts.size(); ++i) {
        auto item = ParsePosItem(parts[i], length);
        if (!item)
            return true;
        // A size item stands only for the second corner.
        if (item->ref == PosItem::Ref::Size && i < 2)
            return true;
        items[static_cast<size_t>(i)] = *item;
    }
    // With two items only the first corner is set, and width and height keep their values.
    posCount = static_cast<int>(parts.size());
    pos = items;
    if (posCount == 4) {
        auto reset = [](LayoutSize& size, const PosItem& first, const PosItem& second) {
            // 0,0,-0,-0 fills the parent (Match); @200 as the second corner fixes the size at the
            // resolved 200, @-1 or any minus size wraps, and any other pair sizes from the
            // positions.
            if (first.ref == PosItem::Ref::Abs && !first.minus && first.value == 0 && second.ref == PosItem::Ref::Abs
                && second.minus && second.value == 0)
                size = {SizeMode::Match, 0};
            else if (second.ref == PosItem::Ref::Size)
                size = second.minus ? LayoutSize{SizeMode::Wrap, 0} : LayoutSize{SizeMode::Fixed, second.value};
            else
                size = {SizeMode::FromPos, 0};
        };
        reset(width, pos[0], pos[2]);
        reset(height, pos[1], pos[3]);
    }
    return true;
}
