#pragma once

#include <optional>

#include "Window.h"

class STileView;

// One item window of a tile view, built from the view's item template and refilled by the
// adapter whenever the view shows it for a position. It fires the item events
// (click, double click, right click, hover, leave) with the mouse position inside it,
// then passes a click on to the view, which selects the item.
class SItemPanel final : public SWindow {
    SOUI_CLASS_NAME(SItemPanel, SWindow, "itemPanel")

public:
    enum class Mouse { Click, DbClick, RClick, Hover, Leave };

    explicit SItemPanel(STileView* view = nullptr);
    STileView* GetView() const { return view_; }
    int GetItemIndex() const { return index_; }
    void SetItemIndex(int index) { index_ = index; }
    bool IsSelected() const { return selected_; }
    void SetSelected(bool selected);
    int GetViewType() const { return viewType_; }
    void SetViewType(int type) { viewType_ = type; }

    // A mouse event anywhere in the panel (pt in the panel's coordinates).
    void OnItemMouse(Mouse kind, const QPoint& pt);

protected:
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    void DrawBackground(QPainter& painter) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    STileView* view_;
    int index_ = -1;
    int viewType_ = 0;
    bool selected_ = false;
    std::optional<QColor> colorNormal_;
    std::optional<QColor> colorHover_;
    QColor colorSelected_ = QColor(0x00, 0x00, 0x80);
};
