/*
 * Holds the process-wide state behind the CApp singleton: four reply records made and freed under
 * the records write lock, the program's path and chosen node under their own mutex, and the data
 * and config directories. InitDirectories chooses a "Data" folder beside the start-up directory
 * when it exists as a directory and passes the folder check, and the roaming folder otherwise. It
 * keeps the accepted folder's id so that a later IsCheckedDataDir can confirm the folder actually
 * held is the one judged.
 */
#include "App.h"

#include <system_error>

#include "FailureReport.h"
#include "Util.h"
#include "platform/FileSystem.h"
#include "platform/WinError.h"
#include "service/records/AccountInfo.h"
#include "service/records/NodeListResult.h"
#include "service/records/SystemConfig.h"
#include "service/records/VersionInfo.h"

CApp::CApp()
{
    Publish(this);
}

CApp::~CApp()
{
    // The write lock waits for any reader still holding ReadRecords before the records are
    // deleted.
    FreeMembers();
}

void CApp::CreateMembers()
{
    // A record that already exists is kept, so repeated calls allocate nothing new.
    auto lock = WriteRecords();
    if (!account_)
        account_ = new records::AccountInfo();
    if (!nodeList_)
        nodeList_ = new records::NodeListResult();
    if (!version_)
        version_ = new records::VersionInfo();
    if (!systemConfig_)
        systemConfig_ = new records::SystemConfig();
}

void CApp::FreeMembers()
{
    auto lock = WriteRecords();
    // Each pointer goes back to null after delete, so a later FreeMembers deletes nothing twice
    // and CreateMembers can rebuild the records.
    delete account_;
    account_ = nullptr;
    delete nodeList_;
    nodeList_ = nullptr;
    delete version_;
    version_ = nullptr;
    delete systemConfig_;
    systemConfig_ = nullptr;
}

void CApp::InitDirectories(std::optional<std::string> startupDirectory)
{
    const std::string startupDir = startupDirectory ? *startupDirectory : platform::CurrentDirectory();
    std::u16string startup = Utf8ToWide(startupDir);
    std::u16string portable = startup + PathSeparatorString() + u"Data";

    bool isDirectory = false;
    // Only a directory named "Data" counts; not-found kinds mean there is no portable folder, and
    // any other error throws rather than quietly falling back to roaming.
    uint32_t error = platform::PathStatus(WideToUtf8(portable), isDirectory);
    bool usePortable = false;
    switch (error) {
    case 0: usePortable = isDirectory; break;
    case winerr::kFileNotFound:
    case winerr::kPathNotFound:
    case winerr::kBadNetPath:
    case winerr::kInvalidName: break;
    default:
        throw std::system_error(static_cast<int>(error), std::system_category(),
            "cannot test the portable data folder " + WideToUtf8(portable));
    }

    // A "Data" folder is trusted as far as the program's own folder is: one that would let
    // someone else change what the program keeps there (a link where a file will be
    // written, say), who cannot change the program itself, is not taken.
    dataDirNote_.clear();
    // Reset so that a repeated call does not keep the id or note from an earlier judgement.
    checkedDataDir_.reset();
    if (usePortable) {
        // On acceptance the folder's id is kept for IsCheckedDataDir; on refusal the reason is
        // kept for the log and the roaming folder is used.
        const platform::DataFolderCheck check = platform::CheckDataFolder(WideToUtf8(portable), platform::ModuleFolder());
        usePortable = check.use;
        if (check.use)
            checkedDataDir_ = check.id;
        else
            dataDirNote_ = "the folder " + WideToUtf8(portable) + " is not used for the data: " + check.why;
    }

    // The roaming folder already ends with a separator, so "Orvanta" is appended directly.
    dataDir_ = usePortable ? portable : GetRoamingAppDataDir() + u"Orvanta";
    configDir_ = dataDir_ + PathSeparatorString() + u"Config";
}

bool CApp::IsCheckedDataDir(const platform::FolderId& held) const
{
    // Without a checked id (roaming directory) any held folder passes.
    return !checkedDataDir_ || *checkedDataDir_ == held;
}

bool CApp::ProbeDataDir()
{
    uint32_t error = platform::OpenDirectoryLocked(WideToUtf8(dataDir_));
    // A missing folder also counts as usable; other errors, such as a sharing violation while
    // another program holds it, give false.
    return error == 0 || error == winerr::kFileNotFound;
}

void CApp::CreateConfigDir()
{
    try {
        // Failures are reported and swallowed, so the caller gets no result.
        CreateDirectoryChecked(configDir_);
    } catch (...) {
        ReportCaughtException("CApp", 171);
    }
}

std::string CApp::GetInstance() const
{
    // Returns a copy, which stays valid after the lock is released.
    std::lock_guard lock(chosenNodeLock_);
    return instance_;
}

void CApp::SetInstance(std::string modulePath)
{
    std::lock_guard lock(chosenNodeLock_);
    instance_ = std::move(modulePath);
}

std::string CApp::GetChosenNode() const
{
    std::lock_guard lock(chosenNodeLock_);
    return chosenNode_;
}

void CApp::SetChosenNode(std::string name)
{
    std::lock_guard lock(chosenNodeLock_);
    chosenNode_ = std::move(name);
}

std::u16string GetRoamingAppDataDir()
{
    return Utf8ToWide(platform::RoamingAppDataDir());
}
