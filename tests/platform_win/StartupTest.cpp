// The start-up calls of the Windows side with real processes: the running-instance mark and
// a second instance bringing the first forward, the data-directory lock, the termination
// watch for Ctrl+C and a session's end, the app user-model id, the web-page opener.
#include <string>

#include <windows.h>

#include <gtest/gtest.h>

#include "WinSupport.h"
#include "platform/AppIdentity.h"
#include "platform/FileSystem.h"
#include "platform/InstanceBeacon.h"
#include "platform/ShellOpen.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"

namespace {

using wintest::Child;
using wintest::Helper;

std::string Narrow(const std::wstring& text)
{
    return platform::Utf16ToUtf8Lossy(std::u16string(text.begin(), text.end()));
}

TEST(RunningInstance, ASecondInstanceFindsTheMarkAndBringsTheFirstForward)
{
    const std::string name = "velmor-test-" + std::to_string(GetCurrentProcessId());
    Child first(Helper(L"beacon " + std::wstring(name.begin(), name.end())));
    ASSERT_TRUE(first.started());
    ASSERT_NE(first.ReadUntil("\n").find("created"), std::string::npos);

    std::unique_ptr<platform::InstanceBeacon> second;
    EXPECT_EQ(platform::InstanceBeacon::Create(name, second), platform::InstanceBeacon::Result::AlreadyExists);
    EXPECT_FALSE(second);
    // The holder's window of the host class is there to be found, hidden.
    HWND window = FindWindowW(L"ORVATNA", nullptr);
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(platform::InstanceBeacon::AskHolderToActivate(name));
    EXPECT_NE(first.ReadUntil("activated").find("activated"), std::string::npos);
    EXPECT_FALSE(IsWindowVisible(window));

    first.CloseInput();
    EXPECT_EQ(first.Wait(), 0u);
    // The mark goes with its holder: the next start is the first again.
    EXPECT_EQ(platform::InstanceBeacon::Create(name, second), platform::InstanceBeacon::Result::Created);
    EXPECT_TRUE(second);
    second.reset();
}

TEST(RunningInstance, WithoutAHolderNobodyIsAsked)
{
    if (FindWindowW(L"ORVATNA", nullptr))
        GTEST_SKIP() << "another instance of the program runs in this session";
    EXPECT_FALSE(platform::InstanceBeacon::AskHolderToActivate("velmor-nobody"));
}

TEST(DataDirectoryLock, HeldByOneProcessAndRefusedToEveryOtherOpen)
{
    wintest::TempFolder folder;
    const std::string path = Narrow(folder.path());
    EXPECT_EQ(platform::OpenDirectoryLocked(path + "\\missing"), winerr::kFileNotFound);
    {
        Child holder(Helper(L"lock \"" + folder.path() + L"\""));
        ASSERT_TRUE(holder.started());
        EXPECT_EQ(holder.ReadUntil("\n"), "0\n");
        EXPECT_EQ(platform::OpenDirectoryLocked(path), winerr::kSharingViolation);
        holder.CloseInput();
        EXPECT_EQ(holder.Wait(), 0u);
    }
    // Free again once the holder ended; a second open in the same process conflicts too.
    EXPECT_EQ(platform::OpenDirectoryLocked(path), 0u);
    EXPECT_EQ(platform::OpenDirectoryLocked(path), winerr::kSharingViolation);
    // The lock is never released in this process: the folder stays until the process ends.
}

TEST(TerminationWatch, CtrlCInTheConsoleTakesTheExitPath)
{
    Child child(Helper(L"interrupt"), CREATE_NEW_CONSOLE);
    ASSERT_TRUE(child.started());
    EXPECT_EQ(child.ReadUntil("\n"), "2\n"); // as SIGINT elsewhere
    EXPECT_EQ(child.Wait(), 0u);
}

// The hidden window of a process that waits for the session's end.
HWND SessionWindowOf(DWORD pid)
{
    struct Search {
        DWORD pid;
        HWND found;
    } search{pid, nullptr};
    for (int attempt = 0; attempt < 100 && !search.found; ++attempt) {
        EnumWindows(
            [](HWND window, LPARAM data) -> BOOL {
                auto* s = reinterpret_cast<Search*>(data);
                DWORD owner = 0;
                GetWindowThreadProcessId(window, &owner);
                wchar_t name[64] = {};
                GetClassNameW(window, name, 64);
                if (owner == s->pid && std::wstring(name) == L"com.orvanta.velmor.Session") {
                    s->found = window;
                    return FALSE;
                }
                return TRUE;
            },
            reinterpret_cast<LPARAM>(&search));
        if (!search.found)
            Sleep(100);
    }
    return search.found;
}

TEST(TerminationWatch, TheSessionsEndTakesTheExitPath)
{
    Child child(Helper(L"session"));
    ASSERT_TRUE(child.started());
    ASSERT_EQ(child.ReadUntil("ready\n"), "ready\n");
    HWND window = SessionWindowOf(child.pid());
    ASSERT_NE(window, nullptr);
    DWORD_PTR answer = 0;
    ASSERT_TRUE(SendMessageTimeoutW(window, WM_QUERYENDSESSION, 0, 0, SMTO_ABORTIFHUNG, 5000, &answer));
    EXPECT_EQ(answer, static_cast<DWORD_PTR>(TRUE)); // the program agrees to end
    ASSERT_TRUE(PostMessageW(window, WM_ENDSESSION, TRUE, 0));
    EXPECT_EQ(child.ReadUntil("ready\n15\n"), "ready\n15\n"); // as SIGTERM elsewhere
    EXPECT_EQ(child.Wait(), 0u);
}

TEST(AppIdentity, TheProcessCarriesTheExplicitId)
{
    ASSERT_EQ(platform::SetAppUserModelId(u"com.orvanta.velmor"), kS_OK);
    EXPECT_EQ(platform::AppUserModelId(), u"com.orvanta.velmor");
    EXPECT_EQ(platform::SetAppUserModelId(u""), kE_INVALIDARG);
    EXPECT_EQ(platform::SetAppUserModelId(std::u16string(129, u'a')), kE_INVALIDARG);
    EXPECT_EQ(platform::AppUserModelId(), u"com.orvanta.velmor");
}

TEST(WebPages, OnlyHttpAndHttpsAddressesReachTheShell)
{
    for (const char* address : {"file:///C:/Windows/notepad.exe", "C:\\Windows\\notepad.exe", "notepad",
             "javascript:alert(1)", "mailto:a@b.c", "http://a b/", "https://a\tb/", "http//x", ""})
        EXPECT_FALSE(platform::OpenWebPage(address)) << address;
}

TEST(Folders, TheRoamingFolderEndsWithASeparator)
{
    std::string roaming = platform::RoamingAppDataDir();
    ASSERT_FALSE(roaming.empty());
    EXPECT_TRUE(roaming.back() == '\\' || roaming.back() == '/');
    bool isDirectory = false;
    EXPECT_EQ(platform::PathStatus(roaming, isDirectory), 0u);
    EXPECT_TRUE(isDirectory);
}

} // namespace
