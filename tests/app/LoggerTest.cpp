/*
 * Checks the text log. Each opened logger appends a start line to log/log.txt under the current
 * folder, then one tagged, timestamped line per message, leaving out debug lines. It creates
 * nothing when the log folder is missing and keeps lines from concurrent threads whole.
 */
#include "app/Logger.h"

#include <regex>
#include <thread>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TempDir.h"

using velmor::test::ReadFile;
using velmor::test::TempDir;

namespace {

// Each case runs in a fresh folder standing for the program's folder.
struct LoggerFixture : ::testing::Test {
    // Open("") resolves the log folder against the current directory, so the fixture moves into
    // the temporary folder and moves back afterwards; if getcwd fails, it returns to the root.
    LoggerFixture()
    {
        char buf[4096];
        saved = getcwd(buf, sizeof buf) ? buf : "/";
        chdir(dir.path().c_str());
    }
    ~LoggerFixture() override { chdir(saved.c_str()); }
    std::string saved;
    TempDir dir;
};

std::string Escaped(const std::string& s)
{
    // Backslash-escapes every regex metacharacter so the source text is matched literally inside
    // the pattern.
    return std::regex_replace(s, std::regex(R"([.^$|()\[\]{}*+?\\])"), R"(\$&)");
}

const std::string kTime = R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})";

TEST_F(LoggerFixture, LinesInTheFileHaveTheExactFormat)
{
    mkdir("log", 0700);
    {
        // The logger is destroyed at the end of this scope, before the file is read.
        Logger log;
        log.Open("");
        log.Info("hello 世界");
        log.Warning("careful");
        log.Error("broken");
        log.Log("no tag", 7);
        log.Debug("secret debugging");
    }
    std::string source = Escaped(LoggerSourceText());
    // Tags are padded to one width: "[INFO]" plus four spaces, "[WARNING]" plus one and "[ERROR]"
    // plus three all come to ten characters, while an untagged Log line starts directly with the
    // source.
    std::regex expected("\\[Velmor\\] " + source + " " + kTime + " : === Start logging ===\n"
        + "\\[INFO\\]    " + source + " " + kTime + " : hello 世界\n"
        + "\\[WARNING\\] " + source + " " + kTime + " : careful\n"
        + "\\[ERROR\\]   " + source + " " + kTime + " : broken\n"
        + source + " " + kTime + " : no tag\n");
    std::string content = ReadFile(dir.path() + "/log/log.txt");
    EXPECT_TRUE(std::regex_match(content, expected)) << content;
    EXPECT_EQ(content.find("secret debugging"), std::string::npos);
}

TEST_F(LoggerFixture, EachRunAppendsWithItsOwnStartLine)
{
    mkdir("log", 0700);
    for (int run = 0; run < 2; ++run) {
        Logger log;
        log.Open("");
        log.Info("run");
    }
    std::string content = ReadFile(dir.path() + "/log/log.txt");
    size_t starts = 0;
    // Searching again from one past each hit counts every occurrence of the start text.
    for (size_t at = content.find("=== Start logging ==="); at != std::string::npos;
         at = content.find("=== Start logging ===", at + 1))
        ++starts;
    EXPECT_EQ(starts, 2u);
}

TEST_F(LoggerFixture, WithoutTheLogFolderNothingIsCreatedAndNothingFails)
{
    {
        Logger log;
        log.Open("");
        log.Info("lost");
        EXPECT_EQ(log.Path(), dir.path() + "/log/log.txt");
    }
    struct stat st {};
    // A failing stat shows that no log folder was made, even though Path still names the file
    // inside it.
    EXPECT_NE(stat((dir.path() + "/log").c_str(), &st), 0);
}

TEST_F(LoggerFixture, LinesFromManyThreadsNeverInterleave)
{
    mkdir("log", 0700);
    constexpr int kThreads = 4, kLines = 200;
    {
        Logger log;
        log.Open("");
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&log, t] {
                for (int i = 0; i < kLines; ++i)
                    log.Info("thread " + std::to_string(t) + " line " + std::to_string(i) + std::string(100, 'x'));
            });
        }
        for (auto& t : threads)
            t.join();
    }
    std::string content = ReadFile(dir.path() + "/log/log.txt");
    std::regex line("\\[INFO\\]    .* : thread \\d line \\d+x{100}");
    // Counting starts after the first line, which is the start line, so only the worker lines are
    // matched.
    size_t count = 0, start = content.find('\n') + 1;
    while (start < content.size()) {
        size_t end = content.find('\n', start);
        // Every line, the last one included, must end in a newline and match whole, so a line
        // split or merged by another thread fails.
        ASSERT_NE(end, std::string::npos);
        EXPECT_TRUE(std::regex_match(content.substr(start, end - start), line)) << content.substr(start, end - start);
        ++count;
        start = end + 1;
    }
    EXPECT_EQ(count, static_cast<size_t>(kThreads * kLines));
}

} // namespace
