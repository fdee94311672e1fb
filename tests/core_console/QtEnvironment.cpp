// One Qt application for the whole test program, as in the program itself.
#include <memory>

#include <QApplication>

#include <gtest/gtest.h>

#include "ui/CoreConsoleWindow.h"

namespace {

// A gtest global environment: SetUp makes the one QApplication before any test runs and TearDown
// ends it after every test.
class QtEnvironment final : public ::testing::Environment {
public:
    void SetUp() override
    {
        // A platform already chosen in the environment is kept; otherwise the offscreen one needs
        // no display.
        if (qEnvironmentVariableIsEmpty("QT_QPA_PLATFORM"))
            qputenv("QT_QPA_PLATFORM", "offscreen");
        app_ = std::make_unique<QApplication>(argc_, argv_);
    }
    void TearDown() override
    {
        // The console window is released first, while the application still exists.
        CoreConsoleWindow::Release();
        app_.reset();
    }

private:
    // argc and argv are members because QApplication keeps references to them for its whole life.
    int argc_ = 1;
    char name_[32] = "core_console_tests";
    char* argv_[2] = {name_, nullptr};
    std::unique_ptr<QApplication> app_;
};

[[maybe_unused]] ::testing::Environment* const g_env = ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace
