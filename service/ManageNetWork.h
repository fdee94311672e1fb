#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "app/AsynTaskHandle.h"
#include "app/Singleton.h"
#include "service/HostRecord.h"
#include "service/IBaseCurl.h"

namespace platform {
class ISecretStore;
}

namespace service {

// What a service task reports in its event.
enum ServiceResult : int32_t {
    kServiceOk = 200,
    kServiceRequestFailed = 0,
    kServiceReplyRejected = -1,
    kServiceRefused445 = -2,
    kServiceRefused446 = -3,
    kServiceReloginGivenUp = 401,
};

// Runs every call of the subscription service as a task on four service workers and
// reports each outcome to the UI thread as a notify event. Holds the one service client
// and the current user's e-mail and password.
class CManageNetWork final : public SSingleton<CManageNetWork> {
public:
    static constexpr uint32_t kWorkers = 4;

    CManageNetWork();
    ~CManageNetWork() override;

    static CManageNetWork* Instance() { return getSingletonPtr(); }

    // Registers the service events, creates the client when none is held (the given one
    // when tests pass one), loads the settings: the file at once, what the secret store
    // holds on a service worker (see PostLoadSettings).
    void Init(std::unique_ptr<IBaseCurl> client = nullptr);
    void SetHost(const char* host);
    void SetHostList(std::vector<HostRecord> hosts);
    std::string GetUserName() const;
    std::string GetPassword() const;

    // Loads the settings, the secret store's part included, before it returns.
    void LoadSettings();
    // Loads the settings file at once and leaves the secret store's part (the lookup of the
    // password, which may wait for the store's unlock prompt, or the move of a password
    // there) to a service worker, then fires EventSettings. The UI thread never waits for
    // the store; the teardown abandons the call as it abandons a save's.
    void PostLoadSettings();
    void SaveSettings();

    void PostLogin(std::string email, std::string password);
    void PostRegister(std::string email, std::string password);
    void PostSysConfig();
    void PostNodeList();
    // True from a node-list post until that task's first request has been answered or has
    // failed; the exit waits only that long for a refresh.
    bool NodeListFirstAttemptPending() const { return nodeListFirstAttempt_.load(); }
    void PostVersion();
    void PostAuth();
    void PostDownload();

    // Teardown: a node-list task still retrying ends after its current attempt, the
    // request in flight is aborted, and the pool stops (running tasks finish, queued ones
    // are dropped). Called before the notify centre goes; the destructor calls it too.
    void Stop();

    // The secret store for the password; by default the desktop's. Without one that keeps
    // the password between runs it stays in the settings file. Tests give their own.
    void SetSecretStore(std::unique_ptr<platform::ISecretStore> store);

    IBaseCurl* Client() const { return client_.get(); }

    void LoginTask(int64_t);
    void RegisterTask(int64_t);
    void SysConfigTask(int64_t);
    void NodeListTask(int64_t);
    void VersionTask(int64_t);
    void AuthTask(int64_t);
    void DownloadTask(int64_t);

private:
    using Task = void (CManageNetWork::*)(int64_t);
    void Post(Task task);
    void StoreCredentials(std::string email, std::string password);
    std::pair<std::string, std::string> Credentials() const;
    void SignInTask(bool registering);
    // The store, opened at the first call; without one, why says why.
    std::shared_ptr<platform::ISecretStore> SecretStore(std::string* why = nullptr);
    // What the settings file gave, and what is left to do with the secret store.
    struct LoadedSettings {
        std::string path;
        uint64_t generation = 0; // of the held credentials when the file was read
        std::string email;
        std::string password; // the file's
        bool lookUp = false;  // the password is to be looked up in the store
    };
    std::optional<LoadedSettings> ReadSettings();
    void FinishLoadingSettings(const LoadedSettings& loaded);
    // The store's password for the account; nothing when it has none, cannot be reached or
    // the teardown came before its answer.
    std::optional<std::string> LookUpUnlessAbandoned(const std::string& email);
    std::string SettingsPath() const;
    enum class Kept { Yes, No, Abandoned };
    // Hands the password to the secret store (an empty one removes the stored one): No when
    // the store did not confirm it (refusal then says why, for the log, unless there was
    // nothing to keep), Abandoned when the teardown came before the store's answer.
    Kept KeepInSecretStore(const std::string& email, const std::string& password, std::string& refusal);
    // Runs a call of the store on a thread of its own and waits until it has answered
    // (true) or the teardown abandons it (false); the teardown never waits for the thread,
    // so call holds only what it shares with its caller.
    bool CallUnlessAbandoned(std::function<void()> call);
    void AbandonSecretStoreCalls();
    // Replaces the settings file with these two texts (and, when cleared, the mark that the
    // user emptied the password); 0 or the system's error.
    uint32_t WriteSettings(const std::string& path, const std::string& email, const std::string& password,
        bool cleared);

    mutable std::mutex credentialsLock_;
    std::string email_;
    std::string password_;
    uint64_t credentialsGeneration_ = 0; // counts the sign-ins that stored typed credentials
    std::unique_ptr<IBaseCurl> client_;
    std::unique_ptr<TaskPool> pool_;
    std::atomic<bool> tearingDown_{false};
    std::atomic<bool> nodeListFirstAttempt_{false};
    std::mutex settingsLock_; // the file is read and written by one at a time
    std::mutex storeLock_;
    std::shared_ptr<platform::ISecretStore> secretStore_;
    std::string noSecretStore_; // why there is none
    bool secretStoreOpened_ = false;
    struct PendingCall;
    std::mutex pendingLock_;
    std::vector<std::shared_ptr<PendingCall>> pending_;
    bool storeCallsAbandoned_ = false;
};

} // namespace service
