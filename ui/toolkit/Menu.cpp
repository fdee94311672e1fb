/*
 * Builds a QMenu from a pugixml "menu" node and reports choices by id. Fill recurses into submenus
 * and stores each item's integer id in its QAction's data. The top menu's triggered signal sends
 * that id to onChosen_, which Popup or SetOnChosen set. Items and Trigger look only at the top
 * level.
 */
#include "Menu.h"

#include <QMenu>

#include <pugixml.hpp>

#include "Application.h"
#include "AttrParse.h"

SMenu::SMenu() : menu_(std::make_unique<QMenu>())
{
    // The id is the one Fill stored; an item without an id attribute reports 0.
    QObject::connect(menu_.get(), &QMenu::triggered, menu_.get(), [this](QAction* action) {
        if (onChosen_)
            onChosen_(action->data().toInt());
    });
}

SMenu::~SMenu() = default;

bool SMenu::LoadMenu(const QString& resourceName)
{
    SApplication* app = SApplication::getSingletonPtr();
    pugi::xml_document doc;
    // On a missing application or a failed load, false is returned and the menu stays as it was.
    if (!app || !app->LoadXmlDocument(doc, resourceName))
        return false;
    return LoadMenu(doc.document_element());
}

bool SMenu::LoadMenu(const pugi::xml_node& menu)
{
    // A root that is not "menu" is rejected before clear, so the current items are kept.
    if (QString::fromUtf8(menu.name()) != u"menu")
        return false;
    menu_->clear();
    int itemHeight = menu.attribute("itemHeight").as_int(25);
    int textMargin = menu.attribute("textMargin").as_int(5);
    // The icon margin counts on both sides of a 16-pixel icon column: with the defaults the left
    // padding is 5 + 2*2 + 16 = 25 and the right padding 5.
    int iconMargin = menu.attribute("iconMargin").as_int(2);
    // The item's whole height is itemHeight: no vertical padding, no margin.
    menu_->setStyleSheet(QStringLiteral("QMenu::item { height: %1px; margin: 0px; padding: 0px %2px 0px %3px; }")
                             .arg(itemHeight)
                             .arg(textMargin)
                             .arg(textMargin + iconMargin * 2 + 16));
    Fill(menu_.get(), menu);
    return true;
}

void SMenu::Fill(QMenu* target, const pugi::xml_node& node)
{
    SApplication* app = SApplication::getSingletonPtr();
    for (pugi::xml_node item : node.children()) {
        QString kind = QString::fromUtf8(item.name());
        if (kind == u"sep") {
            target->addSeparator();
            continue;
        }
        if (kind != u"item")
            continue;
        // The element's own text (trimmed) is preferred; the text attribute is used only when that
        // is empty.
        QString text = QString::fromUtf8(item.text().get()).trimmed();
        if (text.isEmpty())
            text = QString::fromUtf8(item.attribute("text").value());
        if (app)
            text = app->GetUiDef().ResolveString(text);
        // An item becomes a submenu when it has item children or popup is true; its id, disable
        // and check attributes are then not read.
        if (item.child("item") || item.attribute("popup").as_bool()) {
            QMenu* sub = target->addMenu(text);
            QObject::connect(sub, &QMenu::triggered, target, [](QAction*) {});
            Fill(sub, item);
            continue;
        }
        QAction* action = target->addAction(text);
        action->setData(item.attribute("id").as_int(0));
        action->setEnabled(!item.attribute("disable").as_bool());
        // Either check or radio makes the action checkable and already checked.
        if (item.attribute("check").as_bool() || item.attribute("radio").as_bool()) {
            action->setCheckable(true);
            action->setChecked(true);
        }
    }
}

std::vector<SMenu::Item> SMenu::Items() const
{
    std::vector<Item> items;
    // Only top-level actions are listed; submenu entries and separators are skipped.
    for (QAction* action : menu_->actions()) {
        if (!action->isSeparator() && !action->menu())
            items.push_back({action->data().toInt(), action->text()});
    }
    return items;
}

void SMenu::Popup(const QPoint& globalPos, std::function<void(int id)> onChosen)
{
    // An empty callback keeps the previous one, so one set by SetOnChosen still receives the
    // choice.
    if (onChosen)
        onChosen_ = std::move(onChosen);
    // popup returns at once; the choice arrives later through the triggered connection.
    menu_->popup(globalPos);
}

bool SMenu::Trigger(int id)
{
    for (QAction* action : menu_->actions()) {
        // Disabled items and submenus never match; with duplicate ids the first enabled one wins,
        // and trigger then reaches onChosen_ through triggered.
        if (!action->isSeparator() && !action->menu() && action->data().toInt() == id && action->isEnabled()) {
            action->trigger();
            return true;
        }
    }
    return false;
}
