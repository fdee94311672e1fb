// The two windows as a user meets them: signing in against the test service, then the
// main window with the stand-in core, the switch, the node page, the refresh and the exit.
#include <csignal>
#include <thread>

#include <httplib.h>

#include <QTest>

#include <QFile>
#include <QUrl>

#include <gtest/gtest.h>

#include "GSettingsSandbox.h"
#include "ProgramFixture.h"
#include "app/App.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
#include "core/ConnectMage.h"
#include "core/ProcessManager.h"
#include "platform/ConsoleChannel.h"
#include "platform/Process.h"
#include "service/ManageNetWork.h"
#include "service/records/AccountInfo.h"
#include "ui/LoginDlg.h"
#include "ui/MainDlg.h"
#include "ui/NodeAdapter.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Link.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/TileView.h"
#include "ui/toolkit/Window.h"

namespace {

std::string ProxyMode()
{
    return velmor::test::GsettingsGet("org.gnome.system.proxy", "mode");
}

QString HrefOf(SHostWnd& window, const QString& name)
{
    auto* link = window.FindChildByName2<SLink>(name);
    return link ? link->GetHref() : QString();
}

bool SkinIs(SHostWnd& window, const QString& name, const QString& skin)
{
    SWindow* control = window.FindChildByName(name);
    return control && control->GetSkin() == SApplication::getSingleton().GetSkin(skin);
}

class LoginTest : public ProgramFixture {
protected:
    void Open()
    {
        ASSERT_TRUE(login.Create(nullptr));
        login.SendMessage(WM_INITDIALOG);
        login.ShowWindow(SW_SHOWNORMAL);
    }
    void Type(const QString& email, const QString& password)
    {
        login.FindChildByName("edit_username")->SetWindowText(email);
        login.FindChildByName("edit_password")->SetWindowText(password);
    }
    CLoginDlg login;
};

TEST_F(LoginTest, SignsInAndCloses)
{
    Open();
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("正在获取系统配置.."));
    EXPECT_FALSE(EnabledOf(login, "onlogin"));
    ASSERT_TRUE(Until([&] { return TextOf(login, "onlogin") == QStringLiteral("获取配置成功,点击登录"); }))
        << TextOf(login, "onlogin").toStdString();
    EXPECT_TRUE(EnabledOf(login, "onlogin"));
    // The forgot-password link now points at the service's page.
    EXPECT_TRUE(HrefOf(login, "resetlink").endsWith("/web/reset")) << HrefOf(login, "resetlink").toStdString();
    SaveGrab(login, "login_ready");

    Type("demo@velmor.test", "velmor-demo");
    Click(login, "onlogin");
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("正在登录..."));
    ASSERT_TRUE(Until([&] { return login.IsDestroyed(); }));
    EXPECT_EQ(app->IsLoggedIn(), 1);
    EXPECT_TRUE(boxes.empty());
}

TEST_F(LoginTest, ARefusedLoginSaysWhyAndOpensTheServicesPage)
{
    Open();
    ASSERT_TRUE(Until([&] { return EnabledOf(login, "onlogin"); }));
    Type("demo@velmor.test", "wrong & #password");
    Click(login, "onlogin");
    ASSERT_TRUE(Until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("登录"));
    ASSERT_EQ(opened.size(), 1u);
    // The password reaches the page intact (encoded, not cut at "&" or "#"), through a
    // forwarding page of ours, never on a command line.
    QFile page(QUrl(opened[0]).toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << opened[0].toStdString();
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("/web/login?email=demo%40velmor.test&amp;password=wrong%20%26%20%23password"))
        << html.toStdString();
    EXPECT_FALSE(login.IsDestroyed());
    EXPECT_EQ(app->IsLoggedIn(), 0);
}

TEST_F(LoginTest, RegisterViewAndBack)
{
    Open();
    ASSERT_TRUE(Until([&] { return EnabledOf(login, "onlogin"); }));
    Type("kept@velmor.test", "kept");
    Click(login, "reglink");
    EXPECT_EQ(login.RegisterMode(), 1);
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("点击注册"));
    EXPECT_EQ(TextOf(login, "reglink"), QStringLiteral("切换登录界面"));
    EXPECT_EQ(TextOf(login, "edit_username"), QString());
    EXPECT_FALSE(login.FindChildByName("resetlink")->isVisible());

    Type("new@velmor.test", "new-pass");
    Click(login, "onlogin");
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("正在注册..."));
    ASSERT_TRUE(Until([&] { return login.IsDestroyed(); })); // registered and signed in
    EXPECT_EQ(manager->GetUserName(), "new@velmor.test");
}

TEST_F(LoginTest, NoServiceAnsweringLeavesTheButtonUsable)
{
    svc.control(R"({"path":"/api/client/v3/getconfig","status":503})");
    Open();
    ASSERT_TRUE(Until([&] { return !boxes.empty(); }));
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("登录"));
    EXPECT_TRUE(EnabledOf(login, "onlogin"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("HTTP/1.1 503 Service Unavailable"));
}

TEST_F(LoginTest, AWindowClosedWhileItsRequestRunsTakesNoLateEvent)
{
    Open();
    ASSERT_TRUE(Until([&] { return EnabledOf(login, "onlogin"); }));
    svc.control(R"({"path":"/api/client/v3/login","delay_ms":1500})");
    Type("demo@velmor.test", "velmor-demo");
    Click(login, "onlogin");
    Click(login, "btn_close");
    ASSERT_TRUE(login.IsDestroyed());
    // The event arrives later and finds no window to act on.
    QTest::qWait(2500);
    EXPECT_EQ(app->IsLoggedIn(), 0);
}

// The main window after a real sign-in.
class MainTest : public ProgramFixture {
protected:
    void SignIn()
    {
        manager->Init();
        manager->SetHostList(service::ProbeOrder());
        manager->SetHost(svc.hostSpec().c_str()); // as the login window's probe leaves it
        manager->PostLogin("demo@velmor.test", "velmor-demo");
        ASSERT_TRUE(Until([&] {
            auto lock = app->ReadRecords();
            return !app->GetAccountInfo()->access_token.empty();
        }));
    }
    void Open()
    {
        ASSERT_NO_FATAL_FAILURE(SignIn());
        ASSERT_TRUE(main.Create(nullptr));
        main.SendMessage(WM_INITDIALOG);
        main.ShowWindow(SW_SHOWNORMAL);
        ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("获取节点成功.."); }))
            << TextOf(main, "text_touch").toStdString();
    }
    int Tiles()
    {
        auto* view = main.FindChildByName2<STileView>("nodeList");
        return view && view->GetAdapter() ? view->GetAdapter()->GetCount() : -1;
    }
    CMainDlg main;
};

TEST_F(MainTest, OpensWithTheCoreRunningTheAccountAndTheNodes)
{
    Open();
    EXPECT_EQ(processes->GetState(), CProcessManager::kRunning);
    EXPECT_TRUE(TextOf(main, "username").startsWith(QStringLiteral("用户名:demo 代理状态:启用")));
    EXPECT_EQ(TextOf(main, "httpproxy"), QString("http proxy 127.0.0.1:%1").arg(main.Config()->GetHttpPort()));
    EXPECT_GT(Tiles(), 3);
    ASSERT_TRUE(Until([&] { return !TextOf(main, "app_version").startsWith(QStringLiteral("版本号")); }));
    EXPECT_EQ(TextOf(main, "app_version"), QStringLiteral("有新版本,点我升级"));
    SaveGrab(main, "main_home_signed_in");
}

TEST_F(MainTest, TheSwitchConnectsThroughTheCoreAndDisconnects)
{
    Open();
    Click(main, "connect_touch");
    EXPECT_FALSE(EnabledOf(main, "connect_touch"));
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }))
        << TextOf(main, "text_touch").toStdString();
    EXPECT_TRUE(SkinIs(main, "connect_touch", "skin_btnswitchon"));
    EXPECT_EQ(ProxyMode(), "'manual'");
    EXPECT_FALSE(TextOf(main, "node_name").isEmpty()); // the default node the connect picked

    // A request through the core's HTTP port reaches a local web server.
    httplib::Server web;
    web.Get("/hello", [](const httplib::Request&, httplib::Response& res) { res.set_content("through the core", "text/plain"); });
    int webPort = web.bind_to_any_port("127.0.0.1");
    std::thread serving([&] { web.listen_after_bind(); });
    httplib::Client client("127.0.0.1", webPort);
    client.set_proxy("127.0.0.1", main.Config()->GetHttpPort());
    client.set_connection_timeout(10);
    auto res = client.Get("/hello");
    web.stop();
    serving.join();
    ASSERT_TRUE(res);
    EXPECT_EQ(res->body, "through the core");
    SaveGrab(main, "main_home_connected");

    Click(main, "connect_touch");
    EXPECT_EQ(TextOf(main, "text_touch"), QStringLiteral("停止成功"));
    EXPECT_TRUE(SkinIs(main, "connect_touch", "skin_btnswitchoff"));
    EXPECT_EQ(ProxyMode(), "'none'");
}

TEST_F(MainTest, AnUpdateIsOfferedAndItsPageOpened)
{
    svc.control(R"({"path":"/api/client/v3/version","data":{"appversion":"9.9.9","appdownload":"https://example.com/velmor.deb","appmsg":"新版本","versionupdate":1}})");
    Open();
    ASSERT_TRUE(Until([&] { return !boxes.empty(); }));
    EXPECT_EQ(boxes[0].caption, QStringLiteral("更新提示"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("有新版本,点我升级"));
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], "https://example.com/velmor.deb");
    EXPECT_EQ(HrefOf(main, "app_version"), "https://example.com/velmor.deb");
}

TEST_F(MainTest, ARefusedAccountCheckSaysSo)
{
    Open();
    svc.control(R"({"path":"/api/client/v3/authUser","ret":0,"msg":"套餐已过期"})");
    Click(main, "connect_touch");
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("未连接"); }));
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].caption, QStringLiteral("提醒"));
    EXPECT_EQ(boxes[0].text, QStringLiteral("套餐已过期"));
}

TEST_F(MainTest, PickingANodeConnectsThroughIt)
{
    Open();
    Click(main, "selectnode");
    auto* tabs = main.FindChildByName2<STabCtrl>("tabmain");
    ASSERT_NE(tabs, nullptr);
    EXPECT_EQ(tabs->GetCurSel(), 1);
    QTest::qWait(800); // the page slides in; the picture wants it in place
    SaveGrab(main, "main_nodes_signed_in");
    main.ItemRClick(4);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_EQ(TextOf(main, "node_name"), QStringLiteral("新加坡 01 Trojan"));
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }));
    // The core's group now routes through the picked node.
    ClashApi api(main.Config()->GetControllerPort(), main.Config()->GetControllerSecret());
    CoreProxies proxies = api.GetProxies();
    ASSERT_TRUE(proxies.proxies.count("Proxy"));
    EXPECT_EQ(proxies.proxies.at("Proxy").now.value_or(""), "新加坡 01 Trojan");
}

TEST_F(MainTest, ExitIsRefusedWhileARefreshWaitsForItsFirstAnswer)
{
    Open();
    svc.control(R"({"path":"/api/client/v4/nodes","delay_ms":2000,"times":1})");
    main.RefreshNodes();
    EXPECT_EQ(Tiles(), 0);
    EXPECT_EQ(TextOf(main, "refresh_status"), QStringLiteral("正在刷新节点..."));
    main.ExitApp();
    ASSERT_EQ(boxes.size(), 1u);
    EXPECT_EQ(boxes[0].text, QStringLiteral("正在刷新,无法退出"));
    EXPECT_FALSE(main.IsDestroyed());
    ASSERT_TRUE(Until([&] { return TextOf(main, "refresh_status") == QStringLiteral("更新完成.."); }));
    EXPECT_GT(Tiles(), 3);

    // The exit: proxy cleared, core stopped, core host closed, window gone.
    ProcessInformation core = processes->GetCoreProcess();
    Click(main, "connect_touch");
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }));
    ASSERT_EQ(ProxyMode(), "'manual'");
    main.ExitApp();
    EXPECT_TRUE(main.IsDestroyed());
    EXPECT_EQ(ProxyMode(), "'none'");
    EXPECT_EQ(processes->GetState(), CProcessManager::kIdle);
    EXPECT_TRUE(core.process->WaitForExit(5000));
    EXPECT_EQ(main.Config(), nullptr);
}

TEST_F(MainTest, ACoreThatEndsUnaskedIsStartedAgainAndReconnected)
{
    Open();
    ProcessInformation first = processes->GetCoreProcess();
    first.process->Kill(SIGKILL);
    // A short run waits until its console was seen: the user presses a key there.
    ASSERT_TRUE(Until([&] { return !app->IsCoreRunning(); }));
    platform::ConsoleChannelRequest(processes->GetConsoleChannel(), "key 0d");
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }))
        << TextOf(main, "text_touch").toStdString();
    EXPECT_NE(processes->GetCoreProcess().processId, first.processId);
    EXPECT_EQ(ProxyMode(), "'manual'");
}

} // namespace
