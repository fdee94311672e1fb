// A configuration that cannot be written is reported as not written, and never leaves a
// part of a file behind.
#include <csignal>
#include <filesystem>

#include <gtest/gtest.h>

#include "CoreConfigFixture.h"
#include "core/ClashConfig.h"

#ifndef _WIN32 // a process's file size limit: Windows has none (the case below)
#include "FileSizeLimit.h"
#endif

namespace velmor::test {
namespace {

TEST_F(CoreConfigTest, MissingConfigFolder)
{
    LoadFixtureNodes();
    std::filesystem::remove_all(ConfigDir());
    CLashConfig config;
    EXPECT_FALSE(config.WriteBaseConfig());
    EXPECT_EQ(config.GetControllerSecret(), "");
    EXPECT_FALSE(config.WriteFullConfig());
    EXPECT_FALSE(std::filesystem::exists(ConfigDir()));
}

// A folder where the file should be: the rename fails, the folder stays and no temporary
// file is left.
TEST_F(CoreConfigTest, FolderInPlaceOfTheFile)
{
    LoadFixtureNodes();
    MakeFolders(ConfigFile("config.yaml/inside"));
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    EXPECT_FALSE(config.WriteFullConfig());
    EXPECT_TRUE(std::filesystem::is_directory(Utf8Path(ConfigFile("config.yaml/inside"))));
    EXPECT_EQ(ConfigDirEntries(), (std::vector<std::string>{"config.yaml", "config_info.yaml"}));
}

#ifndef _WIN32 // a process's file size limit stops the write half-way: Windows has none
TEST_F(CoreConfigTest, WriteStoppedHalfWayKeepsTheOldFiles)
{
    LoadFixtureNodes();
    CLashConfig config;
    ASSERT_TRUE(config.WriteBaseConfig());
    ASSERT_TRUE(config.WriteFullConfig());
    const std::string base = ReadFile(ConfigFile("config_info.yaml"));
    const std::string full = ReadFile(ConfigFile("config.yaml"));
    const std::string secret = config.GetControllerSecret();
    const int32_t http = config.GetHttpPort();
    {
        FileSizeLimit limit(64);
        ASSERT_TRUE(limit.ok());
        EXPECT_FALSE(config.WriteFullConfig());
        EXPECT_FALSE(config.WriteBaseConfig());
    }
    EXPECT_EQ(ReadFile(ConfigFile("config.yaml")), full);
    EXPECT_EQ(ReadFile(ConfigFile("config_info.yaml")), base);
    EXPECT_EQ(config.GetControllerSecret(), secret) << "the object no longer matches the file on disk";
    EXPECT_EQ(config.GetHttpPort(), http);
    EXPECT_EQ(ConfigDirEntries(), (std::vector<std::string>{"config.yaml", "config_info.yaml"}));
}
#endif

} // namespace
} // namespace velmor::test
