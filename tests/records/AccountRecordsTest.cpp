#include <optional>
#include <string>

#include <gtest/gtest.h>

#include "service/records/AccountInfo.h"
#include "service/records/SystemConfig.h"
#include "service/records/VersionInfo.h"

namespace records {
namespace {

const std::u16string kSentinel = u"earlier text";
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
    EXPECT_EQ(config.msg, c.msg.value_or(kSentinel));
}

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

TEST(SystemConfigTest, AFailurePartWayKeepsWhatWasReadBeforeIt)
{
    SystemConfig config;
    config.tag = 7;
    EXPECT_FALSE(config.Parse(R"({"ret":1,"data":{"user_login_url":"a","affurl":"b","user_ticket":"c",)"
                              R"("user_reg":"d","user_reset":"e","user_tutorial":"f","tag":"1"}})"));
    EXPECT_EQ(config.user_login_url, "a");
    EXPECT_EQ(config.user_tutorial, "f");
    EXPECT_EQ(config.tag, 7);

    // "affurl" is the second key read: the first is stored, the rest keep their values.
    EXPECT_FALSE(config.Parse(R"({"ret":1,"data":{"user_login_url":"new","affurl":null,"user_ticket":"x"}})"));
    EXPECT_EQ(config.user_login_url, "new");
    EXPECT_EQ(config.affurl, "b");
    EXPECT_EQ(config.user_ticket, "c");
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

std::string LoginWith(const std::string& from, const std::string& to)
{
    std::string reply = kLogin;
    return reply.replace(reply.find(from), from.size(), to);
}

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

TEST(AccountInfoTest, AFailurePartWayKeepsTheTokenReadBeforeIt)
{
    AccountInfo account;
    account.passwd = "old";
    EXPECT_FALSE(account.Parse(LoginWith(R"("2030-01-01")", "20300101")));
    // Read before "expired_at": stored. Read after it: as before.
    EXPECT_EQ(account.access_token, "tok");
    EXPECT_EQ(account.id, 42);
    EXPECT_EQ(account.account, "me@x.example");
    EXPECT_EQ(account.passwd, "old");
    EXPECT_EQ(account.port, 0);
}

// ---- AccountInfo::ParseResult ----

struct ResultCase {
    const char* name;
    std::string reply;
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
    account.access_token = "kept";
    EXPECT_EQ(account.ParseResult(c.reply), c.code);
    EXPECT_EQ(account.msg, c.msg.value_or(kSentinel));
    EXPECT_EQ(account.access_token, "kept");
}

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
    ASSERT_TRUE(version.Parse(R"({"ret":1.2,"data":{"appversion":"1.4.0","appdownload":"https://d.example",)"
                              R"("appmsg":"新版本","versionupdate":-0.7}})"));
    EXPECT_EQ(version.appversion, "1.4.0");
    EXPECT_EQ(version.appdownload, "https://d.example");
    EXPECT_EQ(version.appmsg, "新版本");
    EXPECT_EQ(version.versionupdate, 0);
}

} // namespace
} // namespace records
