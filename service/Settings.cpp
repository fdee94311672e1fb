// The settings file "Orvanta.json" in the data directory: the e-mail address of the last
// login in the clear, and the password in the desktop's secret store instead of the file.
#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/FailureReport.h"
#include "app/FileHelper.h"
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
        // A file from before the secret store still holds the password: it moves to the
        // store, and the next save leaves it out of the file.
        if (!password.empty()) {
            SecretStore()->Store(email, password);
        } else if (auto stored = SecretStore()->Lookup(email)) {
            password = *stored;
        } else {
            return;
        }
        std::lock_guard held(credentialsLock_);
        password_ = password;
    } catch (...) {
        ReportCaughtException("CManageNetWork", 538);
    }
}

void CManageNetWork::SaveSettings()
{
    std::lock_guard lock(settingsLock_);
    try {
        auto [email, password] = Credentials();
        nlohmann::json settings;
        settings["username"] = email;
        settings["password"] = "";
        std::string text = settings.dump(4);
        (void)nlohmann::json(password).dump(); // credentials that are not UTF-8 are not saved
        std::string path = SettingsPath();

        if (!password.empty())
            SecretStore()->Store(email, password);

        // Written beside the file and renamed over it, so the file is never half-written.
        CFileHelper temp(path + ".tmp");
        if (!temp.Create() || !temp.Open())
            return;
        temp.WriteLine(text);
        temp.Close();
        if (temp.Size() != static_cast<int32_t>(BytesOnDisk(text)) || !temp.Rename(kSettingsFile))
            temp.Remove();
    } catch (...) {
        ReportCaughtException("CManageNetWork", 566);
    }
}

} // namespace service
