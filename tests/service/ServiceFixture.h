#pragma once

#include <chrono>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TempDir.h"
#include "app/App.h"
#include "app/NotifyCenter.h"
#include "PolledNotifyTimer.h"
#include "service/ManageNetWork.h"

// What one delivered event said.
struct SeenEvent {
    std::string cls;
    int32_t code;
    std::u16string text;
    int32_t versionUpdate = 0;
};

// The program's state for service tests: CApp with its records and a data directory of
// its own, a notify centre whose ticks the test runs as the UI thread, and the manager.
class ServiceFixture : public ::testing::Test {
protected:
    ServiceFixture();
    ~ServiceFixture() override;

    // Runs ticks until an event of the class arrives that no earlier call took (or fails the test after the bound).
    SeenEvent WaitForEvent(const std::string& cls, std::chrono::seconds bound = std::chrono::seconds(60));
    std::string SettingsPath() const;

    velmor::test::TempDir start;
    CApp* app = nullptr;
    PolledNotifyTimer* timer = nullptr;
    SNotifyCenter* center = nullptr;
    service::CManageNetWork* manager = nullptr;
    std::vector<SeenEvent> seen;
    std::vector<bool> taken;
};
