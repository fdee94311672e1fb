// The settings file "Orvanta.json" in the data directory: the e-mail address of the last
// login, and the password in the desktop's secret store instead of the file; only when
// the store does not keep it does the password stay in the (owner-only) file.
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/FailureReport.h"
#include "app/FileHelper.h"
#include "app/Logger.h"
#include "app/Util.h"
#include "platform/SecretStore.h"
#include "service/ManageNetWork.h"

namespace service {

namespace {

constexpr char kSettingsFile[] = "Orvanta.json";

// The text CFileHelper puts on disk for WriteLine(text): CR LF line ends, one at the end.
size_t BytesOnDisk(const std::string& text)
{
    size_t lineFeeds = 0;
    for (char c : text)
        lineFeeds += c == '\n';
    return text.size() + lineFeeds + 2;
}

} // namespace

std::string CManageNetWork::SettingsPath() const
{
    CApp* app = CApp::getSingletonPtr();
    std::u16string dir = app ? app->GetDataDir() : std::u16string();
    return WideToUtf8(dir) + "/" + WideToUtf8(u"Orvanta.json");
}

platform::ISecretStore* CManageNetWork::SecretStore()
{
    if (!secretStoreOpened_) {
        secretStoreOpened_ = true;
        if (!secretStore_)
            secretStore_ = platform::OpenDesktopSecretStore();
        // Without a desktop store the password lives for this session only.
        if (!secretStore_)
            secretStore_ = std::make_unique<platform::MemorySecretStore>();
    }
    return secretStore_.get();
}

void CManageNetWork::SetSecretStore(std::unique_ptr<platform::ISecretStore> store)
{
    std::lock_guard lock(settingsLock_);
    secretStore_ = std::move(store);
    secretStoreOpened_ = true;
}

void CManageNetWork::LoadSettings()
{
    std::lock_guard lock(settingsLock_);
    try {
        std::string path = SettingsPath();
        CFileHelper file;
        if (!file.Open(path))
            return;
        std::string text = file.ReadAll();
        file.Close();
        text.resize(std::char_traits<char>::length(text.c_str())); // text mode left NULs at the end
        if (text.empty())
            return;

        nlohmann::json settings = nlohmann::json::parse(text);
        if (!settings.is_object())
            throw std::runtime_error("the settings are not a JSON object");
        std::string email = settings.at("username").get<std::string>();
        email.resize(std::char_traits<char>::length(email.c_str()));
        {
            std::lock_guard held(credentialsLock_);
            email_ = email;
        }
        std::string password = settings.at("password").get<std::string>();
        password.resize(std::char_traits<char>::length(password.c_str()));
        if (password.empty()) {
            auto stored = SecretStore()->Lookup(email);
            if (!stored)
                return;
            password = *stored;
        } else if (KeepInSecretStore(email, password)) {
            // A file from before the secret store: the password has moved, and the file
            // loses its clear text at once.
            WriteSettings(path, email, {});
        }
        std::lock_guard held(credentialsLock_);
        password_ = password;
    } catch (...) {
        ReportCaughtException("CManageNetWork", 538);
    }
}

bool CManageNetWork::KeepInSecretStore(const std::string& email, const std::string& password)
{
    if (SecretStore()->Store(email, password))
        return true;
    std::string why = SecretStore()->LastError();
    if (Logger* log = Logger::getSingletonPtr())
        log->Warning("the secret store did not keep the password (" + (why.empty() ? "no reason given" : why) +
                     "); it stays in " + kSettingsFile);
    return false;
}

void CManageNetWork::WriteSettings(const std::string& path, const std::string& email, const std::string& password)
{
    nlohmann::json settings;
    settings["username"] = email;
    settings["password"] = password;
    std::string text = settings.dump(4);

    // Written beside the file and renamed over it, so the file is never half-written.
    CFileHelper temp(path + ".tmp");
    if (!temp.Create() || !temp.Open())
        return;
    temp.WriteLine(text);
    temp.Close();
    if (temp.Size() != static_cast<int32_t>(BytesOnDisk(text)) || !temp.Rename(kSettingsFile))
        temp.Remove();
}

void CManageNetWork::SaveSettings()
{
    std::lock_guard lock(settingsLock_);
    try {
        auto [email, password] = Credentials();
        // Credentials that are not UTF-8 are not saved, and nothing is stored for them.
        (void)nlohmann::json(email).dump();
        (void)nlohmann::json(password).dump();
        std::string path = SettingsPath();
        // The password goes into the file only when the secret store does not keep it.
        const bool kept = password.empty() || KeepInSecretStore(email, password);
        WriteSettings(path, email, kept ? std::string() : password);
    } catch (...) {
        ReportCaughtException("CManageNetWork", 566);
    }
}

} // namespace service
