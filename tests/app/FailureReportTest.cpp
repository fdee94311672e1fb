/*
 * Checks how failures become HRESULTs and reports. A catch-all boundary turns each kind of thrown
 * object into a code and sends one record to the failure sink, which these tests swap for a
 * collector. Success codes raise nothing, and a report can be made without raising, with a
 * printf-style message. An exception of no known kind ends the process, and the default sink
 * writes nothing to standard error when no debugger is attached.
 */
#include "app/FailureReport.h"

#include <cstdio>
#include <new>
#include <stdexcept>

#include <fcntl.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"

namespace {

// For its lifetime this installs a sink that collects records, and on destruction it puts back the
// sink it replaced, so each case sees only its own records.
struct Captured {
    std::vector<FailureRecord> reports;
    FailureSink previous;
    Captured()
    {
        previous = SetFailureSink([this](const FailureRecord& r) { reports.push_back(r); });
    }
    ~Captured() { SetFailureSink(previous); }
};

HRESULT CatchAtBoundary(const std::function<void()>& f)
{
    try {
        f();
    } catch (...) {
        // Whatever was caught, the returned code and the record carry this source name and line,
        // which the table checks for every case.
        return ReportCaughtException("Boundary", 77);
    }
    return 0;
}

TEST(FailureReports, ABoundaryTurnsWhatItCaughtIntoAnHresult)
{
    // Win32 code 5 is expected as 0x80070005, the usual HRESULT packing of a Win32 code; only the
    // plain std::exception case expects a message, its what() after a prefix.
    struct Case {
        const char* what;
        std::function<void()> raise;
        HRESULT expected;
        std::string message;
    } cases[] = {
        {"failure report keeps its code", [] { ThrowWin32(5, "Util", 105); }, static_cast<HRESULT>(0x80070005), ""},
        {"raised HRESULT unchanged", [] { ThrowIfFailed(static_cast<HRESULT>(0x80004005), "X", 1); },
            static_cast<HRESULT>(0x80004005), ""},
        {"allocation failure", [] { throw std::bad_alloc(); }, kE_OUTOFMEMORY, ""},
        {"other standard exception", [] { throw std::runtime_error("disk on fire"); }, static_cast<HRESULT>(0x8007023E),
            "std::exception: disk on fire"},
    };
    for (const auto& c : cases) {
        // A fresh collector for each case keeps the previous case's records out of back().
        Captured cap;
        EXPECT_EQ(CatchAtBoundary(c.raise), c.expected) << c.what;
        ASSERT_FALSE(cap.reports.empty()) << c.what;
        const FailureRecord& last = cap.reports.back();
        EXPECT_EQ(last.hr, c.expected) << c.what;
        EXPECT_EQ(last.source, "Boundary") << c.what;
        EXPECT_EQ(last.line, 77) << c.what;
        EXPECT_EQ(last.message, c.message) << c.what;
    }
}

TEST(FailureReports, ASuccessfulHresultRaisesNothing)
{
    EXPECT_NO_THROW(ThrowIfFailed(0, "X", 1));
    // 1 is a success code too, since only negative HRESULTs count as failures.
    EXPECT_NO_THROW(ThrowIfFailed(1, "X", 1));
}

TEST(FailureReports, ReportWithoutRaisingFormatsItsMessage)
{
    Captured cap;
    ReportFailure(kE_FAIL, "CLashConfig", 300, "core ended after %d ms", 1200);
    ASSERT_EQ(cap.reports.size(), 1u);
    EXPECT_EQ(cap.reports[0].message, "core ended after 1200 ms");
    EXPECT_EQ(FormatFailure(cap.reports[0]), "CLashConfig(300): Failure HRESULT 0x80004005 Msg:[core ended after 1200 ms]\n");
}

TEST(FailureReportsDeathTest, AnUnknownExceptionAtABoundaryEndsTheProcess)
{
    // The threadsafe style reruns the test binary for the dying statement instead of forking a
    // process that may already have threads.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_DEATH(CatchAtBoundary([] { throw CNewException{}; }), "");
}

TEST(FailureReports, WithoutADebuggerAReportShowsNothing)
{
    // The default sink: standard error only while a debugger is attached (none is here).
    velmor::test::TempDir dir;
    std::string path = dir.file("stderr");
    // Flushing first keeps earlier buffered output out of the capture file; stderr is then pointed
    // at the file, and the duplicate kept in saved restores it afterwards.
    std::fflush(stderr);
    int saved = dup(STDERR_FILENO);
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    dup2(fd, STDERR_FILENO);
    close(fd);
    ReportFailure(kE_FAIL, "X", 1, "invisible");
    try {
        ThrowWin32(2, "X", 2);
    } catch (const FailureReport&) {
    }
    // Anything still buffered is pushed into the file before stderr is restored, so an empty file
    // shows that neither the plain report nor the thrown one printed anything.
    std::fflush(stderr);
    dup2(saved, STDERR_FILENO);
    close(saved);
    EXPECT_EQ(velmor::test::ReadFile(path), "");
}

} // namespace
