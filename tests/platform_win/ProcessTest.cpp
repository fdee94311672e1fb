// Processes and the objects a program shares with its core host, with real processes:
// a child created suspended in a kill-on-close job and resumed, the job's end taking the
// child, a killed parent leaving no child, Ctrl+C in a console ending a child with 0, and
// the named mapping and auto-reset event: exclusive, the user's only, shared across processes.
#include <string>
#include <thread>

#include <windows.h>
#include <aclapi.h>

#include <gtest/gtest.h>

#include "WinSupport.h"
#include "platform/CommandLine.h"
#include "platform/ConsoleChannel.h"
#include "platform/CoreHostIpc.h"
#include "platform/LaunchNames.h"
#include "platform/Pipes.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"
#include "platform/WinText.h"

namespace {

using wintest::Child;
using wintest::Helper;

// Goes through a UTF-16 copy and the lenient converter, so an unpaired surrogate in a Windows path
// becomes U+FFFD instead of failing.
std::string Narrow(const std::wstring& text)
{
    return platform::Utf16ToUtf8Lossy(std::u16string(text.begin(), text.end()));
}

std::string HelperPath()
{
    return Narrow(wintest::ProgramFolder() + L"platform_win_helper.exe");
}

bool Exists(const std::wstring& path)
{
    return GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Polls every 50 ms up to the bound; the check after the loop lets a file that appears at the last
// moment count, and a bound of 0 checks just once.
bool WaitForFile(const std::wstring& path, int ms = 30000)
{
    for (int waited = 0; waited < ms && !Exists(path); waited += 50)
        Sleep(50);
    return Exists(path);
}

TEST(Processes, ASuspendedChildInItsJobRunsOnlyOnceResumedAndEndsWithTheJob)
{
    wintest::TempFolder folder;
    const std::wstring mark = folder.path() + L"\\ran";
    platform::SpawnRequest request;
    request.program = HelperPath();
    request.arguments = {"touch", Narrow(mark)};
    // The checks below expect the child to sit in a job, which KillProcessGroup later ends.
    request.ownProcessGroup = true;
    // Starts at a nonzero value, so the check below proves that SpawnSuspended cleared it on
    // success.
    uint32_t error = 1;
    pid_t child = platform::SpawnSuspended(request, error);
    ASSERT_GT(child, 0) << error;
    EXPECT_EQ(error, 0u);
    std::shared_ptr<platform::ProcessHandle> handle;
    ASSERT_EQ(platform::ProcessHandle::Open(child, true, handle), 0u);

    // In the job from its first instruction, and not running.
    HANDLE process = OpenProcess(PROCESS_QUERY_INFORMATION, FALSE, static_cast<DWORD>(child));
    BOOL inJob = FALSE;
    ASSERT_TRUE(IsProcessInJob(process, nullptr, &inJob));
    EXPECT_TRUE(inJob);
    CloseHandle(process);
    // Not continued within 300 ms and no mark file: the child is still suspended and has run none
    // of its code.
    EXPECT_FALSE(handle->WaitForContinued(300));
    EXPECT_FALSE(Exists(mark));

    ASSERT_TRUE(platform::Resume(child));
    EXPECT_TRUE(handle->WaitForContinued(10000));
    ASSERT_TRUE(WaitForFile(mark));
    // A zero wait only polls; the child is resumed but still running.
    EXPECT_FALSE(handle->WaitForExit(0));

    platform::KillProcessGroup(child);
    EXPECT_TRUE(handle->WaitForExit(10000));
    // After the kill the exit status can be collected.
    EXPECT_TRUE(handle->Reap(false).has_value());
}

TEST(Processes, AKilledParentLeavesNoChildBehind)
{
    wintest::TempFolder folder;
    const std::wstring mark = folder.path() + L"\\ran";
    // The helper in parent mode prints its child's id on a line of its own and then sleeps.
    Child parent(Helper(L"parent \"" + mark + L"\""));
    ASSERT_TRUE(parent.started());
    std::string said = parent.ReadUntil("\n");
    // stoi stops at the newline, so the line parses as the id.
    const pid_t child = std::stoi(said);
    ASSERT_TRUE(WaitForFile(mark));
    std::shared_ptr<platform::ProcessHandle> handle;
    ASSERT_EQ(platform::ProcessHandle::Open(child, false, handle), 0u);
    EXPECT_FALSE(handle->WaitForExit(200));

    // The way the program can end without any clean-up of its own.
    ASSERT_TRUE(TerminateProcess(parent.process(), 1));
    EXPECT_TRUE(handle->WaitForExit(10000)) << "the job's last handle went with the parent";
}

TEST(Processes, CtrlCInTheHostsConsoleEndsTheChildWithZero)
{
    wintest::TempFolder folder;
    const std::wstring mark = folder.path() + L"\\listening";
    // A console of its own keeps the helper's Ctrl+C away from the test runner's console; the
    // expected line is the child's exit code.
    Child host(Helper(L"console-host \"" + mark + L"\""), CREATE_NEW_CONSOLE);
    ASSERT_TRUE(host.started());
    EXPECT_EQ(host.ReadUntil("\n"), "0\n");
    EXPECT_EQ(host.Wait(), 0u);
}

TEST(Processes, TheHostsHiddenConsoleIsReadAndCtrlCEndsTheCoreInIt)
{
    wintest::TempFolder folder;
    const std::wstring mark = folder.path() + L"\\listening";
    // With no console, the helper has to make a hidden one and read the core's output from it;
    // "read 1 exit 0" means the text arrived and Ctrl+C ended the core with 0.
    Child host(Helper(L"console-reader \"" + mark + L"\""), DETACHED_PROCESS);
    ASSERT_TRUE(host.started());
    EXPECT_EQ(host.ReadUntil("\n"), "read 1 exit 0\n");
    EXPECT_EQ(host.Wait(), 0u);
}

TEST(Processes, WaitsGiveTheFirstReadyAndTimeOut)
{
    std::unique_ptr<platform::NamedEvent> a, b;
    // The process id in the names keeps concurrent test runs from sharing events.
    const std::string base = "velmor-test-wait-" + std::to_string(GetCurrentProcessId());
    ASSERT_EQ(platform::NamedEvent::Create(base + "a", a), 0u);
    ASSERT_EQ(platform::NamedEvent::Create(base + "b", b), 0u);
    // Neither event is signalled, so the short wait times out with -1.
    EXPECT_EQ(platform::WaitAny({a->Descriptor(), b->Descriptor()}, 50), -1);
    ASSERT_TRUE(b->Signal());
    // The index of the ready descriptor in the list is returned, here the second.
    EXPECT_EQ(platform::WaitAny({a->Descriptor(), b->Descriptor()}, 5000), 1);
    // The wait took the signal; the event still hands it out once, and only once.
    EXPECT_TRUE(b->TryConsume());
    EXPECT_FALSE(b->TryConsume());

    ASSERT_TRUE(a->Signal());
    ASSERT_TRUE(b->Signal());
    std::vector<int> ready;
    // WaitReady returns how many are ready and fills in their indices in order.
    EXPECT_EQ(platform::WaitReady({a->Descriptor(), b->Descriptor()}, 5000, ready), 2);
    EXPECT_EQ(ready, (std::vector<int>{0, 1}));
    EXPECT_TRUE(a->TryConsume());
    EXPECT_TRUE(b->TryConsume());
}

// ---------------------------------------------------------------------------------------
// A child on anonymous pipes

// Runs the command line on pipes, gives it input, and takes all it wrote; its exit code.
int RunPiped(const std::string& commandLine, const std::string& input, std::string& output)
{
    // Two pipes: the child reads from inRead and writes to outWrite; the test keeps inWrite and
    // outRead.
    platform::PipeHandle inRead, inWrite, outRead, outWrite;
    EXPECT_EQ(platform::CreateAnonymousPipe(inRead, inWrite), 0u);
    EXPECT_EQ(platform::CreateAnonymousPipe(outRead, outWrite), 0u);
    int32_t pid = 0;
    uint32_t error = platform::StartPipedProcess(commandLine, inRead, outWrite, platform::kInvalidPipeHandle, pid);
    // The parent's copies of the child's ends are closed, so the read loop below sees the end of
    // output once the child exits.
    platform::ClosePipeHandle(inRead);
    platform::ClosePipeHandle(outWrite);
    int code = -1;
    if (error == 0) {
        size_t put = 0;
        EXPECT_TRUE(platform::WritePipe(inWrite, input.data(), input.size(), put));
        EXPECT_EQ(put, input.size());
        // Closing our write end gives the child end of input, which lets echo finish.
        platform::ClosePipeHandle(inWrite);
        char buffer[256];
        size_t got = 0;
        while (platform::ReadPipe(outRead, buffer, sizeof buffer, got) && got > 0)
            output.append(buffer, got);
        code = platform::WaitForPipedProcess(pid);
    }
    platform::ClosePipeHandle(inWrite);
    platform::ClosePipeHandle(outRead);
    // Start failures come back negated, so they cannot be mistaken for exit codes; a missing
    // program gives minus kFileNotFound.
    return error == 0 ? code : -static_cast<int>(error);
}

TEST(PipedChild, InputGoesInOutputComesBackAndTheEndIsSeen)
{
    std::string output;
    EXPECT_EQ(RunPiped(Narrow(Helper(L"echo")), "hello\nworld\n", output), 7);
    EXPECT_EQ(output, "hello\nworld\n");
    // A process id that StartPipedProcess never returned gives -1.
    EXPECT_EQ(platform::WaitForPipedProcess(12345678), -1); // not one of ours
}

TEST(PipedChild, TheCommandLineIsSplitByTheRuntimesRules)
{
    std::string output;
    // By these rules a backslash before a quote gives a literal quote, so a\"b becomes a"b, and ""
    // is an empty argument of its own.
    EXPECT_EQ(RunPiped(Narrow(Helper(L"args \"two words\" a\\\"b \"\" end")), "", output), 0);
    EXPECT_EQ(output, "[two words][a\"b][][end]\n");
    EXPECT_EQ(platform::SplitCommandLine("args \"two words\" a\\\"b \"\" end"),
        (std::vector<std::string>{"args", "two words", "a\"b", "", "end"}));
}

TEST(PipedChild, AMissingProgramIsFileNotFound)
{
    std::string output;
    wintest::TempFolder folder;
    const std::string folderPath = Narrow(folder.path());
    EXPECT_EQ(RunPiped("\"" + folderPath + "\\missing.exe\" x", "", output),
        -static_cast<int>(winerr::kFileNotFound));
}

// ---------------------------------------------------------------------------------------
// The named objects of a launch

class LaunchObjects : public ::testing::Test {
protected:
    // The process id and a counter bumped by each fixture make every test's objects distinct, so a
    // test never finds names left by another.
    std::string name = "velmor-test-" + std::to_string(GetCurrentProcessId()) + "-" + std::to_string(++counter_);
    std::string blockName = platform::LaunchName(name, platform::LaunchObject::kBlock);
    std::string eventName = platform::LaunchName(name, platform::LaunchObject::kEvent);

private:
    static inline int counter_ = 0;
};

TEST_F(LaunchObjects, ASecondCreatorIsRefusedWhileTheFirstHoldsThem)
{
    std::unique_ptr<platform::SharedBlock> block, again;
    std::unique_ptr<platform::NamedEvent> event, eventAgain;
    ASSERT_EQ(platform::SharedBlock::Create(blockName, 16, block), 0u);
    // A second Create on a held name fails with kAlreadyExists and leaves its output empty.
    EXPECT_EQ(platform::SharedBlock::Create(blockName, 16, again), winerr::kAlreadyExists);
    EXPECT_FALSE(again);
    ASSERT_EQ(platform::NamedEvent::Create(eventName, event), 0u);
    EXPECT_EQ(platform::NamedEvent::Create(eventName, eventAgain), winerr::kAlreadyExists);
    EXPECT_FALSE(eventAgain);

    // The block's name goes when its creator lets it go (the view stays), the event's
    // with the last handle.
    block->Unlink();
    event.reset();
    EXPECT_EQ(platform::SharedBlock::Open(blockName, again), winerr::kFileNotFound);
    EXPECT_EQ(platform::NamedEvent::Open(eventName, eventAgain), winerr::kFileNotFound);
    block->Data()[0] = 1; // still mapped
}

TEST_F(LaunchObjects, AnotherProcessWritesTheBlockAndSignalsOnce)
{
    std::unique_ptr<platform::SharedBlock> block;
    std::unique_ptr<platform::NamedEvent> event;
    ASSERT_EQ(platform::SharedBlock::Create(blockName, 16, block), 0u);
    ASSERT_EQ(platform::NamedEvent::Create(eventName, event), 0u);
    // The block may be larger than requested, never smaller.
    ASSERT_GE(block->Size(), 16u);
    // The helper opens the block and the event by the same launch name, writes "seen" at the
    // block's start and signals once.
    Child writer(Helper(L"block " + platform::WideFromUtf8(name)));
    ASSERT_TRUE(writer.started());
    EXPECT_EQ(writer.Wait(), 0u);
    EXPECT_EQ(platform::WaitAny({event->Descriptor()}, 10000), 0);
    EXPECT_TRUE(event->TryConsume());
    EXPECT_FALSE(event->TryConsume()); // auto-reset: one signal, one wait
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(block->Data()), 4), "seen");
}

TEST_F(LaunchObjects, OnlyTheUserHasAccess)
{
    std::unique_ptr<platform::NamedEvent> event;
    ASSERT_EQ(platform::NamedEvent::Create(eventName, event), 0u);
    // The test opens the event by its kernel name under the session's Local namespace, where
    // Create is expected to have put it.
    std::wstring wide = L"Local\\" + platform::WideFromUtf8(eventName);
    HANDLE opened = OpenEventW(READ_CONTROL, FALSE, wide.c_str());
    ASSERT_NE(opened, nullptr);
    PACL dacl = nullptr;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
    ASSERT_EQ(GetSecurityInfo(opened, SE_KERNEL_OBJECT, DACL_SECURITY_INFORMATION, nullptr, nullptr, &dacl, nullptr,
                  &descriptor),
        static_cast<DWORD>(ERROR_SUCCESS));
    ASSERT_NE(dacl, nullptr);
    // One allow entry for the current user's SID and no other entry means that no other account is
    // granted access.
    EXPECT_EQ(dacl->AceCount, 1);
    void* ace = nullptr;
    ASSERT_TRUE(GetAce(dacl, 0, &ace));
    EXPECT_EQ(static_cast<ACE_HEADER*>(ace)->AceType, ACCESS_ALLOWED_ACE_TYPE);
    PSID aceSid = &static_cast<ACCESS_ALLOWED_ACE*>(ace)->SidStart;

    HANDLE token = nullptr;
    ASSERT_TRUE(OpenProcessToken(GetCurrentProcess(), TOKEN_QUERY, &token));
    char buffer[256];
    DWORD size = sizeof buffer;
    ASSERT_TRUE(GetTokenInformation(token, TokenUser, buffer, size, &size));
    EXPECT_TRUE(EqualSid(aceSid, reinterpret_cast<TOKEN_USER*>(buffer)->User.Sid));
    CloseHandle(token);
    // The DACL points into the descriptor that GetSecurityInfo allocated, so freeing the
    // descriptor frees both.
    LocalFree(descriptor);
    CloseHandle(opened);
}

TEST_F(LaunchObjects, TheConsoleChannelAnswersOneRequestPerConnection)
{
    const std::string path = platform::ConsoleChannelPath(name);
    std::unique_ptr<platform::ConsoleChannelServer> server, second;
    ASSERT_EQ(platform::ConsoleChannelServer::Listen(path, server), 0u);
    // Wine lets a second server take the name too (a Windows-only check).
    if (!wintest::RunningUnderWine()) {
        EXPECT_NE(platform::ConsoleChannelServer::Listen(path, second), 0u);
    }

    // Each request runs on its own connection: a client thread blocks in ConsoleChannelRequest,
    // and the server waits for readiness, accepts, reads the request line and answers it.
    for (const char* request : {"status", "output 0"}) {
        std::optional<std::string> reply;
        std::jthread client([&] { reply = platform::ConsoleChannelRequest(path, request, 10000); });
        ASSERT_EQ(platform::WaitAny({server->Descriptor()}, 10000), 0);
        std::string line;
        // Accept gives a connection id of 0 or more together with the request line; Answer takes
        // that id.
        int answer = server->Accept(line);
        ASSERT_GE(answer, 0);
        EXPECT_EQ(line, request);
        platform::ConsoleChannelServer::Answer(answer, std::string("answer to ") + request + "\n");
        client.join();
        EXPECT_EQ(reply, std::string("answer to ") + request + "\n");
    }
    server.reset();
    // With the server gone, a request fails within its 500 ms bound and gives nothing.
    EXPECT_EQ(platform::ConsoleChannelRequest(path, "status", 500), std::nullopt);
}

TEST(LaunchNames, AGuidIsBracedUpperCaseAndFresh)
{
    std::string a = platform::NewGuidText(), b = platform::NewGuidText();
    // 38 characters: 32 hex digits, 4 hyphens and the two braces.
    ASSERT_EQ(a.size(), 38u);
    EXPECT_EQ(a.front(), '{');
    EXPECT_EQ(a.back(), '}');
    EXPECT_EQ(a.find_first_of("abcdef"), std::string::npos);
    EXPECT_NE(a, b);
}

} // namespace
