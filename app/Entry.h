#pragma once

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "NotifyCenter.h"

// What the entry function needs of the layers above the application core. main.cpp fills
// these in; a step whose layer gives nothing is skipped (see VelmorMain).
struct EntryHooks {
    // The core process manager singleton and the core-host mode, which receives the
    // arguments after "--pm=" and returns the process's exit code.
    std::function<void()> createProcessManager;
    std::function<void()> deleteProcessManager;
    std::function<void(const std::string& modulePath)> setProcessManagerModule;
    std::function<int(std::u16string_view arguments)> runCoreHost;

    // The UI toolkit: set-up (engine, system and program resources) and release.
    std::function<void()> initUi;
    std::function<void()> releaseUi;
    // The notify centre's timer on the UI thread.
    std::function<std::unique_ptr<INotifyTimer>()> createNotifyTimer;
    // Each runs its window until it is destroyed and returns the loop's result.
    std::function<int()> runLoginWindow;
    std::function<int()> runMainWindow;
    // The second instance's message box (empty caption, OK).
    std::function<void(const std::u16string& text)> showMessage;
    // Asked by a second instance, on a thread of its own: show and raise our window;
    // true when there was one.
    std::function<bool()> activateWindow;

    // The service task manager; its pool stops before the notify centre goes.
    std::function<void()> createServices;
    std::function<void()> stopServices;
    std::function<void()> deleteServices;

    // Sets the desktop's proxy back to direct (only ours).
    std::function<void()> clearSystemProxy;
};

// The program's start-up, windows and teardown. Returns the process's exit code.
int VelmorMain(int argc, char** argv, const EntryHooks& hooks);

// The environment variable through which a program tells its core host the data directory
// it chose and holds.
inline constexpr char kDataDirVariable[] = "VELMOR_DATA_DIR";
// The single-instance mark and the text a second instance shows.
inline constexpr char kInstanceName[] = "velmor";
inline constexpr char16_t kAlreadyRunningText[] = u"velmor 正在运行中.";
