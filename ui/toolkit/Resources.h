#pragma once

#include <array>
#include <utility>

#include <QByteArray>
#include <QString>

// The program's resources are compiled in with Qt's resource system. A resource named
// "TYPE:name" is found without regard to case: the file is "<root><type>/<name>" in lower
// case under ":/", with root "" for the program's own and "system/" for the toolkit's.
class SResProvider final {
public:
    explicit SResProvider(QString root) : root_(std::move(root)) {}

    QString Path(const QString& type, const QString& name) const;
    bool HasResource(const QString& type, const QString& name) const;
    // The resource's bytes; empty when it does not exist.
    QByteArray GetRawBuffer(const QString& type, const QString& name) const;
    const QString& Root() const { return root_; }

private:
    QString root_;
};

// Splits "type:name" at the first colon; without a colon the type is empty.
std::pair<QString, QString> SplitResourceName(const QString& typeAndName);

// Makes the resources of the toolkit library known to Qt; harmless to call again.
void InitToolkitResources();

// The program's own resources, "type:name", grouped by type as the code and the layouts
// name them.
inline constexpr std::array<const char*, 27> UiResourceTable = {
    "UIDEF:XML_INIT",
    "LAYOUT:XML_MAINWND", "LAYOUT:XML_LOGIN", "LAYOUT:tabtype_control", "LAYOUT:XML_PAGEHOME",
    "LAYOUT:XML_NODE",
    "values:string", "values:color", "values:skin",
    "IMG:bg-login_png", "IMG:bg-home_png", "IMG:bg-user_png", "IMG:ID_DEF_VSCROLL", "IMG:btn-border",
    "IMG:bg-user", "IMG:line-2", "IMG:user", "IMG:password", "IMG:tyte_selection",
    "IMG:btn-switch-off", "IMG:btn-switch-on", "IMG:default", "IMG:btn-selection", "IMG:btn-back",
    "IMG:imgress",
    "ICON:ICON_LOGO",
    "SMENU:menu_tray",
};
