/*
 * Reads a UIDEF XML document into lookup tables and resolves "@string/", "@color/" and "@dim/"
 * references against them. Load checks the root, then hands each top-level part to ReadFont,
 * ReadValues, ReadStyles or LoadSkins; a part with a src attribute may take its table from a
 * document the loader returns. The tables stay in the object, so later Resolve and Get calls read
 * what Load stored, and a repeated name overwrites the earlier entry.
 */
#include "UiDef.h"

#include <pugixml.hpp>

#include "AttrParse.h"
#include "ObjectFactory.h"

namespace {

QString Q(const char* utf8)
{
    return QString::fromUtf8(utf8);
}

// False for empty data, where no parse is attempted, and when pugixml reports a parse error.
bool Parse(pugi::xml_document& doc, const QByteArray& data)
{
    if (data.isEmpty())
        return false;
    return static_cast<bool>(doc.load_buffer(data.constData(), static_cast<size_t>(data.size())));
}

} // namespace

AttrList AttributesOf(const pugi::xml_node& node)
{
    AttrList list;
    for (pugi::xml_attribute a : node.attributes())
        list.emplace_back(Q(a.name()), Q(a.value()));
    return list;
}

bool SUiDef::Load(const QByteArray& document, const Loader& loader, const SObjectFactoryMgr& factories)
{
    // The font is reset before parsing, so a document without a font part, or one that fails,
    // leaves the default face at 12 pixels.
    defaultFont_ = QFont(QString::fromUtf16(kDefaultFace));
    defaultFont_.setPixelSize(12);

    pugi::xml_document doc;
    if (!Parse(doc, document))
        return false;
    pugi::xml_node root = doc.document_element();
    // The root name is compared case-insensitively, so "UIDEF" and "uidef" both pass; any other
    // root makes Load fail.
    if (QString::fromUtf8(root.name()).compare(u"uidef", Qt::CaseInsensitive) != 0)
        return false;

    for (pugi::xml_node part : root.children()) {
        if (part.type() != pugi::node_element)
            continue;
        QString kind = Q(part.name()).toLower();
        // A part may live in a document of its own.
        pugi::xml_document external;
        // external lives for the whole loop body, so a node taken from it stays valid through the
        // dispatch below; when the loader yields nothing parseable, the part's own children are
        // read instead.
        pugi::xml_node table = part;
        if (const char* src = part.attribute("src").value(); *src && loader) {
            if (Parse(external, loader(Q(src))))
                table = external.document_element();
        }
        // Font and unit are read from the part itself, the other kinds from table. The unit counts
        // as dp only when defUnit is present and is not "px" in any case: "dp" gives true, "PX" or
        // a missing attribute gives false.
        if (kind == u"font")
            ReadFont(part);
        else if (kind == u"unit")
            defaultUnitDp_ = Q(part.attribute("defUnit").value()).toLower() != u"px" && *part.attribute("defUnit").value();
        else if (kind == u"string")
            ReadValues(table, strings_);
        else if (kind == u"color")
            ReadValues(table, colors_);
        else if (kind == u"dim")
            ReadValues(table, dims_);
        else if (kind == u"skin")
            LoadSkins(table, factories, skins_);
        else if (kind == u"style")
            ReadStyles(table, styles_, true);
        else if (kind == u"objattr")
            ReadStyles(table, objAttrs_, false);
    }
    return true;
}

void SUiDef::ReadFont(const pugi::xml_node& node)
{
    QString face = Q(node.attribute("face").value());
    if (face.isEmpty())
        face = QString::fromUtf16(kDefaultFace);
    QFont font(face);
    int size = attr::ParseInt(Q(node.attribute("size").value()));
    font.setPixelSize(size > 0 ? size : 12);
    font.setBold(attr::ParseBool(Q(node.attribute("bold").value())));
    font.setItalic(attr::ParseBool(Q(node.attribute("italic").value())));
    font.setUnderline(attr::ParseBool(Q(node.attribute("underline").value())));
    font.setStrikeOut(attr::ParseBool(Q(node.attribute("strike").value())));
    if (int weight = attr::ParseInt(Q(node.attribute("weight").value())); weight > 0)
        font.setWeight(static_cast<QFont::Weight>(std::clamp(weight, 1, 1000)));
    defaultFont_ = font;
}

void SUiDef::ReadValues(const pugi::xml_node& table, std::map<QString, QString>& into)
{
    for (pugi::xml_node entry : table.children()) {
        if (entry.type() != pugi::node_element)
            continue;
        // <name value=".."/>, or <item name=".." value=".."/>.
        QString name = Q(entry.name());
        // A name attribute overrides the element name, so <item name="title" value="Hi"/> stores
        // title=Hi; without a value attribute the element's text becomes the value.
        if (pugi::xml_attribute n = entry.attribute("name"))
            name = Q(n.value());
        QString value = entry.attribute("value") ? Q(entry.attribute("value").value()) : Q(entry.text().get());
        into[name] = value;
    }
}

void SUiDef::ReadStyles(const pugi::xml_node& table, std::map<QString, AttrList>& into, bool classesOnly)
{
    for (pugi::xml_node entry : table.children()) {
        if (entry.type() != pugi::node_element)
            continue;
        QString name = Q(entry.name());
        AttrList attrs = AttributesOf(entry);
        // In the style table, a <class> element is keyed by its name attribute, which is then
        // dropped from its list; a class without a name is skipped, and other elements are keyed
        // by their element name.
        if (classesOnly && name == u"class") {
            auto it = std::find_if(attrs.begin(), attrs.end(), [](const auto& a) { return a.first == u"name"; });
            if (it == attrs.end())
                continue;
            name = it->second;
            attrs.erase(it);
        }
        into[name] = std::move(attrs);
    }
}

bool SUiDef::LoadSkins(const QByteArray& document, const SObjectFactoryMgr& factories, SSkinPool& pool)
{
    pugi::xml_document doc;
    if (!Parse(doc, document))
        return false;
    LoadSkins(doc.document_element(), factories, pool);
    return true;
}

void SUiDef::LoadSkins(const pugi::xml_node& table, const SObjectFactoryMgr& factories, SSkinPool& pool)
{
    for (pugi::xml_node entry : table.children()) {
        if (entry.type() != pugi::node_element)
            continue;
        // Elements whose name no skin factory knows are skipped; the others get every attribute in
        // document order before joining the pool.
        std::unique_ptr<ISkinObj> skin = factories.CreateSkin(Q(entry.name()));
        if (!skin)
            continue;
        for (pugi::xml_attribute a : entry.attributes())
            skin->SetAttribute(Q(a.name()), Q(a.value()));
        pool.Add(std::move(skin));
    }
}

QString SUiDef::ResolveString(const QString& value) const
{
    if (!value.startsWith(u"@string/"))
        return value;
    // mid(8) skips the eight characters of "@string/": "@string/title" looks up "title". An
    // unknown name returns the reference unchanged.
    auto found = GetString(value.mid(8));
    return found ? *found : value;
}

std::optional<QString> SUiDef::GetString(const QString& name) const
{
    auto it = strings_.find(name);
    if (it == strings_.end())
        return std::nullopt;
    return it->second;
}

std::optional<QColor> SUiDef::ResolveColor(const QString& value) const
{
    QString v = value.trimmed();
    if (v.startsWith(u"@color/")) {
        // mid(7) skips "@color/". An unknown colour name yields no colour rather than a parse of
        // the reference text.
        auto it = colors_.find(v.mid(7));
        if (it == colors_.end())
            return std::nullopt;
        return attr::ParseColor(it->second);
    }
    return attr::ParseColor(v);
}

std::optional<int> SUiDef::ResolveLength(const QString& value) const
{
    QString v = value.trimmed();
    if (v.startsWith(u"@dim/")) {
        auto it = dims_.find(v.mid(5));
        if (it == dims_.end())
            return std::nullopt;
        // The table's text is then parsed like a literal, with the document's default unit.
        v = it->second;
    }
    return attr::ParseLength(v, defaultUnitDp_);
}

QFont SUiDef::ResolveFont(const QString& value) const
{
    return attr::ParseFont(value, defaultFont_);
}

const AttrList* SUiDef::GetStyle(const QString& name) const
{
    auto it = styles_.find(name);
    return it == styles_.end() ? nullptr : &it->second;
}

const AttrList* SUiDef::GetObjAttr(const QString& className) const
{
    auto it = objAttrs_.find(className);
    return it == objAttrs_.end() ? nullptr : &it->second;
}
