#pragma once

#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QString>

#include "Skin.h"

namespace pugi {
class xml_node;
}
class SObjectFactoryMgr;

// Attributes in the order they are applied.
using AttrList = std::vector<std::pair<QString, QString>>;
AttrList AttributesOf(const pugi::xml_node& node);

// The UI definition: default font, unit, the string, colour and dimension tables, the
// style classes, per-class default attributes and the named skins.
class SUiDef final {
public:
    using Loader = std::function<QByteArray(const QString& typeAndName)>;

    // Reads a UIDEF document; parts given by src="type:name" are read through the loader.
    bool Load(const QByteArray& document, const Loader& loader, const SObjectFactoryMgr& factories);
    // Reads a skin table document (root element of any name holding one element per skin)
    // into the given pool; true when the document parsed.
    static bool LoadSkins(const QByteArray& document, const SObjectFactoryMgr& factories, SSkinPool& pool);
    static void LoadSkins(const pugi::xml_node& table, const SObjectFactoryMgr& factories, SSkinPool& pool);

    const QFont& DefaultFont() const { return defaultFont_; }
    bool DefaultUnitIsDp() const { return defaultUnitDp_; }

    // "@string/name" is looked up; any other text is returned as it is.
    QString ResolveString(const QString& value) const;
    std::optional<QColor> ResolveColor(const QString& value) const;
    std::optional<int> ResolveLength(const QString& value) const;
    QFont ResolveFont(const QString& value) const;

    std::optional<QString> GetString(const QString& name) const;
    const AttrList* GetStyle(const QString& name) const;
    const AttrList* GetObjAttr(const QString& className) const;
    SSkinPool& Skins() { return skins_; }
    const SSkinPool& Skins() const { return skins_; }

private:
    void ReadFont(const pugi::xml_node& node);
    static void ReadValues(const pugi::xml_node& table, std::map<QString, QString>& into);
    static void ReadStyles(const pugi::xml_node& table, std::map<QString, AttrList>& into, bool classesOnly);

    QFont defaultFont_;
    bool defaultUnitDp_ = false;
    std::map<QString, QString> strings_;
    std::map<QString, QString> colors_;
    std::map<QString, QString> dims_;
    std::map<QString, AttrList> styles_;
    std::map<QString, AttrList> objAttrs_;
    SSkinPool skins_;
};

// The face the UI definition falls back to, and the installed font drawn for it.
inline constexpr char16_t kDefaultFace[] = u"宋体";
inline constexpr char kCjkFontFamily[] = "Noto Sans CJK SC";
