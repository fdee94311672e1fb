#pragma once

#include "Window.h"

// "link": left-aligned text that shows its hover look only while the mouse is over the
// text itself, and on a click (after the command event) opens its href, or its own text
// when href is empty, with the system's open action. Its tooltip is the address. Tab
// reaches it; Space or Return then acts as the click.
class SLink final : public SWindow {
    SOUI_CLASS_NAME(SLink, SWindow, "link")

public:
    SLink();
    const QString& GetHref() const { return href_; }
    // The part of the control the text covers.
    QRect GetTextExtent() const;

protected:
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    void OnClick() override;
    QRect GetFocusFrameRect() const override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void enterEvent(QEnterEvent* event) override;

private:
    void UpdateHover(const QPoint& pt);

    QString href_;
    bool ownTip_ = false;
};
