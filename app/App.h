#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "Singleton.h"
#include "platform/DataFolder.h"

namespace records {
class NodeListResult;
class AccountInfo;
class VersionInfo;
class SystemConfig;
} // namespace records

// The process-wide state: the logged-in flag, the four records of the service's replies,
// the modes chosen in the main window, the core-running flag, the chosen node and the
// data and configuration directories.
//
// The records are replaced in place by service workers while the UI thread and the
// connection workers read them: writers hold WriteRecords(), readers ReadRecords(), so a
// reader never sees a record half-replaced.
class CApp final : public SSingleton<CApp> {
public:
    CApp();
    ~CApp() override;

    void CreateMembers();
    void FreeMembers();

    // Computes the data and configuration directories from the start-up directory (the
    // current directory unless one is given). Raises a standard file-system error when the
    // portable folder cannot be tested.
    void InitDirectories(std::optional<std::string> startupDirectory = std::nullopt);
    // Whether the folder held is the portable folder that was judged (any folder when the
    // data directory is not a portable one): nothing took its place in between.
    bool IsCheckedDataDir(const platform::FolderId& held) const;
    bool ProbeDataDir();
    void CreateConfigDir();

    int32_t IsLoggedIn() const { return loggedIn_.load(); }
    void SetLoggedIn() { loggedIn_.store(1); }

    records::NodeListResult* GetNodeList() const { return nodeList_; }
    records::AccountInfo* GetAccountInfo() const { return account_; }
    records::VersionInfo* GetVersionInfo() const { return version_; }
    records::SystemConfig* GetSystemConfig() const { return systemConfig_; }
    std::shared_lock<std::shared_mutex> ReadRecords() const { return std::shared_lock(recordsLock_); }
    std::unique_lock<std::shared_mutex> WriteRecords() { return std::unique_lock(recordsLock_); }

    int32_t GetProxyMode() const { return proxyMode_.load(); }
    void SetProxyMode(int32_t mode) { proxyMode_.store(mode); }
    int32_t GetRouteMode() const { return routeMode_.load(); }
    void SetRouteMode(int32_t mode) { routeMode_.store(mode); }

    // The program's module: its full path here.
    std::string GetInstance() const;
    void SetInstance(std::string modulePath);

    std::u16string GetDataDir() const { return dataDir_; }
    // Why a "Data" folder in the start folder was passed over for the roaming one; empty
    // when none was.
    std::string GetDataDirNote() const { return dataDirNote_; }
    std::u16string GetConfigDir() const { return configDir_; }

    bool IsCoreRunning() const { return coreRunning_.load(); }
    void SetCoreRunning(bool running) { coreRunning_.store(running); }

    std::string GetChosenNode() const;
    void SetChosenNode(std::string name);

private:
    std::atomic<int32_t> loggedIn_{0};
    records::NodeListResult* nodeList_ = nullptr;
    records::AccountInfo* account_ = nullptr;
    records::VersionInfo* version_ = nullptr;
    records::SystemConfig* systemConfig_ = nullptr;
    mutable std::shared_mutex recordsLock_;
    std::atomic<int32_t> proxyMode_{0};
    std::atomic<int32_t> routeMode_{0};
    std::string instance_;
    std::u16string dataDir_;
    std::u16string configDir_;
    std::string dataDirNote_;
    std::optional<platform::FolderId> checkedDataDir_;
    std::atomic<bool> coreRunning_{true};
    mutable std::mutex chosenNodeLock_;
    std::string chosenNode_;
};

// The user's roaming application-data folder, ending with a separator.
std::u16string GetRoamingAppDataDir();
