#pragma once

#include "Skin.h"

// "vscrollbar": a vertical scroll bar drawn from one picture with a column per state
// (normal, hover, pushed); in each column the upper half is the thumb and the lower half
// the rail, both stretched as nine-patches with the skin's margin.
class SSkinVScrollbar final : public SSkinImgList {
public:
    static const char* GetClassName() { return "vscrollbar"; }
    const char* GetObjectClass() const override { return GetClassName(); }
    bool IsClass(const QString& name) const override
    {
        return name == QLatin1String(GetClassName()) || name == u"scrollbar" || SSkinImgList::IsClass(name);
    }

    bool SetAttribute(const QString& name, const QString& value) override;
    void Draw(QPainter& painter, const QRect& rect, int frame, qreal opacity = 1.0) const override;

    void DrawRail(QPainter& painter, const QRect& rect, int state) const;
    void DrawThumb(QPainter& painter, const QRect& rect, int state) const;
    // Width of the bar: one state column.
    int GetBarWidth() const { return GetSkinSize().width(); }
    bool HasGripper() const { return hasGripper_; }

private:
    QRect PartRect(bool thumb, int state) const;

    QMargins margin_;
    bool hasGripper_ = false;
};
