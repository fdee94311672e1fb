// The core host block between the program and its core host: what one side writes the
// other reads back, at the offsets and in the byte order both instances rely on.
#include <algorithm>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "core/CoreHostBlock.h"

namespace {

struct LaunchCase {
    const char* name;
    std::u16string executable;
    std::u16string commandLine;
};

class CoreHostBlockRoundTrip : public testing::TestWithParam<LaunchCase> {};

// The block as the program makes it: what the shared memory held before (not zeroes),
// then the launch written over it.
std::vector<unsigned char> Encoded(const CoreHostBlock& launch)
{
    std::vector<unsigned char> bytes(launch.Size(), 0xA5);
    launch.Encode(bytes.data());
    return bytes;
}

TEST_P(CoreHostBlockRoundTrip, TheCoreHostReadsWhatTheProgramWrote)
{
    const CoreHostBlock launch{GetParam().executable, GetParam().commandLine};
    const size_t texts = 2 * (launch.executable.size() + 1) + 2 * (launch.commandLine.size() + 1);
    EXPECT_EQ(launch.Size(), std::max<size_t>(16, texts));

    const std::vector<unsigned char> bytes = Encoded(launch);
    const CoreHostBlock read = CoreHostBlock::Decode(bytes.data(), bytes.size());
    EXPECT_EQ(read.executable, launch.executable);
    EXPECT_EQ(read.commandLine, launch.commandLine);

    // UTF-16 little-endian, each text ended by a 16-bit 0, the command line right after the path.
    const size_t line = 2 * (launch.executable.size() + 1);
    for (size_t i = 0; i < launch.executable.size(); ++i) {
        EXPECT_EQ(bytes[2 * i], launch.executable[i] & 0xFF);
        EXPECT_EQ(bytes[2 * i + 1], launch.executable[i] >> 8);
    }
    EXPECT_EQ(bytes[line - 2], 0);
    EXPECT_EQ(bytes[line - 1], 0);
    if (!launch.commandLine.empty()) {
        EXPECT_EQ(bytes[line], launch.commandLine[0] & 0xFF);
        EXPECT_EQ(bytes[line + 1], launch.commandLine[0] >> 8);
    }
    EXPECT_EQ(bytes[texts - 2], 0);
    EXPECT_EQ(bytes[texts - 1], 0);
}

INSTANTIATE_TEST_SUITE_P(Launches, CoreHostBlockRoundTrip,
    testing::Values(LaunchCase{"Empty", u"", u""},
        LaunchCase{"Short", u"/a", u"\"a\""},
        LaunchCase{"Posix", u"/opt/velmor/Assets/syscode",
            u"\"syscode\" -d \"/opt/velmor/Assets\" -f \"/home/u/.config/Orvanta/Config/config_info.yaml\""},
        LaunchCase{"Windows", u"C:\\Program Files\\velmor\\Assets\\syscode.exe",
            u"\"syscode.exe\" -d \"C:\\Program Files\\velmor\\Assets\\\" -f \"C:\\配置\\config.yaml\""},
        // Characters beyond the basic plane travel as their two surrogates.
        LaunchCase{"Wide", u"/数据/\U0001F600/syscode", u"\"syscode\" -f \"/数据/\U0001F600/c.yaml\""}),
    [](const testing::TestParamInfo<LaunchCase>& info) { return std::string(info.param.name); });

TEST(CoreHostBlock, AReportOverThePathReadsBackAtItsOffsets)
{
    const CoreHostBlock launch{u"/opt/velmor/Assets/syscode", u"\"syscode\""};
    const std::vector<unsigned char> before = Encoded(launch);
    std::vector<unsigned char> bytes = before;
    const CoreHostReport written{0x01020304u, 0x0A0B0C0Du, 0x1122334455667788ull};
    written.Encode(bytes.data());

    const CoreHostReport read = CoreHostReport::Decode(bytes.data());
    EXPECT_EQ(read.processId, written.processId);
    EXPECT_EQ(read.threadId, written.threadId);
    EXPECT_EQ(read.consoleWindow, written.consoleWindow);
    // Process id at 0, thread id at 4, console at 8, little-endian as both instances run.
    EXPECT_EQ(std::vector<unsigned char>(bytes.begin(), bytes.begin() + CoreHostReport::kSize),
        (std::vector<unsigned char>{0x04, 0x03, 0x02, 0x01, 0x0D, 0x0C, 0x0B, 0x0A,
            0x88, 0x77, 0x66, 0x55, 0x44, 0x33, 0x22, 0x11}));
    // The rest of the block is as the program left it.
    EXPECT_TRUE(std::equal(bytes.begin() + CoreHostReport::kSize, bytes.end(), before.begin() + CoreHostReport::kSize));
}

TEST(CoreHostBlock, AFailedCoreHostLeavesItsWholeHresult)
{
    std::vector<unsigned char> bytes = Encoded({u"/a", u""});
    EXPECT_FALSE(Failed(DecodeCoreHostFailure(bytes.data()))) << "a path is no failure";

    const HRESULT notFound = HresultFromWin32(winerr::kFileNotFound);
    EncodeCoreHostFailure(notFound, bytes.data(), bytes.size());
    EXPECT_EQ(DecodeCoreHostFailure(bytes.data()), notFound);

    // A block too small for it is left alone.
    unsigned char small[3] = {1, 2, 3};
    EncodeCoreHostFailure(notFound, small, sizeof small);
    EXPECT_EQ(small[0], 1);
    EXPECT_EQ(small[2], 3);
}

TEST(CoreHostBlock, ATextWithoutItsEndStopsAtTheEndOfTheBlock)
{
    // What a block cut short would hold: "abc" and no 16-bit 0, or half a code unit.
    for (const std::vector<unsigned char>& bytes : {std::vector<unsigned char>{'a', 0, 'b', 0, 'c', 0},
             std::vector<unsigned char>{'a', 0, 'b', 0, 'c'}}) {
        const CoreHostBlock read = CoreHostBlock::Decode(bytes.data(), bytes.size());
        EXPECT_EQ(read.executable, (bytes.size() == 6 ? u"abc" : u"ab"));
        EXPECT_EQ(read.commandLine, u"");
    }
    const std::vector<unsigned char> pathOnly{'/', 0, 0, 0, 'x', 0};
    const CoreHostBlock read = CoreHostBlock::Decode(pathOnly.data(), pathOnly.size());
    EXPECT_EQ(read.executable, u"/");
    EXPECT_EQ(read.commandLine, u"x");
}

} // namespace
