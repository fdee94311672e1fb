// The settings file: its layout, what loads from hand-written files, and the password kept
// in the secret store instead of the file.
#include "ServiceFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/FailureReport.h"
#include "LogCapture.h"
#include "Ports.h"
#ifndef _WIN32
#include "PrivateKeyring.h"
#endif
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

mode_t ModeOf(const std::string& path)
{
    struct stat st{};
    return stat(path.c_str(), &st) == 0 ? st.st_mode & 07777 : 0;
}

TEST_F(SettingsFixture, AFirstStartCreatesAnEmptyFileAndLoadsNothing)
{
    const mode_t saved = umask(0);
    manager->LoadSettings();
    umask(saved);
    EXPECT_EQ(ReadFile(SettingsPath()), "");
#ifndef _WIN32 // Windows files carry no mode bits
    EXPECT_EQ(ModeOf(SettingsPath()), 0600u);
#endif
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
#ifndef _WIN32 // Windows files carry no mode bits
    EXPECT_EQ(ModeOf(SettingsPath()), 0600u);
#endif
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
    auto client = std::make_unique<service::CNetWork>();
    client->SetRetryPause(std::chrono::milliseconds(0));
    client->SetHost(("127.0.0.1:" + std::to_string(velmor::test::PickFreePort())).c_str());
    manager->Init(std::move(client));
    reports.clear();
    manager->PostLogin("bad\xFF@b.c", "p");
    EXPECT_EQ(WaitForEvent("on_event_login").code, 0);
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    ASSERT_FALSE(reports.empty());
    EXPECT_EQ(reports.back().line, 566);
}

TEST_F(SettingsFixture, AnUnwritableFolderLeavesTheOldFileAlone)
{
    Hold("keep@b.c", "p");
    manager->SaveSettings();
    std::string before = ReadFile(SettingsPath());
    // The temporary file's name is taken by a folder: the write cannot happen.
    mkdir((SettingsPath() + ".tmp").c_str(), 0700);
    manager->SaveSettings();
    EXPECT_EQ(ReadFile(SettingsPath()), before);
    rmdir((SettingsPath() + ".tmp").c_str());
}

#ifndef _WIN32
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
    client->SetRetryPause(std::chrono::milliseconds(0));
    client->SetHost(("127.0.0.1:" + std::to_string(velmor::test::PickFreePort())).c_str());
    manager->Init(std::move(client));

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

#endif

} // namespace
