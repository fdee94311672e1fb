/*
 * Tests the UTF-8 and UTF-16 conversions, checked folder creation and the path separator helpers.
 * Their failures are thrown as FailureReport objects. ReportOf runs one call with the failure sink
 * swapped for one that drops records, catches the report, and puts the previous sink back whether
 * the call threw or returned. Each caught report is checked for its error code, its source "Util"
 * and the line it records.
 */
#include "app/Util.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/FailureReport.h"

using velmor::test::TempDir;

namespace {

// Runs f and gives the failure report it raised (or fails the test).
template <class F>
FailureReport ReportOf(F&& f)
{
    auto previous = SetFailureSink([](const FailureRecord&) {});
    try {
        f();
    } catch (const FailureReport& report) {
        SetFailureSink(previous);
        return report;
    }
    SetFailureSink(previous);
    ADD_FAILURE() << "no failure report raised";
    // Only reached when f returned without throwing; the test is already marked failed, and an
    // empty report lets the caller's field checks still run.
    return FailureReport(0, "", 0);
}

constexpr HRESULT kNoTranslation = static_cast<HRESULT>(0x80070459);

TEST(Conversions, RoundTripsAndEmptyText)
{
    // Each pair must convert exactly in both directions, and empty text gives empty text rather
    // than a report.
    const std::pair<std::string, std::u16string> cases[] = {
        {"", u""},
        {"abc", u"abc"},
        {"/home/用户/数据", u"/home/用户/数据"},
        {"\xF0\x9F\x98\x80", u"\U0001F600"}, // outside the basic plane: a surrogate pair
    };
    for (const auto& [utf8, wide] : cases) {
        EXPECT_EQ(Utf8ToWide(utf8), wide);
        EXPECT_EQ(WideToUtf8(wide), utf8);
    }
}

TEST(Conversions, InvalidInputRaisesReportsAtTheirLines)
{
    // All four UTF-8 faults share one recorded line and both UTF-16 faults share another, so each
    // direction reports from one place with the same code.
    struct Case {
        const char* what;
        std::function<void()> call;
        int line;
    } cases[] = {
        {"lone continuation byte", [] { Utf8ToWide("\x80"); }, 20},
        {"truncated sequence", [] { Utf8ToWide("a\xE4\xB8"); }, 20},
        {"overlong form", [] { Utf8ToWide("\xC0\xAF"); }, 20},
        {"encoded surrogate", [] { Utf8ToWide("\xED\xA0\x80"); }, 20},
        {"unpaired high surrogate", [] { WideToUtf8(std::u16string(1, char16_t(0xD800)) + u"x"); }, 54},
        {"unpaired low surrogate", [] { WideToUtf8(std::u16string(1, char16_t(0xDC00))); }, 54},
    };
    for (const auto& c : cases) {
        FailureReport r = ReportOf(c.call);
        EXPECT_EQ(r.GetErrorCode(), kNoTranslation) << c.what;
        EXPECT_STREQ(r.Source(), "Util") << c.what;
        EXPECT_EQ(r.Line(), c.line) << c.what;
    }
}

TEST(CreateDirectoryChecked, ExistingFolderIsAcceptedAndFailuresCarryTheSystemError)
{
    TempDir dir;
    std::u16string path = Utf8ToWide(dir.path() + "/新建");
    EXPECT_NE(CreateDirectoryChecked(path), 0);
    // A second call on the folder just made also returns nonzero, so an existing folder counts as
    // success.
    EXPECT_NE(CreateDirectoryChecked(path), 0);
    struct stat st {};
    ASSERT_EQ(stat((dir.path() + "/新建").c_str(), &st), 0);
    EXPECT_TRUE(S_ISDIR(st.st_mode));

    FailureReport missingParent = ReportOf([&] { CreateDirectoryChecked(Utf8ToWide(dir.path() + "/a/b")); });
    EXPECT_EQ(missingParent.GetErrorCode(), static_cast<HRESULT>(0x80070003));
    EXPECT_STREQ(missingParent.Source(), "Util");
    EXPECT_EQ(missingParent.Line(), 105);

    // Access denied: a folder we may not write to (root may write anywhere but /sys).
    std::string denied;
    TempDir locked;
    // Root ignores mode bits, so for root the path is under /sys; otherwise the folder is made
    // read-and-execute only (0500) and the path names a child in it.
    if (geteuid() == 0) {
        denied = "/sys/velmor-test";
    } else {
        chmod(locked.path().c_str(), 0500);
        denied = locked.path() + "/x";
    }
    FailureReport accessDenied = ReportOf([&] { CreateDirectoryChecked(Utf8ToWide(denied)); });
    // Write permission is restored right after the call and before any check, so a failed check
    // leaves no locked folder behind.
    chmod(locked.path().c_str(), 0700);
    EXPECT_EQ(accessDenied.GetErrorCode(), static_cast<HRESULT>(0x80070005));
    EXPECT_EQ(accessDenied.Line(), 105);
}

TEST(PathSeparator, AllFormsAgree)
{
    EXPECT_EQ(std::u16string(PathSeparator()), u"/");
    EXPECT_EQ(PathSeparatorView(), u"/");
    EXPECT_EQ(PathSeparatorString(), u"/");
    std::u16string p = u"a";
    EXPECT_EQ(AppendPathSeparator(p), u"a/");
}

} // namespace
