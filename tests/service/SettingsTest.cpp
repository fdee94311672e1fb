// The settings file: its layout, what loads from hand-written files, and the password kept
// in the secret store instead of the file.
#include "ServiceFixture.h"

#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "app/FailureReport.h"
#include "Ports.h"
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

TEST_F(SettingsFixture, AFirstStartCreatesAnEmptyFileAndLoadsNothing)
{
    manager->LoadSettings();
    EXPECT_EQ(ReadFile(SettingsPath()), "");
    EXPECT_EQ(manager->GetUserName(), "");
    EXPECT_EQ(manager->GetPassword(), "");
    EXPECT_TRUE(reports.empty());
}

TEST_F(SettingsFixture, SaveWritesTheLayoutWithoutThePasswordAndLoadGivesBothBack)
{
    Hold("user@example.com", "pa\\ss\"word");
    manager->SaveSettings();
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

TEST_F(SettingsFixture, ALegacyPasswordMovesToTheStoreAndLeavesTheFileOnTheNextSave)
{
    Hold("old@b.c", "legacy");
    EXPECT_EQ(manager->GetPassword(), "legacy");
    EXPECT_EQ(store->Lookup("old@b.c"), "legacy");
    manager->SaveSettings();
    EXPECT_EQ(ReadFile(SettingsPath()).find("legacy"), std::string::npos);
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

TEST(DesktopSecretStore, StoresAndFindsAPasswordWhereASecretServiceRuns)
{
    auto store = platform::OpenDesktopSecretStore();
    if (!store)
        GTEST_SKIP() << "no secret service on this session bus";
    std::string account = "velmor-test-" + std::to_string(::getpid()) + "@b.c";
    ASSERT_TRUE(store->Store(account, "s3cret & more"));
    EXPECT_EQ(store->Lookup(account), "s3cret & more");
    EXPECT_EQ(store->Lookup(account + ".other"), std::nullopt);
}

} // namespace
