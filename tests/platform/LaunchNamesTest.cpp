#include "platform/LaunchNames.h"

#include <string>

#include <gtest/gtest.h>

#include "platform/ConsoleChannel.h"
#include "platform/CoreHostIpc.h"

namespace {

using platform::LaunchObject;

// Every name of a launch is made from its GUID and read back to the same GUID; a name of
// another object, of another length or form, or without the prefix reads as none.
TEST(LaunchNames, EachNameIsMadeFromTheGuidAndReadBack)
{
    const std::string guid = platform::NewGuidText();
    ASSERT_EQ(guid.size(), platform::kLaunchGuidLength);
    EXPECT_EQ(platform::LaunchName(guid, LaunchObject::kBlock), guid + "F");
    EXPECT_EQ(platform::LaunchName(guid, LaunchObject::kEvent), guid + "E");
    EXPECT_EQ(platform::LaunchName(guid, LaunchObject::kChannel), guid + "C");
    for (LaunchObject object : {LaunchObject::kBlock, LaunchObject::kEvent, LaunchObject::kChannel}) {
        const std::string name = platform::LaunchName(guid, object);
        EXPECT_EQ(platform::LaunchGuidOf(name, object), guid) << name;
        EXPECT_EQ(platform::LaunchGuidOf("velmor." + name, object, "velmor."), guid) << name;
        EXPECT_EQ(platform::LaunchGuidOf(name, object, "velmor."), "") << name;
        EXPECT_EQ(platform::LaunchGuidOf("x" + name, object), "") << name;
        EXPECT_EQ(platform::LaunchGuidOf(name + "x", object), "") << name;
    }
    EXPECT_EQ(platform::LaunchGuidOf(guid + "F", LaunchObject::kEvent), "");
    EXPECT_EQ(platform::LaunchGuidOf(guid.substr(1) + "xF", LaunchObject::kBlock), "") << "no opening brace";
    EXPECT_EQ(platform::LaunchGuidOf(guid.substr(0, platform::kLaunchGuidLength - 1) + "xF", LaunchObject::kBlock), "") << "no closing brace";
    EXPECT_EQ(platform::LaunchGuidOf("F", LaunchObject::kBlock), "");
    EXPECT_EQ(platform::LaunchGuidOf("", LaunchObject::kBlock), "");

    // The files of the private runtime folder carry the prefix; the console channel is one.
    EXPECT_EQ(platform::RuntimeFileName("x"), "velmor.x");
    const std::string dir = platform::PrivateRuntimeDir();
    ASSERT_FALSE(dir.empty());
    EXPECT_EQ(platform::RuntimePath("x"), dir + "/velmor.x");
    EXPECT_EQ(platform::ConsoleChannelPath(guid), dir + "/velmor." + guid + "C");
}

// "{8-4-4-4-12}" in upper-case hexadecimal, fresh each time.
TEST(LaunchNames, AGuidIsBracedUpperCaseAndFresh)
{
    const std::string guid = platform::NewGuidText();
    ASSERT_EQ(guid.size(), platform::kLaunchGuidLength);
    for (size_t i = 0; i < guid.size(); ++i) {
        const char c = guid[i];
        if (i == 0)
            EXPECT_EQ(c, '{');
        else if (i == guid.size() - 1)
            EXPECT_EQ(c, '}');
        else if (i == 9 || i == 14 || i == 19 || i == 24)
            EXPECT_EQ(c, '-') << i;
        else
            EXPECT_TRUE((c >= '0' && c <= '9') || (c >= 'A' && c <= 'F')) << guid;
    }
    EXPECT_NE(platform::NewGuidText(), guid);
}

} // namespace
