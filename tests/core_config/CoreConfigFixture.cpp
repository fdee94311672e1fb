/*
 * Sets up a temporary data folder for each test, with the configuration folder made inside it, and
 * wires the application to that folder. Node-list replies are parsed under the records write lock.
 * The helpers return paths under that folder, and a sorted listing of the configuration folder.
 */
#include "CoreConfigFixture.h"

#include <algorithm>
#include <filesystem>

#include <sys/stat.h>

#include "BuildPaths.h"
#include "service/records/NodeListResult.h"

namespace velmor::test {

CoreConfigTest::CoreConfigTest()
{
    // The parent "Data" is made first because mkdir makes only the last folder of a path. The
    // results of both calls are not checked, so a folder that already exists is not an error.
    mkdir(dir_.file("Data").c_str(), 0700);
    mkdir(ConfigDir().c_str(), 0700);
    app_.CreateMembers();
    app_.InitDirectories(dir_.path());
}

CoreConfigTest::~CoreConfigTest() = default;

void CoreConfigTest::LoadNodes(const std::string& reply)
{
    // The write lock stays held for the whole parse, as it would when a service task replaces the
    // node list.
    auto lock = app_.WriteRecords();
    ASSERT_TRUE(app_.GetNodeList()->Parse(reply)) << "the node list fixture does not read";
}

void CoreConfigTest::LoadFixtureNodes()
{
    LoadNodes(ReadFile(SourceFile("nodes.json")));
}

std::string CoreConfigTest::ConfigDir() const
{
    return dir_.file("Data/Config");
}

std::string CoreConfigTest::ConfigFile(const std::string& name) const
{
    return ConfigDir() + "/" + name;
}

std::vector<std::string> CoreConfigTest::ConfigDirEntries() const
{
    std::vector<std::string> names;
    // This overload takes an error_code, so a missing or unreadable folder gives an empty list
    // instead of throwing.
    std::error_code ec;
    for (const auto& entry : std::filesystem::directory_iterator(ConfigDir(), ec))
        names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

std::string SourceFile(const std::string& name)
{
    return velmor::test::SourcePath("tests/core_config/" + name);
}

} // namespace velmor::test
