// The pipe set with real children: lines both ways, the wait flag, the end of a child's
// output, a child that has stopped reading, and how a command line is read.
#include "ChildProcess.h"

#include "core/ProcessPipes.h"

#include <cerrno>
#include <csignal>
#include <string>

#include <gtest/gtest.h>

#ifdef _WIN32 // the children and how their end shows are the system's own (below)
#include <windows.h>
#else
#include <signal.h>
#endif

namespace {

#ifdef _WIN32 // a test program on Windows, the system's own programs on Linux
// The children: the test's own (PipeChild.cpp), found beside the test program.
const std::u16string kCat = u"velmor_pipe_child cat";
const std::u16string kTalk = u"velmor_pipe_child talk";
const std::u16string kTrue = u"velmor_pipe_child true";
const std::u16string kPrintf = u"velmor_pipe_child printf";
const std::u16string kEcho = u"velmor_pipe_child echo";

// True once pid has ended (its process object signalled, or gone with its last handle).
bool Collected(int32_t pid)
{
    HANDLE process = OpenProcess(SYNCHRONIZE, FALSE, static_cast<DWORD>(pid));
    if (!process)
        return true;
    const bool ended = WaitForSingleObject(process, 0) == WAIT_OBJECT_0;
    CloseHandle(process);
    return ended;
}
#else
const std::u16string kCat = u"/bin/cat";
const std::u16string kTalk = u"/bin/sh -c \"echo one; echo hidden >&2; printf two\"";
const std::u16string kTrue = u"/bin/true";
const std::u16string kPrintf = u"printf";
const std::u16string kEcho = u"/bin/echo";

// True once pid is gone from the process table: ended and collected, not a zombie.
bool Collected(int32_t pid)
{
    return kill(pid, 0) == -1 && errno == ESRCH;
}
#endif

std::string ReadLineText(ProcessPipes& pipes, size_t capacity = 256, char delimiter = '\n')
{
    std::string buffer(capacity, '#');
    const size_t count = pipes.ReadLine(buffer.data(), capacity, delimiter);
    if (count > 0) {
        EXPECT_EQ(buffer[count], '\0') << "the line is not ended";
    }
    return buffer.substr(0, count);
}

// Every line the child writes until its output ends.
std::string ReadAll(ProcessPipes& pipes)
{
    std::string all;
    for (std::string line = ReadLineText(pipes); !line.empty(); line = ReadLineText(pipes))
        all += line;
    return all;
}

TEST(ProcessPipes, TalksToAChildLineByLine)
{
    ProcessPipes pipes(0);
    ASSERT_TRUE(pipes.IsOpen());
    ASSERT_TRUE(pipes.Launch(kCat));
    const int32_t child = pipes.ChildProcessId();
    ASSERT_GT(child, 0);

    const std::string text = "hello\nworld;again\n";
    EXPECT_EQ(pipes.Write(text.data(), text.size()), text.size());
    EXPECT_EQ(ReadLineText(pipes), "hello\n");
    EXPECT_EQ(ReadLineText(pipes, 256, ';'), "world;");
    EXPECT_EQ(ReadLineText(pipes), "again\n");

    // A line longer than the buffer comes in pieces, each ended in the buffer.
    const std::string longLine = "abcdefgh\n";
    EXPECT_EQ(pipes.Write(longLine.data(), longLine.size()), longLine.size());
    EXPECT_EQ(ReadLineText(pipes, 4), "abc");
    EXPECT_EQ(ReadLineText(pipes, 4), "def");
    EXPECT_EQ(ReadLineText(pipes, 4), "gh\n");

    // Closing our ends is the end of the child's input: it ends and is collected, though
    // nobody waited for it.
    pipes.Close();
    EXPECT_TRUE(velmor::test::WaitFor([&] { return Collected(child); }));
}

TEST(ProcessPipes, WaitFlagOneReturnsAfterTheChildHasEnded)
{
    // The plain construction waits; the output stays in the pipe for reading afterwards,
    // and standard error goes nowhere.
    ProcessPipes pipes;
    ASSERT_TRUE(pipes.CreatePipes());
    ASSERT_TRUE(pipes.Launch(kTalk));
    EXPECT_TRUE(Collected(pipes.ChildProcessId()));
    EXPECT_EQ(ReadLineText(pipes), "one\n");
    EXPECT_EQ(ReadLineText(pipes), "two");
    // The end of the output: nothing read, the buffer left alone.
    std::string buffer = "untouched";
    EXPECT_EQ(pipes.ReadLine(buffer.data(), buffer.size(), '\n'), 0u);
    EXPECT_EQ(buffer, "untouched");

    // A new wait flag comes with the new pipes.
    ASSERT_TRUE(pipes.CreatePipes(0));
    ASSERT_TRUE(pipes.Launch(kCat));
    EXPECT_FALSE(Collected(pipes.ChildProcessId()));
    const std::string line = "still here\n";
    EXPECT_EQ(pipes.Write(line.data(), line.size()), line.size());
    EXPECT_EQ(ReadLineText(pipes), line);
}

TEST(ProcessPipes, AChildThatStoppedReadingFailsTheWrite)
{
    ProcessPipes pipes(1);
    ASSERT_TRUE(pipes.Launch(kTrue));
    // Nobody reads the input any more: the write takes nothing, and the signal a write to
    // such a pipe raises neither ends us nor stays pending.
    const std::string text(100000, 'x');
    EXPECT_EQ(pipes.Write(text.data(), text.size()), 0u);
#ifndef _WIN32 // Windows has no SIGPIPE to leave pending
    sigset_t pending;
    sigemptyset(&pending);
    ASSERT_EQ(sigpending(&pending), 0);
    EXPECT_FALSE(sigismember(&pending, SIGPIPE));
#endif
    EXPECT_TRUE(pipes.IsOpen());
}

TEST(ProcessPipes, ChildrenDoNotHoldEachOthersPipes)
{
    // The second child is started while the first one's pipes exist; if it held a copy of
    // the first one's input, closing ours would never end the first child.
    ProcessPipes first(0);
    ProcessPipes second(0);
    ASSERT_TRUE(first.Launch(kCat));
    ASSERT_TRUE(second.Launch(kCat));
    const int32_t firstChild = first.ChildProcessId();
    first.Close();
    EXPECT_TRUE(velmor::test::WaitFor([&] { return Collected(firstChild); }));
    EXPECT_FALSE(Collected(second.ChildProcessId()));
}

TEST(ProcessPipes, CommandLinesAreArgumentsNotShellText)
{
    struct Case {
        std::u16string commandLine;
        std::string output;
    } cases[] = {
        // The program is looked up in PATH; arguments split at blanks outside quotes.
        {kPrintf + u" \"[%s]\" a \"b c\"  d", "[a][b c][d]"},
        // Quotes inside quotes, escaped quotes and backslashes, by the C runtime's rules.
        {kPrintf + uR"( "[%s]" "say ""hi""" \"q\" a\\b "c\\" x\\\"y)", R"([say "hi"]["q"][a\\b][c\][x\"y])"},
        {kPrintf + u" \"[%s]\" \"\" end", "[][end]"},
        // Nothing in the text means anything to a shell.
        {kEcho + u" $HOME;false `id` >out |x &", "$HOME;false `id` >out |x &\n"},
        {kEcho + u" 香港 01", "香港 01\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.output);
        ProcessPipes pipes(1);
        ASSERT_TRUE(pipes.Launch(c.commandLine));
        EXPECT_EQ(ReadAll(pipes), c.output);
    }
}

TEST(ProcessPipes, WhatCannotBeStartedStartsNothing)
{
    std::u16string loneSurrogate = kEcho + u" ";
    loneSurrogate.push_back(static_cast<char16_t>(0xDC00));
    // The most x after the echo program and a blank that fit the command-line buffer of
    // 260 units with the end.
    const size_t fitting = 259 - kEcho.size() - 1;
    const std::u16string cases[] = {
        u"/no/such/program",
        u"",
        u"   ",
        kEcho + u" " + std::u16string(fitting + 1, u'x'),
        loneSurrogate,
    };
    ProcessPipes pipes(0);
    for (const auto& commandLine : cases) {
        EXPECT_FALSE(pipes.Launch(commandLine)) << commandLine.size();
        EXPECT_EQ(pipes.ChildProcessId(), 0);
        EXPECT_TRUE(pipes.IsOpen());
    }
    // The longest command line that fits still runs.
    ProcessPipes waiting(1);
    ASSERT_TRUE(waiting.Launch(kEcho + u" " + std::u16string(fitting, u'x')));
    EXPECT_EQ(ReadAll(waiting), std::string(fitting, 'x') + "\n");
}

TEST(ProcessPipes, CloseAnyNumberOfTimes)
{
    ProcessPipes pipes;
    EXPECT_FALSE(pipes.IsOpen());
    char buffer[8] = "abc";
    // Without pipes nothing is read or written.
    EXPECT_EQ(pipes.Write("x", 1), 0u);
    EXPECT_EQ(pipes.ReadLine(buffer, sizeof buffer, '\n'), 0u);

    ASSERT_TRUE(pipes.CreatePipes(0));
    EXPECT_TRUE(pipes.IsOpen());
    EXPECT_EQ(pipes.Write("x\n", 2), 2u);
    pipes.Close();
    EXPECT_FALSE(pipes.IsOpen());
    pipes.Close();
    EXPECT_FALSE(pipes.IsOpen());
    EXPECT_EQ(pipes.Write("x", 1), 0u);
    EXPECT_EQ(pipes.ReadLine(buffer, sizeof buffer, '\n'), 0u);
    EXPECT_STREQ(buffer, "abc");

    // Pipes can be made again after a close.
    ASSERT_TRUE(pipes.CreatePipes());
    EXPECT_TRUE(pipes.IsOpen());
}

} // namespace
