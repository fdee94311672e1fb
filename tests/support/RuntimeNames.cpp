/*
 * Gives tests a private XDG_RUNTIME_DIR and lists what the program's launches leave there as plain
 * file names. The other functions read the variable, so a PrivateRuntime must exist before
 * launches start.
 */
#include "RuntimeNames.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>

#include "TempDir.h"

namespace fs = std::filesystem;

namespace velmor::test {

PrivateRuntime::PrivateRuntime() : dir_(std::make_unique<TempDir>())
{
    // Mode 0700 replaces the folder's bits, so only this user may enter it, and setenv's last
    // argument overwrites any inherited value.
    fs::permissions(dir_->path(), fs::perms::owner_all, fs::perm_options::replace);
    setenv("XDG_RUNTIME_DIR", dir_->path().c_str(), 1);
}

PrivateRuntime::~PrivateRuntime() = default;

std::map<std::string, std::string> RuntimeEnvironment()
{
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    return {{"XDG_RUNTIME_DIR", dir ? dir : ""}};
}

std::vector<std::string> RuntimeLeftovers()
{
    std::vector<std::string> names;
    std::error_code ec;
    const char* dir = std::getenv("XDG_RUNTIME_DIR");
    for (const auto& entry : fs::directory_iterator(dir ? dir : "", ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::vector<std::string> NamesOfRunningLaunch(const std::string& channel)
{
    return {fs::path(channel).filename().string()};
}

bool RuntimeNamesOutliveTheirHolders()
{
    return true;
}

} // namespace velmor::test
