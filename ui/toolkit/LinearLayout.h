#pragma once

#include "Layout.h"
#include "LayoutParam.h"

// "vbox"/"hbox": children packed one after the other from the top or the left with
// `interval` between them, each aligned across the axis by its own layout_gravity or the
// container's gravity. Weighted children share the room left over; texts sized by their
// content are held inside the container.
class LinearLayout final : public ILayout {
public:
    explicit LinearLayout(bool vertical) : vertical_(vertical) {}

    bool IsLinear() const override { return true; }
    bool IsVertical() const { return vertical_; }
    bool SetAttribute(const QString& name, const QString& value) override;
    void LayoutChildren(SWindow* parent, const QRect& area) override;
    QSize MeasureChildren(SWindow* parent, int width, int height) override;

private:
    struct Slot {
        SWindow* window;
        int main = 0;
        int cross = 0;
    };
    // Main and cross slot of a child given the container's size (-1 unknown) on each axis.
    Slot Measure(SWindow* child, int mainExtent, int crossExtent, bool measuring) const;
    // A text sized by its content along / across the axis (no weight to grow by).
    bool IsWrapAlong(const SWindow* child) const;
    bool IsWrapAcross(const SWindow* child) const;
    int MainExtends(const SWindow* child) const;

    bool vertical_;
    Gravity gravity_ = Gravity::Start;
    int interval_ = 0;
};
