/*
 * Sets up the program for each test the way its entry function does before any window: the test
 * service's hosts in the environment, a start folder with Data, the app state, the process
 * manager, the UI toolkit, the notify centre and the service manager with an in-memory secret
 * store. Message boxes and opened URLs are recorded in boxes and opened instead of being shown.
 * The destructor undoes all of it and restores the working directory and environment. The static
 * helpers pump the Qt event loop and read or click controls by name.
 */
#include "ProgramFixture.h"

#include <filesystem>

#include <QApplication>
#include <QTest>
#include <QUrl>

#include "ChildProcess.h"
#include "DesktopProxyProbe.h"
#include "app/App.h"
#include "app/NotifyCenter.h"
#include "core/ProcessManager.h"
#include "core/SystemProxy.h"
#include "platform/AppIdentity.h"
#include "platform/ConsoleChannel.h"
#include "platform/FileSystem.h"
#include "service/ManageNetWork.h"
#include "service/records/AccountInfo.h"
#include "platform/SecretStore.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/HostWnd.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/NotifyTimer.h"
#include "ui/toolkit/UrlOpener.h"
#include "ui/toolkit/Window.h"

ProgramFixture::ProgramFixture()
{
    velmor::test::UseTheTestsDesktopProxyStore();
    // The final 1 overwrites any value already set; the destructor unsets it again.
    setenv("VELMOR_SERVICE_HOSTS", svc.hostSpec().c_str(), 1);
    const char* given = std::getenv(kStartDirVariable);
    // A parent test process can hand a child its folder through kStartDirVariable; an unset or
    // empty value falls back to this fixture's temporary directory.
    startDir = given && *given ? given : start.path();
    std::filesystem::create_directory(startDir + "/Data");
    app = new CApp();
    app->CreateMembers();
    // The same binary is both the app's instance and the process manager's module.
    const std::string program = velmor::test::BinPath(std::string("velmor") + velmor::test::kProgramSuffix);
    app->SetInstance(program);
    app->InitDirectories(startDir);
    platform::OpenDirectoryLocked(startDir + "/Data");
    platform::SetAppUserModelId(u"com.orvanta.velmor");
    processes = new CProcessManager();
    processes->SetModule(program);
    // engine and objects are static, so the toolkit is built once per test process and later
    // fixtures reuse it.
    if (!engine.application) {
        engine = InitUiEngine(program, &objects);
        LoadSystemResources(engine.application);
        LoadAppResources(engine.application);
    }
    center = new SNotifyCenter(CreateNotifyTimer());
    manager = new service::CManageNetWork();
    // Derived fixtures may swap this store for their own after construction.
    manager->SetSecretStore(std::make_unique<platform::MemorySecretStore>());
    // Restored in the destructor.
    savedDir = platform::CurrentDirectory();
    platform::SetCurrentDirectory(velmor::test::BinDir()); // the program's folder, with Assets/syscode
    // Returning IDOK acts as the user pressing OK, so the code that showed the box carries on
    // without a modal loop.
    SetMessageBoxHandler([this](const MessageBoxCall& call) {
        boxes.push_back({call.text, call.caption});
        // A picture of each box, named after the test that met it.
        QString test = QString::fromUtf8(::testing::UnitTest::GetInstance()->current_test_info()->name());
        // Parameterized test names contain '/', which would otherwise make a subfolder path; the
        // box count is 1-based, so a test's second box is saved as box_<test>_2.
        SaveGrab(*call.box, QString("box_%1_%2").arg(test.replace('/', '_')).arg(boxes.size()));
        return IDOK;
    });
    SetUrlOpener([this](const QUrl& url) { opened.push_back(url.toString(QUrl::FullyEncoded)); });
}

ProgramFixture::~ProgramFixture()
{
    // The entry function's teardown order.
    manager->Stop();
    delete center;
    delete manager;
    delete app;
    // Both handlers capture this, so clearing them keeps later code from writing into a destroyed
    // fixture.
    processes->Close();
    delete processes;
    // Leaves the desktop proxy off for the next test.
    ClearSystemProxy();
    SetMessageBoxHandler({});
    SetUrlOpener({});
    platform::SetCurrentDirectory(savedDir);
    unsetenv("VELMOR_SERVICE_HOSTS");
}

void ProgramFixture::SignIn()
{
    manager->Init();
    manager->SetHostList(service::ProbeOrder());
    manager->SetHost(svc.hostSpec().c_str()); // as the login window's probe leaves it
    manager->PostLogin("demo@velmor.test", "velmor-demo");
    ASSERT_TRUE(Until([&] {
        // The account is read only while the lock from ReadRecords is held.
        auto lock = app->ReadRecords();
        return !app->GetAccountInfo()->access_token.empty();
    }));
}

void ProgramFixture::OpenMainWindow(SHostWnd& main)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(main.Create(nullptr));
    main.SendMessage(WM_INITDIALOG);
    main.ShowWindow(SW_SHOWNORMAL);
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("获取节点成功.."); }))
        << TextOf(main, "text_touch").toStdString();
}

bool ProgramFixture::Until(const std::function<bool()>& cond, int boundMs)
{
    // Processes events while polling cond, and returns false once boundMs passes (30000 by
    // default).
    return QTest::qWaitFor(cond, boundMs);
}

void ProgramFixture::PressKeyInConsoleOfEndedCore(uint32_t endedCore)
{
    bool seen = false;
    ASSERT_TRUE(Until([&] {
        seen = processes->QueryCoreExit().has_value();
        // Stops once the exit is seen, or once the core already has another process id; only the
        // first case needs the key.
        return seen || processes->GetCoreProcess().processId != endedCore;
    }));
    if (seen)
        platform::ConsoleChannelRequest(processes->GetConsoleChannel(), "key 0d");
}

QString ProgramFixture::TextOf(SHostWnd& window, const QString& name)
{
    SWindow* control = window.FindChildByName(name);
    // A missing control gives "<missing name>", so a failed comparison shows which name was
    // absent.
    return control ? control->GetWindowText() : QString("<missing %1>").arg(name);
}

bool ProgramFixture::EnabledOf(SHostWnd& window, const QString& name)
{
    SWindow* control = window.FindChildByName(name);
    return control && control->isEnabled();
}

void ProgramFixture::Click(SHostWnd& window, const QString& name)
{
    SWindow* control = window.FindChildByName(name);
    // An ASSERT here returns only from this helper; callers wrap it to stop the test.
    ASSERT_NE(control, nullptr) << name.toStdString();
    QTest::mouseClick(control, Qt::LeftButton, {}, control->rect().center());
}

void ProgramFixture::SaveGrab(SHostWnd& window, const QString& name)
{
    const char* dir = std::getenv("VELMOR_ARTEFACTS");
    // Without an artefact folder no picture is saved, and the test goes on.
    if (!dir || !*dir)
        return;
    window.grab().save(QString::fromUtf8(dir) + "/" + name + ".png");
}
