#pragma once

#include <map>
#include <vector>

#include <pugixml.hpp>

#include "Adapter.h"
#include "Window.h"

class SItemPanel;
class SSkinVScrollbar;

// "tileview": items of one size (the template's itemWidth × itemHeight) in rows, as many
// per row as fit with marginSize around them, scrolled vertically. Item windows are
// recycled: the view keeps only those on screen and has the adapter fill each for the
// position it shows. A click selects an item; the selection change can be refused.
class STileView final : public SWindow, public ILvDataSetObserver {
    SOUI_CLASS_NAME(STileView, SWindow, "tileview")

public:
    STileView();
    ~STileView() override;

    // Takes a reference to the adapter (and drops the one to the adapter before).
    void SetAdapter(ILvAdapter* adapter);
    ILvAdapter* GetAdapter() const { return adapter_; }
    pugi::xml_node GetTemplate() const { return template_.document_element(); }
    QSize GetItemSize() const { return {itemWidth_, itemHeight_}; }
    int GetMarginSize() const { return margin_; }

    int GetSel() const { return sel_; }
    // With notify, subscribers of the selection-changing event may cancel the change.
    void SetSel(int item, bool notify = false);
    // The item window showing a position, if it is on screen.
    SItemPanel* GetItemPanel(int position) const;
    std::vector<SItemPanel*> GetVisiblePanels() const;
    QRect GetItemRect(int position) const;
    int GetColumns() const;
    int GetContentHeight() const;
    int GetScrollPos() const { return scrollY_; }
    void SetScrollPos(int y);
    void EnsureVisible(int position);

    // From an item window: the user clicked it.
    void OnItemClick(int position);

    void OnChanged() override;
    void OnInvalidated() override;
    void OnItemChanged(int position) override;

protected:
    SWindow* CreateChildFromXml(const pugi::xml_node& element) override;
    bool OnAttribute(const QString& name, const QString& value, bool loading) override;
    void UpdateChildrenPosition() override;
    void DrawContent(QPainter& painter) override;
    void wheelEvent(QWheelEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void RefreshPanels();
    int ItemsWidth() const;
    bool NeedsScrollBar() const;
    QRect ScrollBarRect() const;
    QRect ThumbRect() const;
    SItemPanel* TakePanel(int viewType);

    ILvAdapter* adapter_ = nullptr;
    pugi::xml_document template_;
    int itemWidth_ = 10;
    int itemHeight_ = 10;
    int margin_ = 0;
    int scrollY_ = 0;
    int sel_ = -1;
    bool refreshing_ = false;
    SSkinVScrollbar* scrollSkin_ = nullptr;
    int dragOffset_ = -1;
    std::map<int, SItemPanel*> shown_;
    std::multimap<int, SItemPanel*> recycled_;
};
