#pragma once

#include <array>
#include <functional>
#include <optional>

#include <QMargins>
#include <QString>

// How a window is placed by its parent's layout. A window reads the attributes of the
// layout kind of its parent: pos/size/width/height/offset under the default layout,
// size/width/height/weight/layout_gravity/extend under vbox/hbox. Others are ignored.
enum class SizeMode { Wrap, Match, Fixed, FromPos };

struct LayoutSize {
    SizeMode mode = SizeMode::Wrap;
    int px = 0;
    bool IsFixed() const { return mode == SizeMode::Fixed; }
    bool IsMatch() const { return mode == SizeMode::Match; }
    bool IsWrap() const { return mode == SizeMode::Wrap; }
};

// One item of "pos": a reference point, a minus flag and a length.
struct PosItem {
    enum class Ref { Abs, Center, Percent, PrevEnd, PrevStart, NextStart, NextEnd, Size, SibLeft, SibTop, SibRight, SibBottom };
    Ref ref = Ref::Abs;
    bool minus = false;
    int value = 0;
    float percent = 0;
    int sibId = 0;
};

// Gravity across a linear layout's axis.
enum class Gravity { Unset = -1, Start = 0, Center = 1, End = 2 };
Gravity ParseGravity(const QString& value);

struct LayoutParam {
    using LengthResolver = std::function<std::optional<int>(const QString&)>;

    // Applies a layout attribute; false when it is not one for this parent kind.
    bool SetAttribute(const QString& name, const QString& value, const LengthResolver& length);

    bool parentIsLinear = false;
    int posCount = 0;
    std::array<PosItem, 4> pos;
    LayoutSize width;
    LayoutSize height;
    float offsetX = 0;
    float offsetY = 0;
    float weight = 0;
    Gravity layoutGravity = Gravity::Unset;
    QMargins extend;

private:
    bool ParsePos(const QString& value, const LengthResolver& length);
    static std::optional<LayoutSize> ParseSize(const QString& value, const LengthResolver& length, bool allowFull);
};
