#pragma once

#include <functional>
#include <memory>
#include <vector>

#include <QPoint>
#include <QString>

class QMenu;
namespace pugi {
class xml_node;
}

// A pop-up menu from a "<menu>" document: items with an integer id and a text ("&X"
// marks the key), separators and submenus; itemHeight, iconMargin and textMargin shape
// the items.
class SMenu final {
public:
    SMenu();
    ~SMenu();

    // "SMENU:menu_tray"; false when the resource is missing or is no menu.
    bool LoadMenu(const QString& resourceName);
    bool LoadMenu(const pugi::xml_node& menu);

    QMenu* GetQMenu() const { return menu_.get(); }
    struct Item {
        int id;
        QString text;
    };
    // The items of the top level, in order (separators left out).
    std::vector<Item> Items() const;

    // Shows the menu at a screen position; the chosen item's id goes to onChosen.
    void Popup(const QPoint& globalPos, std::function<void(int id)> onChosen);
    // Chooses an item as the user would; false when there is no such item.
    bool Trigger(int id);
    void SetOnChosen(std::function<void(int id)> onChosen) { onChosen_ = std::move(onChosen); }

private:
    void Fill(QMenu* menu, const pugi::xml_node& node);

    std::unique_ptr<QMenu> menu_;
    std::function<void(int id)> onChosen_;
};
