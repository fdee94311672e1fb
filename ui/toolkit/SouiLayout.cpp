/*
 * Places a window's layout children by resolving each child's left, top, right and bottom edges in
 * repeated passes until a pass changes nothing. An edge that depends on a later sibling or on the
 * child's desired size is therefore filled in once its inputs are known. LayoutChildren resolves
 * against the given area and hands each child its rectangle, shifted by its offset fractions.
 * MeasureChildren resolves with the given extents, where a negative extent stays unknown, and
 * returns how far the resolved edges reach. kWait marks an edge not yet known, and Desired caches
 * each child's desired size for the resolve.
 */
#include "SouiLayout.h"

#include <algorithm>
#include <cmath>

#include "Window.h"

void SouiLayout::LayoutChildren(SWindow* parent, const QRect& area)
{
    std::vector<Item> items;
    for (SWindow* child : parent->GetLayoutChildren())
        items.push_back(Item{child});
    // Not measuring, so a right edge counted from the far side of an unknown extent is not
    // replaced by the desired size.
    Resolve(items, area.width(), area.height(), false);
    for (Item& item : items) {
        if (!item.Done()) {
            // A child whose position never resolves (a cycle) is not shown anywhere.
            item.window->OnRelayout(QRect());
            continue;
        }
        // Resolve has already raised r to l and b to t, so width and height are never negative.
        QRect rc(item.l, item.t, item.r - item.l, item.b - item.t);
        const LayoutParam& p = item.window->GetLayoutParam();
        // The offsets are fractions of the child's own size: offsetX -0.5 on a 100-wide child
        // moves it 50 pixels left.
        rc.translate(static_cast<int>(p.offsetX * static_cast<float>(rc.width())),
                     static_cast<int>(p.offsetY * static_cast<float>(rc.height())));
        // Resolved edges are relative to the area's top-left corner, since the Abs, percent and
        // first-child cases start from zero.
        rc.translate(area.topLeft());
        item.window->OnRelayout(rc);
    }
    // Children outside the layout (float) keep their size at their position.
    for (SWindow* child : parent->GetChildren()) {
        if (child->IsFloat())
            child->OnRelayout(child->geometry());
    }
}

QSize SouiLayout::MeasureChildren(SWindow* parent, int width, int height)
{
    std::vector<Item> items;
    for (SWindow* child : parent->GetLayoutChildren())
        items.push_back(Item{child});
    Resolve(items, width, height, true);
    int cx = 0;
    int cy = 0;
    for (const Item& item : items) {
        // Only fully known spans count; extraRight adds back the gap of a right edge counted from
        // the far side, so r=60 with a gap of 10 reaches 70.
        if (item.l != kWait && item.r != kWait)
            cx = std::max(cx, item.r + item.extraRight);
        if (item.t != kWait && item.b != kWait)
            cy = std::max(cy, item.b + item.extraBottom);
    }
    return {cx, cy};
}

void SouiLayout::Resolve(std::vector<Item>& items, int w, int h, bool measuring)
{
    // Each pass tries every unresolved child in order. An edge is only ever written while it is
    // kWait, so the passes end once no new edge resolves, whether everything is done or a cycle
    // remains.
    for (;;) {
        bool progress = false;
        for (size_t i = 0; i < items.size(); ++i) {
            if (!items[i].Done() && TryResolve(items, i, w, h, measuring))
                progress = true;
        }
        if (!progress)
            break;
    }
    // Inverted edges are clamped so a child squeezed past its own start gets zero size rather than
    // a negative one.
    for (Item& item : items) {
        if (item.Done() && item.r < item.l)
            item.r = item.l;
        if (item.Done() && item.b < item.t)
            item.b = item.t;
    }
}

QSize SouiLayout::Desired(Item& item, int w, int h)
{
    // The desired size is asked for at most once per Item, so repeated passes do not re-measure
    // the child.
    if (!item.measured) {
        item.desired = item.window->GetDesiredSize(w, h);
        item.measured = true;
    }
    return item.desired;
}

bool SouiLayout::TryResolve(std::vector<Item>& items, size_t i, int w, int h, bool measuring)
{
    Item& it = items[i];
    const LayoutParam& p = it.window->GetLayoutParam();
    const Item before = it;

    // With two or more pos values the first two give left and top; each stays kWait until its Eval
    // can answer.
    if (p.posCount >= 2) {
        if (it.l == kWait)
            it.l = Eval(items, i, p.pos[0], true, w);
        if (it.t == kWait)
            it.t = Eval(items, i, p.pos[1], false, h);
    } else if (it.l == kWait || it.t == kWait) {
        // No pos: to the right of the previous sibling, at its top.
        if (i == 0) {
            // The first child starts at the origin; a later one waits until its previous sibling's
            // right and top are known.
            it.l = 0;
            it.t = 0;
        } else if (items[i - 1].r != kWait && items[i - 1].t != kWait) {
            it.l = items[i - 1].r;
            it.t = items[i - 1].t;
        }
    }

    // Fills the far edge from the size mode. Match takes the whole extent once it is known, and
    // fixed adds px to the near edge. FromPos with four pos values evaluates pos[2] or pos[3], and
    // any other mode adds the desired size to the near edge.
    auto edge = [&](int& far, int near, const LayoutSize& size, int posIndex, int extent, bool horizontal,
                    int& extra) {
        if (far != kWait)
            return;
        if (size.IsMatch()) {
            if (extent >= 0)
                far = extent;
            return;
        }
        if (size.IsFixed()) {
            if (near != kWait)
                far = near + size.px;
            return;
        }
        if (size.mode == SizeMode::FromPos && p.posCount == 4) {
            const PosItem& item = p.pos[static_cast<size_t>(posIndex)];
            int v = Eval(items, i, item, horizontal, extent);
            if (v != kWait) {
                far = v;
                return;
            }
            // Measuring a parent of unknown size: a right edge counted from the far side
            // becomes the child's own size plus that gap.
            if (measuring && extent < 0 && item.ref == PosItem::Ref::Abs && item.minus && near != kWait) {
                // For example, a near edge of 5 with a desired width of 50 and a gap of 10 gives
                // r=55 and extra 10.
                QSize d = Desired(it, w, h);
                far = near + (horizontal ? d.width() : d.height());
                extra = item.value;
            }
            return;
        }
        if (near != kWait) {
            QSize d = Desired(it, w, h);
            far = near + (horizontal ? d.width() : d.height());
        }
    };
    edge(it.r, it.l, p.width, 2, w, true, it.extraRight);
    edge(it.b, it.t, p.height, 3, h, false, it.extraBottom);
    // Reports whether any edge changed, which is what keeps Resolve's passes going.
    return it.l != before.l || it.t != before.t || it.r != before.r || it.b != before.b;
}

int SouiLayout::Eval(const std::vector<Item>& items, size_t i, const PosItem& item, bool horizontal, int extent) const
{
    // Evaluates one pos value along its axis and returns kWait when that needs an unknown extent
    // or a sibling edge not yet resolved.
    const int sign = item.minus ? -1 : 1;
    auto plus = [&](int base) { return base == kWait ? kWait : base + sign * item.value; };
    switch (item.ref) {
    case PosItem::Ref::Abs:
        // Abs without minus is a plain coordinate; with minus it counts from the far side, so 10
        // in an extent of 200 gives 190.
        if (!item.minus)
            return item.value;
        return extent < 0 ? kWait : extent - item.value;
    case PosItem::Ref::Center:
        return extent < 0 ? kWait : extent / 2 + sign * item.value;
    case PosItem::Ref::Percent: {
        if (extent < 0)
            return kWait;
        // The percent is clamped to 0..100, and minus counts from the far side: 30 with minus in
        // 200 gives 200*70/100 = 140.
        int pct = std::clamp(static_cast<int>(item.percent), 0, 100);
        if (item.minus)
            pct = 100 - pct;
        return extent * pct / 100;
    }
    case PosItem::Ref::PrevEnd:
    case PosItem::Ref::PrevStart: {
        // The first child has no previous sibling, so the offset is taken from the parent's start
        // edge.
        if (i == 0)
            return sign * item.value;
        const Item& prev = items[i - 1];
        bool end = item.ref == PosItem::Ref::PrevEnd;
        return plus(horizontal ? (end ? prev.r : prev.l) : (end ? prev.b : prev.t));
    }
    case PosItem::Ref::NextStart:
    case PosItem::Ref::NextEnd: {
        // The last child has no next sibling, so it measures from the parent's far edge instead.
        if (i + 1 >= items.size())
            return extent < 0 ? kWait : extent + sign * item.value;
        const Item& next = items[i + 1];
        bool end = item.ref == PosItem::Ref::NextEnd;
        return plus(horizontal ? (end ? next.r : next.l) : (end ? next.b : next.t));
    }
    case PosItem::Ref::SibLeft:
    case PosItem::Ref::SibTop:
    case PosItem::Ref::SibRight:
    case PosItem::Ref::SibBottom: {
        bool far = item.ref == PosItem::Ref::SibRight || item.ref == PosItem::Ref::SibBottom;
        bool xEdge = item.ref == PosItem::Ref::SibLeft || item.ref == PosItem::Ref::SibRight;
        for (const Item& other : items) {
            // An id of 0 never matches, so such a reference falls through to the parent's edges.
            if (other.window->GetID() == item.sibId && item.sibId != 0) {
                int base = xEdge ? (far ? other.r : other.l) : (far ? other.b : other.t);
                return plus(base);
            }
        }
        // No such sibling: the parent's edges.
        if (!far)
            return sign * item.value;
        return extent < 0 ? kWait : extent + sign * item.value;
    }
    case PosItem::Ref::Size:
        // Size is not a position and never resolves here.
        return kWait;
    }
    return kWait;
}
