#pragma once

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/App.h"

namespace velmor::test {

// The application state over a portable data folder in a fresh temporary folder, with its
// configuration folder made as the main window makes it (mode 0700).
class CoreConfigTest : public ::testing::Test {
protected:
    CoreConfigTest();
    ~CoreConfigTest() override;

    // Reads a node-list reply into the application's node list, as the service task does.
    void LoadNodes(const std::string& reply);
    void LoadFixtureNodes();

    std::string ConfigDir() const;
    std::string ConfigFile(const std::string& name) const;
    // Names in the configuration folder, sorted: shows leftovers of a failed write.
    std::vector<std::string> ConfigDirEntries() const;

    TempDir dir_;
    CApp app_;
};

// A file of this test folder in the source tree.
std::string SourceFile(const std::string& name);

} // namespace velmor::test
