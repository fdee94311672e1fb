// The settings file "Orvanta.json" in the data directory: the e-mail address of the last
// login, and the password in the desktop's secret store instead of the file; only when
// no store keeps it between runs does the password stay in the (owner-only) file.
#include <algorithm>
#include <condition_variable>
#include <functional>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "app/App.h"
#include "app/FailureReport.h"
#include "app/FileHelper.h"
#include "app/Logger.h"
#include "app/NotifyEvents.h"
#include "app/Util.h"
#include "app/WrittenFiles.h"
#include "platform/AtomicFile.h"
#include "platform/File.h"
#include "platform/SecretStore.h"
#include "platform/WinError.h"
#include "service/ManageNetWork.h"

namespace service {

namespace {

std::string SettingsFileName()
{
    return WideToUtf8(written_files::kSettings);
}

// Beside an empty "password": the user emptied it, so none is looked up in the secret
// store, whatever the store still holds (it may have refused the removal). Copies that
// know only the two texts read the file as before.
constexpr char kPasswordCleared[] = "password_cleared";

bool PasswordCleared(const nlohmann::json& settings)
{
    const auto it = settings.find(kPasswordCleared);
    return it != settings.end() && it->is_boolean() && it->get<bool>();
}

void WarnWriteFailed(const std::string& path, uint32_t error, const std::string& consequence = {})
{
    LogWarning("cannot write the settings file " + path + ": " + platform::WinErrorText(error) + " (error "
        + std::to_string(error) + ")" + consequence);
}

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
    return WideToUtf8(dir) + "/" + SettingsFileName();
}

std::shared_ptr<platform::ISecretStore> CManageNetWork::SecretStore(std::string* why)
{
    std::lock_guard lock(storeLock_);
    if (!secretStoreOpened_) {
        secretStoreOpened_ = true;
        // Without a desktop store that keeps it between runs, the password stays in the
        // owner-only settings file.
        if (!secretStore_)
            secretStore_ = platform::OpenDesktopSecretStore(&noSecretStore_);
    }
    if (why)
        *why = noSecretStore_;
    return secretStore_;
}

void CManageNetWork::SetSecretStore(std::unique_ptr<platform::ISecretStore> store)
{
    std::lock_guard lock(storeLock_);
    secretStore_ = std::move(store);
    noSecretStore_ = secretStore_ ? "" : "none given";
    secretStoreOpened_ = true;
}

void CManageNetWork::LoadSettings()
{
    if (auto loaded = ReadSettings())
        FinishLoadingSettings(*loaded);
}

void CManageNetWork::PostLoadSettings()
{
    std::optional<LoadedSettings> loaded = ReadSettings();
    if (!pool_)
        return;
    pool_->AddTask(
        [this, loaded](int64_t) {
            if (loaded)
                FinishLoadingSettings(*loaded);
            RaiseNotifyEvent<EventSettings>(kServiceOk, {});
        },
        0);
}

std::optional<CManageNetWork::LoadedSettings> CManageNetWork::ReadSettings()
{
    std::lock_guard lock(settingsLock_);
    try {
        LoadedSettings loaded;
        loaded.path = SettingsPath();
        RemoveLegacyTemporary(loaded.path);
        CFileHelper file;
        if (!file.Open(loaded.path))
            return std::nullopt;
        std::string text = file.ReadAll();
        file.Close();
        text.resize(std::char_traits<char>::length(text.c_str())); // text mode left NULs at the end
        if (text.empty())
            return std::nullopt;

        nlohmann::json settings = nlohmann::json::parse(text);
        if (!settings.is_object())
            throw std::runtime_error("the settings are not a JSON object");
        loaded.email = settings.at("username").get<std::string>();
        loaded.email.resize(std::char_traits<char>::length(loaded.email.c_str()));
        {
            std::lock_guard held(credentialsLock_);
            loaded.generation = credentialsGeneration_;
            email_ = loaded.email;
        }
        loaded.password = settings.at("password").get<std::string>();
        loaded.password.resize(std::char_traits<char>::length(loaded.password.c_str()));
        // An empty password is in the secret store, unless the user emptied it.
        loaded.lookUp = loaded.password.empty() && !PasswordCleared(settings);
        if (!loaded.lookUp) {
            std::lock_guard held(credentialsLock_);
            password_ = loaded.password;
        }
        return loaded;
    } catch (...) {
        ReportCaughtException("CManageNetWork", 538);
        return std::nullopt;
    }
}

void CManageNetWork::FinishLoadingSettings(const LoadedSettings& loaded)
{
    try {
        if (loaded.lookUp) {
            auto stored = LookUpUnlessAbandoned(loaded.email);
            if (!stored)
                return;
            // A sign-in started meanwhile holds what the user typed.
            std::lock_guard held(credentialsLock_);
            if (credentialsGeneration_ == loaded.generation)
                password_ = *stored;
            return;
        }
        if (loaded.password.empty())
            return;
        // A file from before the secret store: the password moves, and the file loses its
        // clear text at once.
        std::string refusal;
        const Kept kept = KeepInSecretStore(loaded.email, loaded.password, refusal);
        if (kept == Kept::No && !refusal.empty())
            LogWarning(refusal + "; it stays in " + SettingsFileName());
        if (kept != Kept::Yes)
            return;
        std::lock_guard lock(settingsLock_);
        {
            // A sign-in's save since then has written the file anew.
            std::lock_guard held(credentialsLock_);
            if (credentialsGeneration_ != loaded.generation)
                return;
        }
        if (const uint32_t error = WriteSettings(loaded.path, loaded.email, {}, false); error != 0)
            WarnWriteFailed(loaded.path, error, "; the password stays in it beside the secret store's copy");
    } catch (...) {
        ReportCaughtException("CManageNetWork", 538);
    }
}

std::optional<std::string> CManageNetWork::LookUpUnlessAbandoned(const std::string& email)
{
    auto store = SecretStore();
    if (!store)
        return std::nullopt;
    auto found = std::make_shared<std::optional<std::string>>();
    if (!CallUnlessAbandoned([store, found, email] { *found = store->Lookup(email); }))
        return std::nullopt;
    return *found;
}

// One call of the secret store, made on a thread of its own and shared with the caller
// that waits for its answer.
struct CManageNetWork::PendingCall {
    std::mutex lock;
    std::condition_variable changed;
    bool answered = false;
    bool abandoned = false;
};

bool CManageNetWork::CallUnlessAbandoned(std::function<void()> call)
{
    auto pending = std::make_shared<PendingCall>();
    {
        std::lock_guard lock(pendingLock_);
        if (storeCallsAbandoned_)
            return false;
        pending_.push_back(pending);
    }
    // The thread holds only what it shares with this call: abandoned at exit, it may end
    // whenever the store lets it.
    std::thread([pending, call = std::move(call)] {
        call();
        std::lock_guard lock(pending->lock);
        pending->answered = true;
        pending->changed.notify_all();
    }).detach();

    bool answered = false;
    {
        std::unique_lock lock(pending->lock);
        pending->changed.wait(lock, [&] { return pending->answered || pending->abandoned; });
        answered = pending->answered;
    }
    std::lock_guard held(pendingLock_);
    std::erase(pending_, pending);
    return answered;
}

CManageNetWork::Kept CManageNetWork::KeepInSecretStore(
    const std::string& email, const std::string& password, std::string& refusal)
{
    std::string why;
    auto store = SecretStore(&why);
    if (!store) {
        if (!password.empty())
            refusal = "no secret store keeps the password between runs (" + why + ")";
        return Kept::No;
    }
    // The answer, shared with the thread that asks the store.
    struct Answer {
        bool kept = false;
        std::string why;
    };
    auto answer = std::make_shared<Answer>();
    if (!CallUnlessAbandoned([store, answer, email, password] {
            answer->kept = store->Store(email, password);
            if (!answer->kept)
                answer->why = store->LastError();
        }))
        return Kept::Abandoned;
    if (answer->kept)
        return Kept::Yes;
    why = answer->why.empty() ? "no reason given" : answer->why;
    refusal = password.empty() ? "the secret store did not remove the stored password (" + why + ")"
                               : "the secret store did not keep the password (" + why + ")";
    return Kept::No;
}

void CManageNetWork::AbandonSecretStoreCalls()
{
    std::vector<std::shared_ptr<PendingCall>> pending;
    {
        std::lock_guard lock(pendingLock_);
        storeCallsAbandoned_ = true;
        pending = pending_;
    }
    // The calls are left to the store, their threads waited for by nobody: a keyring's
    // unlock prompt stays for the user to answer or close (dismissed from here, GNOME
    // Keyring 42 aborts).
    for (const auto& call : pending) {
        std::lock_guard lock(call->lock);
        call->abandoned = true;
        call->changed.notify_all();
    }
}

uint32_t CManageNetWork::WriteSettings(
    const std::string& path, const std::string& email, const std::string& password, bool cleared)
{
    nlohmann::json settings;
    settings["username"] = email;
    settings["password"] = password;
    if (cleared)
        settings[kPasswordCleared] = true;
    std::string text = settings.dump(4);

    // Written as a new file of this call's own beside it and renamed over it: never
    // half-written, and never written through a link or a file someone left at that name.
    return platform::ReplaceFileAtomically(path, CFileHelper::TextModeLine(text));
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
        // empty one also goes from the store, and the file says it was emptied, so that it
        // cannot come back at the next start even from a store that refused the removal.
        std::string refusal;
        const Kept kept = KeepInSecretStore(email, password, refusal);
        // The exit came first: the password stays where it was.
        if (kept == Kept::Abandoned)
            return;
        const uint32_t error
            = WriteSettings(path, email, kept == Kept::Yes ? std::string() : password, password.empty());
        if (!refusal.empty() && !password.empty())
            refusal += error == 0 ? "; it stays in " + SettingsFileName() : "; it is not saved";
        if (!refusal.empty())
            LogWarning(refusal);
        if (error != 0)
            WarnWriteFailed(path, error);
    } catch (...) {
        ReportCaughtException("CManageNetWork", 566);
    }
}

} // namespace service
