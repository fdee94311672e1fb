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
    FreeMembers();
}

void CApp::CreateMembers()
{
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
    startupDir_ = startupDirectory ? *startupDirectory : platform::CurrentDirectory();
    std::u16string startup = Utf8ToWide(startupDir_);
    std::u16string portable = startup + PathSeparatorString() + u"Data";

    bool isDirectory = false;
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

    // A "Data" folder someone else made, or can write to, is not taken: whatever they put
    // there (a link where a file will be written, say) would act for this user.
    std::string why;
    dataDirNote_.clear();
    if (usePortable && !platform::IsOwnPrivateFolder(WideToUtf8(portable), why)) {
        usePortable = false;
        dataDirNote_ = "the folder " + WideToUtf8(portable) + " is not used for the data: " + why;
    }

    dataDir_ = usePortable ? portable : GetRoamingAppDataDir() + u"Orvanta";
    configDir_ = dataDir_ + PathSeparatorString() + u"Config";
}

bool CApp::ProbeDataDir()
{
    uint32_t error = platform::OpenDirectoryLocked(WideToUtf8(dataDir_));
    return error == 0 || error == winerr::kFileNotFound;
}

void CApp::CreateConfigDir()
{
    try {
        CreateDirectoryChecked(configDir_);
    } catch (...) {
        ReportCaughtException("CApp", 171);
    }
}

std::string CApp::GetInstance() const
{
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
