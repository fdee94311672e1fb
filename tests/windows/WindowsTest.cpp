// The two windows as a user meets them: signing in against the test service, then the
// main window with the stand-in core, the switch, the node page, the refresh and the exit.
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <mutex>
#include <optional>
#include <thread>

#include <QApplication>
#include <QTest>

#include <QFile>
#include <QUrl>

#include <nlohmann/json.hpp>

#include <gtest/gtest.h>

#include "DesktopProxyProbe.h"
#include "ProgramFixture.h"
#include "SystemConventions.h"
#include "TempDir.h"
#include "ThroughProxy.h"
#include "app/App.h"
#include "app/NotifyCenter.h"
#include "app/NotifyEvents.h"
#include "core/ClashApi.h"
#include "core/ClashConfig.h"
#include "core/ConnectMage.h"
#include "core/ProcessManager.h"
#include "platform/ConsoleChannel.h"
#include "platform/FileSystem.h"
#include "platform/SecretStore.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"
#include "service/ManageNetWork.h"
#include "service/records/AccountInfo.h"
#include "ui/LoginDlg.h"
#include "ui/MainDlg.h"
#include "ui/NodeAdapter.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/ItemPanel.h"
#include "ui/toolkit/Link.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/TileView.h"
#include "ui/toolkit/Window.h"

namespace {

// The desktop proxy's mode as other programs read it: "none", "manual" or another word.
std::string ProxyMode()
{
    const std::string state = velmor::test::DesktopProxyState();
    return state.substr(0, state.find(' '));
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

// A login the service answers with 446 (this client is retired): its word, and the ticket
// page opened, signed in, instead of the login page.
TEST_F(LoginTest, ALoginAnsweredWith446OpensTheTicketPage)
{
    Open();
    ASSERT_TRUE(Until([&] { return EnabledOf(login, "onlogin"); }));
    svc.control(R"({"path":"/api/client/v3/login","status":446})");
    Type("demo@velmor.test", "velmor-demo");
    Click(login, "onlogin");
    ASSERT_TRUE(Until([&] { return !boxes.empty(); }));
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("登录"));
    ASSERT_EQ(opened.size(), 1u);
    QFile page(QUrl(opened[0]).toLocalFile());
    ASSERT_TRUE(page.open(QIODevice::ReadOnly)) << opened[0].toStdString();
    const QString html = QString::fromUtf8(page.readAll());
    EXPECT_TRUE(html.contains("/web/ticket?email=demo%40velmor.test&amp;password=velmor-demo")) << html.toStdString();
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
    SaveGrab(login, "login_register_view");

    Type("new@velmor.test", "new-pass");
    Click(login, "onlogin");
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("正在注册..."));
    ASSERT_TRUE(Until([&] { return login.IsDestroyed(); })); // registered and signed in
    EXPECT_EQ(manager->GetUserName(), "new@velmor.test");
}

// A secret store whose lookup waits until the test answers it, as a keyring's does while
// its unlock prompt is open.
class GatedStore final : public platform::ISecretStore {
public:
    GatedStore(std::string account, std::string secret) : account_(std::move(account)), secret_(std::move(secret)) {}
    bool Store(const std::string&, const std::string&) override { return false; }
    std::optional<std::string> Lookup(const std::string& account) override
    {
        std::unique_lock lock(lock_);
        asked_ = true;
        changed_.wait(lock, [&] { return answered_; });
        if (account != account_)
            return std::nullopt;
        return secret_;
    }
    bool Asked()
    {
        std::lock_guard lock(lock_);
        return asked_;
    }
    void Answer()
    {
        std::lock_guard lock(lock_);
        answered_ = true;
        changed_.notify_all();
    }

private:
    const std::string account_;
    const std::string secret_;
    std::mutex lock_;
    std::condition_variable changed_;
    bool asked_ = false;
    bool answered_ = false;
};

// The saved password is in a secret store that keeps the lookup waiting: the window opens
// and answers meanwhile, and the password appears in it when the store answers; never
// over what the user typed meanwhile, nor in the register view.
class LoginWithWaitingStoreTest : public LoginTest {
protected:
    void SetUp() override
    {
        auto gated = std::make_unique<GatedStore>("demo@velmor.test", "velmor-demo");
        store = gated.get();
        manager->SetSecretStore(std::move(gated));
        velmor::test::WriteFile(startDir + "/Data/Orvanta.json",
                                nlohmann::json{{"username", "demo@velmor.test"}, {"password", ""}}.dump());
        center->Subscribe(EventSettings::EventID, [this](EventArgs*) { settingsDone = true; });
        Open();
        ASSERT_TRUE(Until([&] { return store->Asked(); }));
        // Meanwhile the window takes its events and its clicks.
        ASSERT_TRUE(Until([&] { return EnabledOf(login, "onlogin"); })) << TextOf(login, "onlogin").toStdString();
        EXPECT_EQ(TextOf(login, "edit_username"), "demo@velmor.test");
        EXPECT_EQ(TextOf(login, "edit_password"), "");
    }
    // Lets the store answer and waits until the window was told.
    void Answer()
    {
        store->Answer();
        ASSERT_TRUE(Until([&] { return settingsDone; }));
    }
    GatedStore* store = nullptr;
    bool settingsDone = false;
};

TEST_F(LoginWithWaitingStoreTest, ThePasswordAppearsWhenTheStoreAnswers)
{
    Click(login, "reglink");
    EXPECT_EQ(login.RegisterMode(), 1);
    Click(login, "reglink");
    EXPECT_EQ(login.RegisterMode(), 0);
    EXPECT_EQ(TextOf(login, "edit_password"), "");
    ASSERT_NO_FATAL_FAILURE(Answer());
    EXPECT_EQ(TextOf(login, "edit_username"), "demo@velmor.test");
    EXPECT_EQ(TextOf(login, "edit_password"), "velmor-demo");
    Click(login, "onlogin");
    ASSERT_TRUE(Until([&] { return login.IsDestroyed(); }));
    EXPECT_EQ(app->IsLoggedIn(), 1);
}

struct TypedMeanwhile {
    const char* name;
    const char* email; // typed before the store answers
    const char* password;
    bool registerView;
};

void PrintTo(const TypedMeanwhile& c, std::ostream* os)
{
    *os << c.name;
}

class LoginTypedMeanwhileTest : public LoginWithWaitingStoreTest,
                                public ::testing::WithParamInterface<TypedMeanwhile> {};

TEST_P(LoginTypedMeanwhileTest, WhatTheUserTypedIsKept)
{
    const TypedMeanwhile& c = GetParam();
    if (c.registerView)
        Click(login, "reglink");
    Type(QString::fromUtf8(c.email), QString::fromUtf8(c.password));
    ASSERT_NO_FATAL_FAILURE(Answer());
    EXPECT_EQ(TextOf(login, "edit_username"), QString::fromUtf8(c.email));
    EXPECT_EQ(TextOf(login, "edit_password"), QString::fromUtf8(c.password));
}

INSTANTIATE_TEST_SUITE_P(Cases, LoginTypedMeanwhileTest,
    ::testing::Values(TypedMeanwhile{"APasswordTyped", "demo@velmor.test", "typed", false},
                      TypedMeanwhile{"AnotherAddress", "other@velmor.test", "", false},
                      TypedMeanwhile{"TheRegisterView", "", "", true}),
    [](const ::testing::TestParamInfo<TypedMeanwhile>& info) { return std::string(info.param.name); });

// The keyboard alone: the window opens active with the focus where typing should go,
// Tab walks the form in its order, and Return in either field is the login button.
struct KeyboardCase {
    const char* name;
    const char* savedEmail; // in the settings file before the window opens
    const char* focusedAtOpen;
    const char* returnIn;
};

void PrintTo(const KeyboardCase& c, std::ostream* os)
{
    *os << c.name;
}

class LoginKeyboardTest : public LoginTest, public ::testing::WithParamInterface<KeyboardCase> {};

TEST_P(LoginKeyboardTest, TheFormIsUsedFromTheKeyboard)
{
    const KeyboardCase& c = GetParam();
    if (*c.savedEmail)
        velmor::test::WriteFile(start.file("Data") + "/Orvanta.json",
                                nlohmann::json{{"username", c.savedEmail}, {"password", ""}}.dump());
    Open();
    ASSERT_TRUE(Until([&] { return login.isActiveWindow(); }));
    // The focus follows the activation (on Windows a moment after it).
    EXPECT_TRUE(Until([&] { return login.FindChildByName(c.focusedAtOpen)->hasFocus(); }))
        << (QApplication::focusWidget() ? QApplication::focusWidget()->objectName().toStdString() : "no focus");
    ASSERT_TRUE(Until([&] { return EnabledOf(login, "onlogin"); }));

    // Tab follows the layout, round to where it started.
    const QStringList order = {"edit_username", "edit_password", "onlogin", "reglink", "resetlink"};
    const auto start = order.indexOf(QLatin1String(c.focusedAtOpen));
    for (qsizetype i = 1; i <= order.size(); ++i) {
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
        const QString& next = order[(start + i) % order.size()];
        EXPECT_TRUE(login.FindChildByName(next)->hasFocus()) << next.toStdString();
        if (next == "onlogin")
            SaveGrab(login, "login_keyboard_focus_on_button");
    }
    // What is typed goes into the focused field.
    if (!*c.savedEmail) {
        QTest::keyClicks(QApplication::focusWidget(), "demo@velmor.test");
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    QTest::keyClicks(QApplication::focusWidget(), "velmor-demo");
    EXPECT_EQ(TextOf(login, "edit_username"), "demo@velmor.test");
    EXPECT_EQ(TextOf(login, "edit_password"), "velmor-demo");

    login.FindChildByName(c.returnIn)->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("正在登录..."));
    ASSERT_TRUE(Until([&] { return login.IsDestroyed(); }));
    EXPECT_EQ(app->IsLoggedIn(), 1);
    EXPECT_TRUE(boxes.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, LoginKeyboardTest,
    ::testing::Values(KeyboardCase{"NothingSavedReturnInPassword", "", "edit_username", "edit_password"},
                      KeyboardCase{"NothingSavedReturnInEmail", "", "edit_username", "edit_username"},
                      KeyboardCase{"EmailSavedReturnInPassword", "demo@velmor.test", "edit_password", "edit_password"}),
    [](const ::testing::TestParamInfo<KeyboardCase>& info) { return std::string(info.param.name); });

TEST_F(LoginTest, ReturnDoesNothingWhileTheButtonCannotBePressed)
{
    svc.control(R"({"path":"/api/client/v3/getconfig","delay_ms":1500,"times":1})");
    Open();
    ASSERT_TRUE(Until([&] { return login.isActiveWindow(); }));
    Type("demo@velmor.test", "velmor-demo");
    login.FindChildByName("edit_password")->SetFocus();
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Return);
    EXPECT_EQ(TextOf(login, "onlogin"), QStringLiteral("正在获取系统配置.."));
    ASSERT_TRUE(Until([&] { return EnabledOf(login, "onlogin"); }));
    EXPECT_FALSE(login.IsDestroyed());
    EXPECT_EQ(app->IsLoggedIn(), 0);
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
    void Open() { OpenMainWindow(main); }
    // The node list the service sends: one node per entry.
    static nlohmann::json Nodes(const std::vector<std::pair<std::string, int>>& nodes)
    {
        nlohmann::json list = nlohmann::json::array();
        int id = 100;
        for (const auto& [name, users] : nodes)
            list.push_back({{"id", id++}, {"name", name}, {"host", "127.0.0.1"}, {"group", "default"},
                            {"type", "shadowsocks"}, {"online_users", users}, {"udp", 1}, {"port", 8388},
                            {"country_code", "hk"}, {"method", "aes-256-gcm"}, {"passwd", "p"}});
        return list;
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
    // Shown, the window is active: it has the keys and shows tooltips.
    EXPECT_TRUE(main.isActiveWindow());
    EXPECT_EQ(processes->GetState(), CProcessManager::kRunning);
    EXPECT_TRUE(TextOf(main, "username").startsWith(QStringLiteral("用户名:demo 代理状态:启用")));
    // The ports show once the core listens on them.
    EXPECT_TRUE(Until([&] {
        return TextOf(main, "httpproxy") == QString("http proxy 127.0.0.1:%1").arg(main.Config()->GetHttpPort())
            && TextOf(main, "socksproxy") == QString("socks proxy 127.0.0.1:%1").arg(main.Config()->GetSocksPort());
    })) << TextOf(main, "httpproxy").toStdString() << " " << TextOf(main, "socksproxy").toStdString();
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
    EXPECT_EQ(ProxyMode(), "manual");
    // The default node the connect picked, which the core's group routes through.
    ClashApi api(main.Config()->GetControllerPort(), main.Config()->GetControllerSecret());
    EXPECT_FALSE(TextOf(main, "node_name").isEmpty());
    EXPECT_EQ(TextOf(main, "node_name").toStdString(), api.GetProxies().proxies.at("Proxy").now.value_or(""));

    // A request through the core's HTTP port reaches a local web server.
    EXPECT_EQ(HelloThroughProxy(main.Config()->GetHttpPort()), "through the core");
    SaveGrab(main, "main_home_connected");

    Click(main, "connect_touch");
    EXPECT_EQ(TextOf(main, "text_touch"), QStringLiteral("停止成功"));
    EXPECT_TRUE(SkinIs(main, "connect_touch", "skin_btnswitchoff"));
    EXPECT_EQ(ProxyMode(), "none");
}

TEST_F(MainTest, WithoutADefaultNodeTheHomePageNamesTheNodeTheCoreUses)
{
    // No "hk" node in use, and the first node gets no entry: the group's first member is
    // the node used, named on the page, and the connection comes up through it.
    svc.control(R"({"path":"/api/client/v4/nodes","times":1000,"data":[)"
                R"({"id":1,"name":"HK odd","host":"h.example","group":"g","type":"hysteria2","udp":1,"port":443,"online_users":1,"country_code":"hk"},)"
                R"({"id":2,"name":"JP 1","host":"j.example","group":"g","type":"trojan","passwd":"pw","sni":"","udp":1,"port":443,"online_users":3,"country_code":"jp"},)"
                R"({"id":3,"name":"US 1","host":"u.example","group":"g","type":"trojan","passwd":"pw","sni":"","udp":1,"port":443,"online_users":1,"country_code":"us"}]})");
    Open();
    Click(main, "connect_touch");
    ASSERT_TRUE(Until([&] { return TextOf(main, "node_name") == QStringLiteral("JP 1"); }))
        << TextOf(main, "node_name").toStdString();
    ClashApi api(main.Config()->GetControllerPort(), main.Config()->GetControllerSecret());
    EXPECT_EQ(api.GetProxies().proxies.at("Proxy").now.value_or(""), "JP 1");
    EXPECT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }))
        << TextOf(main, "text_touch").toStdString();
    EXPECT_EQ(ProxyMode(), "manual");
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
    EXPECT_TRUE(main.FindChildByName("nodeList")->hasFocus());
    QTest::qWait(800); // the page slides in; the picture wants it in place
    SaveGrab(main, "main_nodes_signed_in");
    main.ItemRClick(4);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    // The node list took the focus with it; nothing on the home page shows one.
    ASSERT_TRUE(Until([&] { return !tabs->IsAnimating(); }));
    EXPECT_EQ(QApplication::focusWidget(), nullptr);
    EXPECT_EQ(TextOf(main, "node_name"), QStringLiteral("新加坡 01 Trojan"));
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }));
    // The core's group now routes through the picked node.
    ClashApi api(main.Config()->GetControllerPort(), main.Config()->GetControllerSecret());
    CoreProxies proxies = api.GetProxies();
    ASSERT_TRUE(proxies.proxies.count("Proxy"));
    EXPECT_EQ(proxies.proxies.at("Proxy").now.value_or(""), "新加坡 01 Trojan");
}

// A failed first load leaves the service's whole text in the message line, cut at its
// end where the line is too short and whole in the tooltip.
TEST_F(MainTest, ALongFailureTextIsCutAtItsEnd)
{
    svc.control(R"({"path":"/api/client/v4/nodes","malformed":true})");
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(main.Create(nullptr));
    main.SendMessage(WM_INITDIALOG);
    main.ShowWindow(SW_SHOWNORMAL);
    const QString failure = QStringLiteral("解析数据错误,网络问题,点击右上角刷新或者使用备用软件");
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == failure; })) << TextOf(main, "text_touch").toStdString();
    SWindow* line = main.FindChildByName("text_touch");
    EXPECT_TRUE(EnabledOf(main, "connect_touch"));
    EXPECT_TRUE(line->IsTextElided());
    EXPECT_TRUE(line->GetShownText().startsWith(QStringLiteral("解析数据错误,网络问题")));
    EXPECT_TRUE(line->GetShownText().endsWith(QStringLiteral("…")));
    EXPECT_EQ(line->toolTip(), failure);
    EXPECT_GE(line->mapTo(&main, QPoint(0, 0)).x(), 5);
    EXPECT_LE(line->mapTo(&main, QPoint(line->width(), 0)).x(), 409);
    SaveGrab(main, "main_home_node_list_failed");
}

// The load label of each tile by its number of online users, with the long name of a node
// cut in its tile and, once picked, in the node button before its chevron.
TEST_F(MainTest, TilesShowTheLoadOfTheirNodes)
{
    struct Case {
        int users;
        const char16_t* label;
        const char* colour;
    };
    const std::vector<Case> cases = {
        {0, u"空闲", "#6aa84f"},   {28, u"空闲", "#6aa84f"},  {-5, u"空闲", "#6aa84f"},
        {31, u"正常", "#6aa84f"},  {149, u"正常", "#6aa84f"}, {152, u"繁忙", "#7c7c7c"},
        {199, u"繁忙", "#7c7c7c"}, {202, u"拥挤", "#696969"}, {499, u"拥挤", "#696969"},
        {500, u"维护", "#696969"}, {5000, u"维护", "#696969"},
        // Between the rows: the last row takes them.
        {29, u"维护", "#696969"},  {30, u"维护", "#696969"},  {150, u"维护", "#696969"},
        {151, u"维护", "#696969"}, {200, u"维护", "#696969"}, {201, u"维护", "#696969"},
    };
    const std::string longName = "香港 01 IPLC 专线 高速 流媒体解锁 Netflix Disney+ 0.5x";
    std::vector<std::pair<std::string, int>> nodes;
    for (const Case& c : cases)
        nodes.emplace_back("node " + std::to_string(c.users), c.users);
    nodes.emplace_back(longName, 12);
    svc.control(nlohmann::json{{"path", "/api/client/v4/nodes"}, {"data", Nodes(nodes)}}.dump());
    Open();
    Click(main, "selectnode");
    auto* list = main.FindChildByName2<STileView>("nodeList");
    ASSERT_EQ(Tiles(), static_cast<int>(nodes.size()));
    for (size_t i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].users);
        SItemPanel* tile = list->GetItemPanel(static_cast<int>(i));
        ASSERT_TRUE(tile);
        EXPECT_EQ(tile->FindChildByName("servername")->GetWindowText(), QString::fromStdString(nodes[i].first));
        SWindow* load = tile->FindChildByName("serverms");
        EXPECT_EQ(load->GetWindowText(), QString::fromStdU16String(cases[i].label));
        EXPECT_EQ(load->GetTextColor(0).name(), cases[i].colour);
    }
    const QString name = QString::fromStdString(longName);
    SItemPanel* last = list->GetItemPanel(static_cast<int>(cases.size()));
    ASSERT_TRUE(last);
    SWindow* tileName = last->FindChildByName("servername");
    EXPECT_TRUE(tileName->IsTextElided());
    EXPECT_EQ(tileName->toolTip(), name);
    EXPECT_LE(tileName->mapTo(last, QPoint(tileName->width(), 0)).x(), 120); // inside the white box
    QTest::qWait(800); // the page slides in; the picture wants it in place
    SaveGrab(main, "main_nodes_load_labels");

    main.ItemRClick(static_cast<int32_t>(cases.size()));
    SWindow* chosen = main.FindChildByName("node_name");
    SWindow* button = main.FindChildByName("selectnode");
    EXPECT_EQ(chosen->GetWindowText(), name);
    EXPECT_TRUE(chosen->IsTextElided());
    EXPECT_EQ(chosen->toolTip(), name);
    EXPECT_LE(chosen->mapTo(button, QPoint(chosen->width(), 0)).x(), 200 - 15); // before the chevron
    ASSERT_TRUE(Until([&] { return EnabledOf(main, "connect_touch"); }));
    QTest::qWait(800);
    SaveGrab(main, "main_home_long_node_name");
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
    ASSERT_EQ(ProxyMode(), "manual");
    main.ExitApp();
    EXPECT_TRUE(main.IsDestroyed());
    EXPECT_EQ(ProxyMode(), "none");
    EXPECT_EQ(processes->GetState(), CProcessManager::kIdle);
    EXPECT_TRUE(core.process->WaitForExit(5000));
    EXPECT_EQ(main.Config(), nullptr);
}

// The modes chosen on the home page are the ones connected: "网卡代理" and "全局", then the
// switch, have the core load the TUN configuration with the global rules and leave the
// desktop proxy alone; "系统代理" and "智能" the plain one with the desktop proxy set.
TEST_F(MainTest, TheModesChosenOnTheHomePageAreTheOnesConnected)
{
    Open();
    auto choose = [&](const char* control, int id) {
        SWindow* modes = main.FindChildByName(QLatin1String(control));
        SWindow* item = modes ? modes->FindChildByName(QString::number(id)) : nullptr;
        ASSERT_TRUE(item) << control << " " << id;
        QTest::mouseClick(item, Qt::LeftButton, {}, item->rect().center());
    };
    auto lastLoaded = [&] {
        auto reply = platform::ConsoleChannelRequest(processes->GetConsoleChannel(), "output 0");
        std::string text = reply ? *reply : std::string();
        size_t at = text.rfind("\nloaded ");
        return at == std::string::npos ? std::string() : text.substr(at + 8, text.find(": ", at) - at - 8);
    };
    struct Case {
        int proxyMode;
        int routeMode;
        const char* file;
        const char* rule;
        const char* desktop;
    } cases[] = {
        {1, 1, "tun_config.yaml", "GEOIP,CN,Proxy", "none"},
        {0, 0, "config.yaml", "GEOIP,CN,DIRECT", "manual"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        ASSERT_NO_FATAL_FAILURE(choose("sysmode", c.proxyMode));
        ASSERT_NO_FATAL_FAILURE(choose("routemode", c.routeMode));
        EXPECT_EQ(app->GetProxyMode(), c.proxyMode);
        EXPECT_EQ(app->GetRouteMode(), c.routeMode);
        Click(main, "connect_touch");
        ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }))
            << TextOf(main, "text_touch").toStdString();
        const std::string full = platform::Utf16ToUtf8Lossy(main.Config()->GetFullConfigPath());
        EXPECT_EQ(full.substr(full.find_last_of("/\\") + 1), c.file);
        EXPECT_TRUE(Until([&] { return lastLoaded() == full; })) << lastLoaded();
        QFile written(QString::fromStdString(full));
        ASSERT_TRUE(written.open(QIODevice::ReadOnly));
        EXPECT_TRUE(written.readAll().contains(c.rule));
        EXPECT_EQ(ProxyMode(), c.desktop);
        Click(main, "connect_touch");
        EXPECT_EQ(TextOf(main, "text_touch"), QStringLiteral("停止成功"));
    }
}

// The account refresh signs in again and shows what the service says now: "正在刷新" while
// the answer is on its way, then the account's expiry.
TEST_F(MainTest, TheAccountRefreshShowsTheAccountAgain)
{
    Open();
    const QString expiry = QStringLiteral("到期时间:2099-12-31 23:59:59");
    ASSERT_EQ(TextOf(main, "username_time"), expiry);
    svc.reset();
    svc.control(R"({"path":"/api/client/v3/login","delay_ms":1500,"times":1})");
    Click(main, "OnRefreshUser");
    EXPECT_EQ(TextOf(main, "username_time"), QStringLiteral("正在刷新"));
    ASSERT_TRUE(Until([&] { return TextOf(main, "username_time") == expiry; })) << TextOf(main, "username_time").toStdString();
    const auto log = nlohmann::json::parse(svc.requests());
    int logins = 0;
    for (const auto& request : log)
        logins += request.value("path", "") == "/api/client/v3/login" ? 1 : 0;
    EXPECT_EQ(logins, 1) << log.dump();
}

// A refresh that fails while connected: its text in the status line, the switch still on
// as the connection is, and the next press switches off.
TEST_F(MainTest, AFailedRefreshWhileConnectedLeavesTheSwitchOn)
{
    Open();
    Click(main, "connect_touch");
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }));
    svc.control(R"({"path":"/api/client/v4/nodes","ret":0,"msg":"节点维护中"})");
    main.RefreshNodes();
    ASSERT_TRUE(Until([&] { return TextOf(main, "refresh_status") != QStringLiteral("正在刷新节点..."); }));
    const QString failure = TextOf(main, "refresh_status");
    EXPECT_NE(failure, QStringLiteral("更新完成.."));
    EXPECT_EQ(TextOf(main, "text_touch"), failure);
    EXPECT_TRUE(SkinIs(main, "connect_touch", "skin_btnswitchon"));
    EXPECT_TRUE(EnabledOf(main, "connect_touch"));
    EXPECT_EQ(main.Connection()->GetState(), 2);
    EXPECT_EQ(ProxyMode(), "manual");

    Click(main, "connect_touch");
    EXPECT_EQ(TextOf(main, "text_touch"), QStringLiteral("停止成功"));
    EXPECT_TRUE(SkinIs(main, "connect_touch", "skin_btnswitchoff"));
    EXPECT_EQ(ProxyMode(), "none");

    // Not connected, a failed refresh leaves the switch off.
    main.RefreshNodes();
    ASSERT_TRUE(Until([&] { return TextOf(main, "refresh_status") != QStringLiteral("正在刷新节点..."); }));
    EXPECT_TRUE(SkinIs(main, "connect_touch", "skin_btnswitchoff"));
}

TEST_F(MainTest, ACoreThatEndsUnaskedWhileConnectedIsStartedAgainAndReconnected)
{
    Open();
    Click(main, "connect_touch");
    ASSERT_TRUE(Until([&] { return TextOf(main, "text_touch") == QStringLiteral("连接成功"); }));
    ProcessInformation first = processes->GetCoreProcess();
    const QString ports = TextOf(main, "httpproxy");
    EXPECT_EQ(ports, QString("http proxy 127.0.0.1:%1").arg(main.Config()->GetHttpPort()));
    first.process->Terminate();
    // A short run waits until its console was seen: the user presses a key there.
    ASSERT_TRUE(Until([&] { return !app->IsCoreRunning(); }));
    // No core, no ports on the page.
    ASSERT_TRUE(Until([&] { return TextOf(main, "httpproxy") == QStringLiteral("http代理地址"); }))
        << TextOf(main, "httpproxy").toStdString();
    EXPECT_EQ(TextOf(main, "socksproxy"), QStringLiteral("socks代理地址"));
    ASSERT_NO_FATAL_FAILURE(PressKeyInConsoleOfEndedCore(first.processId));
    ASSERT_TRUE(Until([&] {
        return processes->GetState() == CProcessManager::kRunning && processes->GetCoreProcess().processId != first.processId
            && TextOf(main, "text_touch") == QStringLiteral("连接成功");
    })) << TextOf(main, "text_touch").toStdString();
    EXPECT_EQ(ProxyMode(), "manual");
    EXPECT_EQ(TextOf(main, "httpproxy"), ports) << "the restarted core keeps its ports";
}

// A full disk at start-up: this run's base configuration cannot be written, no core is
// started, and the page names no ports.
TEST_F(MainTest, WithoutABaseConfigurationOfThisRunThePageNamesNoPorts)
{
    ASSERT_NO_FATAL_FAILURE(SignIn());
    ASSERT_TRUE(main.Create(nullptr));
    {
        // An earlier run's file, which cannot be written again.
        const std::string earlier = startDir + "/Data/Config/config_info.yaml";
        velmor::test::MakeFolders(startDir + "/Data/Config");
        velmor::test::WriteFile(earlier, "port: 9300\r\n");
        velmor::test::WritesRefused refused(earlier);
        ASSERT_TRUE(refused.ok());
        main.SendMessage(WM_INITDIALOG);
    }
    main.ShowWindow(SW_SHOWNORMAL);
    EXPECT_NE(processes->GetState(), CProcessManager::kRunning);
    EXPECT_FALSE(app->IsCoreRunning());
    EXPECT_TRUE(TextOf(main, "username").startsWith(QStringLiteral("用户名:demo")));
    EXPECT_EQ(TextOf(main, "httpproxy"), QStringLiteral("http代理地址"));
    EXPECT_EQ(TextOf(main, "socksproxy"), QStringLiteral("socks代理地址"));
}

} // namespace
