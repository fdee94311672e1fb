#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include <QString>

#include <gtest/gtest.h>

#include "PrivateNetwork.h"
#include "TempDir.h"
#include "TestService.h"
#include "ui/toolkit/UiEngine.h"
#include "ui/UserObjectRegister.h"

class CApp;
class CProcessManager;
class SNotifyCenter;
class SHostWnd;
class SWindow;
namespace service {
class CManageNetWork;
}

// What a message box said, and a web page the program would have opened.
struct ShownBox {
    QString text;
    QString caption;
};

// Set in a child process's environment: the folder its program starts in.
inline constexpr char kStartDirVariable[] = "VELMOR_TEST_START_DIR";

// The program as the entry function sets it up before its windows: state with its own
// data directory, the process manager with the program as core host, the toolkit, the
// notify centre on the Qt event loop and the service task manager, pointed at a test
// service; message boxes and web pages are recorded instead of shown.
class ProgramFixture : public ::testing::Test {
protected:
    ProgramFixture();
    ~ProgramFixture() override;

    // Runs the event loop until cond holds (a generous bound).
    // Signs in against the test service as the login window would, without the window.
    void SignIn();
    // Signs in, then opens the main window and waits for its node list.
    void OpenMainWindow(SHostWnd& main);
    static bool Until(const std::function<bool()>& cond, int boundMs = 30000);
    // The user presses a key in the console of the core endedCore that ended soon after its
    // start, once the console shows the end: its core host has seen it (a key before that
    // would go to the ended core's terminal). A core that ran long needs none: it is back
    // without one.
    void PressKeyInConsoleOfEndedCore(uint32_t endedCore);
    static QString TextOf(SHostWnd& window, const QString& name);
    static bool EnabledOf(SHostWnd& window, const QString& name);
    static void Click(SHostWnd& window, const QString& name);
    static void SaveGrab(SHostWnd& window, const QString& name);

    velmor::test::PrivateNetwork network; // first: before any thread or child
    velmor::test::TestService svc;
    velmor::test::TempDir start;
    // The folder the program starts in: start, or one a parent test process gives.
    std::string startDir;
    std::string savedDir;
    CApp* app = nullptr;
    CProcessManager* processes = nullptr;
    SNotifyCenter* center = nullptr;
    service::CManageNetWork* manager = nullptr;
    static inline UiEngine engine;
    static inline SUserObjectDefaultRegister objects;
    std::vector<ShownBox> boxes;
    std::vector<QString> opened;
};
