/*
 * Lays out the children of a vbox or hbox container along one axis. LayoutChildren sizes every
 * layout child with Measure and gives the room left after sizes and intervals to weighted children
 * in proportion to their weight. It then keeps content-sized texts inside the container, places
 * each child by gravity, and hands the rect without its extend to OnRelayout. MeasureChildren uses
 * the same Measure with the main extent unknown and reports the sum along the axis and the largest
 * size across it. vertical_ decides everywhere whether width or height is the main axis.
 */
#include "LinearLayout.h"

#include <cmath>
#include <vector>

#include "AttrParse.h"
#include "Window.h"

bool LinearLayout::SetAttribute(const QString& name, const QString& value)
{
    if (name == u"gravity") {
        Gravity g = ParseGravity(value);
        // An Unset result falls back to Start, so gravity_ is never Unset and every child always
        // has a concrete gravity to fall back on.
        gravity_ = g == Gravity::Unset ? Gravity::Start : g;
        return true;
    }
    if (name == u"interval") {
        // An interval that does not parse becomes 0.
        interval_ = attr::ParseLength(value).value_or(0);
        return true;
    }
    if (name == u"orientation") {
        // Any value other than "vertical" (case-insensitive, trimmed) makes the container
        // horizontal, whatever the constructor was given.
        vertical_ = value.trimmed().compare(u"vertical", Qt::CaseInsensitive) == 0;
        return true;
    }
    return false;
}

// Slot sizes include the child's extend. A fixed or content size gets the extend added, but a
// match size takes the extent as it is, so its extend is carved out of it. Example: horizontal,
// width fixed 40, extend left 3 and right 5 gives main 48.
LinearLayout::Slot LinearLayout::Measure(SWindow* child, int mainExtent, int crossExtent, bool measuring) const
{
    const LayoutParam& p = child->GetLayoutParam();
    const LayoutSize& mainSize = vertical_ ? p.height : p.width;
    const LayoutSize& crossSize = vertical_ ? p.width : p.height;
    const QMargins& e = p.extend;
    const int mainExt = vertical_ ? e.top() + e.bottom() : e.left() + e.right();
    const int crossExt = vertical_ ? e.left() + e.right() : e.top() + e.bottom();

    Slot slot{child};
    // Match-parent inside a parent that is being measured counts as wrap.
    const bool mainMatch = mainSize.IsMatch() && !measuring && mainExtent >= 0;
    // Unlike the main axis, match across the axis also holds while measuring, as long as the cross
    // extent is known.
    const bool crossMatch = crossSize.IsMatch() && crossExtent >= 0;
    // The child is asked for its desired size only when some axis is neither fixed nor matched;
    // otherwise desired stays an empty QSize whose values are never used.
    bool needMeasure = !(mainSize.IsFixed() || mainMatch) || !(crossSize.IsFixed() || crossMatch);
    QSize desired;
    if (needMeasure) {
        // The cross room offered is the extent minus the child's extend; an unknown extent stays
        // -1.
        int crossAvail = crossExtent >= 0 ? crossExtent - crossExt : -1;
        desired = vertical_ ? child->GetDesiredSize(crossAvail, -1) : child->GetDesiredSize(-1, crossAvail);
    }
    const int dMain = vertical_ ? desired.height() : desired.width();
    const int dCross = vertical_ ? desired.width() : desired.height();
    slot.main = mainMatch ? mainExtent : (mainSize.IsFixed() ? mainSize.px : dMain) + mainExt;
    slot.cross = crossMatch ? crossExtent : (crossSize.IsFixed() ? crossSize.px : dCross) + crossExt;
    return slot;
}

void LinearLayout::LayoutChildren(SWindow* parent, const QRect& area)
{
    const int L = vertical_ ? area.height() : area.width();
    const int C = vertical_ ? area.width() : area.height();
    std::vector<Slot> placed;
    float totalWeight = 0;
    int used = 0;
    for (SWindow* child : parent->GetLayoutChildren()) {
        placed.push_back(Measure(child, L, C, false));
        used += placed.back().main;
        totalWeight += child->GetLayoutParam().weight;
    }
    // n children have n - 1 intervals between them.
    if (!placed.empty())
        used += interval_ * static_cast<int>(placed.size() - 1);

    // Weights share only real leftover room: an overfull row gives weighted children nothing
    // extra.
    if (totalWeight > 0 && used < L) {
        int remain = L - used;
        for (Slot& slot : placed) {
            const LayoutParam& p = slot.window->GetLayoutParam();
            if (p.weight <= 0)
                continue;
            // Each weighted child takes a rounded share of what is still left, and both remain and
            // totalWeight then shrink, so the last one takes exactly the rest and rounding neither
            // loses nor adds pixels. Example: remain 10, weights 1, 1, 1 gives 3 (of 10/3), then 4
            // (of 7/2), then 3.
            int extra = static_cast<int>(std::lround(static_cast<double>(remain) * p.weight / totalWeight));
            slot.main += extra;
            remain -= extra;
            totalWeight -= p.weight;
            // A child that wraps across the axis is measured again at its new length.
            const LayoutSize& crossSize = vertical_ ? p.width : p.height;
            if (crossSize.IsWrap()) {
                const QMargins& e = p.extend;
                int mainExt = vertical_ ? e.top() + e.bottom() : e.left() + e.right();
                int crossExt = vertical_ ? e.left() + e.right() : e.top() + e.bottom();
                // The new length passed for remeasuring excludes the extend along the axis.
                int length = slot.main - mainExt;
                QSize d = vertical_ ? slot.window->GetDesiredSize(-1, length) : slot.window->GetDesiredSize(length, -1);
                slot.cross = (vertical_ ? d.width() : d.height()) + crossExt;
            }
        }
    }

    // A text sized by its content never reaches past the parent: across the axis it is
    // held to the parent's extent, along it to what the children after it leave (their
    // fixed sizes and extends). It is then cut at its end instead of running over its
    // neighbours or out at both sides. Pictures keep their own size.
    const size_t n = placed.size();
    // after[i] is the least room needed by children i to n-1 plus the intervals between them;
    // content-sized texts count only their extend, because they are the ones that may shrink.
    std::vector<int> after(n + 1, 0);
    for (size_t i = n; i-- > 0;) {
        const Slot& slot = placed[i];
        const int least = IsWrapAlong(slot.window) ? MainExtends(slot.window) : slot.main;
        after[i] = after[i + 1] + least + (i + 1 < n ? interval_ : 0);
    }
    int pos = 0;
    for (size_t i = 0; i < n; ++i) {
        Slot& slot = placed[i];
        if (IsWrapAlong(slot.window)) {
            // This is the room up to where the following children's minimum must start. Example: L
            // 100, pos 0, one fixed child of 30 after it and interval 5 give 100 - 0 - 30 - 5 =
            // 65.
            const int room = L - pos - after[i + 1] - (i + 1 < n ? interval_ : 0);
            // Never below its own extend, so the rect that remains after removing the extend is
            // not negative along the axis, even when room is negative.
            slot.main = std::max(MainExtends(slot.window), std::min(slot.main, room));
        }
        if (IsWrapAcross(slot.window))
            slot.cross = std::min(slot.cross, std::max(0, C));
        const LayoutParam& p = slot.window->GetLayoutParam();
        // The child's own layout_gravity wins over the container's.
        Gravity g = p.layoutGravity != Gravity::Unset ? p.layoutGravity : gravity_;
        // Centring rounds toward the start: C 11 and cross 4 give 3.
        int crossPos = g == Gravity::Center ? (C - slot.cross) / 2 : g == Gravity::End ? C - slot.cross : 0;
        QRect rc = vertical_ ? QRect(crossPos, pos, slot.cross, slot.main) : QRect(pos, crossPos, slot.main, slot.cross);
        // The extend works as an outer margin: the slot includes it, and the window gets what is
        // inside it.
        rc = rc.marginsRemoved(p.extend);
        // A slot smaller than its extend (for example a cross clamped to C) would otherwise give a
        // negative size.
        if (rc.width() < 0)
            rc.setWidth(0);
        if (rc.height() < 0)
            rc.setHeight(0);
        rc.translate(area.topLeft());
        slot.window->OnRelayout(rc);
        // pos moves by the whole slot, so the next child starts after this one's extend and the
        // interval.
        pos += slot.main + interval_;
    }
    // Floating children are not placed by the layout; they get OnRelayout with their current
    // geometry on each pass.
    for (SWindow* child : parent->GetChildren()) {
        if (child->IsFloat())
            child->OnRelayout(child->geometry());
    }
}

namespace {

bool IsText(const SWindow* child)
{
    // A window counts as text only when it has no children and a non-empty text; a childless
    // window with no text is never clamped.
    return child->GetChildrenCount() == 0 && !child->GetWindowText().isEmpty();
}

} // namespace

bool LinearLayout::IsWrapAlong(const SWindow* child) const
{
    const LayoutParam& p = child->GetLayoutParam();
    // Weighted children are left out because the weight share has already set their length.
    return IsText(child) && (vertical_ ? p.height : p.width).IsWrap() && p.weight <= 0;
}

bool LinearLayout::IsWrapAcross(const SWindow* child) const
{
    const LayoutParam& p = child->GetLayoutParam();
    return IsText(child) && (vertical_ ? p.width : p.height).IsWrap();
}

int LinearLayout::MainExtends(const SWindow* child) const
{
    const QMargins& e = child->GetLayoutParam().extend;
    return vertical_ ? e.top() + e.bottom() : e.left() + e.right();
}

QSize LinearLayout::MeasureChildren(SWindow* parent, int width, int height)
{
    // Only the cross extent is used; along the axis the size is unknown, so a match child there
    // counts as wrap.
    const int crossExtent = vertical_ ? width : height;
    int main = 0;
    int cross = 0;
    int n = 0;
    for (SWindow* child : parent->GetLayoutChildren()) {
        Slot slot = Measure(child, -1, crossExtent, true);
        main += slot.main;
        cross = std::max(cross, slot.cross);
        ++n;
    }
    // A single child adds no interval.
    if (n > 1)
        main += interval_ * (n - 1);
    return vertical_ ? QSize(cross, main) : QSize(main, cross);
}
