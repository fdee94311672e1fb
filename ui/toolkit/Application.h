#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include <QByteArray>
#include <QIcon>
#include <QPixmap>
#include <QString>

#include "NamedIdTable.h"
#include "ObjectFactory.h"
#include "Resources.h"
#include "UiDef.h"
#include "app/Singleton.h"

class QApplication;
class SHostWnd;
namespace pugi {
class xml_document;
}

// The toolkit's application object: Qt's application, the class registry, the resource
// providers, the current UI definition, the system skins and the named-id table. One per
// process, reached like the program's other singletons.
class SApplication final : public SSingleton<SApplication> {
public:
    // module: the program's own file; hostClassName: the window class of every host
    // window; toolkitRegister: the toolkit's own classes, registered at once.
    SApplication(std::string module, QString hostClassName, ISystemObjectRegister* toolkitRegister);
    ~SApplication() override;

    SObjectFactoryMgr* GetFactoryMgr() { return &factories_; }
    const QString& GetHostClassName() const { return hostClassName_; }
    const std::string& GetModule() const { return module_; }

    // The system resources: system skins, message-box layout, edit menu.
    bool LoadSystemResources(std::unique_ptr<SResProvider> provider);
    // A provider of the program's resources, with the UI definition it makes current.
    bool AddResProvider(std::unique_ptr<SResProvider> provider, const QString& uidefName);
    void InitXmlNamedID(const SNamedID* entries, size_t count, bool sorted);

    // "type:name", matched without regard to case: the program's providers first (the one
    // added last first), then the system resources. Empty when nowhere.
    QByteArray LoadResource(const QString& typeAndName) const;
    QByteArray LoadResource(const QString& type, const QString& name) const;
    bool LoadXmlDocument(pugi::xml_document& doc, const QString& typeAndName) const;
    bool LoadXmlDocument(pugi::xml_document& doc, const QString& name, const QString& type) const;
    // The picture decoded, once per name and once per content: two names of the same
    // bytes share one decoded picture.
    QPixmap LoadImage(const QString& typeAndName);
    // The picture's size from its header, without decoding it (the decoded size once it
    // is decoded); empty when there is no such picture.
    QSize ImageSize(const QString& typeAndName);
    // "NAME:size", e.g. "ICON_LOGO:16": the icon resource scaled to that size.
    QIcon LoadIcon(const QString& spec);

    SUiDef& GetUiDef() { return uiDef_; }
    // A skin by name: the program's table, then the system skins.
    ISkinObj* GetSkin(const QString& name) const;
    std::optional<int> Str2ID(const QString& name) const { return namedIds_.Str2ID(name); }
    QString ID2Str(int id) const { return namedIds_.ID2Str(id); }
    const SNamedIdMap& GetNamedIds() const { return namedIds_; }
    const QByteArray& GetSystemMessageBoxLayout() const { return msgBoxLayout_; }
    const QByteArray& GetSystemEditMenu() const { return editMenu_; }

    // Runs the message loop until the window is destroyed; returns the loop's result.
    int Run(SHostWnd* mainWindow);

private:
    std::string module_;
    QString hostClassName_;
    std::unique_ptr<QApplication> ownedQApp_;
    SObjectFactoryMgr factories_;
    std::unique_ptr<SResProvider> systemProvider_;
    std::vector<std::unique_ptr<SResProvider>> providers_;
    SUiDef uiDef_;
    SSkinPool systemSkins_;
    SNamedIdMap namedIds_;
    QByteArray msgBoxLayout_;
    QByteArray editMenu_;
    std::map<QString, QPixmap> images_;
    std::map<QByteArray, QPixmap> imagesByContent_;
    std::map<QString, QSize> imageSizes_;
    std::map<QString, QIcon> icons_;
};
