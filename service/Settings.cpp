// The settings file "Orvanta.json" in the data directory: the e-mail address of the last
// login, and the password in the desktop's secret store instead of the file; only when
// no store keeps it between runs does the password stay in the (owner-only) file.
#include <condition_variable>
#include <thread>

#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/FailureReport.h"
#include "app/FileHelper.h"
#include "app/Logger.h"
#include "app/Util.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/SecretStore.h"
#include "service/ManageNetWork.h"

namespace service {

namespace {

constexpr char kSettingsFile[] = "Orvanta.json";

// Earlier versions wrote the new file under one fixed name; one left by a killed run goes.
void RemoveLegacyTemporary(const std::string& path)
{
    // A file or a link (never what it points to); a folder of that name stays.
    platform::RemoveFile(path + ".tmp");
}

} // namespace

std::string CManageNetWork::SettingsPath() const
{
    CApp* app = CApp::getSingletonPtr();
    std::u16string dir = app ? app->GetDataDir() : std::u16string();
    return WideToUtf8(dir) + "/" + WideToUtf8(u"Orvanta.json");
}

std::shared_ptr<platform::ISecretStore> CManageNetWork::SecretStore()
{
    if (!secretStoreOpened_) {
        secretStoreOpened_ = true;
        // Without a desktop store that keeps it between runs, the password stays in the
        // owner-only settings file.
        if (!secretStore_)
            secretStore_ = platform::OpenDesktopSecretStore(&noSecretStore_);
    }
    return secretStore_;
}

void CManageNetWork::SetSecretStore(std::unique_ptr<platform::ISecretStore> store)
{
    std::lock_guard lock(settingsLock_);
    secretStore_ = std::move(store);
    noSecretStore_ = secretStore_ ? "" : "none given";
    secretStoreOpened_ = true;
}

void CManageNetWork::LoadSettings()
{
    std::lock_guard lock(settingsLock_);
    try {
        std::string path = SettingsPath();
        RemoveLegacyTemporary(path);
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
            auto store = SecretStore();
            auto stored = store ? store->Lookup(email) : std::nullopt;
            if (!stored)
                return;
            password = *stored;
        } else if (KeepInSecretStore(email, password) == Kept::Yes) {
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

// The answer of one Store call, shared with the thread that makes it.
struct CManageNetWork::PendingStore {
    std::shared_ptr<platform::ISecretStore> store;
    std::mutex lock;
    std::condition_variable changed;
    bool answered = false;
    bool abandoned = false;
    bool kept = false;
    std::string why;
};

CManageNetWork::Kept CManageNetWork::KeepInSecretStore(const std::string& email, const std::string& password)
{
    auto store = SecretStore();
    Logger* log = Logger::getSingletonPtr();
    if (!store) {
        if (log && !password.empty())
            log->Warning("no secret store keeps the password between runs (" + noSecretStore_ + "); it stays in "
                + kSettingsFile);
        return Kept::No;
    }
    std::string why;
    const Kept kept = StoreUnlessAbandoned(store, email, password, why);
    if (kept != Kept::No || !log)
        return kept;
    if (why.empty())
        why = "no reason given";
    if (password.empty())
        log->Warning("the secret store did not remove the stored password (" + why + ")");
    else
        log->Warning("the secret store did not keep the password (" + why + "); it stays in " + kSettingsFile);
    return Kept::No;
}

CManageNetWork::Kept CManageNetWork::StoreUnlessAbandoned(const std::shared_ptr<platform::ISecretStore>& store,
    const std::string& email, const std::string& password, std::string& why)
{
    auto pending = std::make_shared<PendingStore>();
    pending->store = store;
    {
        std::lock_guard lock(pendingLock_);
        if (storeCallsAbandoned_)
            return Kept::Abandoned;
        pending_ = pending;
    }
    // The thread holds only what it shares with this call: abandoned at exit, it may end
    // whenever the store lets it.
    std::thread([pending, email, password] {
        bool kept = pending->store->Store(email, password);
        std::string error = kept ? std::string() : pending->store->LastError();
        std::lock_guard lock(pending->lock);
        pending->answered = true;
        pending->kept = kept;
        pending->why = std::move(error);
        pending->changed.notify_all();
    }).detach();

    std::unique_lock lock(pending->lock);
    pending->changed.wait(lock, [&] { return pending->answered || pending->abandoned; });
    {
        std::lock_guard held(pendingLock_);
        if (pending_ == pending)
            pending_.reset();
    }
    if (!pending->answered)
        return Kept::Abandoned;
    why = pending->why;
    return pending->kept ? Kept::Yes : Kept::No;
}

void CManageNetWork::AbandonSecretStoreCalls()
{
    std::shared_ptr<PendingStore> pending;
    {
        std::lock_guard lock(pendingLock_);
        storeCallsAbandoned_ = true;
        pending = pending_;
    }
    if (!pending)
        return;
    // A keyring's unlock prompt is dismissed; a store that cannot be interrupted keeps
    // its thread, which nobody waits for.
    pending->store->Cancel();
    std::lock_guard lock(pending->lock);
    pending->abandoned = true;
    pending->changed.notify_all();
}

void CManageNetWork::WriteSettings(const std::string& path, const std::string& email, const std::string& password)
{
    nlohmann::json settings;
    settings["username"] = email;
    settings["password"] = password;
    std::string text = settings.dump(4);

    // Written as a new file of this call's own beside it and renamed over it: never
    // half-written, and never written through a link or a file someone left at that name.
    platform::ReplaceFileAtomically(path, CFileHelper::TextModeLine(text));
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
        // The password goes into the file only when the secret store does not keep it; an
        // empty one also goes from the store, so that it cannot come back at the next start.
        const Kept kept = KeepInSecretStore(email, password);
        // The exit came first: the password stays where it was.
        if (kept == Kept::Abandoned)
            return;
        WriteSettings(path, email, kept == Kept::Yes ? std::string() : password);
    } catch (...) {
        ReportCaughtException("CManageNetWork", 566);
    }
}

} // namespace service
