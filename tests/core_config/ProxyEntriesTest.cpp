// Which entry a node gives, with its keys in order, and the group built over the entries.
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "StreamedText.h"
#include "core/ClashConfig.h"

using records::ServiceNode;
using velmor::test::StreamedText;

namespace {

// Every field is filled, so each table case changes only the field it tests from a known starting
// node.
ServiceNode Node(const std::string& type)
{
    ServiceNode n;
    n.name = "n";
    n.type = type;
    n.host = "h.example";
    n.port = 443;
    // The service may send a shadowsocks method in capitals; the core looks it up in lower case.
    n.method = type == "shadowsocks" ? "AES-128-GCM" : "auto";
    n.passwd = "pw";
    n.udp = 1;
    n.uuid = "u-1";
    n.v2_net = "tcp";
    n.v2_host = "vh.example";
    n.v2_path = "/p";
    n.v2_tls = "tls";
    n.v2_sni = "sni.example";
    n.sni = "tsni.example";
    n.vless_pulkey = "pk";
    return n;
}

struct EntryCase {
    const char* name;
    std::function<ServiceNode()> node;
    const char* yaml; // the entry as emitted; "~" for no entry
};

std::ostream& operator<<(std::ostream& os, const EntryCase& c) { return os << c.name; }

class ProxyEntry : public ::testing::TestWithParam<EntryCase> {};

TEST_P(ProxyEntry, KeysInOrder)
{
    const EntryCase& c = GetParam();
    const ServiceNode node = c.node();
    // Starts true so that a refusal is seen only when PutProxyEntry returns false. A refused node
    // is then compared as "~", whatever partial text it emitted.
    bool entry = true;
    const std::string text = StreamedText([&](ConfigSink& out) { entry = CLashConfig::PutProxyEntry(out, node); });
    EXPECT_EQ(entry ? text : "~", c.yaml);
}

// The cipher is lowered from "AES-128-GCM", and udp is true even though the case that uses this
// text sets udp to 0.
const char kSs[] = R"(name: "n"
type: ss
server: "h.example"
port: 443
cipher: "aes-128-gcm"
password: "pw"
udp: true)";

const char kTrojan[] = R"(name: "n"
type: trojan
server: "h.example"
port: 443
password: "pw"
sni: "tsni.example"
udp: true)";

// With an empty sni the key is left out, not written as an empty string.
const char kTrojanNoSni[] = R"(name: "n"
type: trojan
server: "h.example"
port: 443
password: "pw"
udp: true)";

// Here udp is written as the node's number (0), not as a boolean, and tls, flow, reality-opts and
// client-fingerprint are fixed. The node's v2_tls and v2_net do not show.
const char kVless[] = R"(name: "n"
type: vless
server: "h.example"
port: 443
uuid: "u-1"
alterId: 0
udp: 0
tls: true
flow: xtls-rprx-vision
servername: "sni.example"
reality-opts:
  public-key: "pk"
client-fingerprint: chrome)";

// For vless an empty v2_sni still gives a servername key, with an empty quoted value, unlike
// trojan.
const char kVlessNoSni[] = R"(name: "n"
type: vless
server: "h.example"
port: 443
uuid: "u-1"
alterId: 0
udp: 1
tls: true
flow: xtls-rprx-vision
servername: ""
reality-opts:
  public-key: "pk"
client-fingerprint: chrome)";

const char kVmessTcp[] = R"(name: "n"
type: vmess
server: "h.example"
port: 443
uuid: "u-1"
cipher: "auto"
alterId: 0
udp: 1
tls: true
skip-cert-verify: false
network: "tcp"
servername: "sni.example")";

// Both the tls key and servername are dropped when v2_tls and v2_sni are empty. The case with
// "TLS" in capitals gives these same bytes, so only an exact "tls" turns tls on.
const char kVmessTcpNoSniNoTls[] = R"(name: "n"
type: vmess
server: "h.example"
port: 443
uuid: "u-1"
cipher: "auto"
alterId: 0
udp: 1
skip-cert-verify: false
network: "tcp")";

// A ws network adds ws-opts with the node's v2_host and v2_path. No servername is written even
// though v2_sni is set.
const char kVmessWs[] = R"(name: "n"
type: vmess
server: "h.example"
port: 443
uuid: "u-1"
cipher: "auto"
alterId: 0
udp: 1
tls: true
skip-cert-verify: false
network: "ws"
ws-opts:
  headers:
    host: "vh.example"
  path: "/p"
  max-early-data: 2048
  early-data-header-name: Sec-WebSocket-Protocol)";

// When v2_net is empty or is neither exact "tcp" nor exact "ws" ("WS", "grpc"), skip-cert-verify,
// network and servername are all left out, yet tls: true stays.
const char kVmessBare[] = R"(name: "n"
type: vmess
server: "h.example"
port: 443
uuid: "u-1"
cipher: "auto"
alterId: 0
udp: 1
tls: true)";

template <class F>
std::function<ServiceNode()> With(const char* type, F change)
{
    // The type pointer and the change are copied into the closure, so each call builds a fresh
    // node. The pointers given here are string literals, which outlive the closure.
    return [type, change] {
        ServiceNode n = Node(type);
        change(n);
        return n;
    };
}

std::function<ServiceNode()> Plain(const char* type)
{
    return [type] { return Node(type); };
}

// Types match by exact case ("Shadowsocks" is refused), and "vless" is not a type of its own: a
// v2ray node becomes vless only with vless equal to 1. Any other value, 2 included, gives vmess.
INSTANTIATE_TEST_SUITE_P(Table, ProxyEntry,
    ::testing::Values(
        EntryCase{"ShadowsocksUdpAlwaysTrue", With("shadowsocks", [](ServiceNode& n) { n.udp = 0; }), kSs},
        EntryCase{"Trojan", Plain("trojan"), kTrojan},
        EntryCase{"TrojanEmptySni", With("trojan", [](ServiceNode& n) { n.sni.clear(); }), kTrojanNoSni},
        EntryCase{"Vless", With("v2ray", [](ServiceNode& n) { n.vless = 1; n.udp = 0; }), kVless},
        EntryCase{"VlessEmptySni", With("v2ray", [](ServiceNode& n) { n.vless = 1; n.v2_sni.clear(); }), kVlessNoSni},
        EntryCase{"VmessTcp", Plain("v2ray"), kVmessTcp},
        EntryCase{"VmessOtherVlessValue", With("v2ray", [](ServiceNode& n) { n.vless = 2; }), kVmessTcp},
        EntryCase{"VmessTcpNoSniNoTls", With("v2ray", [](ServiceNode& n) { n.v2_sni.clear(); n.v2_tls.clear(); }),
            kVmessTcpNoSniNoTls},
        EntryCase{"VmessTlsOtherCase", With("v2ray", [](ServiceNode& n) { n.v2_sni.clear(); n.v2_tls = "TLS"; }),
            kVmessTcpNoSniNoTls},
        EntryCase{"VmessWsNoServername", With("v2ray", [](ServiceNode& n) { n.v2_net = "ws"; }), kVmessWs},
        EntryCase{"VmessWsOtherCase", With("v2ray", [](ServiceNode& n) { n.v2_net = "WS"; }), kVmessBare},
        EntryCase{"VmessNoNetwork", With("v2ray", [](ServiceNode& n) { n.v2_net.clear(); }), kVmessBare},
        EntryCase{"VmessOtherNetwork", With("v2ray", [](ServiceNode& n) { n.v2_net = "grpc"; }), kVmessBare},
        EntryCase{"TypeInOtherCase", Plain("Shadowsocks"), "~"},
        EntryCase{"VlessIsNoType", Plain("vless"), "~"},
        EntryCase{"UnknownType", Plain("hysteria2"), "~"},
        EntryCase{"EmptyType", Plain(""), "~"},
        // Nodes a core of the family would refuse, and with them the whole file.
        EntryCase{"ReservedName", With("trojan", [](ServiceNode& n) { n.name = "REJECT-DROP"; }), "~"},
        EntryCase{"GroupName", With("v2ray", [](ServiceNode& n) { n.name = "Proxy"; }), "~"},
        EntryCase{"PortZero", With("trojan", [](ServiceNode& n) { n.port = 0; }), "~"},
        EntryCase{"PortNegative", With("v2ray", [](ServiceNode& n) { n.port = -1; }), "~"},
        EntryCase{"PortAboveRange", With("shadowsocks", [](ServiceNode& n) { n.port = 65536; }), "~"},
        EntryCase{"UnknownCipher", With("shadowsocks", [](ServiceNode& n) { n.method = "aes-512-gcm"; }), "~"},
        EntryCase{"VmessCipherForShadowsocks", With("shadowsocks", [](ServiceNode& n) { n.method = "auto"; }), "~"}),
    [](const auto& info) { return std::string(info.param.name); });

ServiceNode Named(const std::string& name, const char* type = "shadowsocks")
{
    ServiceNode n = Node(type);
    n.name = name;
    return n;
}

// The group as the full configuration writes it over the nodes the filter admits.
std::string Group(const std::vector<ServiceNode>& nodes, size_t* entries = nullptr)
{
    // A fresh filter per call, so admission depends only on the order of the given nodes. The
    // string_views point into nodes, which outlives the StreamedText call.
    records::NodeEntryFilter filter;
    std::vector<std::string_view> members;
    for (const ServiceNode& node : nodes) {
        if (filter.Admit(node))
            members.push_back(node.name);
    }
    if (entries)
        *entries = members.size();
    return StreamedText([&](ConfigSink& out) { CLashConfig::PutProxyGroups(out, members); });
}

TEST(ProxyGroup, NamesEachEntryOnceInNodeOrder)
{
    size_t entries = 0;
    ServiceNode badPort = Named("d", "trojan");
    badPort.port = 2147483647;
    // Traced through the list: b and a are admitted. x (hysteria2) is refused. The second b is a
    // duplicate. DIRECT, REJECT, REJECT-DROP, PASS, COMPATIBLE, GLOBAL and Proxy are refused as
    // names. badPort d is refused for its port. c and the last d are admitted, so four members.
    EXPECT_EQ(Group({Named("b"), Named("a", "trojan"), Named("x", "hysteria2"), Named("b", "trojan"),
                  Named("DIRECT"), Named("REJECT"), Named("REJECT-DROP"), Named("PASS"), Named("COMPATIBLE"),
                  Named("GLOBAL"), Named("Proxy"), badPort, Named("c", "v2ray"), Named("d")},
                  &entries),
        R"(- name: Proxy
  type: select
  proxies:
    - "b"
    - "a"
    - "c"
    - "d")");
    EXPECT_EQ(entries, 4u) << "a node left out does not take its name from a later one";
}

TEST(ProxyGroup, WithoutEntriesHoldsDirect)
{
    const char* expected = R"(- name: Proxy
  type: select
  proxies:
    - DIRECT)";
    // Starts at 1 so the check proves that Group writes 0 rather than leaving the value.
    size_t entries = 1;
    EXPECT_EQ(Group({}, &entries), expected);
    EXPECT_EQ(entries, 0u);
    // A list whose only node is refused gives the same text as an empty list.
    EXPECT_EQ(Group({Named("x", "hysteria2")}, &entries), expected);
    EXPECT_EQ(entries, 0u);
}

TEST(ProxyGroup, FirstNodeOfANameKeepsIt)
{
    ServiceNode first = Named("same");
    ServiceNode second = Named("same", "trojan");
    second.host = "other.example";
    records::NodeEntryFilter filter;
    EXPECT_TRUE(filter.Admit(first));
    // Refused although its type and host differ: only the name decides.
    EXPECT_FALSE(filter.Admit(second));
    // A new name is still admitted after a refusal, so the filter keeps working past a duplicate.
    EXPECT_TRUE(filter.Admit(Named("other", "trojan")));
}

// Names the file would make equal are one name: the writer puts U+FFFD for whatever is not
// a character, so only the first such node gets an entry and the core never sees a name
// twice. Names that stay distinct in the file both get one.
TEST(ProxyGroup, NamesAreComparedAsTheFileHoldsThem)
{
    struct Pair {
        const char* why;
        std::string first;
        std::string second;
        bool oneName;
    };
    // The rows marked true become the same name once U+FFFD replaces what is not a character. The
    // rows marked false stay distinct bytes, with no Unicode normalisation and no merging of
    // repeated replacements.
    const Pair table[] = {
        {"U+FFFE and U+FFFF", "x\xEF\xBF\xBE", "x\xEF\xBF\xBF", true},
        {"U+FFFE and U+FFFD itself", "x\xEF\xBF\xBE", "x\xEF\xBF\xBD", true},
        {"U+FDD0 and U+FDEF", "x\xEF\xB7\x90", "x\xEF\xB7\xAF", true},
        {"U+1FFFE and U+10FFFF", "x\xF0\x9F\xBF\xBE", "x\xF4\x8F\xBF\xBF", true},
        {"a surrogate and a noncharacter", "x\xED\xA0\x80", "x\xEF\xBF\xBF", true},
        {"two bytes that are not UTF-8", "x\xFF", "x\xFE", true},
        {"a noncharacter and none", "x\xEF\xBF\xBE", "x", false},
        {"one replacement and two", "x\xEF\xBF\xBE", "x\xEF\xBF\xBE\xEF\xBF\xBE", false},
        {"composed and decomposed", "\xC3\xA9", "e\xCC\x81", false},
        {"ordinary names", "HK 01", "HK 02", false},
    };
    for (const Pair& row : table) {
        size_t entries = 0;
        // The second node is trojan, so the two differ in type as well as name.
        const std::string group = Group({Named(row.first), Named(row.second, "trojan")}, &entries);
        EXPECT_EQ(entries, row.oneName ? 1u : 2u) << row.why << "\n" << group;
        // What the file holds: no member twice.
        const std::string member = "\n    - ";
        std::vector<std::string> members;
        // Members are the lines indented four spaces after "- ". Searching from at + 1 moves past
        // the newline just found.
        for (size_t at = group.find(member); at != std::string::npos; at = group.find(member, at + 1)) {
            const size_t end = group.find('\n', at + 1);
            // For the last member no newline follows, and npos as the length takes the rest of the
            // text.
            members.push_back(group.substr(at + member.size(), end == std::string::npos ? end : end - at - member.size()));
        }
        // The file must name exactly as many members as the filter admitted.
        ASSERT_EQ(members.size(), entries) << row.why;
        if (members.size() == 2) {
            EXPECT_NE(members[0], members[1]) << row.why;
        }
    }
}

} // namespace
