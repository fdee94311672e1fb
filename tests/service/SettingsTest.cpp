// The settings file: its layout, what loads from hand-written files, and the password kept
// in the secret store instead of the file.
#include "ServiceFixture.h"

#include <csignal>
#include <filesystem>
#include <functional>
#include <map>

#include <sys/stat.h>
#include <unistd.h>
#ifndef _WIN32 // a process's file size limit (Windows has none) stops a write in one case below
#include <sys/resource.h>
#endif

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "ChildProcess.h"
#include "FullFileSystem.h"
#include "LogCapture.h"
#include "Ports.h"
#include "PrivateKeyring.h"
#include "SystemConventions.h"
#include "app/FailureReport.h"
#include "platform/SecretStore.h"
#include "service/NetWork.h"

using velmor::test::ReadFile;
using velmor::test::WriteFile;

namespace {

class SettingsFixture : public ServiceFixture {
protected:
    SettingsFixture()
    {
        auto s = std::make_unique<platform::MemorySecretStore>();
        store = s.get();
        manager->SetSecretStore(std::move(s));
        previousSink = SetFailureSink([this](const FailureRecord& r) { reports.push_back(r); });
    }
    ~SettingsFixture() override { SetFailureSink(previousSink); }

    // A client whose every request fails at once (a closed port): a sign-in then only
    // saves what was typed.
    void UseUnreachableService()
    {
        auto client = std::make_unique<service::CNetWork>();
        client->SetLimits({.retryPause = std::chrono::milliseconds(0)});
        client->SetHost(("127.0.0.1:" + std::to_string(velmor::test::PickFreePort())).c_str());
        manager->Init(std::move(client));
        WaitForEvent("on_event_settings");
    }
    // A sign-in that fails on the unreachable service and saves the two texts.
    void SignInAndSave(const std::string& email, const std::string& password)
    {
        manager->PostLogin(email, password);
        EXPECT_EQ(WaitForEvent("on_event_login").code, 0);
    }

    void Hold(const std::string& email, const std::string& password)
    {
        // Holding credentials without a client: PostLogin stores nothing then, so go
        // through a load of a legacy file, the other way credentials arrive.
        WriteFile(SettingsPath(), nlohmann::json{{"username", email}, {"password", password}}.dump());
        manager->LoadSettings();
    }

    platform::MemorySecretStore* store = nullptr;
    FailureSink previousSink;
    std::vector<FailureRecord> reports;
};

TEST_F(SettingsFixture, AFirstStartCreatesAnEmptyFileAndLoadsNothing)
{
    const mode_t saved = umask(0);
    manager->LoadSettings();
    umask(saved);
    EXPECT_EQ(ReadFile(SettingsPath()), "");
    if (const auto mode = velmor::test::FileModeBits(SettingsPath())) {
        EXPECT_EQ(*mode, 0600u);
    }
    EXPECT_EQ(manager->GetUserName(), "");
    EXPECT_EQ(manager->GetPassword(), "");
    EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsFixture, SaveWritesTheLayoutWithoutThePasswordAndLoadGivesBothBack)
{
    Hold("user@example.com", "pa\\ss\"word");
    // A file made by hand with a lax mode becomes owner-only with the first save.
    chmod(SettingsPath().c_str(), 0644);
    const mode_t saved = umask(0);
    manager->SaveSettings();
    umask(saved);
    if (const auto mode = velmor::test::FileModeBits(SettingsPath())) {
        EXPECT_EQ(*mode, 0600u);
    }
    EXPECT_EQ(ReadFile(SettingsPath()), "{\r\n    \"password\": \"\",\r\n    \"username\": \"user@example.com\"\r\n}\r\n");
    EXPECT_EQ(store->Lookup("user@example.com"), "pa\\ss\"word");

    service::CManageNetWork* again = manager;
    again->LoadSettings();
    EXPECT_EQ(again->GetUserName(), "user@example.com");
    EXPECT_EQ(again->GetPassword(), "pa\\ss\"word");
    EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsFixture, HandWrittenFilesLoadTheSameWay)
{
    const std::string files[] = {
        "{\n  \"username\": \"a@b.c\",\n  \"password\": \"p\"\n}\n",
        "{\"password\":\"p\",\"username\":\"a@b.c\",\"extra\":1}",
        "\xEF\xBB\xBF{\"username\":\"a@b.c\",\"password\":\"p\"}\r\n",
        "{\"username\":\"a@b.c\",\"password\":\"p\"}\r\n\r\n\r\n",
    };
    for (const auto& content : files) {
        WriteFile(SettingsPath(), content);
        manager->LoadSettings();
        EXPECT_EQ(manager->GetUserName(), "a@b.c") << content;
        EXPECT_EQ(manager->GetPassword(), "p") << content;
    }
    EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsFixture, BadFilesAreReportedAndLoadNothing)
{
    for (const char* content : {"null", "[1,2]", "42", "{not json", "{\"username\": 5, \"password\": \"p\"}"}) {
        reports.clear();
        WriteFile(SettingsPath(), content);
        manager->LoadSettings();
        EXPECT_EQ(manager->GetUserName(), "") << content;
        EXPECT_EQ(manager->GetPassword(), "") << content;
        ASSERT_FALSE(reports.empty()) << content;
        EXPECT_EQ(reports.back().source, "CManageNetWork");
        EXPECT_EQ(reports.back().line, 538);
    }
}

TEST_F(SettingsFixture, AFileWithOnlyTheAddressLoadsTheAddress)
{
    WriteFile(SettingsPath(), "{\"username\":\"only@b.c\"}");
    manager->LoadSettings();
    EXPECT_EQ(manager->GetUserName(), "only@b.c");
    EXPECT_EQ(manager->GetPassword(), "");
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].line, 538);
}

TEST_F(SettingsFixture, ALegacyPasswordMovesToTheStoreAndLeavesTheFileAtOnce)
{
    Hold("old@b.c", "legacy");
    EXPECT_EQ(manager->GetPassword(), "legacy");
    EXPECT_EQ(store->Lookup("old@b.c"), "legacy");
    EXPECT_EQ(ReadFile(SettingsPath()), "{\r\n    \"password\": \"\",\r\n    \"username\": \"old@b.c\"\r\n}\r\n");
}

TEST_F(SettingsFixture, CredentialsThatAreNotUtf8AreNotSaved)
{
    Hold("good@b.c", "p");
    manager->SaveSettings();
    std::string before = ReadFile(SettingsPath());
    // A login with an address that is not UTF-8, against no service: it fails, and the
    // save at its end refuses the address and keeps the file.
    UseUnreachableService();
    reports.clear();
    SignInAndSave("bad\xFF@b.c", "p");
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().line, 566);
}

// Keeps secrets like the memory store, but refuses every removal.
class RefusingRemovalStore final : public platform::ISecretStore {
public:
    bool Store(const std::string& account, const std::string& secret) override
    {
        return !secret.empty() && kept_.Store(account, secret);
    }
    std::optional<std::string> Lookup(const std::string& account) override { return kept_.Lookup(account); }
    std::string LastError() const override { return "removal refused"; }

private:
    platform::MemorySecretStore kept_;
};

// The user empties the password: it does not come back at the next load, whether the
// store removed it, refused the removal or was not there; a refusal is logged; and the
// file stays one that copies knowing only the two texts can read.
TEST_F(SettingsFixture, AnEmptiedPasswordNeverComesBack)
{
    velmor::test::LogCapture log;
    UseUnreachableService();
    const std::string refusal = "the secret store did not remove the stored password (removal refused)";
    struct Case {
        const char* what;
        std::function<std::unique_ptr<platform::ISecretStore>()> store;
        bool stillStored; // the store keeps the old password after the removal
    } cases[] = {
        {"a store that removes it", [] { return std::make_unique<platform::MemorySecretStore>(); }, false},
        {"a store that refuses the removal", [] { return std::make_unique<RefusingRemovalStore>(); }, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        auto owned = c.store();
        platform::ISecretStore* kept = owned.get();
        manager->SetSecretStore(std::move(owned));
        const size_t refusalsBefore = log.Count(refusal);

        SignInAndSave("me@b.c", "secret");
        ASSERT_EQ(kept->Lookup("me@b.c"), "secret");
        SignInAndSave("me@b.c", "");
        EXPECT_EQ(kept->Lookup("me@b.c"), c.stillStored ? std::optional<std::string>("secret") : std::nullopt);
        EXPECT_EQ(log.Count(refusal), refusalsBefore + (c.stillStored ? 1 : 0)) << log.Text();

        // The next start shows no password.
        manager->LoadSettings();
        EXPECT_EQ(manager->GetUserName(), "me@b.c");
        EXPECT_EQ(manager->GetPassword(), "");
        const auto file = nlohmann::json::parse(ReadFile(SettingsPath()));
        EXPECT_EQ(file["username"], "me@b.c");
        EXPECT_EQ(file["password"], "");

        // A password typed later is found again.
        SignInAndSave("me@b.c", "again");
        manager->LoadSettings();
        EXPECT_EQ(manager->GetPassword(), "again");
        EXPECT_EQ(nlohmann::json::parse(ReadFile(SettingsPath()))["password"], "");
    }

    // Without any store the emptied password is simply not in the file.
    manager->SetSecretStore(nullptr);
    SignInAndSave("me@b.c", "");
    manager->LoadSettings();
    EXPECT_EQ(manager->GetPassword(), "");
    EXPECT_TRUE(reports.empty());
}

#ifndef _WIN32 // a file size limit, a full file system and links: the Linux side of the file's writing
TEST_F(SettingsFixture, AWriteThatFailsLeavesTheOldFileAlone)
{
    Hold("keep@b.c", "p");
    manager->SaveSettings();
    const std::string before = ReadFile(SettingsPath());
    UseUnreachableService();
    // Files may not grow beyond a few bytes (root as well): the new file cannot be
    // written, and a sign-in's save ends without touching the old one.
    struct rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &saved), 0);
    const auto previous = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = saved;
    small.rlim_cur = 8;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
    manager->PostLogin("other@b.c", "q");
    const int32_t code = WaitForEvent("on_event_login").code;
    setrlimit(RLIMIT_FSIZE, &saved);
    std::signal(SIGXFSZ, previous);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(start.file("Data")))
        files += entry.is_regular_file();
    EXPECT_EQ(files, 1u) << "the attempt left a file behind";
}

// The settings fixture with its data folder on a file system that is full.
struct FullDiskFirst {
    velmor::test::FullFileSystem disk; // before the fixture's threads
};
class FullDiskSettingsFixture : protected FullDiskFirst, public SettingsFixture {};

// Every write that fails (here: on a full file system) is logged with the system's
// reason, and the log never says the password is in a file that could not be written, nor
// that it left a file that still holds it.
TEST_F(FullDiskSettingsFixture, AFailedWriteIsLoggedAndThePasswordIsNeverSaidToBeWhereItIsNot)
{
    if (!disk.ok())
        GTEST_SKIP() << "no mount namespace of the test's own (not root)";
    velmor::test::LogCapture log;
    UseUnreachableService();
    const std::string failed
        = "cannot write the settings file " + SettingsPath() + ": No space left on device (error 112)";
    struct Case {
        const char* what;
        bool store;              // a store that keeps the password, else none
        const char* legacyFile;  // loaded on the full disk; nullptr: a sign-in's save instead
        const char* said;        // what the log says besides the failure
    } cases[] = {
        {"a save, the store keeps the password", true, nullptr, nullptr},
        {"a save without a store", false, nullptr,
            "no secret store keeps the password between runs (none given); it is not saved"},
        {"a load moving the password to the store", true, R"({"username":"me@b.c","password":"legacy"})",
            "; the password stays in it beside the secret store's copy"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(disk.MountOver(start.file("Data")));
        manager->SetSecretStore(c.store ? std::make_unique<platform::MemorySecretStore>() : nullptr);
        const std::string before = c.legacyFile ? c.legacyFile : R"({"password":"","username":"me@b.c"})";
        WriteFile(SettingsPath(), before);
        ASSERT_TRUE(disk.Fill());
        const size_t failuresBefore = log.Count(failed);
        if (c.legacyFile)
            manager->LoadSettings();
        else
            SignInAndSave("me@b.c", "typed");
        EXPECT_EQ(ReadFile(SettingsPath()), before);
        EXPECT_EQ(log.Count(failed), failuresBefore + 1) << log.Text();
        if (c.said) {
            EXPECT_EQ(log.Count(c.said), 1u) << log.Text();
        }
        EXPECT_EQ(log.Count("it stays in Orvanta.json"), 0u) << log.Text();
        disk.Unmount();
    }
}

// A link someone left where the settings were once written first (the fixed name of
// earlier versions): the save does not write through it, and the next start removes it.
TEST_F(SettingsFixture, APlantedLinkIsNeitherWrittenThroughNorKept)
{
    const std::string victim = start.file("victim.txt");
    WriteFile(victim, "the user's own");
    std::filesystem::create_symlink(victim, SettingsPath() + ".tmp");
    Hold("planted@b.c", "p");
    manager->SaveSettings();
    EXPECT_EQ(ReadFile(victim), "the user's own");
    EXPECT_FALSE(std::filesystem::is_symlink(SettingsPath()));
    EXPECT_EQ(nlohmann::json::parse(ReadFile(SettingsPath()))["username"], "planted@b.c");
    EXPECT_FALSE(std::filesystem::is_symlink(SettingsPath() + ".tmp"));

    // A killed save of an earlier version left its file: the next load removes it.
    WriteFile(SettingsPath() + ".tmp", "");
    manager->LoadSettings();
    EXPECT_FALSE(std::filesystem::exists(SettingsPath() + ".tmp"));
    EXPECT_EQ(ReadFile(victim), "the user's own");
}
#endif

#ifndef _WIN32 // the desktop's secret service (the credential store is checked in tests/platform_win)
// The desktop's secret store, on a keyring of the test's own.
TEST(DesktopSecretStore, StoresAndFindsAPassword)
{
    velmor::test::PrivateKeyring keyring;
    std::string why;
    ASSERT_TRUE(keyring.Ready(&why)) << why;
    auto store = platform::OpenDesktopSecretStore();
    ASSERT_NE(store, nullptr);
    ASSERT_TRUE(store->Store("a@b.c", "s3cret & more")) << store->LastError();
    EXPECT_EQ(store->Lookup("a@b.c"), "s3cret & more");
    EXPECT_EQ(store->Lookup("a@b.c.other"), std::nullopt);
}

// The password is never lost to a secret store that does not keep it: it leaves the
// settings file only once the store has confirmed it, and stays there (with a log line
// saying why) when the store refuses. The keyring refuses once its collection is locked.
class KeyringSettingsFixture : public ServiceFixture {
protected:
    velmor::test::PrivateKeyring keyring;
    velmor::test::LogCapture log;
};

TEST_F(KeyringSettingsFixture, APasswordStaysInTheFileWhenTheKeyringRefusesIt)
{
    std::string why;
    ASSERT_TRUE(keyring.Ready(&why)) << why;
    auto client = std::make_unique<service::CNetWork>();
    client->SetLimits({.retryPause = std::chrono::milliseconds(0)});
    client->SetHost(("127.0.0.1:" + std::to_string(velmor::test::PickFreePort())).c_str());
    manager->Init(std::move(client));
    WaitForEvent("on_event_settings");

    const std::string refusal = "the secret store did not keep the password (";
    struct Case {
        const char* what;
        bool refusing;
        const char* legacyFile;   // the settings file before the start; nullptr: a login instead
        const char* email;
        const char* password;
        bool inFile;              // where the password is afterwards
        bool inStore;
    } cases[] = {
        {"legacy file, working keyring", false, R"({"username":"one@b.c","password":"legacy-1"})", "one@b.c",
            "legacy-1", false, true},
        {"legacy file, refusing keyring", true, R"({"username":"two@b.c","password":"legacy-2"})", "two@b.c",
            "legacy-2", true, false},
        {"new password, refusing keyring", true, nullptr, "three@b.c", "new-3", true, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.refusing) {
            ASSERT_TRUE(keyring.LockDefaultCollection());
        }
        const size_t refusalsBefore = log.Count(refusal);
        if (c.legacyFile) {
            WriteFile(SettingsPath(), c.legacyFile);
            manager->LoadSettings();
        } else {
            manager->PostLogin(c.email, c.password); // no service: fails, and saves
            EXPECT_EQ(WaitForEvent("on_event_login").code, 0);
        }
        EXPECT_EQ(manager->GetPassword(), c.password);
        const auto file = nlohmann::json::parse(ReadFile(SettingsPath()));
        EXPECT_EQ(file["username"], c.email);
        EXPECT_EQ(file["password"], c.inFile ? c.password : "");
        EXPECT_EQ(log.Count(refusal), refusalsBefore + (c.refusing ? 1 : 0)) << log.Text();

        // The next start finds it again.
        service::CManageNetWork* next = manager;
        next->LoadSettings();
        EXPECT_EQ(next->GetUserName(), c.email);
        EXPECT_EQ(next->GetPassword(), c.password);
        if (c.inStore) {
            EXPECT_EQ(platform::OpenDesktopSecretStore()->Lookup(c.email), c.password);
        }
    }
}

// Each step a start of its own (a new process), so that only what lasts is found again:
// the password leaves the file only for a store that keeps it between runs, stays in the
// file (with a log line saying why) otherwise, and an emptied password comes back from
// nowhere.
TEST(SettingsAcrossStarts, ThePasswordIsNeitherLostNorBroughtBack)
{
    velmor::test::PrivateKeyring keyring;
    std::string why;
    ASSERT_TRUE(keyring.Ready(&why)) << why;
    // A file where libsecret is looked for first, which the loader cannot take.
    velmor::test::TempDir broken;
    WriteFile(broken.file("libsecret-1.so.0"), "not a library");

    struct Case {
        const char* what;
        std::map<std::string, std::string> env;
        std::vector<std::string> unsetEnv;
        bool lockKeyring;
        bool lasting; // the store keeps it: the file does not
        const char* reason;
    } cases[] = {
        {"lasting, working keyring", {}, {}, false, true, nullptr},
        {"libsecret not loadable", {{"LD_LIBRARY_PATH", broken.path()}}, {}, false, false, "libsecret cannot be loaded"},
        {"no session bus (formerly a store for the run only)", {}, {"DBUS_SESSION_BUS_ADDRESS"}, false, false,
            "no session bus"},
        {"refusing keyring (locked)", {}, {}, true, false, "the secret store did not keep the password ("},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.lockKeyring) {
            ASSERT_TRUE(keyring.LockDefaultCollection());
        }
        velmor::test::TempDir start;
        mkdir(start.file("Data").c_str(), 0700);
        const std::string file = start.file("Data/Orvanta.json");
        const std::string account = std::string("user-") + std::to_string(&c - cases) + "@b.c";
        auto run = [&](std::vector<std::string> args) {
            std::vector<std::string> argv{velmor::test::BinPath("settings_probe"), start.path()};
            argv.insert(argv.end(), args.begin(), args.end());
            velmor::test::ChildProcess probe(argv, {{}, c.env, c.unsetEnv});
            EXPECT_EQ(probe.exitCode(std::chrono::seconds(120)), 0) << probe.output();
            return probe.output();
        };
        auto passwordInFile = [&] { return nlohmann::json::parse(ReadFile(file))["password"].get<std::string>(); };

        std::string said = run({account, "kept-1"});
        EXPECT_EQ(passwordInFile(), c.lasting ? "" : "kept-1");
        if (c.reason) {
            EXPECT_NE(said.find(c.reason), std::string::npos) << said;
            EXPECT_NE(said.find("it stays in Orvanta.json"), std::string::npos) << said;
        }
        said = run({});
        EXPECT_NE(said.find("loaded username=[" + account + "] password=[kept-1]"), std::string::npos) << said;
        if (c.lasting) {
            EXPECT_EQ(platform::OpenDesktopSecretStore()->Lookup(account), "kept-1");
        }

        // The user empties the password: it is gone from the file and from the store.
        said = run({account, ""});
        EXPECT_EQ(passwordInFile(), "");
        said = run({});
        EXPECT_NE(said.find("loaded username=[" + account + "] password=[]"), std::string::npos) << said;
        if (!c.lockKeyring) {
            EXPECT_EQ(platform::OpenDesktopSecretStore()->Lookup(account), std::nullopt);
        }
    }
}

// SIGTERM while a sign-in's save waits for a store that never answers: the process ends
// at once, and the password typed stays where it was (nowhere, here).
TEST(SettingsAcrossStarts, ASignalEndsTheProcessWhileTheStoreNeverAnswers)
{
    velmor::test::TempDir start;
    mkdir(start.file("Data").c_str(), 0700);
    velmor::test::ChildProcess probe(
        {velmor::test::BinPath("settings_probe"), "--blocked-store", start.path(), "a@b.c", "typed"});
    ASSERT_TRUE(velmor::test::WaitFor([&] { return probe.output().find("store entered") != std::string::npos; }))
        << probe.output();
    probe.signal(SIGTERM);
    EXPECT_EQ(probe.exitCode(std::chrono::seconds(60)), 0) << "the exit waited for the store: " << probe.output();
    EXPECT_EQ(ReadFile(start.file("Data/Orvanta.json")), "");
}

#endif

} // namespace
