// The password's move from a settings file of old into the Windows credential store, and
// its way back at the next load, with the service's settings code on the real store.
#include <string>

#include <windows.h>
#include <wincred.h>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "../service/ServiceFixture.h"
#include "platform/SecretStore.h"
#include "platform/WinText.h"

using velmor::test::ReadFile;
using velmor::test::WriteFile;

namespace {

class CredentialMigration : public ServiceFixture {
protected:
    CredentialMigration() { manager->SetSecretStore(platform::OpenDesktopSecretStore()); }
    ~CredentialMigration() override
    {
        if (auto store = platform::OpenDesktopSecretStore())
            store->Store(account, "");
    }

    std::string account = "migration-" + std::to_string(GetCurrentProcessId()) + "@b.c";
};

TEST_F(CredentialMigration, ALegacyPasswordMovesIntoTheStoreAndComesBackFromIt)
{
    WriteFile(SettingsPath(), nlohmann::json{{"username", account}, {"password", "legacy \"pw\""}}.dump());
    manager->LoadSettings();
    EXPECT_EQ(manager->GetPassword(), "legacy \"pw\"");

    // In the user's credential store, as a generic credential of the account.
    const std::wstring target = L"com.orvanta.velmor:" + platform::WideFromUtf8(account);
    PCREDENTIALW credential = nullptr;
    ASSERT_TRUE(CredReadW(target.c_str(), CRED_TYPE_GENERIC, 0, &credential));
    EXPECT_EQ(std::string(reinterpret_cast<char*>(credential->CredentialBlob), credential->CredentialBlobSize),
        "legacy \"pw\"");
    CredFree(credential);

    // The next save leaves it out of the file; the next load takes it from the store.
    manager->SaveSettings();
    const std::string file = ReadFile(SettingsPath());
    EXPECT_EQ(file.find("legacy"), std::string::npos) << file;
    EXPECT_NE(file.find(account), std::string::npos);
    manager->Stop();
    delete manager;
    manager = new service::CManageNetWork();
    manager->SetSecretStore(platform::OpenDesktopSecretStore());
    manager->LoadSettings();
    EXPECT_EQ(manager->GetPassword(), "legacy \"pw\"");
}

} // namespace
