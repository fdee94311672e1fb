#pragma once

#include <cstdint>
#include <functional>

#include "LvAdapterHandle.h"

// The node list's adapter: it holds only the number of tiles and hands the filling of a
// tile, a click on it and a command of an image button on it to the main window.
class CNodeAdapter final : public LvAdapterHandle {
public:
    using PositionCallback = std::function<void(int32_t position)>;
    using FillCallback = std::function<void(int32_t position, SWindow* item)>;

    explicit CNodeAdapter(SWindow* view);

    void SetClickCallback(PositionCallback callback) { onClick_ = std::move(callback); }
    void SetCommandCallback(PositionCallback callback) { onCommand_ = std::move(callback); }
    void SetFillCallback(FillCallback callback) { onFillItem_ = std::move(callback); }

    int GetCount() override { return count_; }
    // Sets the number of tiles and has the view ask again and refill its tiles.
    void SetCount(int32_t count);

    // Also has the commands of a newly built tile reach OnCommand.
    void GetView(int position, SItemPanel* item, pugi::xml_node xmlTemplate) override;
    void InitItem(int position, SWindow* item) override;
    void OnItemClick(int position, SWindow* item, const QPoint& pt) override;
    void OnItemHover(int position, SWindow* item, const QPoint& pt) override;
    void OnItemLeave(int position, SWindow* item) override;
    bool IsItemClickable(int position, const QString& childName) override;
    virtual QString GetColumnName() const;
    // A command from a tile goes no further; one from an image button placed directly on
    // the tile calls the command callback with the tile's position.
    bool OnCommand(EventArgs* e);

private:
    ~CNodeAdapter() override = default;

    // Destroyed in reverse order: fill, command, click.
    PositionCallback onClick_;
    PositionCallback onCommand_;
    FillCallback onFillItem_;
    int32_t count_ = 0;
    SEventSet::Slot commandSlot_;
};
