#pragma once

#include <QRect>
#include <QSize>
#include <QString>

class SWindow;

// Places a window's children inside the rectangle given (the parent's client area less
// its padding, in the parent's coordinates) and measures them for a parent that wraps
// its content. A size of -1 means "not known".
class ILayout {
public:
    virtual ~ILayout() = default;
    virtual bool IsLinear() const = 0;
    virtual bool SetAttribute(const QString& name, const QString& value) = 0;
    virtual void LayoutChildren(SWindow* parent, const QRect& area) = 0;
    virtual QSize MeasureChildren(SWindow* parent, int width, int height) = 0;
};
