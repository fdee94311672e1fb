#include "GSettingsSandbox.h"

#include <cstdlib>
#include <memory>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include <unistd.h>

#include "ChildProcess.h"
#include "TempDir.h"

namespace velmor::test {
namespace {

// Linked into a test that uses SettingsHome or GsettingsGet.
// GIO picks its settings back end once, on first use: the environment must be in place
// before any test touches the system proxy.
class GSettingsSandbox final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A child process of a test shares its parent's store.
        if (const char* shared = std::getenv(kSharedSettingsHome); shared && *shared) {
            setenv("XDG_CONFIG_HOME", shared, 1);
            setenv("GSETTINGS_BACKEND", "keyfile", 1);
            unsetenv("GSETTINGS_SCHEMA_DIR");
            home_ = shared;
            return;
        }
        dir_ = std::make_unique<TempDir>();
        setenv("XDG_CONFIG_HOME", dir_->path().c_str(), 1);
        setenv("GSETTINGS_BACKEND", "keyfile", 1);
        unsetenv("GSETTINGS_SCHEMA_DIR");
        home_ = dir_->path();
    }

    void TearDown() override { dir_.reset(); }

    static inline std::string home_;

private:
    std::unique_ptr<TempDir> dir_;
};

[[maybe_unused]] ::testing::Environment* const kSandbox = ::testing::AddGlobalTestEnvironment(new GSettingsSandbox);

std::string FindProgram(const std::string& name)
{
    const char* path = std::getenv("PATH");
    std::stringstream dirs(path ? path : "/usr/bin:/bin");
    std::string dir;
    while (std::getline(dirs, dir, ':')) {
        std::string candidate = dir + "/" + name;
        if (access(candidate.c_str(), X_OK) == 0)
            return candidate;
    }
    return "/usr/bin/" + name;
}

} // namespace

const std::string& SettingsHome()
{
    return GSettingsSandbox::home_;
}

std::string GsettingsGet(const std::string& schema, const std::string& key)
{
    ChildProcess child({FindProgram("gsettings"), "get", schema, key});
    std::optional<int> code = child.exitCode();
    std::string out = child.output();
    while (!out.empty() && (out.back() == '\n' || out.back() == '\r'))
        out.pop_back();
    if (code != 0)
        return "exit " + (code ? std::to_string(*code) : std::string("timeout")) + ": " + out;
    return out;
}

} // namespace velmor::test
