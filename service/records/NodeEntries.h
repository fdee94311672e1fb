#pragma once

#include <string>
#include <unordered_set>
#include <string_view>
#include <vector>

#include "service/records/ServiceNode.h"

namespace records {

// Which nodes the proxy core's configuration gets an entry for. The configuration writer
// and the default-node choice both ask here, so a default node is always one the core can
// select.

// The proxy entry a node is written as.
enum class NodeEntryKind { None, Shadowsocks, Trojan, Vless, Vmess };

// The name of the configuration's one group; no node may take it.
inline constexpr char kProxyGroupName[] = "Proxy";

// The entry of a node taken on its own: by its type ("shadowsocks", "trojan", "v2ray" with
// vless 1 or not); None for another type and for a node a core of the family would refuse,
// and with it the whole file: a name the core keeps for itself or the group's name, a port
// outside 1-65535, a shadowsocks method the core does not know. With `why`, None says there
// why the node gets no entry.
NodeEntryKind EntryKindOf(const ServiceNode& node, std::string* why = nullptr);

// The shadowsocks method as it is written: the service's text in lower case, the form in
// which a core of the family looks methods up.
std::string ShadowsocksCipher(std::string_view method);

// Decides, node by node in list order, which nodes get an entry of their own: its kind is
// not None and no earlier node with an entry has its name as the file holds it (a core
// refuses a file whose names repeat). Names are compared as written, with whatever is not
// a character read as U+FFFD (platform::CharactersOnly): "x\uFFFE" and "x\uFFFF" are one
// name there.
class NodeEntryFilter final {
public:
    // With `why`, false says there why the node gets no entry.
    bool Admit(const ServiceNode& node, std::string* why = nullptr);

private:
    std::unordered_set<std::string> taken_;
};

// For each node of the list, whether the filter above gives it an entry.
std::vector<bool> NodesWithEntries(const std::vector<ServiceNode>& nodes);

} // namespace records
