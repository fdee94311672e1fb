/*
 * Checks how SystemConfig builds its login, ticket and affiliate links from each one's base field,
 * its tag and the held credentials, and that the tutorial link is the stored text as it is. The
 * table covers tag handling, percent-encoding of email and password, and how an embedded NUL cuts
 * a text. A decoding round trip then checks that any password comes back intact from the link.
 */
#include "service/records/SystemConfig.h"

#include <string>

#include <gtest/gtest.h>

namespace records {
namespace {

struct LinkCase {
    const char* name;
    std::string base;
    int32_t tag;
    // The first text is sent as email and the second as password.
    HeldCredentials held;
    std::u16string expected;
};

std::ostream& operator<<(std::ostream& os, const LinkCase& c) { return os << c.name; }

class CredentialLinks : public ::testing::TestWithParam<LinkCase> {};

// The login, ticket and affiliate links are built alike from their own base field.
TEST_P(CredentialLinks, CarryTheHeldCredentialsUnlessTagIsOne)
{
    const LinkCase& c = GetParam();
    SystemConfig config;
    config.tag = c.tag;
    config.user_login_url = c.base;
    config.user_ticket = c.base;
    config.affurl = c.base;
    config.user_tutorial = "https://l.example/tutorial";
    EXPECT_EQ(config.LoginUrl(c.held), c.expected);
    EXPECT_EQ(config.TicketUrl(c.held), c.expected);
    EXPECT_EQ(config.AffiliateUrl(c.held), c.expected);
    EXPECT_EQ(config.TutorialUrl(), u"https://l.example/tutorial");
}

// Tag 1 returns the base alone; tags 0 and 2 append ?email=…&password= with both values
// percent-encoded as UTF-8 bytes. Letters, digits and - _ . ~ stay as they are. A base that
// already holds a query still gets a second ?. Any text after a NUL, in the base or in either
// credential, is dropped.
INSTANTIATE_TEST_SUITE_P(Cases, CredentialLinks, ::testing::Values(
    LinkCase{"Tag0", "https://l.example/p", 0, {"me@x.example", "secret"},
        u"https://l.example/p?email=me%40x.example&password=secret"},
    LinkCase{"Tag1", "https://l.example/p", 1, {"me@x.example", "secret"}, u"https://l.example/p"},
    LinkCase{"OtherTag", "https://l.example/p", 2, {"a", "b"}, u"https://l.example/p?email=a&password=b"},
    LinkCase{"EmptyPassword", "https://l.example/p", 0, {"a", ""}, u"https://l.example/p?email=a&password="},
    LinkCase{"EmptyEverything", "", 0, {"", ""}, u"?email=&password="},
    LinkCase{"SpecialCharacters", "https://l.example/p", 0, {"a+b@x.example", "p&w#1+ =%?/"},
        u"https://l.example/p?email=a%2Bb%40x.example&password=p%26w%231%2B%20%3D%25%3F%2F"},
    LinkCase{"NonAsciiPassword", "https://l.example/p", 0, {"a", "密码"},
        u"https://l.example/p?email=a&password=%E5%AF%86%E7%A0%81"},
    LinkCase{"UnreservedStay", "https://l.example/p", 0, {"A-z_0.9~", "x"},
        u"https://l.example/p?email=A-z_0.9~&password=x"},
    LinkCase{"BaseWithQuery", "https://l.example/p?lang=zh", 0, {"a", "b"},
        u"https://l.example/p?lang=zh?email=a&password=b"},
    LinkCase{"NonAsciiBase", "https://l.example/用户", 1, {"a", "b"}, u"https://l.example/用户"},
    LinkCase{"BaseEndsAtNul", std::string("https://l.example/p\0tail", 24), 1, {"a", "b"}, u"https://l.example/p"},
    LinkCase{"HeldTextsEndAtNul", "b", 0, {std::string("a\0x", 3), std::string("p\0y", 3)}, u"b?email=a&password=p"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LinksTest, AFreshRecordStillCarriesTheCredentials)
{
    // A default record has an empty base and a tag other than 1, so the link is the query alone
    // and the tutorial link is empty.
    const SystemConfig config;
    EXPECT_EQ(config.LoginUrl({"e", "p"}), u"?email=e&password=p");
    EXPECT_EQ(config.TutorialUrl(), u"");
}

// Whatever the password holds, the service gets back exactly that text from the link.
TEST(LinksTest, TheServiceDecodesTheSameCredentials)
{
    // Minimal percent-decoder: %XX becomes one byte and any other code unit is copied as one char.
    // It assumes every % is followed by two hex digits, which holds for the links built here.
    const auto decode = [](std::u16string_view encoded) {
        std::string out;
        for (size_t i = 0; i < encoded.size(); ++i) {
            if (encoded[i] == u'%') {
                out.push_back(static_cast<char>(std::stoi(std::string(encoded.begin() + i + 1, encoded.begin() + i + 3), nullptr, 16)));
                i += 2;
            } else {
                out.push_back(static_cast<char>(encoded[i]));
            }
        }
        return out;
    };
    SystemConfig config;
    config.user_login_url = "https://l.example/p";
    for (const std::string password : {"a&b", "c#d", "e+f", "g h", "i=j&email=k", "100%", "密码&"}) {
        const std::u16string link = config.LoginUrl({"me@x.example", password});
        // Adding 7 skips "?email="; below, pw + 10 skips "&password=".
        const size_t email = link.find(u"?email=") + 7;
        const size_t pw = link.find(u"&password=");
        // Only one & may follow the email, so a & inside the password must be encoded or it would
        // start a new parameter.
        ASSERT_EQ(link.find(u'&', email), pw) << "only one parameter break in the link";
        EXPECT_EQ(decode(std::u16string_view(link).substr(email, pw - email)), "me@x.example");
        EXPECT_EQ(decode(std::u16string_view(link).substr(pw + 10)), password);
        EXPECT_EQ(link.find(u'#'), std::u16string::npos);
    }
}

} // namespace
} // namespace records
