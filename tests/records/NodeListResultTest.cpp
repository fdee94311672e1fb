/*
 * Checks NodeListResult::Parse on node-list replies and the choice of a default node. Parse is fed
 * complete nodes of each kind, replies of the wrong shape and lone surrogate escapes. The tests
 * check the verdict, msg and the node list: a success replaces the list, a refusal empties it, and
 * an unreadable reply keeps the earlier list whole. PickDefaultNode and FirstNodeWithEntry run on
 * hand-built lists; the tests check which name they choose and that the list keeps its order.
 */
#include "service/records/NodeListResult.h"

#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace records {
namespace {

// Text expected in msg after any unreadable reply, including a refusal whose msg cannot be read.
const std::u16string kUnreadable = u"解析数据错误,网络问题,点击右上角刷新或者使用备用软件";

// One complete node of each kind the program knows, as the service sends them.
const std::string kSs = R"({"type":"shadowsocks","id":1,"name":"ss","host":"h1","group":"g","online_users":4,
    "method":"aes-128-gcm","passwd":"pw","udp":1,"port":8388,"country_code":"hk"})";
const std::string kVless = R"({"type":"v2ray","id":2,"name":"vl","host":"h2","group":"g","online_users":2,
    "method":"auto","uuid":"u-1","v2_net":"tcp","v2_type":"none","v2_host":"vh","v2_path":"/p","v2_tls":"tls",
    "v2_sni":"sni.example","vless":1,"vless_pulkey":"pk","udp":0,"port":443,"country_code":"jp"})";
// vless is null here and reads as 0. This node follows kVless in the lists, which shows that the
// VLESS fields reset between nodes.
const std::string kVmess = R"({"type":"v2ray","id":3,"name":"vm","host":"h3","group":"g","online_users":0,
    "method":"auto","uuid":"u-2","v2_net":"ws","v2_type":"none","v2_host":"","v2_path":"/ws","v2_tls":"",
    "v2_sni":"","vless":null,"udp":0,"port":80,"country_code":"us"})";
const std::string kTrojan = R"({"type":"trojan","id":4,"name":"tj","host":"h4","group":"g","online_users":9,
    "passwd":"tpw","sni":"t.example","udp":1,"port":443,"country_code":"sg"})";
// A type the program does not know; its method and passwd are sent but expected to be dropped.
const std::string kOther = R"({"type":"hysteria","id":5,"name":"hy","host":"h5","group":"g","online_users":1,
    "method":"x","passwd":"y","udp":1,"port":1,"country_code":"de"})";

// Wraps the given nodes, in order and comma-separated, into a success reply.
std::string NodeList(const std::vector<std::string>& nodes)
{
    std::string out = R"({"ret":1,"msg":"ok","data":[)";
    for (size_t i = 0; i < nodes.size(); ++i)
        out += (i ? "," : "") + nodes[i];
    return out + "]}";
}

// kSs with one key set to a raw JSON value, or removed when raw is empty.
std::string SsWith(const std::string& key, const std::string& raw)
{
    // ordered_json keeps the key order of kSs, so the dumped node differs from kSs only at the
    // changed key.
    nlohmann::ordered_json node = nlohmann::ordered_json::parse(kSs);
    if (raw.empty())
        node.erase(key);
    else
        node[key] = nlohmann::ordered_json::parse(raw);
    return node.dump();
}

enum class Outcome { Success, Refused, Unreadable };

struct ParseCase {
    const char* name;
    std::string reply;
    Outcome outcome;
    // nodes is checked only for Success and refusal only for Refused.
    size_t nodes = 0;
    std::u16string refusal = {};
};

std::ostream& operator<<(std::ostream& os, const ParseCase& c) { return os << c.name; }

class NodeListParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(NodeListParse, ReadsRepliesAsTheServiceSendsThem)
{
    const ParseCase& c = GetParam();
    NodeListResult list;
    // The list starts empty, so the emptiness checks below confirm that a failed read stored no
    // node of its own reply.
    list.msg = u"before";
    const bool ok = list.Parse(c.reply);
    switch (c.outcome) {
    case Outcome::Success:
        EXPECT_TRUE(ok);
        EXPECT_EQ(list.msg, u"before");
        EXPECT_EQ(list.nodes.size(), c.nodes);
        break;
    case Outcome::Refused:
        EXPECT_FALSE(ok);
        EXPECT_EQ(list.msg, c.refusal);
        EXPECT_TRUE(list.nodes.empty());
        break;
    case Outcome::Unreadable:
        EXPECT_FALSE(ok);
        EXPECT_EQ(list.msg, kUnreadable);
        EXPECT_TRUE(list.nodes.empty());
        break;
    }
}

// A missing or null data and an empty object all read as an empty list; any other non-array data
// is unreadable. ret may be true or 1.7, and 445 and 446 refuse like 0. A ret beyond int32, or
// beyond double as 1e999, is unreadable, as is a port of 2147483648, one past the int32 maximum.
// An escaped NUL cuts a refusal text. A shadowsocks node without passwd and a trojan node without
// sni are unreadable.
INSTANTIATE_TEST_SUITE_P(Cases, NodeListParse, ::testing::Values(
    ParseCase{"EmptyArray", R"({"ret":1,"data":[]})", Outcome::Success},
    ParseCase{"NoData", R"({"ret":1})", Outcome::Success},
    ParseCase{"NullData", R"({"ret":1,"data":null})", Outcome::Success},
    ParseCase{"EmptyObjectData", R"({"ret":1,"data":{}})", Outcome::Success},
    ParseCase{"EveryKind", NodeList({kSs, kVless, kVmess, kTrojan, kOther}), Outcome::Success, 5},
    ParseCase{"RetTrue", R"({"ret":true,"data":[)" + kSs + "]}", Outcome::Success, 1},
    ParseCase{"RetFloat", R"({"ret":1.7,"data":[)" + kSs + "]}", Outcome::Success, 1},
    ParseCase{"NonEmptyObjectData", R"({"ret":1,"data":{"a":1}})", Outcome::Unreadable},
    ParseCase{"TextData", R"({"ret":1,"data":"x"})", Outcome::Unreadable},
    ParseCase{"NumberData", R"({"ret":1,"data":3})", Outcome::Unreadable},
    ParseCase{"BoolData", R"({"ret":1,"data":true})", Outcome::Unreadable},
    ParseCase{"NodeNotObject", R"({"ret":1,"data":[1]})", Outcome::Unreadable},
    ParseCase{"Refused", R"({"ret":0,"msg":"账户已过期"})", Outcome::Refused, 0, u"账户已过期"},
    ParseCase{"Refused445", R"({"ret":445,"msg":"no"})", Outcome::Refused, 0, u"no"},
    ParseCase{"Refused446", R"({"ret":446,"msg":"no"})", Outcome::Refused, 0, u"no"},
    ParseCase{"RefusedMsgEndsAtNul", R"({"ret":0,"msg":"a\u0000b"})", Outcome::Refused, 0, u"a"},
    ParseCase{"RefusedWithoutMsg", R"({"ret":0})", Outcome::Unreadable},
    ParseCase{"RefusedNumberMsg", R"({"ret":0,"msg":5})", Outcome::Unreadable},
    ParseCase{"RetText", R"({"ret":"1","data":[]})", Outcome::Unreadable},
    ParseCase{"RetNull", R"({"ret":null,"data":[]})", Outcome::Unreadable},
    ParseCase{"RetMissing", R"({"data":[]})", Outcome::Unreadable},
    ParseCase{"RetBeyond32Bits", R"({"ret":4294967297,"data":[]})", Outcome::Unreadable},
    ParseCase{"RetFloatBeyond32Bits", R"({"ret":1e300,"data":[]})", Outcome::Unreadable},
    ParseCase{"RetBeyondDouble", R"({"ret":1e999,"data":[]})", Outcome::Unreadable},
    ParseCase{"NotJson", R"({"ret":1,"data":[)", Outcome::Unreadable},
    ParseCase{"Empty", "", Outcome::Unreadable},
    ParseCase{"TopLevelArray", R"([{"ret":1}])", Outcome::Unreadable},
    ParseCase{"PortText", NodeList({SsWith("port", R"("8388")")}), Outcome::Unreadable},
    ParseCase{"PortBeyond32Bits", NodeList({SsWith("port", "2147483648")}), Outcome::Unreadable},
    ParseCase{"PortBelow32Bits", NodeList({SsWith("port", "-2147483649")}), Outcome::Unreadable},
    ParseCase{"PortFloatBeyond32Bits", NodeList({SsWith("port", "2147483648.5")}), Outcome::Unreadable},
    ParseCase{"IdNull", NodeList({SsWith("id", "null")}), Outcome::Unreadable},
    ParseCase{"NameNumber", NodeList({SsWith("name", "7")}), Outcome::Unreadable},
    ParseCase{"ShadowsocksWithoutPasswd", NodeList({SsWith("passwd", "")}), Outcome::Unreadable},
    ParseCase{"WithoutCountryCode", NodeList({SsWith("country_code", "")}), Outcome::Unreadable},
    ParseCase{"TypeMissing", NodeList({SsWith("type", "")}), Outcome::Unreadable},
    ParseCase{"VlessText", NodeList({R"({"type":"v2ray","id":3,"name":"vm","host":"h","group":"g","online_users":0,
        "method":"a","uuid":"u","v2_net":"","v2_type":"","v2_host":"","v2_path":"","v2_tls":"","v2_sni":"",
        "vless":"1","udp":0,"port":80,"country_code":"us"})"}), Outcome::Unreadable},
    ParseCase{"TrojanWithoutSni", NodeList({R"({"type":"trojan","id":4,"name":"tj","host":"h4","group":"g",
        "online_users":9,"passwd":"tpw","udp":1,"port":443,"country_code":"sg"})"}), Outcome::Unreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// kSs named and with a password as raw JSON text (escapes as written), ahead of kTrojan.
std::string WithTexts(const std::string& name, const std::string& passwd)
{
    std::string node = kSs;
    // 11 and 13 are the lengths of "name":"ss" and "passwd":"pw", so exactly those pairs are
    // replaced; the new texts are inserted as raw JSON, escapes included.
    node.replace(node.find(R"("name":"ss")"), 11, R"("name":")" + name + '"');
    node.replace(node.find(R"("passwd":"pw")"), 13, R"("passwd":")" + passwd + '"');
    return node;
}

struct SurrogateCase {
    const char* name;
    std::string jsonName;   // as the reply writes it
    std::string jsonPasswd;
    std::string readName;   // UTF-8, as the node keeps it
    std::string readPasswd;
};

std::ostream& operator<<(std::ostream& os, const SurrogateCase& c) { return os << c.name; }

class EscapedSurrogates : public ::testing::TestWithParam<SurrogateCase> {};

// A surrogate escape without its other half is valid JSON grammar that the JSON reader alone
// refuses whole: it reads as U+FFFD, and everything else of the reply as ever.
TEST_P(EscapedSurrogates, ReadAsReplacementCharacters)
{
    const SurrogateCase& c = GetParam();
    NodeListResult list;
    list.msg = u"before";
    // kTrojan after the altered node shows that reading carries on normally past the replaced
    // texts.
    ASSERT_TRUE(list.Parse(NodeList({WithTexts(c.jsonName, c.jsonPasswd), kTrojan})));
    EXPECT_EQ(list.msg, u"before");
    ASSERT_EQ(list.nodes.size(), 2u);
    EXPECT_EQ(list.nodes[0].name, c.readName);
    EXPECT_EQ(list.nodes[0].passwd, c.readPasswd);
    EXPECT_EQ(list.nodes[0].method, "aes-128-gcm");
    EXPECT_EQ(list.nodes[0].port, 8388);
    EXPECT_EQ(list.nodes[1].name, "tj");
    EXPECT_EQ(list.nodes[1].passwd, "tpw");
}

// U+FFFD in UTF-8, which each lone surrogate half is expected to become.
const std::string kFffd = "\xef\xbf\xbd";

INSTANTIATE_TEST_SUITE_P(Cases, EscapedSurrogates, ::testing::Values(
    SurrogateCase{"LoneHigh", R"(y\ud800)", "pw", "y" + kFffd, "pw"},
    SurrogateCase{"LoneHighInCapitals", R"(y\uD8FF z)", "pw", "y" + kFffd + " z", "pw"},
    SurrogateCase{"LoneLow", R"(\udc00y)", R"(p\udfffw)", kFffd + "y", "p" + kFffd + "w"},
    SurrogateCase{"ReversedPair", R"(a\ude00\ud83db)", "pw", "a" + kFffd + kFffd + "b", "pw"},
    SurrogateCase{"HighBeforeAnotherEscape", R"(\ud83d\u0041)", "pw", kFffd + "A", "pw"},
    SurrogateCase{"HighThenTwoLows", R"(\ud83d\ude00\ude00)", "pw", "\xf0\x9f\x98\x80" + kFffd, "pw"},
    // The two halves of one character at the end of the name and the start of the password.
    SurrogateCase{"PairSplitAcrossTexts", R"(name\ud83d)", R"(\ude00pw)", "name" + kFffd, kFffd + "pw"},
    SurrogateCase{"HighAtTheEnd", R"(\ud800)", R"(\ud800)", kFffd, kFffd},
    // Left as they are: a whole pair, and an escaped backslash before "ud800".
    SurrogateCase{"WholePair", R"(\ud83d\ude00)", "pw", "\xf0\x9f\x98\x80", "pw"},
    SurrogateCase{"EscapedBackslash", R"(\\ud800)", R"(\\\\\ud800)", R"(\ud800)", "\\\\" + kFffd}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NodeListResultTest, StoresEveryFieldOfEachNodeType)
{
    NodeListResult list;
    ASSERT_TRUE(list.Parse(NodeList({kSs, kVless, kVmess, kTrojan, kOther})));
    ASSERT_EQ(list.nodes.size(), 5u);

    const ServiceNode& ss = list.nodes[0];
    EXPECT_EQ(ss.type, "shadowsocks");
    EXPECT_EQ(ss.id, 1);
    EXPECT_EQ(ss.name, "ss");
    EXPECT_EQ(ss.host, "h1");
    EXPECT_EQ(ss.group, "g");
    EXPECT_EQ(ss.online_users, 4);
    EXPECT_EQ(ss.method, "aes-128-gcm");
    EXPECT_EQ(ss.passwd, "pw");
    EXPECT_EQ(ss.udp, 1);
    EXPECT_EQ(ss.port, 8388);
    EXPECT_EQ(ss.country_code, "hk");

    const ServiceNode& vl = list.nodes[1];
    EXPECT_EQ(vl.uuid, "u-1");
    EXPECT_EQ(vl.v2_net, "tcp");
    EXPECT_EQ(vl.v2_type, "none");
    EXPECT_EQ(vl.v2_host, "vh");
    EXPECT_EQ(vl.v2_path, "/p");
    EXPECT_EQ(vl.v2_tls, "tls");
    EXPECT_EQ(vl.v2_sni, "sni.example");
    EXPECT_EQ(vl.vless, 1);
    EXPECT_EQ(vl.vless_pulkey, "pk");
    // alterId is absent from the reply and stays 0.
    EXPECT_EQ(vl.alterId, 0);

    // A VMess node right after a VLESS one: nothing leaks from the node before.
    const ServiceNode& vm = list.nodes[2];
    EXPECT_EQ(vm.vless, 0);
    EXPECT_EQ(vm.vless_pulkey, "");
    EXPECT_EQ(vm.v2_path, "/ws");

    const ServiceNode& tj = list.nodes[3];
    EXPECT_EQ(tj.passwd, "tpw");
    EXPECT_EQ(tj.sni, "t.example");
    // A trojan node stores no method, even though the field exists.
    EXPECT_EQ(tj.method, "");

    // A type the program does not know keeps its common fields only.
    const ServiceNode& other = list.nodes[4];
    EXPECT_EQ(other.type, "hysteria");
    EXPECT_EQ(other.name, "hy");
    EXPECT_EQ(other.port, 1);
    EXPECT_EQ(other.method, "");
    EXPECT_EQ(other.passwd, "");
}

TEST(NodeListResultTest, NumbersTruncateTowardZeroAndTakeBooleansAndTheirLimits)
{
    NodeListResult list;
    // 3.9 and -3.9 truncate toward zero, and booleans read as 1 and 0. Both int32 limits are
    // accepted, while the first values past them are refused in the table above.
    ASSERT_TRUE(list.Parse(NodeList({SsWith("id", "3.9"), SsWith("id", "-3.9"), SsWith("udp", "true"),
        SsWith("udp", "false"), SsWith("port", "2147483647"), SsWith("port", "-2147483648")})));
    ASSERT_EQ(list.nodes.size(), 6u);
    EXPECT_EQ(list.nodes[0].id, 3);
    EXPECT_EQ(list.nodes[1].id, -3);
    EXPECT_EQ(list.nodes[2].udp, 1);
    EXPECT_EQ(list.nodes[3].udp, 0);
    EXPECT_EQ(list.nodes[4].port, 2147483647);
    // Written as -2147483647 - 1 so the int32 minimum is an int expression, not a negated literal
    // that does not fit in int.
    EXPECT_EQ(list.nodes[5].port, -2147483647 - 1);
}

TEST(NodeListResultTest, AnUnreadableReplyKeepsTheWholeEarlierListAndARefusalEmptiesIt)
{
    NodeListResult list;
    ASSERT_TRUE(list.Parse(NodeList({kTrojan, kVless})));

    // The third node lacks "country_code": the first two of this reply must not appear.
    EXPECT_FALSE(list.Parse(NodeList({kSs, kVmess, SsWith("country_code", "")})));
    EXPECT_EQ(list.msg, kUnreadable);
    ASSERT_EQ(list.nodes.size(), 2u);
    EXPECT_EQ(list.nodes[0].name, "tj");
    EXPECT_EQ(list.nodes[1].name, "vl");

    // Not JSON at all: still unreadable, and the list from the first reply stays.
    EXPECT_FALSE(list.Parse("<html>502</html>"));
    EXPECT_EQ(list.nodes.size(), 2u);

    // A refusal leaves nothing to offer, also when its message cannot be read.
    for (const char* refusal : {R"({"ret":0,"msg":"流量已用完"})", R"({"ret":446})", R"({"ret":0,"msg":5})"}) {
        ASSERT_TRUE(list.Parse(NodeList({kTrojan, kVless})));
        EXPECT_FALSE(list.Parse(refusal)) << refusal;
        EXPECT_TRUE(list.nodes.empty()) << refusal;
    }
    EXPECT_EQ(list.msg, kUnreadable);
}

TEST(NodeListResultTest, ASuccessReplacesTheListButKeepsTheLastFailureText)
{
    NodeListResult list;
    ASSERT_TRUE(list.Parse(NodeList({kTrojan, kVless})));
    EXPECT_FALSE(list.Parse(R"({"ret":1,"data":"x"})"));

    // A success does not reset msg, so the text of the earlier failure stays while the list is
    // replaced.
    EXPECT_TRUE(list.Parse(NodeList({kSs})));
    EXPECT_EQ(list.msg, kUnreadable);
    ASSERT_EQ(list.nodes.size(), 1u);
    EXPECT_EQ(list.nodes[0].name, "ss");

    EXPECT_TRUE(list.Parse(R"({"ret":1,"data":[]})"));
    EXPECT_TRUE(list.nodes.empty());
}

// One node of a pick case: by default a trojan node the core configuration gets an entry for.
struct PickNode {
    int32_t users;
    std::string country;
    // The trojan type and port 443 are defaults that, per the struct comment, give the node an
    // entry, so each case changes only what it tests.
    std::string type = "trojan";
    int32_t port = 443;
    std::string name;   // empty: n<index>
};

struct PickCase {
    const char* name;
    std::vector<PickNode> nodes;
    // Value of default_node_name before PickDefaultNode runs.
    std::string before;
    std::string expected;
};

std::ostream& operator<<(std::ostream& os, const PickCase& c) { return os << c.name; }

class PickDefaultNode : public ::testing::TestWithParam<PickCase> {};

TEST_P(PickDefaultNode, ChoosesTheLeastLoadedHongKongNodeTheCoreCanSelect)
{
    const PickCase& c = GetParam();
    NodeListResult list;
    list.default_node_name = c.before;
    for (size_t i = 0; i < c.nodes.size(); ++i) {
        ServiceNode node;
        // Names nodes n0, n1, … by index unless the case gives a name.
        node.name = c.nodes[i].name.empty() ? std::string("n").append(std::to_string(i)) : c.nodes[i].name;
        node.online_users = c.nodes[i].users;
        node.country_code = c.nodes[i].country;
        node.type = c.nodes[i].type;
        node.port = c.nodes[i].port;
        list.nodes.push_back(node);
    }
    // Copy taken to check that PickDefaultNode neither reorders nor drops nodes.
    const auto order = list.nodes;
    list.PickDefaultNode();
    EXPECT_EQ(list.default_node_name, c.expected);
    ASSERT_EQ(list.nodes.size(), order.size());
    for (size_t i = 0; i < order.size(); ++i)
        EXPECT_EQ(list.nodes[i].name, order[i].name) << "the list keeps the reply order";
}

// These cases pass over nodes with zero or negative users and the country "HK" as opposed to "hk",
// so n3 beats n2 in LowestInUse. With no candidate, an earlier name is kept only while it still
// names a node that gets an entry. Nodes without an entry are skipped: hysteria2, the name GLOBAL,
// ports 0, -1 and 2147483647, this shadowsocks node, and a second node reusing a name. A tie goes
// to the earlier node.
INSTANTIATE_TEST_SUITE_P(Cases, PickDefaultNode, ::testing::Values(
    PickCase{"LowestInUse", {{0, "hk"}, {5, "hk"}, {2, "HK"}, {3, "hk"}}, "", "n3"},
    PickCase{"NoneQualifiesKeepsEmpty", {{0, "hk"}, {1, "jp"}, {2, "us"}}, "", ""},
    PickCase{"NoneQualifiesKeepsAnEarlierNodeStillWritten", {{-4, "hk"}, {1, "jp"}}, "n1", "n1"},
    PickCase{"NoneQualifiesClearsAnEarlierNodeGone", {{-4, "hk"}, {1, "jp"}}, "old", ""},
    PickCase{"NoneQualifiesClearsAnEarlierNodeLeftOut", {{1, "jp"}, {0, "hk", "hysteria2", 443, "old"}}, "old", ""},
    PickCase{"EmptyListClearsEarlier", {}, "old", ""},
    PickCase{"ReplacesEarlier", {{7, "hk"}}, "old", "n0"},
    PickCase{"TieGoesToTheEarlierNode", {{9, "hk"}, {2, "hk"}, {2, "hk"}}, "", "n1"},
    // The least-loaded candidates get no entry: the next one the core can select wins.
    PickCase{"SkipsNodesLeftOutOfTheConfiguration",
        {{1, "hk", "hysteria2"}, {1, "hk", "trojan", 443, "GLOBAL"}, {1, "hk", "trojan", 0}, {2, "hk", "trojan", -1},
            {3, "hk", "trojan", 2147483647}, {6, "hk"}, {4, "hk", "shadowsocks"}},
        "", "n5"},
    PickCase{"SkipsTheSecondNodeOfAName", {{9, "jp", "trojan", 443, "same"}, {1, "hk", "v2ray", 443, "same"}, {5, "hk"}},
        "", "n2"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NodeListFirstEntry, IsTheFirstNodeTheCoreConfigurationGetsAnEntryFor)
{
    NodeListResult list;
    // An empty list yields an empty name.
    EXPECT_EQ(list.FirstNodeWithEntry(), "");
    // The DIRECT node is passed over for its name and the hysteria2 node for its type, so the
    // v2ray node is the first with an entry.
    for (const auto& [name, type] : std::vector<std::pair<std::string, std::string>>{
             {"DIRECT", "trojan"}, {"odd", "hysteria2"}, {"first", "v2ray"}, {"second", "trojan"}}) {
        ServiceNode node;
        node.name = name;
        node.type = type;
        node.port = 443;
        list.nodes.push_back(node);
    }
    EXPECT_EQ(list.FirstNodeWithEntry(), "first");
}

} // namespace
} // namespace records
