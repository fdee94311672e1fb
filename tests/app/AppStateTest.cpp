#include "app/App.h"

#include <filesystem>

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "SystemConventions.h"
#include "TempDir.h"
#include "app/FailureReport.h"
#include "app/FileHelper.h"
#include "app/Util.h"
#include "service/records/AccountInfo.h"

using velmor::test::TempDir;
using velmor::test::WriteFile;

namespace {

using velmor::test::kRoamingVariable;

// The program's own separator within its folders.
std::string Separator()
{
    return WideToUtf8(PathSeparatorString());
}

struct AppFixture : ::testing::Test {
    AppFixture()
    {
        savedRoaming = getenv(kRoamingVariable) ? getenv(kRoamingVariable) : "";
        SetRoaming(roaming.path());
        app = new CApp();
    }
    ~AppFixture() override
    {
        delete app;
        SetRoaming(savedRoaming);
    }
    static void SetRoaming(const std::string& path) { setenv(kRoamingVariable, path.c_str(), 1); }
    std::string savedRoaming;
    TempDir roaming;
    TempDir startup;
    CApp* app;
};

TEST_F(AppFixture, DataDirectoryFollowsWhatTheStartupFolderHolds)
{
    struct Case {
        const char* what;
        void (*prepare)(const std::string& startup);
        bool portable;
        const char* note = ""; // why a Data folder was passed over
        bool needsRoot = false;
    } cases[] = {
        {"a Data folder", [](const std::string& s) { mkdir((s + "/Data").c_str(), 0700); }, true},
        {"a file named Data", [](const std::string& s) { WriteFile(s + "/Data", "x"); }, false},
        {"nothing", [](const std::string&) {}, false},
#ifndef _WIN32 // access modes, owners and links of folders: Linux only
        // Someone else's folder, or one others may write to: whatever they left there
        // (a link where the settings will be written) would act for this user.
        {"a Data folder open to everyone",
            [](const std::string& s) {
                mkdir((s + "/Data").c_str(), 0700);
                chmod((s + "/Data").c_str(), 01777);
            },
            false, "every user can write to it (mode 1777)"},
        {"a Data folder of another user",
            [](const std::string& s) {
                mkdir((s + "/Data").c_str(), 0700);
                (void)!chown((s + "/Data").c_str(), 65534, 65534);
            },
            false, "(uid 65534) (rule \"owner\"", true},
        {"a link to a folder of this user's own",
            [](const std::string& s) {
                mkdir((s + "/mine").c_str(), 0700);
                (void)!symlink("mine", (s + "/Data").c_str());
            },
            true},
#endif
    };
    for (const auto& c : cases) {
#ifndef _WIN32 // the cases above that need root are Linux's
        if (c.needsRoot && geteuid() != 0)
            continue; // only root can hand a folder to another user
#endif
        TempDir dir;
        c.prepare(dir.path());
        CApp local; // a fresh state per case; the singleton pointer follows the newest
        local.InitDirectories(dir.path());
        std::string data = WideToUtf8(local.GetDataDir());
        std::string expected = c.portable ? dir.path() + Separator() + "Data" : roaming.path() + velmor::test::kPathJoin + "Orvanta";
        EXPECT_EQ(data, expected) << c.what;
        EXPECT_EQ(WideToUtf8(local.GetConfigDir()), expected + Separator() + "Config") << c.what;
        if (*c.note) {
            EXPECT_NE(local.GetDataDirNote().find(c.note), std::string::npos) << c.what << ": " << local.GetDataDirNote();
        } else {
            EXPECT_EQ(local.GetDataDirNote(), "") << c.what;
        }
    }
}

#ifndef _WIN32 // access modes of folders: Linux only
// A "Data" folder in a start folder others may write to could be renamed away after the
// check and another put in its place: it is not taken, and nothing the program writes
// reaches either.
TEST_F(AppFixture, ADataFolderOthersCanRenameAwayIsNotTakenAndItsReplacementGetsNothing)
{
    TempDir start;
    const std::string data = start.path() + "/Data";
    ASSERT_EQ(chmod(start.path().c_str(), 0777), 0);
    ASSERT_EQ(mkdir(data.c_str(), 0700), 0);
    CApp local;
    local.InitDirectories(start.path());
    EXPECT_NE(local.GetDataDirNote().find("(rule \"rename\", folder " + start.path() + ")"), std::string::npos)
        << local.GetDataDirNote();

    ASSERT_EQ(rename(data.c_str(), (data + ".away").c_str()), 0);
    ASSERT_EQ(mkdir(data.c_str(), 0777), 0);
    CreateDirectoryChecked(local.GetDataDir());
    local.CreateConfigDir();
    CFileHelper settings;
    EXPECT_TRUE(settings.Open(WideToUtf8(local.GetDataDir()) + "/Orvanta.json"));
    settings.Close();
    for (const std::string& folder : {data, data + ".away"})
        EXPECT_TRUE(std::filesystem::is_empty(folder)) << folder;
}
#endif

TEST_F(AppFixture, CreateMembersAllocatesOnlyWhatIsMissing)
{
    EXPECT_EQ(app->GetAccountInfo(), nullptr);
    app->CreateMembers();
    records::AccountInfo* account = app->GetAccountInfo();
    ASSERT_NE(account, nullptr);
    ASSERT_NE(app->GetNodeList(), nullptr);
    ASSERT_NE(app->GetVersionInfo(), nullptr);
    ASSERT_NE(app->GetSystemConfig(), nullptr);
    app->CreateMembers();
    EXPECT_EQ(app->GetAccountInfo(), account);
    app->FreeMembers();
    EXPECT_EQ(app->GetAccountInfo(), nullptr);
    EXPECT_EQ(app->GetSystemConfig(), nullptr);
}

TEST_F(AppFixture, InitialStateAndSingletonPointer)
{
    EXPECT_EQ(CApp::getSingletonPtr(), app);
    EXPECT_EQ(app->IsLoggedIn(), 0);
    EXPECT_TRUE(app->IsCoreRunning()); // a connect before the first core start finds it running
    EXPECT_EQ(app->GetProxyMode(), 0);
    EXPECT_EQ(app->GetRouteMode(), 0);
    app->SetLoggedIn();
    EXPECT_EQ(app->IsLoggedIn(), 1);
    app->SetChosenNode("香港 01");
    EXPECT_EQ(app->GetChosenNode(), "香港 01");
}

TEST(AppSingleton, PointerIsClearedWhenTheObjectGoes)
{
    {
        CApp app;
        EXPECT_EQ(CApp::getSingletonPtr(), &app);
    }
    EXPECT_EQ(CApp::getSingletonPtr(), nullptr);
}

// A singleton is reachable only once its constructor has run to the end: no worker can
// find a half-built object.
struct HalfBuiltProbe final : SSingleton<HalfBuiltProbe> {
    HalfBuiltProbe()
    {
        seenWhileBuilding = getSingletonPtr();
        Publish(this);
    }
    HalfBuiltProbe* seenWhileBuilding = reinterpret_cast<HalfBuiltProbe*>(1);
};

TEST(AppSingleton, TheInstanceIsPublishedOnlyOnceItIsComplete)
{
    {
        HalfBuiltProbe probe;
        EXPECT_EQ(probe.seenWhileBuilding, nullptr);
        EXPECT_EQ(HalfBuiltProbe::getSingletonPtr(), &probe);
    }
    EXPECT_EQ(HalfBuiltProbe::getSingletonPtr(), nullptr);
}

TEST_F(AppFixture, ConfigDirectoryCreationAcceptsAnExistingOneAndReportsFailures)
{
    std::vector<FailureRecord> reports;
    auto previous = SetFailureSink([&](const FailureRecord& r) { reports.push_back(r); });

    mkdir((startup.path() + "/Data").c_str(), 0700);
    app->InitDirectories(startup.path());
    app->CreateConfigDir();
    app->CreateConfigDir();
    EXPECT_TRUE(reports.empty());

    // A missing parent: the report of the creation, then the boundary's own; no throw.
    SetRoaming(roaming.path() + "/gone");
    CApp missing;
    missing.InitDirectories(startup.path() + "/elsewhere");
    EXPECT_NO_THROW(missing.CreateConfigDir());
    SetFailureSink(previous);
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_EQ(reports[0].source, "Util");
    EXPECT_EQ(reports[0].line, 105);
    EXPECT_EQ(reports[1].source, "CApp");
    EXPECT_EQ(reports[1].line, 171);
    EXPECT_EQ(reports[1].hr, static_cast<HRESULT>(0x80070003));
}

TEST_F(AppFixture, ProbeTellsALockedDataDirectoryFromAFreeOrMissingOne)
{
    mkdir((startup.path() + "/Data").c_str(), 0700);
    app->InitDirectories(startup.path());
    EXPECT_TRUE(app->ProbeDataDir());  // free: the probe takes the lock
    EXPECT_FALSE(app->ProbeDataDir()); // now held (also within one process)

    TempDir other;
    CApp fresh;
    fresh.InitDirectories(other.path()); // no Data: the roaming folder, not created yet
    EXPECT_TRUE(fresh.ProbeDataDir());
}

} // namespace
