/*
 * Holds the generated name-to-id table and a map that copies it for look-ups both ways. Init
 * copies the entries into owned strings and sorts them by code-unit order unless told they already
 * are. Str2ID binary-searches that order, while ID2Str scans linearly for the first entry with the
 * id.
 */
#include "NamedIdTable.h"

#include <algorithm>
#include <string>
#include <vector>

// Ids follow the order in which the names first appear when the layouts are read in the
// order main window, login window, tab-type control, home page, node page.
const std::array<SNamedID, 35> UiNamedIdTable = {{
    {u"OnRefresh", 65544},
    {u"OnRefreshUser", 65547},
    {u"_name_start", 65535},
    {u"app_version", 65562},
    {u"btn_close", 65537},
    {u"con", 65543},
    {u"connect_touch", 65556},
    {u"edit_password", 65539},
    {u"edit_username", 65538},
    {u"httpproxy", 65553},
    {u"list_back", 65563},
    {u"nodeList", 65567},
    {u"node_delay", 65559},
    {u"node_name", 65558},
    {u"nodeclass", 65565},
    {u"onRefresh", 65564},
    {u"onlogin", 65540},
    {u"refresh_status", 65566},
    {u"reglink", 65541},
    {u"resetlink", 65542},
    {u"routemode", 65561},
    {u"selectnode", 65557},
    {u"serverms", 65569},
    {u"servername", 65568},
    {u"socksproxy", 65554},
    {u"sysmode", 65560},
    {u"tabmain", 65536},
    {u"text_touch", 65555},
    {u"username", 65545},
    {u"username_chongzhi", 65550},
    {u"username_jiaocheng", 65549},
    {u"username_liulaing", 65548},
    {u"username_online_kf", 65552},
    {u"username_time", 65546},
    {u"username_tuiguang", 65551},
}};

void SNamedIdMap::Init(const SNamedID* entries, size_t count, bool sorted)
{
    entries_.clear();
    for (size_t i = 0; i < count; ++i)
        entries_.push_back({std::u16string(entries[i].name), entries[i].id});
    // Passing sorted=true skips the sort, so the entries must already be in code-unit order. The
    // generated table is: "OnRefresh" (0x4F) precedes "_name_start" (0x5F), which precedes
    // "app_version" (0x61).
    if (!sorted) {
        std::sort(entries_.begin(), entries_.end(),
                  [](const Entry& a, const Entry& b) { return a.name < b.name; });
    }
}

std::optional<int32_t> SNamedIdMap::Str2ID(const QString& name) const
{
    std::u16string key = name.toStdU16String();
    auto it = std::lower_bound(entries_.begin(), entries_.end(), key,
                               [](const Entry& e, const std::u16string& k) { return e.name < k; });
    // lower_bound lands on the first name not less than the key, so a miss shows up as a different
    // name or as the end; an empty map gives nullopt.
    if (it == entries_.end() || it->name != key)
        return std::nullopt;
    return it->id;
}

QString SNamedIdMap::ID2Str(int32_t id) const
{
    for (const Entry& e : entries_) {
        if (e.id == id)
            return QString::fromStdU16String(e.name);
    }
    return {};
}
