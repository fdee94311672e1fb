// The start-up calls of the Windows side with real processes: the running-instance mark and
// a second instance bringing the first forward, the data-directory lock, the termination
// watch for Ctrl+C and a session's end, the app user-model id, the web-page opener.
#include <string>
#include <thread>

#include <windows.h>

#include <gtest/gtest.h>

#include "WinSupport.h"
#include "WindowOfProcess.h"
#include "platform/AppIdentity.h"
#include "platform/FileSystem.h"
#include "platform/InstanceBeacon.h"
#include "platform/NoticeBox.h"
#include "platform/ShellOpen.h"
#include "platform/TextCodec.h"
#include "platform/WinError.h"
#include "platform/WinText.h"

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
    Child first(Helper(L"beacon " + platform::WideFromUtf8(name)));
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

// A top-level window of a process with the given class, waited for (about 30 s); only a
// visible one when asked.
HWND WindowOf(DWORD pid, const std::wstring& className, bool visible)
{
    HWND found = nullptr;
    for (int attempt = 0; attempt < 300 && !found; ++attempt) {
        found = velmor::test::FindWindowOfProcess(pid, className, visible);
        if (!found)
            Sleep(100);
    }
    return found;
}

// The hidden window of a process that waits for the session's end.
HWND SessionWindowOf(DWORD pid)
{
    return WindowOf(pid, L"com.orvanta.velmor.Session", false);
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

// A visible message box of a process.
HWND MessageBoxOf(DWORD pid)
{
    return WindowOf(pid, L"#32770", true);
}

bool HasIconControl(HWND box)
{
    bool found = false;
    EnumChildWindows(
        box,
        [](HWND control, LPARAM data) -> BOOL {
            wchar_t name[16] = {};
            GetClassNameW(control, name, 16);
            if (_wcsicmp(name, L"Static") == 0 && (GetWindowLongW(control, GWL_STYLE) & SS_TYPEMASK) == SS_ICON)
                *reinterpret_cast<bool*>(data) = true;
            return TRUE;
        },
        reinterpret_cast<LPARAM>(&found));
    return found;
}

// The second instance's notice is the system's message box: the information icon, an
// empty caption, OK alone, owned by the foreground window; OK ends it.
TEST(SecondInstanceNotice, TheSystemsBoxOwnedByTheForegroundWindow)
{
    // The box disables its owner while it is up and enables it again after: the owner's
    // thread must take those messages.
    HANDLE ready = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    HWND owner = nullptr;
    DWORD ownerThread = 0;
    std::thread pump([&] {
        ownerThread = GetCurrentThreadId();
        owner = CreateWindowExW(0, L"Static", L"owner", WS_OVERLAPPEDWINDOW | WS_VISIBLE, 0, 0, 200, 100, nullptr,
                                nullptr, GetModuleHandleW(nullptr), nullptr);
        if (owner)
            SetForegroundWindow(owner);
        SetEvent(ready);
        MSG message;
        while (GetMessageW(&message, nullptr, 0, 0) > 0)
            DispatchMessageW(&message);
        if (owner)
            DestroyWindow(owner);
    });
    WaitForSingleObject(ready, INFINITE);
    CloseHandle(ready);
    struct StopPump {
        std::thread& thread;
        DWORD& id;
        ~StopPump()
        {
            PostThreadMessageW(id, WM_QUIT, 0, 0);
            thread.join();
        }
    } stopPump{pump, ownerThread};
    ASSERT_NE(owner, nullptr);
    ASSERT_EQ(GetForegroundWindow(), owner);

    Child child(Helper(L"notice"));
    ASSERT_TRUE(child.started());
    HWND box = MessageBoxOf(child.pid());
    ASSERT_NE(box, nullptr);
    wchar_t text[128] = {};
    GetWindowTextW(box, text, 128);
    EXPECT_STREQ(text, L"");
    GetDlgItemTextW(box, 0xFFFF, text, 128);
    EXPECT_STREQ(text, L"velmor 正在运行中.");
    EXPECT_TRUE(HasIconControl(box));
    HWND ok = GetDlgItem(box, IDOK);
    ASSERT_NE(ok, nullptr);
    EXPECT_EQ(GetDlgItem(box, IDCANCEL), nullptr);
    EXPECT_EQ(GetDlgItem(box, IDNO), nullptr);
    EXPECT_EQ(GetWindow(box, GW_OWNER), owner);
    EXPECT_FALSE(IsWindowEnabled(owner));

    PostMessageW(ok, BM_CLICK, 0, 0);
    EXPECT_EQ(child.ReadUntil("answered\n"), "answered\n");
    EXPECT_EQ(child.Wait(), 0u);
    // Its owner is usable again.
    EXPECT_TRUE(IsWindowEnabled(owner));
}

// Nobody may be there to answer it: the session's end closes it as OK would.
TEST(SecondInstanceNotice, TheSessionsEndClosesIt)
{
    Child child(Helper(L"notice"));
    ASSERT_TRUE(child.started());
    HWND box = MessageBoxOf(child.pid());
    ASSERT_NE(box, nullptr);
    HWND session = SessionWindowOf(child.pid());
    ASSERT_NE(session, nullptr);
    ASSERT_TRUE(PostMessageW(session, WM_ENDSESSION, TRUE, 0));
    EXPECT_EQ(child.ReadUntil("answered\n"), "answered\n");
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
