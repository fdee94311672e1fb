// The program's folder and the user's roaming folder under names as users have them: Chinese
// characters, blanks, a long name. The settings, the log and the core's configuration files
// must be written and read back there (on Windows every path reaches the system as UTF-16;
// a narrow path would pass through the system's code page, which cannot name them all).
#include <memory>
#include <optional>
#include <string>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "Environment.h"
#include "SystemConventions.h"
#include "TempDir.h"
#include "app/App.h"
#include "app/Logger.h"
#include "app/Util.h"
#include "core/ClashConfig.h"
#include "platform/FileSystem.h"
#include "platform/SecretStore.h"
#include "service/ManageNetWork.h"

using velmor::test::MakeFolders;
using velmor::test::ReadFile;
using velmor::test::ScopedVariable;
using velmor::test::TempDir;
using velmor::test::Utf8Path;
using velmor::test::WriteFile;

namespace {

using velmor::test::kRoamingVariable;

struct PathCase {
    const char* test;
    std::string folder;
};

void PrintTo(const PathCase& c, std::ostream* out)
{
    *out << c.test;
}

std::string HundredCharacters()
{
    std::string name;
    for (int i = 0; i < 40; ++i)
        name += "长";
    return name + " " + std::string(59, 'n');
}

const PathCase kCases[] = {
    {"ChineseUserName", "张三"},
    {"ChineseWithABlank", "程序 目录"},
    {"AsciiWithABlank", "prog dir"},
    {"HundredCharacters", HundredCharacters()},
};

// The current folder goes back to what it was.
class CurrentFolder final {
public:
    explicit CurrentFolder(const std::string& path) : saved_(platform::CurrentDirectory())
    {
        ok_ = platform::SetCurrentDirectory(path);
    }
    ~CurrentFolder() { platform::SetCurrentDirectory(saved_); }
    bool ok() const { return ok_; }

private:
    std::string saved_;
    bool ok_ = false;
};

bool Exists(const std::string& path)
{
    std::error_code ec;
    return std::filesystem::exists(Utf8Path(path), ec);
}

class UnicodePaths : public ::testing::TestWithParam<PathCase> {
protected:
    UnicodePaths()
        : program(top.file(GetParam().folder)), roaming(top.file("users/" + GetParam().folder + "/AppData/Roaming"))
    {
        MakeFolders(program + "/log");
        MakeFolders(roaming);
    }

    TempDir top;
    const std::string program; // the program's folder
    const std::string roaming; // the user's roaming folder, in a profile of that name
};

TEST_P(UnicodePaths, SettingsLogAndCoreFilesLiveThere)
{
    ASSERT_EQ(GetParam().folder.find_first_of("/\\"), std::string::npos);
    ScopedVariable roamingVariable(kRoamingVariable, roaming);
    CurrentFolder current(program);
    ASSERT_TRUE(current.ok()) << program;
    EXPECT_EQ(platform::CurrentDirectory().substr(platform::CurrentDirectory().size() - GetParam().folder.size()),
        GetParam().folder);

    // The data folder in the roaming folder, as the program makes it at start.
    CApp app;
    app.CreateMembers();
    app.InitDirectories(std::nullopt);
    const std::string dataDir = WideToUtf8(app.GetDataDir());
    EXPECT_EQ(dataDir.substr(0, roaming.size()), roaming);
    ASSERT_TRUE(CreateDirectoryChecked(app.GetDataDir()));
    app.CreateConfigDir();
    ASSERT_TRUE(Exists(dataDir + "/Config"));

    // The log in the program's folder.
    {
        Logger log;
        log.Open("");
        log.Info("a line in the log");
    }
    const std::string logText = ReadFile(program + "/log/log.txt");
    EXPECT_NE(logText.find("=== Start logging ==="), std::string::npos) << logText;
    EXPECT_NE(logText.find("a line in the log\n"), std::string::npos) << logText;

    // The settings: what a save writes, a fresh load reads back.
    const std::string settings = dataDir + "/Orvanta.json";
    const std::string email = "张三@example.com";
    WriteFile(settings, nlohmann::json{{"username", email}, {"password", "secret"}}.dump());
    {
        service::CManageNetWork manager;
        manager.SetSecretStore(std::make_unique<platform::MemorySecretStore>());
        manager.LoadSettings();
        ASSERT_EQ(manager.GetUserName(), email);
        WriteFile(settings, "");
        manager.SaveSettings();
    }
    EXPECT_EQ(nlohmann::json::parse(ReadFile(settings)).value("username", ""), email);
    EXPECT_FALSE(Exists(settings + ".tmp"));
    {
        service::CManageNetWork manager;
        manager.SetSecretStore(std::make_unique<platform::MemorySecretStore>());
        manager.LoadSettings();
        EXPECT_EQ(manager.GetUserName(), email);
    }

    // The core's configuration files, and the path the core is told to load; a write that
    // fails says why in the log.
    Logger log;
    log.Open("");
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig()) << ReadFile(program + "/log/log.txt");
    ASSERT_TRUE(config.WriteFullConfig()) << ReadFile(program + "/log/log.txt");
    EXPECT_NE(ReadFile(dataDir + "/Config/config_info.yaml").find("external-controller"), std::string::npos);
    const std::string full = WideToUtf8(config.GetFullConfigPath());
    EXPECT_NE(ReadFile(full).find("proxy-groups"), std::string::npos) << full;
    EXPECT_EQ(full.substr(0, roaming.size()), roaming);
}

INSTANTIATE_TEST_SUITE_P(Folders, UnicodePaths, ::testing::ValuesIn(kCases),
    [](const auto& info) { return std::string(info.param.test); });

} // namespace
