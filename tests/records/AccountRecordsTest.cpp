/*
 * Drives the readers of SystemConfig, AccountInfo and VersionInfo through table-driven gtest
 * cases. Each parameterized test seeds msg with kSentinel before the call. A case whose expected
 * message is nullopt therefore checks that the reader left msg alone, and any other case checks
 * the exact text it stored. Field tests read one good reply and compare every stored field. The
 * last group reads a good reply, then a rejected one, and requires every field except msg to be
 * unchanged, so a reader must not store values from a reply it goes on to reject.
 */
#include <optional>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "service/records/AccountInfo.h"
#include "service/records/SystemConfig.h"
#include "service/records/VersionInfo.h"

namespace records {
namespace {

// Seeded into msg before each read; a case expecting nullopt passes only if the reader leaves
// exactly this text in place.
const std::u16string kSentinel = u"earlier text";
// Text SystemConfig::Parse is expected to store for a reply it cannot read, including a refusal
// that carries no msg. AccountInfo::Parse expects the next text, and both ParseResult and
// VersionInfo::Parse expect the shorter one after it.
const std::u16string kConfigUnreadable = u"解析数据错误,网络问题重启软件或者使用备用软件";
const std::u16string kLoginUnreadable = u"解析数据错误,网络问题,重新登录或者使用备用软件";
const std::u16string kUnreadable = u"解析数据错误";

// One case of a reader that answers true or false: the verdict and the message after it
// (nullopt: the message is left as it was).
struct ReaderCase {
    const char* name;
    std::string reply;
    bool ok;
    std::optional<std::u16string> msg;
};

// Lets gtest print a failing parameter by its case name instead of dumping the struct's bytes.
std::ostream& operator<<(std::ostream& os, const ReaderCase& c) { return os << c.name; }

// ---- SystemConfig ----

const std::string kConfig = R"({"ret":1,"msg":"","data":{"user_login_url":"https://l.example/login",)"
                            R"("affurl":"https://l.example/aff","user_ticket":"https://l.example/t",)"
                            R"("user_reg":"https://l.example/reg","user_reset":"https://l.example/reset",)"
                            R"("user_tutorial":"https://l.example/tut","tag":1}})";

class SystemConfigParse : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(SystemConfigParse, GivesVerdictAndMessage)
{
    const ReaderCase& c = GetParam();
    SystemConfig config;
    config.msg = kSentinel;
    EXPECT_EQ(config.Parse(c.reply), c.ok);
    // value_or turns a nullopt expectation into kSentinel, so one assertion covers both a stored
    // message and an untouched one.
    EXPECT_EQ(config.msg, c.msg.value_or(kSentinel));
}

// EmptyBody is the only SystemConfig case that fails yet leaves msg untouched. RetTrue accepts a
// boolean ret, while RetText refuses a quoted "1". TagBeyond32Bits sends 3000000000, above the
// int32 maximum 2147483647, and expects a refusal rather than a wrapped value. The final lambda
// names each instance after its case.
INSTANTIATE_TEST_SUITE_P(Cases, SystemConfigParse, ::testing::Values(
    ReaderCase{"Complete", kConfig, true, std::nullopt},
    ReaderCase{"RetTrue", R"({"ret":true,"data":{"user_login_url":"","affurl":"","user_ticket":"","user_reg":"",)"
        R"("user_reset":"","user_tutorial":"","tag":0}})", true, std::nullopt},
    ReaderCase{"EmptyBody", "", false, std::nullopt},
    ReaderCase{"Refused", R"({"ret":0,"msg":"维护中"})", false, u"维护中"},
    ReaderCase{"RefusedWithoutMsg", R"({"ret":0})", false, kConfigUnreadable},
    ReaderCase{"RetText", R"({"ret":"1","data":{}})", false, kConfigUnreadable},
    ReaderCase{"NoData", R"({"ret":1})", false, kConfigUnreadable},
    ReaderCase{"DataText", R"({"ret":1,"data":"x"})", false, kConfigUnreadable},
    ReaderCase{"WithoutTag", R"({"ret":1,"data":{"user_login_url":"a","affurl":"b","user_ticket":"c",)"
        R"("user_reg":"d","user_reset":"e","user_tutorial":"f"}})", false, kConfigUnreadable},
    ReaderCase{"TagBeyond32Bits", R"({"ret":1,"data":{"user_login_url":"a","affurl":"b","user_ticket":"c",)"
        R"("user_reg":"d","user_reset":"e","user_tutorial":"f","tag":3000000000}})", false, kConfigUnreadable},
    ReaderCase{"NotJson", "{", false, kConfigUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// Reads the complete reply and checks that each of the seven data keys lands in the field of the
// same name.
TEST(SystemConfigTest, StoresTheSevenFields)
{
    SystemConfig config;
    ASSERT_TRUE(config.Parse(kConfig));
    EXPECT_EQ(config.user_login_url, "https://l.example/login");
    EXPECT_EQ(config.affurl, "https://l.example/aff");
    EXPECT_EQ(config.user_ticket, "https://l.example/t");
    EXPECT_EQ(config.user_reg, "https://l.example/reg");
    EXPECT_EQ(config.user_reset, "https://l.example/reset");
    EXPECT_EQ(config.user_tutorial, "https://l.example/tut");
    EXPECT_EQ(config.tag, 1);
}

// ---- AccountInfo::Parse ----

const std::string kLogin = R"({"ret":1,"msg":"登录成功","data":{"access_token":"tok","affurl":"a","swoftdownload":"s",)"
                           R"("clash_config":"c","user_login_url":"u","user":{"id":42,"account":"me@x.example",)"
                           R"("expired_at":"2030-01-01","passwd":"p","unusedTraffic":"10GB","uuid":"uu",)"
                           R"("level":"vip","port":1080.6,"enable":true}}})";

class AccountParse : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(AccountParse, GivesVerdictAndMessage)
{
    const ReaderCase& c = GetParam();
    AccountInfo account;
    account.msg = kSentinel;
    EXPECT_EQ(account.Parse(c.reply), c.ok);
    EXPECT_EQ(account.msg, c.msg.value_or(kSentinel));
}

// Returns kLogin with the first occurrence of from replaced by to. from must occur in kLogin,
// since a find returning npos would make replace throw std::out_of_range.
std::string LoginWith(const std::string& from, const std::string& to)
{
    std::string reply = kLogin;
    return reply.replace(reply.find(from), from.size(), to);
}

// RefusedNullMsg shows that a null msg counts as unreadable, not as an empty refusal. UserText
// keeps a user object under another key, so only the kind of "user" is wrong. IdBeyond32Bits
// writes 1e20, far outside int32, and must be refused rather than truncated.
INSTANTIATE_TEST_SUITE_P(Cases, AccountParse, ::testing::Values(
    ReaderCase{"Complete", kLogin, true, std::nullopt},
    ReaderCase{"EmptyBody", "", false, std::nullopt},
    ReaderCase{"Refused", R"({"ret":0,"msg":"密码错误"})", false, u"密码错误"},
    ReaderCase{"RefusedNullMsg", R"({"ret":0,"msg":null})", false, kLoginUnreadable},
    ReaderCase{"ExpiredAtNumber", LoginWith(R"("2030-01-01")", "20300101"), false, kLoginUnreadable},
    ReaderCase{"WithoutUser", R"({"ret":1,"data":{"access_token":"t","affurl":"a","swoftdownload":"s",)"
        R"("clash_config":"c","user_login_url":"u"}})", false, kLoginUnreadable},
    ReaderCase{"UserText", LoginWith(R"("user":{)", R"("user":"x","u":{)"), false, kLoginUnreadable},
    ReaderCase{"IdBeyond32Bits", LoginWith(R"("id":42)", R"("id":1e20)"), false, kLoginUnreadable},
    ReaderCase{"DataArray", R"({"ret":1,"data":[]})", false, kLoginUnreadable},
    ReaderCase{"TopLevelText", R"("ret")", false, kLoginUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

// port is sent as 1080.6 and stored as 1080, so a fractional number is truncated; enable is sent
// as true and stored as 1.
TEST(AccountInfoTest, StoresEveryField)
{
    AccountInfo account;
    ASSERT_TRUE(account.Parse(kLogin));
    EXPECT_EQ(account.access_token, "tok");
    EXPECT_EQ(account.affurl, "a");
    EXPECT_EQ(account.swoftdownload, "s");
    EXPECT_EQ(account.clash_config, "c");
    EXPECT_EQ(account.user_login_url, "u");
    EXPECT_EQ(account.id, 42);
    EXPECT_EQ(account.account, "me@x.example");
    EXPECT_EQ(account.expired_at, "2030-01-01");
    EXPECT_EQ(account.passwd, "p");
    EXPECT_EQ(account.unusedTraffic, "10GB");
    EXPECT_EQ(account.uuid, "uu");
    EXPECT_EQ(account.level, "vip");
    EXPECT_EQ(account.port, 1080);
    EXPECT_EQ(account.enable, 1);
}

// ---- AccountInfo::ParseResult ----

struct ResultCase {
    const char* name;
    std::string reply;
    // Value ParseResult is expected to return: 200 for success, the truncated ret for a refusal,
    // and -1 for a reply it cannot read.
    int32_t code;
    std::optional<std::u16string> msg;
};

std::ostream& operator<<(std::ostream& os, const ResultCase& c) { return os << c.name; }

class AccountParseResult : public ::testing::TestWithParam<ResultCase> {};

TEST_P(AccountParseResult, GivesCodeAndMessage)
{
    const ResultCase& c = GetParam();
    AccountInfo account;
    account.msg = kSentinel;
    // access_token is seeded as well; ParseResult only reports the outcome, so the token must
    // survive every case.
    account.access_token = "kept";
    EXPECT_EQ(account.ParseResult(c.reply), c.code);
    EXPECT_EQ(account.msg, c.msg.value_or(kSentinel));
    EXPECT_EQ(account.access_token, "kept");
}

// SuccessMsgNotRead shows that with ret 1 neither msg nor data is looked at, even though both have
// the wrong kind. In RefusedNegativeFloat, -2.5 truncates toward zero to -2. In RetBeyond32Bits,
// -2147483649 is one below the int32 minimum and yields -1. A refusal without msg also yields -1,
// and EmptyBody yields -1 while leaving msg untouched.
INSTANTIATE_TEST_SUITE_P(Cases, AccountParseResult, ::testing::Values(
    ResultCase{"Success", R"({"ret":1})", 200, std::nullopt},
    ResultCase{"SuccessMsgNotRead", R"({"ret":1,"msg":5,"data":"x"})", 200, std::nullopt},
    ResultCase{"Refused", R"({"ret":0,"msg":"账户已禁用"})", 0, u"账户已禁用"},
    ResultCase{"Refused401", R"({"ret":401,"msg":"token"})", 401, u"token"},
    ResultCase{"RefusedNegativeFloat", R"({"ret":-2.5,"msg":"m"})", -2, u"m"},
    ResultCase{"RefusedWithoutMsg", R"({"ret":0})", -1, kUnreadable},
    ResultCase{"RetBeyond32Bits", R"({"ret":-2147483649,"msg":"m"})", -1, kUnreadable},
    ResultCase{"RetText", R"({"ret":"1"})", -1, kUnreadable},
    ResultCase{"NotJson", "ret=1", -1, kUnreadable},
    ResultCase{"EmptyBody", "", -1, std::nullopt}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- VersionInfo ----

class VersionParse : public ::testing::TestWithParam<ReaderCase> {};

TEST_P(VersionParse, GivesVerdictAndMessage)
{
    const ReaderCase& c = GetParam();
    VersionInfo version;
    version.msg = kSentinel;
    EXPECT_EQ(version.Parse(c.reply), c.ok);
    EXPECT_EQ(version.msg, c.msg.value_or(kSentinel));
}

// In RefusedShowsOwnVersion, a ret of 0 makes the reader store a fixed text carrying the program's
// own version instead of the reply's msg. RefusedNumberMsg shows that a msg that is not a string
// still makes the reply unreadable. A null data is unreadable too.
INSTANTIATE_TEST_SUITE_P(Cases, VersionParse, ::testing::Values(
    ReaderCase{"Complete", R"({"ret":1,"data":{"appversion":"1.4.0","appdownload":"https://d.example",)"
        R"("appmsg":"新版本","versionupdate":1}})", true, std::nullopt},
    ReaderCase{"EmptyBody", "", false, std::nullopt},
    ReaderCase{"RefusedShowsOwnVersion", R"({"ret":0,"msg":"whatever"})", false, u"当前版本号:1.3.0"},
    ReaderCase{"RefusedNumberMsg", R"({"ret":0,"msg":5})", false, kUnreadable},
    ReaderCase{"VersionUpdateText", R"({"ret":1,"data":{"appversion":"1","appdownload":"d","appmsg":"m",)"
        R"("versionupdate":"1"}})", false, kUnreadable},
    ReaderCase{"NoData", R"({"ret":1,"data":null})", false, kUnreadable}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(VersionInfoTest, StoresTheFourFields)
{
    VersionInfo version;
    // A ret of 1.2 still counts as success, and versionupdate -0.7 truncates toward zero to 0.
    ASSERT_TRUE(version.Parse(R"({"ret":1.2,"data":{"appversion":"1.4.0","appdownload":"https://d.example",)"
                              R"("appmsg":"新版本","versionupdate":-0.7}})"));
    EXPECT_EQ(version.appversion, "1.4.0");
    EXPECT_EQ(version.appdownload, "https://d.example");
    EXPECT_EQ(version.appmsg, "新版本");
    EXPECT_EQ(version.versionupdate, 0);
}

// ---- Rejected replies after a good one ----

// Every field of a record but its message, to compare whole records.
auto FieldsOf(const SystemConfig& c)
{
    return std::tuple(c.user_reg, c.user_reset, c.user_login_url, c.affurl, c.user_ticket, c.user_tutorial, c.tag);
}
auto FieldsOf(const AccountInfo& a)
{
    return std::tuple(a.account, a.expired_at, a.passwd, a.unusedTraffic, a.uuid, a.level, a.access_token, a.enable,
        a.affurl, a.swoftdownload, a.clash_config, a.user_login_url, a.id, a.port);
}
auto FieldsOf(const VersionInfo& v)
{
    return std::tuple(v.appversion, v.appdownload, v.appmsg, v.versionupdate);
}

struct RejectedCase {
    const char* name;
    std::string reply;
};

// A reply that is rejected, however far it was read, leaves every field as the good reply
// before it left them: a rejected login never puts a new token beside the old expiry.
template <class Record>
void ExpectRejectedRepliesChangeNoField(const std::string& good, const std::vector<RejectedCase>& rejected)
{
    for (const RejectedCase& c : rejected) {
        SCOPED_TRACE(c.name);
        // Each rejected reply gets a fresh record, so leftovers of one case cannot hide or cause a
        // failure in another.
        Record record;
        ASSERT_TRUE(record.Parse(good));
        // Snapshot taken after the good read. Comparing the tuples checks every field at once, and
        // msg is left out because a rejection may rewrite it.
        const auto before = FieldsOf(record);
        EXPECT_FALSE(record.Parse(c.reply));
        EXPECT_EQ(FieldsOf(record), before);
    }
}

// The reply with each text "from" made "to": a second good reply whose values all differ,
// so that whatever a rejected one stored would show.
std::string Changed(std::string reply, const std::vector<std::pair<std::string, std::string>>& changes)
{
    for (const auto& [from, to] : changes) {
        size_t at = reply.find(from);
        // A from that never occurs fails the test here, so an entry that matches nothing cannot
        // silently leave the reply identical to the good one.
        EXPECT_NE(at, std::string::npos) << from;
        // Replaces every occurrence, resuming the search just past the inserted text, so a to that
        // contains from is not replaced again. For example, the single domain change in kConfig
        // rewrites all six values that contain it.
        for (; at != std::string::npos; at = reply.find(from, at + to.size()))
            reply.replace(at, from.size(), to);
    }
    return reply;
}

TEST(RejectedReplies, LeaveTheSystemConfigurationAsTheGoodOneLeftIt)
{
    // other differs from kConfig in every link but keeps tag 1, so any link a rejected reply
    // stored would show in the comparison.
    const std::string other = Changed(kConfig, {{"l.example", "m.example"}});
    // The wrong-kind and missing tag cases break the last key, after all six links have been read,
    // which catches a reader that stores fields as it goes. The null case breaks a key in the
    // middle, and "not JSON" drops the closing brace.
    ExpectRejectedRepliesChangeNoField<SystemConfig>(kConfig, {
        {"the last key of the wrong kind", Changed(other, {{R"("tag":1)", R"("tag":"1")"}})},
        {"the last key missing", Changed(other, {{R"(,"tag":1)", ""}})},
        {"a key in the middle null", Changed(other, {{R"("https://m.example/reg")", "null"}})},
        {"refused", R"({"ret":0,"msg":"维护中"})"},
        {"refused without a message", R"({"ret":0,"data":{"user_login_url":"x"}})"},
        {"not JSON", other.substr(0, other.size() - 1)},
    });
}

TEST(RejectedReplies, LeaveTheAccountAsTheGoodOneLeftIt)
{
    // Changes token, id, account, expiry, traffic, port and enable. A port of 2080 and an enable
    // of 0 differ from the good reply's stored 1080 and 1, so a leaked value is visible.
    const std::string other = Changed(kLogin, {{R"("tok")", R"("tok-2")"}, {R"("id":42)", R"("id":43)"},
        {"me@x.example", "you@x.example"}, {"2030-01-01", "2031-02-02"}, {"10GB", "20GB"},
        {R"("port":1080.6)", R"("port":2080)"}, {R"("enable":true)", R"("enable":0)"}});
    // The enable case breaks the last key, so every other field has been read before the reply
    // fails. The refusal carries an access_token in data that must not be stored, and "not JSON"
    // drops the last two closing braces.
    ExpectRejectedRepliesChangeNoField<AccountInfo>(kLogin, {
        {"enable not a number (the last key)", Changed(other, {{R"("enable":0)", R"("enable":"yes")"}})},
        {"expired_at a number", Changed(other, {{R"("2031-02-02")", "20310202"}})},
        {"without user", Changed(other, {{R"("user":{)", R"("u":{)"}})},
        {"port beyond 32 bits", Changed(other, {{R"("port":2080)", R"("port":1e12)"}})},
        {"refused", R"({"ret":0,"msg":"密码错误","data":{"access_token":"t"}})"},
        {"not JSON", other.substr(0, other.size() - 2)},
    });
}

TEST(RejectedReplies, LeaveTheVersionAsTheGoodOneLeftIt)
{
    const std::string good = R"({"ret":1,"data":{"appversion":"1.4.0","appdownload":"https://d.example",)"
                             R"("appmsg":"新版本","versionupdate":1}})";
    // other changes each string field, while versionupdate stays 1 until a case alters it.
    const std::string other = Changed(good, {{"1.4.0", "1.5.0"}, {"d.example", "e.example"}, {"新版本", "更新"}});
    // In "data an array", the new version sits inside an array; the reader must reject it without
    // storing that value.
    ExpectRejectedRepliesChangeNoField<VersionInfo>(good, {
        {"versionupdate a text (the last key)", Changed(other, {{R"("versionupdate":1)", R"("versionupdate":"0")"}})},
        {"appmsg null", Changed(other, {{R"("更新")", "null"}})},
        {"refused", R"({"ret":0,"msg":"x","data":{"appversion":"9"}})"},
        {"data an array", R"({"ret":1,"data":["1.5.0"]})"},
    });
}

} // namespace
} // namespace records
