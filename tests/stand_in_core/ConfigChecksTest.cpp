// What the stand-in core accepts and refuses, through PUT /configs on a running core and
// through the start file.
#include "CoreConfigs.h"
#include "StandInCore.h"
#include "SystemConventions.h"

#include <filesystem>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;
using velmor::test::StandInCore;

namespace {

// A valid ss node named a, written as a flow-style list item indented for the proxies section.
// Cases append it so that the only fault in a file is the one under test.
const std::string kSs = "  - {name: a, type: ss, server: s.example, port: 8388, cipher: aes-128-gcm, password: pw}\n";
// The select group Proxy whose single member is a. It is the default group for Body and the target
// of Body's default MATCH rule.
const std::string kGroupA = "  - {name: Proxy, type: select, proxies: [a]}\n";

// Builds a file body from its parts: extra top-level keys first, then proxies, proxy-groups and
// rules in that order. With only proxies given, the group and rule defaults refer to a node named
// a.
std::string Body(const std::string& proxies, const std::string& groups = kGroupA,
                 const std::string& rules = "  - MATCH,Proxy\n", const std::string& extra = "")
{
    // Plain concatenation with no escaping, so each part must already be YAML with its own indent
    // and line ends.
    return extra + "proxies:\n" + proxies + "proxy-groups:\n" + groups + "rules:\n" + rules;
}

// A vless node named a whose options text is placed after "uuid: u, " inside the braces. The
// caller passes one or more key: value pairs.
std::string Vless(const std::string& options)
{
    return "  - {name: a, type: vless, server: v.example, port: 443, uuid: u, " + options + "}\n";
}

struct Refusal {
    // Becomes the gtest name through PrintTo and the instantiation lambda, so it must be made of
    // letters, digits and underscores and be unique.
    const char* name;
    std::string body;     // after the listener and controller keys
    const char* reason;   // part of the 400 answer's message
};

// Only the part after the base keys is listed here. The test prepends the running core's baseYaml
// to each body.
std::vector<Refusal> Refusals()
{
    // The same literal key appears in the accepted vless case of EdgeShapesTheFamilyAccepts. The
    // refused variants therefore differ from an accepted key only by their cut, the trailing '=',
    // or the '+' in place of the last character.
    const std::string key = "Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw";
    // Each reason is matched as a substring of the 400 answer's message, so a short reason such as
    // "'port' must be" covers several messages. The ProxyNamed cases give a proxy a built-in name
    // and then add kSs so that the group still finds its member a. GroupNamedLikeProxy clashes a
    // group with the proxy a. The Raw cases put the bytes straight into the YAML text, outside any
    // escape.
    return {
        {"UnknownProxyType", Body("  - {name: a, type: hysteria9, server: s, port: 1}\n"), "unsupported proxy type"},
        {"SsWithoutPassword", Body("  - {name: a, type: ss, server: s, port: 1, cipher: aes-128-gcm}\n"),
         "'password' missing"},
        {"SsUnknownCipher", Body("  - {name: a, type: ss, server: s, port: 1, cipher: aes-512-gcm, password: p}\n"),
         "unknown method"},
        // Methods are looked up by their exact name.
        {"SsCipherInCapitals",
         Body("  - {name: a, type: ss, server: s, port: 1, cipher: AES-256-GCM, password: p}\n"), "unknown method"},
        {"PortAboveTheRange",
         Body("  - {name: a, type: ss, server: s, port: 2147483647, cipher: aes-128-gcm, password: p}\n"),
         "'port' must be a port"},
        {"PortBelowTheRange", Body("  - {name: a, type: trojan, server: s, port: -1, password: p}\n"),
         "'port' must be a port"},
        {"SsWithoutServer", Body("  - {name: a, type: ss, port: 1, cipher: aes-128-gcm, password: p}\n"),
         "'server' missing"},
        {"PortNotANumber", Body("  - {name: a, type: ss, server: s, port: https, cipher: aes-128-gcm, password: p}\n"),
         "'port' must be"},
        {"TrojanWithoutPassword", Body("  - {name: a, type: trojan, server: s, port: 443}\n"), "'password' missing"},
        {"VmessWithoutAlterId", Body("  - {name: a, type: vmess, server: s, port: 443, uuid: u, cipher: auto}\n"),
         "'alterId' missing"},
        {"VmessUnknownCipher",
         Body("  - {name: a, type: vmess, server: s, port: 443, uuid: u, alterId: 0, cipher: aes-256-cfb}\n"),
         "unsupported cipher"},
        {"VlessWithoutUuid", Body("  - {name: a, type: vless, server: s, port: 443}\n"), "'uuid' missing"},
        {"VlessOtherLongFlow", Body(Vless("flow: xtls-rprx-direct-udp443")), "unsupported xtls flow type"},
        {"VlessShortPublicKey", Body(Vless("reality-opts: {public-key: " + key.substr(0, 40) + "}")),
         "invalid REALITY public key"},
        {"VlessPaddedPublicKey", Body(Vless("reality-opts: {public-key: \"" + key + "=\"}")),
         "invalid REALITY public key"},
        {"VlessPublicKeyOfStandardAlphabet", Body(Vless("reality-opts: {public-key: \"" + key.substr(0, 42) + "+\"}")),
         "invalid REALITY public key"},
        {"VlessRealityWithoutKey", Body(Vless("reality-opts: {short-id: ab}")), "invalid REALITY public key"},
        {"DuplicateProxyName", Body(kSs + kSs), "is the duplicate name"},
        {"ProxyNamedDirect",
         Body("  - {name: DIRECT, type: trojan, server: s, port: 1, password: p}\n" + kSs), "is the duplicate name"},
        {"ProxyNamedReject",
         Body("  - {name: REJECT, type: trojan, server: s, port: 1, password: p}\n" + kSs), "is the duplicate name"},
        {"ProxyNamedRejectDrop",
         Body("  - {name: REJECT-DROP, type: trojan, server: s, port: 1, password: p}\n" + kSs), "is the duplicate name"},
        {"ProxyNamedPass",
         Body("  - {name: PASS, type: trojan, server: s, port: 1, password: p}\n" + kSs), "is the duplicate name"},
        {"ProxyNamedCompatible",
         Body("  - {name: COMPATIBLE, type: trojan, server: s, port: 1, password: p}\n" + kSs), "is the duplicate name"},
        {"ProxyNamedGlobal",
         Body("  - {name: GLOBAL, type: trojan, server: s, port: 1, password: p}\n" + kSs), "is the duplicate name"},
        {"GroupNamedLikeProxy", Body(kSs, kGroupA + "  - {name: a, type: select, proxies: [DIRECT]}\n"),
         "is the duplicate name"},
        {"GroupMemberMissing", Body(kSs, "  - {name: Proxy, type: select, proxies: [a, ghost]}\n"), "'ghost' not found"},
        {"GroupWithoutMembers", Body(kSs, "  - {name: Proxy, type: select, proxies: []}\n"),
         "'use' or 'proxies' missing"},
        {"GroupUnknownType", Body(kSs, "  - {name: Proxy, type: chain, proxies: [a]}\n"), "unsupported group type"},
        {"GroupLoop",
         Body(kSs, "  - {name: Proxy, type: select, proxies: [Inner]}\n  - {name: Inner, type: select, proxies: [Proxy]}\n"),
         "loop"},
        {"RuleUnknownType", Body(kSs, kGroupA, "  - HOST-MATCH,example.com,Proxy\n  - MATCH,Proxy\n"),
         "unsupported rule type"},
        {"RuleTargetMissing", Body(kSs, kGroupA, "  - MATCH,Nowhere\n"), "proxy 'Nowhere' not found"},
        {"RuleSetMissing", Body(kSs, kGroupA, "  - RULE-SET,gfw,Proxy\n  - MATCH,Proxy\n"), "rule set 'gfw' not found"},
        {"RuleBadAddressRange", Body(kSs, kGroupA, "  - IP-CIDR,10.0.0.0/33,DIRECT\n"), "invalid address range"},
        {"RuleWithoutTarget", Body(kSs, kGroupA, "  - DOMAIN-SUFFIX,example.com\n"), "target missing"},
        {"ProviderWithoutUrl",
         Body(kSs, kGroupA, "  - MATCH,Proxy\n", "rule-providers:\n  gfw: {type: http, behavior: domain, path: ./g.yaml}\n"),
         "'url' missing"},
        {"ProviderUnknownBehavior",
         Body(kSs, kGroupA, "  - MATCH,Proxy\n",
              "rule-providers:\n  gfw: {type: http, behavior: domains, url: 'http://r.example/g'}\n"),
         "unsupported behavior"},
        {"ProviderOutsideHome",
         Body(kSs, kGroupA, "  - MATCH,Proxy\n", "rule-providers:\n  gfw: {type: file, behavior: domain, path: ../../g.yaml}\n"),
         "path is not subpath of home directory or SAFE_PATHS"},
        {"UnknownMode", Body(kSs, kGroupA, "  - MATCH,Proxy\n", "mode: smart\n"), "invalid mode 'smart'"},
        {"UnknownLogLevel", Body(kSs, kGroupA, "  - MATCH,Proxy\n", "log-level: verbose\n"), "invalid log-level"},
        {"DnsFlagNotABoolean", Body(kSs, kGroupA, "  - MATCH,Proxy\n", "dns: {enable: maybe}\n"),
         "'dns.enable' must be true or false"},
        {"KeyWrittenTwice", Body(kSs, kGroupA, "  - MATCH,Proxy\n", "allow-lan: true\n"), "'allow-lan' already defined"},
        {"TunUnknownStack", Body(kSs, kGroupA, "  - MATCH,Proxy\n", "tun: {enable: true, stack: lwip}\n"),
         "invalid stack"},
        {"ProxiesNotASequence", "proxies: {a: 1}\n", "'proxies' must be a sequence"},
        {"BrokenYaml", "proxies: [a, b\nrules: {\n", "invalid YAML"},
        // What YAML takes only escaped, written raw: the whole file is refused, wherever it stands.
        {"RawDelInAName", Body("  - {name: \"del\x7fx\", type: ss, server: s, port: 1, cipher: aes-128-gcm, password: p}\n",
                              "  - {name: Proxy, type: select, proxies: [\"del\x7fx\"]}\n"),
         "unacceptable character #x007f"},
        {"RawNulInAPassword",
         Body("  - {name: a, type: ss, server: s, port: 1, cipher: aes-128-gcm, password: \"p" + std::string(1, '\0')
             + "w\"}\n"),
         "unacceptable character #x0000"},
        {"RawC1InAGroupMember", Body(kSs, "  - {name: Proxy, type: select, proxies: [a, \"\xc2\x80\"]}\n"),
         "unacceptable character #x0080"},
        {"RawNoncharacterInAComment", Body(kSs, kGroupA, "  - MATCH,Proxy # \xef\xbf\xbf\n"),
         "unacceptable character #xffff"},
        {"EncodedSurrogate", Body("  - {name: \"\xed\xa0\x80\", type: trojan, server: s, port: 1, password: p}\n"),
         "invalid UTF-8"},
        {"NotUtf8", Body("  - {name: \"\xff\", type: trojan, server: s, port: 1, password: p}\n"), "invalid UTF-8"},
    };
}

// Found by argument-dependent lookup in this namespace. It prints only the name, which keeps
// bodies holding raw NUL and control bytes out of gtest's output.
void PrintTo(const Refusal& refusal, std::ostream* out)
{
    *out << refusal.name;
}

// Has no state of its own; each parameter builds a fresh core in the test body.
class StandInRefusedConfig : public ::testing::TestWithParam<Refusal> {};

// The configuration in force before each refusal: not the defaults, so that a refused
// file that sneaks in anyway shows.
std::string GoodBody()
{
    // Two proxies and a mode and log level that differ from the controller defaults. Once the test
    // selects b, any reset caused by a refused reload shows in the mode, the log level, the
    // selection or the member list.
    return "mode: global\nlog-level: warning\nproxies:\n" + kSs +
           "  - {name: b, type: trojan, server: t.example, port: 443, password: pw}\n"
           "proxy-groups:\n  - {name: Proxy, type: select, proxies: [a, b]}\nrules:\n  - MATCH,Proxy\n";
}

// Loads a good file, makes a selection, then tries the bad file and checks that none of the good
// file's state was lost.
TEST_P(StandInRefusedConfig, AnswersTheReasonAndKeepsTheRunningConfiguration)
{
    StandInCore core;
    // ASSERT rather than EXPECT, because without the good file the checks after the refusal mean
    // nothing.
    ASSERT_EQ(core.call("PUT", "/configs", json{{"path", core.writeFile("good.yaml", core.baseYaml() + GoodBody())}}.dump())
                  .status,
              204);
    // Picks b, which is not the group's first member. A refused file that rebuilt the group would
    // show as now == "a".
    ASSERT_EQ(core.call("PUT", "/proxies/Proxy", R"({"name":"b"})").status, 204);

    // The bad file starts with the same base keys, so only the parameter's body differs from a
    // loadable file.
    const std::string bad = core.writeFile("bad.yaml", core.baseYaml() + GetParam().body);
    auto reply = core.call("PUT", "/configs", json{{"path", bad}}.dump());
    ASSERT_EQ(reply.status, 400) << reply.body;
    // at("message") throws if the answer lacks a message field, which also fails the test.
    EXPECT_NE(json::parse(reply.body).at("message").get<std::string>().find(GetParam().reason), std::string::npos)
        << reply.body;

    // Reads back the settings that the good file set, after the refusal.
    auto configs = json::parse(core.call("GET", "/configs").body);
    EXPECT_EQ(configs.at("mode"), "global");
    EXPECT_EQ(configs.at("log-level"), "warning");
    auto group = json::parse(core.call("GET", "/proxies/Proxy").body);
    EXPECT_EQ(group.at("now"), "b");
    // Members are listed in file order, a then b.
    EXPECT_EQ(group.at("all"), json::array({"a", "b"}));
}

// The lambda turns each Refusal's name into the instantiated test's name.
INSTANTIATE_TEST_SUITE_P(EachCheck, StandInRefusedConfig, ::testing::ValuesIn(Refusals()),
                         [](const auto& info) { return std::string(info.param.name); });

// Requests that fail on the path or on the file's shape, before any key is checked.
TEST(StandInConfigPath, RelativeMissingEmptyAndOddFilesAreRefused)
{
    StandInCore core;
    struct Case {
        json body;
        const char* reason;
    } cases[] = {
        {json{{"path", "config.yaml"}}, "not an absolute path"},
        {json{{"path", core.home() + "/no-such.yaml"}}, "cannot read configuration file"},
        {json{{"path", core.writeFile("empty.yaml", "")}}, "is empty"},
        {json{{"path", core.writeFile("list.yaml", "- port: 1\n")}}, "must be a map"},
    };
    // EXPECT inside the loop, so every case is tried and reported even after one fails.
    for (const auto& c : cases) {
        auto reply = core.call("PUT", "/configs", c.body.dump());
        EXPECT_EQ(reply.status, 400) << c.body;
        // Searches the whole reply body rather than the message field.
        EXPECT_NE(reply.body.find(c.reason), std::string::npos) << reply.body;
    }
    // A body that is not JSON at all; only the status is checked.
    EXPECT_EQ(core.call("PUT", "/configs", "not json").status, 400);
    // The core still runs on its start file.
    EXPECT_EQ(json::parse(core.call("GET", "/configs").body).at("port"), core.httpPort());
}

// Checks where a loaded file may live: under the core's home, or under a SAFE_PATHS entry.
TEST(StandInConfigPath, FilesOutsideTheHomeFolderNeedSafePaths)
{
    // Both folders lie outside any core's home. Only the trusting core lists other and elsewhere
    // in SAFE_PATHS.
    velmor::test::TempDir elsewhere;
    velmor::test::TempDir other;
    // The same sections that Body builds by default: node a, group Proxy and MATCH,Proxy.
    const std::string nodes = "proxies:\n" + kSs + "proxy-groups:\n" + kGroupA + "rules:\n  - MATCH,Proxy\n";
    auto load = [](const StandInCore& core, const std::string& path) {
        return core.call("PUT", "/configs", json{{"path", path}}.dump());
    };

    // Started with no SAFE_PATHS in its environment.
    StandInCore strict;
    const std::string outside = elsewhere.file("config.yaml");
    // Written with WriteFile rather than core.writeFile, so the file lands outside the home
    // folder.
    velmor::test::WriteFile(outside, strict.baseYaml() + nodes);
    auto refused = load(strict, outside);
    EXPECT_EQ(refused.status, 400);
    // The whole message is compared, and it ends with the path exactly as it was sent.
    EXPECT_EQ(json::parse(refused.body).at("message"), "path is not subpath of home directory or SAFE_PATHS: " + outside);
    // Climbing out of the home folder by name is outside too.
    EXPECT_EQ(load(strict, strict.home() + "/../" + std::filesystem::path(elsewhere.path()).filename().string() +
                               "/config.yaml").status,
              400);
    // Control case: the same content inside the home folder loads.
    EXPECT_EQ(load(strict, strict.writeFile("inside.yaml", strict.baseYaml() + nodes)).status, 204);

    // SAFE_PATHS is a list like PATH; empty and relative entries count for nothing, and a
    // folder whose name only begins like a listed one is not below it.
    const std::string sep = velmor::test::kPathListSeparator;
    // The SAFE_PATHS value is two empty entries, relative/dir, other, and elsewhere with a
    // trailing slash. Only the last entry covers the file, so the trailing slash must still match
    // the folder's contents.
    StandInCore trusting(
        {.env = {{"SAFE_PATHS", sep + sep + "relative/dir" + sep + other.path() + sep + elsewhere.path() + "/"}}});
    // Rewritten with this core's base keys, since each core has its own baseYaml.
    velmor::test::WriteFile(outside, trusting.baseYaml() + nodes);
    // The core's output is shown if the load fails.
    EXPECT_EQ(load(trusting, outside).status, 204) << trusting.process().output();
    // A folder whose path begins with the full text of the listed elsewhere entry, minus its
    // slash.
    std::filesystem::create_directory(elsewhere.path() + "-sibling");
    const std::string sibling = elsewhere.path() + "-sibling/config.yaml";
    velmor::test::WriteFile(sibling, trusting.baseYaml() + nodes);
    // Refused even though its path string starts with a listed folder.
    EXPECT_EQ(load(trusting, sibling).status, 400);
    // The sibling lies outside both TempDirs, so it is removed here.
    std::filesystem::remove_all(elsewhere.path() + "-sibling");
}

// Files shaped the way the program writes them, for both proxy modes, loaded one after the other
// into one core.
TEST(StandInAcceptedConfig, ProgramStyleFilesLoadInBothProxyModes)
{
    StandInCore core;
    for (bool tun : {false, true}) {
        // Labels any failure in this pass with its mode.
        SCOPED_TRACE(tun ? "tun" : "system proxy");
        // CR LF line ends and no final line end, as the program writes them.
        const std::string path =
            core.writeFile(tun ? "tun_config.yaml" : "config.yaml",
                           velmor::test::AsWrittenByProgram(core.baseYaml() + velmor::test::ProgramFullBody(tun)));
        // Sent with force=true in the query.
        auto reply = core.call("PUT", "/configs?force=true", json{{"path", path}}.dump());
        // Both the reply and the core's output are shown on failure.
        ASSERT_EQ(reply.status, 204) << reply.body << core.process().output();

        auto proxies = json::parse(core.call("GET", "/proxies").body).at("proxies");
        // Each node type is reported by its display name.
        EXPECT_EQ(proxies.at("香港 01").at("type"), "Shadowsocks");
        EXPECT_EQ(proxies.at("trojan-1").at("type"), "Trojan");
        EXPECT_EQ(proxies.at("vmess-1").at("type"), "Vmess");
        EXPECT_EQ(proxies.at("vless-1").at("type"), "Vless");
        // Members in file order.
        EXPECT_EQ(proxies.at("Proxy").at("all"), json::array({"香港 01", "trojan-1", "vmess-1", "vless-1"}));
        // With nothing selected, now is the first member.
        EXPECT_EQ(proxies.at("Proxy").at("now"), "香港 01");
    }
    // HTTP rule lists are named, not fetched: they load as "not loaded".
    auto providers = json::parse(core.call("GET", "/providers/rules").body).at("providers");
    // Counted after the last load, the tun file.
    ASSERT_EQ(providers.size(), 5u);
    for (const auto& [name, provider] : providers.items())
        EXPECT_FALSE(provider.at("loaded").get<bool>()) << name;
}

// Files near the edges that must load without a 400.
TEST(StandInAcceptedConfig, EdgeShapesTheFamilyAccepts)
{
    StandInCore core;
    // Each case is written to the same c.yaml in turn, overwriting the previous one, and is
    // prefixed with the base keys.
    const std::string cases[] = {
        // No node gave an entry: empty proxies and a group holding only DIRECT.
        "proxies: []\nproxy-groups:\n  - {name: Proxy, type: select, proxies: [DIRECT]}\nrules:\n  - MATCH,Proxy\n",
        // Service texts that look like other YAML types stay names.
        "proxies:\n  - {name: \"true\", type: trojan, server: s, port: 1, password: p}\n"
        "  - {name: \"123\", type: trojan, server: s, port: 1, password: \"0x1F\"}\n"
        "proxy-groups:\n  - {name: Proxy, type: select, proxies: [\"true\", \"123\"]}\nrules:\n  - MATCH,Proxy\n",
        // Unknown keys are ignored; a missing file provider does not refuse the file.
        "future-key: {anything: [1, 2]}\nproxies:\n" + kSs + "proxy-groups:\n" + kGroupA +
            "rule-providers:\n  local: {type: file, behavior: domain, path: ./ruleset/missing.yaml}\n"
            "rules:\n  - RULE-SET,local,Proxy\n  - GEOIP,CN,DIRECT\n  - MATCH,Proxy\n",
        // The vision flow with a suffix, a flow shorter than the family's check, a short id.
        "proxies:\n" + Vless("flow: xtls-rprx-vision-udp443") + 
            "  - {name: b, type: vless, server: v, port: 1, uuid: u, flow: xtls-rprx, reality-opts: "
            "{public-key: Z84J2IelR9ch3k8VtlVhhs5ycBUlXA7wHBWcBrjqnAw, short-id: 0123abcd}}\n"
            "proxy-groups:\n  - {name: Proxy, type: select, proxies: [a, b]}\nrules:\n  - MATCH,Proxy\n",
        // The base configuration alone.
        "",
    };
    for (const auto& body : cases) {
        auto reply = core.call("PUT", "/configs", json{{"path", core.writeFile("c.yaml", core.baseYaml() + body)}}.dump());
        // The body is printed with the reply when a case is refused.
        EXPECT_EQ(reply.status, 204) << body << "\n" << reply.body;
    }
    // The last case is the base configuration alone. Proxy's absence shows that its load replaced
    // the groups from the earlier cases.
    auto proxies = json::parse(core.call("GET", "/proxies").body).at("proxies");
    EXPECT_FALSE(proxies.contains("Proxy"));
}

// One broken start file, given to the core binary at launch.
struct StartFailure {
    const char* name;
    std::optional<std::string> content;   // nullopt: the file does not exist
    const char* reason;
};

// Gives each instantiated case its name in gtest output.
void PrintTo(const StartFailure& failure, std::ostream* out)
{
    *out << failure.name;
}

class StandInBrokenStartFile : public ::testing::TestWithParam<StartFailure> {};

// Launches the binary directly instead of through StandInCore, since start-up is expected to fail.
TEST_P(StandInBrokenStartFile, EndsWithNonZeroExitAndSaysWhy)
{
    velmor::test::TempDir home;
    const std::string file = home.file("config_info.yaml");
    // With no content the file is never created, which makes the Missing case.
    if (GetParam().content)
        velmor::test::WriteFile(file, *GetParam().content);
    // The start file comes through -f and the home folder through -d.
    velmor::test::ChildProcess core({velmor::test::BinPath("Assets/syscode"), "-f", file, "-d", home.path()});
    // Waits up to 20 seconds. An empty result, checked next, means no exit code was obtained in
    // that time.
    auto code = core.exitCode(std::chrono::seconds(20));
    ASSERT_TRUE(code.has_value());
    // Only a positive code passes; zero or a negative code fails.
    EXPECT_GT(*code, 0);
    EXPECT_NE(core.output().find(GetParam().reason), std::string::npos) << core.output();
}

// BadMode sets a valid port: 0 so that the mode is the only fault. BadController gives
// external-controller as a bare number.
INSTANTIATE_TEST_SUITE_P(
    EachProblem, StandInBrokenStartFile,
    ::testing::Values(StartFailure{"Missing", std::nullopt, "cannot read configuration file"},
                      StartFailure{"Empty", std::string(), "is empty"},
                      StartFailure{"BrokenYaml", std::string("port: [1\n"), "invalid YAML"},
                      StartFailure{"BadMode", std::string("port: 0\nmode: fast\n"), "invalid mode"},
                      StartFailure{"BadController", std::string("external-controller: 9090\n"),
                                   "invalid external-controller"}),
    [](const auto& info) { return std::string(info.param.name); });

// An unknown flag must end the binary with exit code 2 and print usage text.
TEST(StandInCommandLine, UnknownFlagIsAUsageError)
{
    velmor::test::ChildProcess core({velmor::test::BinPath("Assets/syscode"), "-x", "1"});
    // Compares the optional exit code with 2. An empty result does not equal 2.
    EXPECT_EQ(core.exitCode(std::chrono::seconds(20)), 2);
    EXPECT_NE(core.output().find("usage:"), std::string::npos);
}

} // namespace
