#pragma once

#include <vector>

#include "Layout.h"
#include "LayoutParam.h"

// The default layout: each child placed by its "pos" (corners relative to the parent, to
// its centre, to a percentage, or to the previous or next sibling) or, without one, to
// the right of its previous sibling. Positions are resolved in repeated passes, so a
// child may refer to a sibling placed after it.
class SouiLayout final : public ILayout {
public:
    bool IsLinear() const override { return false; }
    bool SetAttribute(const QString&, const QString&) override { return false; }
    void LayoutChildren(SWindow* parent, const QRect& area) override;
    QSize MeasureChildren(SWindow* parent, int width, int height) override;

private:
    static constexpr int kWait = -0x7FFFFFFF;
    struct Item {
        SWindow* window;
        int l = kWait, t = kWait, r = kWait, b = kWait;
        int extraRight = 0;  // while measuring: the gap a negative right edge keeps
        int extraBottom = 0;
        bool measured = false;
        QSize desired;
        bool Done() const { return l != kWait && t != kWait && r != kWait && b != kWait; }
    };

    void Resolve(std::vector<Item>& items, int w, int h, bool measuring);
    bool TryResolve(std::vector<Item>& items, size_t i, int w, int h, bool measuring);
    int Eval(const std::vector<Item>& items, size_t i, const PosItem& item, bool horizontal, int extent) const;
    QSize Desired(Item& item, int w, int h);
};
