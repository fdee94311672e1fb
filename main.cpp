// The program: the application core's entry function, given what each layer adds to it.
#include <thread>

#include "app/Entry.h"
#include "core/ProcessManager.h"
#include "app/App.h"
#include "core/SystemProxy.h"
#include "service/ManageNetWork.h"
#include "ui/LoginDlg.h"
#include "ui/MainDlg.h"
#include "ui/TerminationWatch.h"
#include "platform/FileSystem.h"
#include "platform/ForegroundWindow.h"
#include "platform/NoticeBox.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/UserObjectRegister.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/NotifyTimer.h"
#include "ui/toolkit/UiEngine.h"

#include <memory>

#include <QWindow>

int main(int argc, char** argv)
{
    static UiEngine engine;
    static SUserObjectDefaultRegister objects;

    EntryHooks hooks;
    hooks.createProcessManager = [] { new CProcessManager(); };
    hooks.deleteProcessManager = [] { delete CProcessManager::getSingletonPtr(); };
    hooks.setProcessManagerModule = [](const std::string& module) { CProcessManager::getSingletonPtr()->SetModule(module); };
    hooks.runCoreHost = [](std::u16string_view arguments) { return CProcessManager::RunCoreHost(arguments); };

    hooks.initUi = [] {
        engine = InitUiEngine(CApp::getSingletonPtr()->GetInstance(), &objects);
        LoadSystemResources(engine.application);
        LoadAppResources(engine.application);
    };
    hooks.releaseUi = [] { ReleaseUiEngine(engine); };
    hooks.createNotifyTimer = [] { return CreateNotifyTimer(); };
    hooks.showMessage = [](const std::u16string& text) {
        // The second instance's notice, before the toolkit is set up; ending the session
        // closes it as its OK would. The system's own box where it has one.
        if (platform::ShowSystemNotice(text))
            return;
        UiEngine notice = InitUiEngine(platform::ModulePath(), nullptr);
        LoadSystemResources(notice.application);
        LoadAppResources(notice.application);
        TerminationWatch watch([] { CloseOtherWindows(nullptr); });
        // Owned by the desktop's foreground window: the running instance's, just raised.
        const uint64_t foreground = platform::ForegroundWindowId();
        std::unique_ptr<QWindow> owner(foreground ? QWindow::fromWinId(static_cast<WId>(foreground)) : nullptr);
        SMessageBoxOwnedBy(owner.get(), QString::fromStdU16String(text), QString(), MB_OK | MB_ICONINFORMATION);
        ReleaseUiEngine(notice);
    };
    hooks.activateWindow = [] { return ActivateHostWindow(); };
    hooks.runLoginWindow = [] {
        // A run that was killed may have left the desktop pointing at its dead core, and
        // leftovers in the runtime folder. The clean-up waits on the desktop's settings
        // store, so it runs beside the login window rather than before it; it is over
        // before the main window can connect.
        std::thread cleanup([] { CleanUpAfterEarlierRun(); });
        const int result = RunLoginWindow(engine.application);
        cleanup.join();
        return result;
    };
    hooks.runMainWindow = [] { return RunMainWindow(engine.application); };

    hooks.createServices = [] { new service::CManageNetWork(); };
    hooks.stopServices = [] {
        if (auto* manager = service::CManageNetWork::Instance())
            manager->Stop();
    };
    hooks.deleteServices = [] { delete service::CManageNetWork::Instance(); };
    hooks.clearSystemProxy = [] { ClearSystemProxy(); };
    return VelmorMain(argc, argv, hooks);
}
