// The controller client against a controller whose answers the test sets: the requests it
// sends, the statuses it takes, the reading of odd replies, and a controller that is
// silent or not there at all.
#include "FakeController.h"
#include "Ports.h"
#include "ReportCapture.h"

#include "core/ClashApi.h"

#include <functional>
#include <tuple>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

using nlohmann::json;

namespace {

// The error code each read must raise when the controller answers with any status other than the
// one that read needs; every report in ReadsRaiseTheirReportOnAnyOtherStatus is compared with it.
constexpr HRESULT kStatusUnexpected = static_cast<HRESULT>(0x80190001u);
// The code carried by the reload's report when its path can't be turned into UTF-8, built from the
// shared Win32 error through HresultFromWin32.
constexpr HRESULT kNoUnicodeTranslation = HresultFromWin32(winerr::kNoUnicodeTranslation);
// Secret that every client in the fixture is built with; each request must carry it as "Bearer "
// followed by this text in its Authorization header.
const std::string kSecret = "0fabf4db4fc9e28984e52b5d08b5f9df";

// What a read ended in: a value, or the JSON library's exception of one kind.
enum class Outcome { Read, TypeError, OutOfRange, ParseError, OtherError };

// Runs one read and sorts how it ended, so the rule tables can name which nlohmann::json exception
// a malformed reply must lead to. A normal return is Read, and any exception outside the three
// listed, a FailureReport included, is OtherError.
Outcome Classify(const std::function<void()>& read)
{
    try {
        read();
        return Outcome::Read;
    } catch (const json::type_error&) {
        return Outcome::TypeError;
    } catch (const json::out_of_range&) {
        return Outcome::OutOfRange;
    } catch (const json::parse_error&) {
        return Outcome::ParseError;
    } catch (...) {
        return Outcome::OtherError;
    }
}

// Text for an outcome in failure messages; the final return is only reached for a value outside
// the five enumerators.
const char* Name(Outcome outcome)
{
    switch (outcome) {
    case Outcome::Read: return "read";
    case Outcome::TypeError: return "type_error";
    case Outcome::OutOfRange: return "out_of_range";
    case Outcome::ParseError: return "parse_error";
    case Outcome::OtherError: return "other error";
    }
    return "?";
}

// Fixture with a controller whose reply the test sets per path, a client aimed at its port with
// kSecret, and a capture of the failure records raised during the test.
class ClashApiRequests : public ::testing::Test {
protected:
    FakeController controller;
    // Declared after controller because its initializer reads controller's port, and members are
    // built in declaration order.
    ClashApi api{controller.port(), kSecret};
    ReportCapture reports;
};

TEST_F(ClashApiRequests, SendCompactJsonWithTheSecret)
{
    // Both targets of the writing calls answer 204, the only status those calls take as success.
    controller.answer("/configs", 204);
    controller.answer("/proxies/Proxy", 204);

    // Each case pairs a writing call with the method and the exact body it must send. Bodies are
    // compared byte for byte, so the JSON must be compact with no blanks. An unset mode, and a
    // level outside the enum such as 9, are both sent as null.
    struct Case {
        const char* what;
        std::function<bool()> call;
        const char* method;
        std::string body;
    } cases[] = {
        // Backslashes, quotes and control characters escaped as JSON requires; non-ASCII
        // text as its UTF-8 bytes.
        {"reload", [&] { return api.ReloadConfig(u"C:\\dir\\\"q\"\u00e9\u914d\n\t.yaml"); }, "PUT",
         "{\"path\":\"C:\\\\dir\\\\\\\"q\\\"\xC3\xA9\xE9\x85\x8D\\n\\t.yaml\"}"},
        {"select", [&] { return api.SelectProxy("\xE9\xA6\x99\xE6\xB8\xAF 01"); }, "PUT",
         "{\"name\":\"\xE9\xA6\x99\xE6\xB8\xAF 01\"}"},
        {"select empty", [&] { return api.SelectProxy(""); }, "PUT", R"({"name":""})"},
        {"mode", [&] { return api.SetMode(CoreMode::Rule); }, "PATCH", R"({"mode":"rule"})"},
        {"mode none", [&] { return api.SetMode(CoreMode::None); }, "PATCH", R"({"mode":null})"},
        {"level", [&] { return api.SetLogLevel(CoreLogLevel::Silent); }, "PATCH", R"({"log-level":"silent"})"},
        {"level 0", [&] { return api.SetLogLevel(CoreLogLevel::None); }, "PATCH", R"({"log-level":null})"},
        {"level 9", [&] { return api.SetLogLevel(static_cast<CoreLogLevel>(9)); }, "PATCH", R"({"log-level":null})"},
        {"allow-lan", [&] { return api.SetAllowLan(false); }, "PATCH", R"({"allow-lan":false})"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_TRUE(c.call());
        // Taken by value on each pass and only its last entry is checked, so requests left by
        // earlier cases don't matter.
        const auto sent = controller.requests();
        ASSERT_FALSE(sent.empty());
        const auto& request = sent.back();
        EXPECT_EQ(request.method, c.method);
        // Every PATCH and the reload go to /configs; the selections go to /proxies/Proxy.
        EXPECT_EQ(request.target, std::string(c.method) == "PATCH" || std::string(c.what) == "reload"
                                      ? "/configs" : "/proxies/Proxy");
        EXPECT_EQ(request.body, c.body);
        EXPECT_EQ(request.contentType, "application/json");
        EXPECT_EQ(request.authorization, "Bearer " + kSecret);
    }
    // No call may report, since each one got the status it expects.
    EXPECT_TRUE(reports.records().empty());
}

TEST_F(ClashApiRequests, ReadsAreGetsWithTheSecret)
{
    controller.answer("/version", 200, R"({"version":"v1.18"})");
    EXPECT_EQ(api.GetVersion(), "v1.18");

    // A node name from the service stays one path segment, whatever it holds.
    const std::string name = "HK 01/x?y#z&%";
    // The reply is set for the raw name; the check below shows what the client actually put in the
    // target.
    controller.answer("/proxies/" + name + "/delay", 200, R"({"delay":87})");
    EXPECT_EQ(api.GetDelay(name), 87);

    const auto sent = controller.requests();
    ASSERT_EQ(sent.size(), 2u);
    EXPECT_EQ(sent[0].method, "GET");
    EXPECT_EQ(sent[0].target, "/version");
    EXPECT_EQ(sent[1].method, "GET");
    // The blank, slash, question mark, hash, ampersand and percent in the name become %20, %2F,
    // %3F, %23, %26 and %25, so the name stays one segment. The query carries timeout 5000 and the
    // gstatic URL because this client was built without Tuning.
    EXPECT_EQ(sent[1].target,
              "/proxies/HK%2001%2Fx%3Fy%23z%26%25/delay?timeout=5000&url=http://www.gstatic.com/generate_204");
    for (const auto& request : sent) {
        EXPECT_EQ(request.authorization, "Bearer " + kSecret);
        // Reads carry the secret but never a body.
        EXPECT_TRUE(request.body.empty());
    }
}

TEST_F(ClashApiRequests, WithoutASecretNoAuthorizationIsSent)
{
    controller.answer("/proxies/Proxy", 204);
    // An empty secret means no Authorization header is sent at all, not one with an empty value.
    ClashApi open(controller.port(), "");
    EXPECT_TRUE(open.SelectProxy("a"));
    ASSERT_EQ(controller.requests().size(), 1u);
    EXPECT_FALSE(controller.requests()[0].hasAuthorization);
}

TEST_F(ClashApiRequests, OnlyTheExpectedStatusCounts)
{
    // Every writing call is true only for 204; 200 and 201 count as refusals just as redirects and
    // errors do.
    for (int status : {200, 201, 204, 301, 400, 401, 404, 500}) {
        SCOPED_TRACE(status);
        // A 204 reply has an empty body; all other statuses get a small JSON message.
        controller.answer("/configs", status, status == 204 ? "" : R"({"message":"no"})");
        controller.answer("/proxies/Proxy", status, status == 204 ? "" : R"({"message":"no"})");
        EXPECT_EQ(api.ReloadConfig(u"/a.yaml"), status == 204);
        EXPECT_EQ(api.SelectProxy("a"), status == 204);
        EXPECT_EQ(api.SetMode(CoreMode::Global), status == 204);
        EXPECT_EQ(api.SetLogLevel(CoreLogLevel::Info), status == 204);
        EXPECT_EQ(api.SetAllowLan(false), status == 204);
    }
    // A refusal is an answer, not a failure: nothing is reported.
    EXPECT_TRUE(reports.records().empty());
}

// For any status but 200, each read raises a FailureReport with kStatusUnexpected, the source
// "ClashApi" and its own recorded line. 204 is in the list, so a success status without body text
// still fails a read.
TEST_F(ClashApiRequests, ReadsRaiseTheirReportOnAnyOtherStatus)
{
    struct Case {
        const char* path;
        std::function<void()> read;
        int line;
    } cases[] = {
        {"/version", [&] { api.GetVersion(); }, 27},
        {"/configs", [&] { api.GetConfigs(); }, 38},
        {"/proxies", [&] { api.GetProxies(); }, 126},
        {"/proxies/p/delay", [&] { api.GetDelay("p"); }, 116},
    };
    for (const auto& c : cases) {
        for (int status : {204, 404, 500, 504}) {
            SCOPED_TRACE(std::string(c.path) + " " + std::to_string(status));
            // The body holds both version and delay, so the only thing wrong with the reply is its
            // status.
            controller.answer(c.path, status, R"({"version":"v","delay":1})");
            try {
                c.read();
                ADD_FAILURE() << "no failure report";
            } catch (const FailureReport& report) {
                EXPECT_EQ(report.GetErrorCode(), kStatusUnexpected);
                EXPECT_STREQ(report.Source(), "ClashApi");
                EXPECT_EQ(report.Line(), c.line);
            }
            // The same failure also reaches the capture as a record with matching source, line and
            // code.
            EXPECT_TRUE(reports.has("ClashApi", c.line, kStatusUnexpected));
        }
    }
}

TEST_F(ClashApiRequests, TextThatIsNotUnicodeSendsNothing)
{
    controller.answer("/proxies/Proxy", 204);
    // Not UTF-8: dropped without a report.
    EXPECT_FALSE(api.SelectProxy("bad \xFF\xFE name"));
    EXPECT_TRUE(reports.records().empty());

    // A lone surrogate in the path: false, and the report of the reload's boundary.
    std::u16string path = u"/home/user/config";
    path.push_back(static_cast<char16_t>(0xD800));
    path += u".yaml";
    EXPECT_FALSE(api.ReloadConfig(path));
    EXPECT_TRUE(reports.has("ClashApi", 61, kNoUnicodeTranslation));

    // The delay test's name: the conversion's own report, passed to the caller.
    EXPECT_THROW(api.GetDelay("\xC3"), FailureReport);

    // Each call in this test failed before anything was sent, so the controller saw no request.
    EXPECT_TRUE(controller.requests().empty());
}

TEST_F(ClashApiRequests, ConfigsReadingRules)
{
    // A complete /configs reply; each case changes or drops one of its fields.
    const json full = {{"port", 7890},  {"socks-port", 7891},  {"mixed-port", 0},
                       {"allow-lan", false}, {"mode", "rule"}, {"log-level", "info"}};
    auto with = [&](const char* key, json value) {
        json reply = full;
        reply[key] = std::move(value);
        return reply.dump();
    };
    auto without = [&](const char* key) {
        json reply = full;
        reply.erase(key);
        return reply.dump();
    };
    using Fields = std::tuple<uint16_t, uint16_t, uint16_t, bool, CoreMode, CoreLogLevel>;
    // Values read from the unchanged reply. The cases that only test number handling expect them
    // too: 7890.9 loses its fraction and becomes 7890, and 65536 + 7891 = 73427 keeps only its low
    // 16 bits, which give 7891.
    const Fields usual{7890, 7891, 0, false, CoreMode::Rule, CoreLogLevel::Info};
    // Ports take any JSON number or boolean and are narrowed to 16 bits, so -1 becomes 65535 and
    // true becomes 1. allow-lan must be a real boolean, so 1 is a type_error. Mode is matched
    // exactly and case-sensitively, so "Rule", unknown text or a number give None without an
    // error; a null level also gives None. A missing mixed-port, mode or log-level throws
    // out_of_range, text or null for a port throws type_error, and a body that isn't JSON, the
    // empty one included, throws parse_error.
    struct Case {
        const char* what;
        std::string body;
        Outcome outcome;
        Fields expected;
    } cases[] = {
        {"complete", full.dump(), Outcome::Read, usual},
        {"other values", with("allow-lan", true), Outcome::Read, {7890, 7891, 0, true, CoreMode::Rule, CoreLogLevel::Info}},
        {"fraction cut", with("port", 7890.9), Outcome::Read, usual},
        {"low 16 bits", with("socks-port", 65536 + 7891), Outcome::Read, usual},
        {"negative", with("mixed-port", -1), Outcome::Read, {7890, 7891, 65535, false, CoreMode::Rule, CoreLogLevel::Info}},
        {"boolean port", with("mixed-port", true), Outcome::Read, {7890, 7891, 1, false, CoreMode::Rule, CoreLogLevel::Info}},
        {"mode global", with("mode", "global"), Outcome::Read, {7890, 7891, 0, false, CoreMode::Global, CoreLogLevel::Info}},
        {"mode capital", with("mode", "Rule"), Outcome::Read, {7890, 7891, 0, false, CoreMode::None, CoreLogLevel::Info}},
        {"mode unknown", with("mode", "smart"), Outcome::Read, {7890, 7891, 0, false, CoreMode::None, CoreLogLevel::Info}},
        {"mode number", with("mode", 2), Outcome::Read, {7890, 7891, 0, false, CoreMode::None, CoreLogLevel::Info}},
        {"level silent", with("log-level", "silent"), Outcome::Read, {7890, 7891, 0, false, CoreMode::Rule, CoreLogLevel::Silent}},
        {"level null", with("log-level", nullptr), Outcome::Read, {7890, 7891, 0, false, CoreMode::Rule, CoreLogLevel::None}},
        {"no mixed-port", without("mixed-port"), Outcome::OutOfRange, {}},
        {"no mode", without("mode"), Outcome::OutOfRange, {}},
        {"no log-level", without("log-level"), Outcome::OutOfRange, {}},
        {"allow-lan 1", with("allow-lan", 1), Outcome::TypeError, {}},
        {"port text", with("port", "7890"), Outcome::TypeError, {}},
        {"port null", with("port", nullptr), Outcome::TypeError, {}},
        {"array", "[1,2]", Outcome::TypeError, {}},
        {"not JSON", "port: 7890", Outcome::ParseError, {}},
        {"empty", "", Outcome::ParseError, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller.answer("/configs", 200, c.body);
        CoreConfigs read;
        const Outcome outcome = Classify([&] { read = api.GetConfigs(); });
        EXPECT_EQ(outcome, c.outcome) << Name(outcome);
        // read is only written when GetConfigs returns, so fields are compared only when both the
        // expected and the actual outcome are Read.
        if (c.outcome == Outcome::Read && outcome == Outcome::Read) {
            EXPECT_EQ(Fields(read.port, read.socks_port, read.mixed_port, read.allow_lan, read.mode, read.log_level),
                      c.expected);
        }
    }
}

TEST_F(ClashApiRequests, ProxiesReadingRules)
{
    // A Selector named Proxy; each case edits this one entry and sends it as the only member of
    // proxies.
    const json selector = {{"name", "Proxy"},
                           {"type", "Selector"},
                           {"all", {"a", "b", "c"}},
                           {"history", json::array()},
                           {"now", "b"}};
    auto edited = [&](const std::function<void(json&)>& edit) {
        json proxy = selector;
        edit(proxy);
        return json{{"proxies", {{"Proxy", proxy}}}}.dump();
    };
    // Expected fields of the read entry, with history reduced to its list of delays.
    struct Expected {
        CoreProxyType type = CoreProxyType::None;
        std::vector<std::string> all;
        std::vector<int32_t> history;
        std::optional<std::string> now;
    };
    const Expected usual{CoreProxyType::Selector, {"a", "b", "c"}, {}, "b"};
    // all and now are read leniently. all is kept only when it is an array whose items are all
    // texts, otherwise it is empty; now is kept only when it is text, otherwise it is nullopt. An
    // unknown, null or differently cased type gives None. name, type, history and each entry's
    // delay are strict: a missing one throws out_of_range and one of the wrong kind throws
    // type_error. The same holds for proxies and its members.
    struct Case {
        const char* what;
        std::string body;
        Outcome outcome;
        Expected expected;
    } cases[] = {
        {"complete", edited([](json&) {}), Outcome::Read, usual},
        {"no all, no now", edited([](json& p) { p.erase("all"); p.erase("now"); }), Outcome::Read,
         {CoreProxyType::Selector, {}, {}, std::nullopt}},
        {"all not an array", edited([](json& p) { p["all"] = "a"; }), Outcome::Read,
         {CoreProxyType::Selector, {}, {}, "b"}},
        {"all with a number", edited([](json& p) { p["all"] = {"a", 2}; }), Outcome::Read,
         {CoreProxyType::Selector, {}, {}, "b"}},
        {"now not a text", edited([](json& p) { p["now"] = 5; }), Outcome::Read,
         {CoreProxyType::Selector, {"a", "b", "c"}, {}, std::nullopt}},
        {"now null", edited([](json& p) { p["now"] = nullptr; }), Outcome::Read,
         {CoreProxyType::Selector, {"a", "b", "c"}, {}, std::nullopt}},
        {"type unknown", edited([](json& p) { p["type"] = "Vless"; }), Outcome::Read,
         {CoreProxyType::None, {"a", "b", "c"}, {}, "b"}},
        {"type other case", edited([](json& p) { p["type"] = "selector"; }), Outcome::Read,
         {CoreProxyType::None, {"a", "b", "c"}, {}, "b"}},
        {"type null", edited([](json& p) { p["type"] = nullptr; }), Outcome::Read,
         {CoreProxyType::None, {"a", "b", "c"}, {}, "b"}},
        {"type relay", edited([](json& p) { p["type"] = "Relay"; }), Outcome::Read,
         {CoreProxyType::Relay, {"a", "b", "c"}, {}, "b"}},
        {"history kept in order", edited([](json& p) {
             // Entries are kept in order and only delay is taken from each, other keys being
             // ignored; 12.7 becomes 12 and -3 stays negative.
             p["history"] = {{{"time", "t"}, {"delay", 0}, {"meanDelay", 9}}, {{"delay", 12.7}}, {{"delay", -3}}};
         }),
         Outcome::Read, {CoreProxyType::Selector, {"a", "b", "c"}, {0, 12, -3}, "b"}},
        {"no history", edited([](json& p) { p.erase("history"); }), Outcome::OutOfRange, {}},
        {"history not an array", edited([](json& p) { p["history"] = json::object(); }), Outcome::TypeError, {}},
        {"entry without delay", edited([](json& p) { p["history"] = {{{"time", "t"}}}; }), Outcome::OutOfRange, {}},
        {"entry not an object", edited([](json& p) { p["history"] = {5}; }), Outcome::TypeError, {}},
        {"delay a text", edited([](json& p) { p["history"] = {{{"delay", "5"}}}; }), Outcome::TypeError, {}},
        {"no name", edited([](json& p) { p.erase("name"); }), Outcome::OutOfRange, {}},
        {"name a number", edited([](json& p) { p["name"] = 1; }), Outcome::TypeError, {}},
        {"no type", edited([](json& p) { p.erase("type"); }), Outcome::OutOfRange, {}},
        {"proxy not an object", R"({"proxies":{"Proxy":[]}})", Outcome::TypeError, {}},
        {"proxies not an object", R"({"proxies":[]})", Outcome::TypeError, {}},
        {"no proxies", R"({"providers":{}})", Outcome::OutOfRange, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        controller.answer("/proxies", 200, c.body);
        CoreProxies read;
        const Outcome outcome = Classify([&] { read = api.GetProxies(); });
        EXPECT_EQ(outcome, c.outcome) << Name(outcome);
        // Field checks need a successful read; a case that expects an error only checks its
        // outcome.
        if (c.outcome != Outcome::Read || outcome != Outcome::Read)
            continue;
        // ASSERT ends the test on a wrong count, so the at() below never meets a missing key.
        ASSERT_EQ(read.proxies.size(), 1u);
        const CoreProxy& proxy = read.proxies.at("Proxy");
        EXPECT_EQ(proxy.name, "Proxy");
        EXPECT_EQ(proxy.type, c.expected.type);
        EXPECT_EQ(proxy.all, c.expected.all);
        std::vector<int32_t> delays;
        for (const CoreDelay& d : proxy.history)
            delays.push_back(d.delay);
        EXPECT_EQ(delays, c.expected.history);
        EXPECT_EQ(proxy.now, c.expected.now);
    }
}

TEST_F(ClashApiRequests, ProxiesAreKeyedByMemberName)
{
    // The key is the member's name in the reply, even where the entry names itself otherwise.
    controller.answer("/proxies", 200,
                      R"({"proxies":{"x":{"name":"y","type":"Direct","history":[]},)"
                      R"("DIRECT":{"name":"DIRECT","type":"Direct","history":[]}}})");
    const CoreProxies read = api.GetProxies();
    ASSERT_EQ(read.proxies.size(), 2u);
    EXPECT_EQ(read.proxies.at("x").name, "y");
    // The type text "Direct" is read as CoreProxyType::Direct for both members, whatever key they
    // sit under.
    EXPECT_EQ(read.proxies.at("DIRECT").type, CoreProxyType::Direct);
}

TEST_F(ClashApiRequests, VersionAndDelayReadingRules)
{
    // delay is cut to 16 bits: 123.9 becomes 123, and 70000 wraps to 70000 - 65536 = 4464. Unlike
    // a port, true is refused as a type_error, as is text. A reply without delay throws
    // out_of_range and non-JSON throws parse_error. The version must be text, and extra keys are
    // ignored.
    struct Case {
        const char* path;
        std::string body;
        Outcome outcome;
        uint16_t delay;
    } cases[] = {
        {"/proxies/p/delay", R"({"delay":123})", Outcome::Read, 123},
        {"/proxies/p/delay", R"({"delay":123.9})", Outcome::Read, 123},
        {"/proxies/p/delay", R"({"delay":70000})", Outcome::Read, 70000 - 65536},
        {"/proxies/p/delay", R"({"delay":"12"})", Outcome::TypeError, 0},
        {"/proxies/p/delay", R"({"delay":true})", Outcome::TypeError, 0},
        {"/proxies/p/delay", R"({"message":"Timeout"})", Outcome::OutOfRange, 0},
        {"/proxies/p/delay", "delay", Outcome::ParseError, 0},
        {"/version", R"({"version":"1.0","meta":true})", Outcome::Read, 0},
        {"/version", R"({"version":1})", Outcome::TypeError, 0},
        {"/version", R"({})", Outcome::OutOfRange, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.body);
        controller.answer(c.path, 200, c.body);
        // Starts at 0 and stays 0 when the read throws and in the version cases, so one comparison
        // covers every case.
        uint16_t delay = 0;
        const Outcome outcome = Classify([&] {
            // The version is compared inside the lambda, so a wrong text fails the test while an
            // exception still reaches Classify.
            if (std::string(c.path) == "/version")
                EXPECT_EQ(api.GetVersion(), "1.0");
            else
                delay = api.GetDelay("p");
        });
        EXPECT_EQ(outcome, c.outcome) << Name(outcome);
        EXPECT_EQ(delay, c.delay);
    }
}

TEST(ClashApiTransport, ACoreThatNeverAnswersIsAFailedRequest)
{
    // Takes connections (the kernel completes them) and never says a word.
    velmor::test::ListeningSocket silent;
    ASSERT_TRUE(silent.ok());
    ReportCapture reports;
    // The 300 ms timeout in Tuning keeps each call on the silent socket short.
    ClashApi api(silent.port(), kSecret, ClashApi::Tuning{std::chrono::milliseconds(300)});

    EXPECT_FALSE(api.ReloadConfig(u"/home/user/config.yaml"));
    EXPECT_FALSE(api.SelectProxy("a"));
    EXPECT_FALSE(api.SetMode(CoreMode::Rule));
    // No answer is no status: no report from the two calls the connection manager makes.
    EXPECT_TRUE(reports.records().empty());
    // A read still raises its usual status report, with the same recorded line GetVersion uses for
    // a wrong status.
    try {
        api.GetVersion();
        ADD_FAILURE() << "no failure report";
    } catch (const FailureReport& report) {
        EXPECT_EQ(report.Line(), 27);
    }
}

TEST(ClashApiTransport, ACoreThatIsNotRunningIsFalseWithoutAReport)
{
    ReportCapture reports;
    // Nobody listens on a port just released.
    ClashApi api(velmor::test::PickFreePort(), kSecret);
    // A refused connection makes both writing calls false, and nothing is recorded.
    EXPECT_FALSE(api.ReloadConfig(u"/home/user/config.yaml"));
    EXPECT_FALSE(api.SelectProxy("a"));
    EXPECT_TRUE(reports.records().empty());
}

} // namespace
