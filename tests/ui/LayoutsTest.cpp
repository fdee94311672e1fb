// The program's layouts: each loads, has the size it declares, and holds every control the
// named-id table places in it, under that id.
#include <gtest/gtest.h>

#include "UiTestEnv.h"
#include "ui/NodeAdapter.h"
#include "ui/StabtypeControl.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/ItemPanel.h"
#include "ui/toolkit/NamedIdTable.h"
#include "ui/toolkit/TileView.h"

namespace {

TEST(Layouts, WindowsHaveTheirDeclaredSizes)
{
    struct Case {
        const char* layout;
        QSize size;
    };
    for (const Case& c : {Case{"LAYOUT:XML_LOGIN", QSize(414, 536)}, Case{"layout:xml_mainwnd", QSize(414, 736)}}) {
        auto w = uitest::OpenWindow(QLatin1String(c.layout), false);
        ASSERT_TRUE(w) << c.layout;
        EXPECT_EQ(w->size(), c.size) << c.layout;
        EXPECT_EQ(w->GetRoot()->geometry(), QRect(QPoint(0, 0), c.size)) << c.layout;
        EXPECT_TRUE(w->windowFlags() & Qt::FramelessWindowHint) << c.layout;
        // The string "title" is empty: no title.
        EXPECT_TRUE(w->windowTitle().isEmpty()) << c.layout;
    }
}

TEST(Layouts, MissingOrBrokenLayoutCreatesNoWindow)
{
    SHostWnd missing(QStringLiteral("LAYOUT:NO_SUCH_LAYOUT"));
    EXPECT_FALSE(missing.Create());
    EXPECT_FALSE(missing.IsCreated());
    for (const char* text : {"<SOUI><root>", "<notsoui><root/></notsoui>", "", "\xff\xfe<"}) {
        SHostWnd broken(QStringLiteral("test"));
        EXPECT_FALSE(broken.CreateFromXml(QByteArray(text))) << text;
    }
    // Elements that are no window, and a cycle of positions, are passed over.
    SHostWnd odd(QStringLiteral("test"));
    ASSERT_TRUE(odd.CreateFromXml(R"(<SOUI width="100" height="100"><root>
        <nosuchcontrol name="x"/>
        <window name="a" pos="]0,0" size="5,5"/>
        <window name="b" pos="[0,0" size="5,5"/>
        <include src="layout:NO_SUCH"/>
      </root></SOUI>)"));
    EXPECT_FALSE(odd.FindChildByName(QStringLiteral("x")));
    EXPECT_EQ(odd.FindChildByName(QStringLiteral("a"))->geometry(), QRect());
}

// Where each name of the table lives: the login window, or the main window (its pages
// and the tab-type rows), or the node list's tiles.
enum class Where { Login, Main, Tile, Both };

Where PlaceOf(const QString& name)
{
    static const QStringList login = {"edit_password", "edit_username", "onlogin", "reglink", "resetlink"};
    static const QStringList tile = {"servername", "serverms"};
    if (name == u"btn_close")
        return Where::Both;
    if (login.contains(name))
        return Where::Login;
    if (tile.contains(name))
        return Where::Tile;
    return Where::Main;
}

TEST(Layouts, EveryNameOfTheTableIsFoundWithItsId)
{
    auto login = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_LOGIN"), false);
    auto main = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"), false);
    ASSERT_TRUE(login && main);
    // Tiles exist once the node list has items.
    auto* list = main->FindChildByName2<STileView>(QStringLiteral("nodeList"));
    ASSERT_TRUE(list);
    auto* adapter = new CNodeAdapter(list);
    list->SetAdapter(adapter);
    adapter->SetCount(1);
    adapter->Release();
    ASSERT_TRUE(list->GetItemPanel(0));

    int checked = 0;
    for (const SNamedID& entry : UiNamedIdTable) {
        QString name = QString::fromUtf16(entry.name);
        if (name == u"_name_start")
            continue;
        Where where = PlaceOf(name);
        std::vector<SWindow*> found;
        if (where == Where::Login || where == Where::Both)
            found.push_back(login->FindChildByName(name));
        if (where == Where::Main || where == Where::Both)
            found.push_back(main->FindChildByName(name));
        if (where == Where::Tile)
            found.push_back(list->GetItemPanel(0)->FindChildByName(name));
        for (SWindow* w : found) {
            ASSERT_TRUE(w) << name.toStdString();
            EXPECT_EQ(w->GetID(), entry.id) << name.toStdString();
        }
        ++checked;
    }
    EXPECT_EQ(checked, 34);
}

TEST(Layouts, LoginControlsSitWhereTheLayoutPutsThem)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_LOGIN"), false);
    ASSERT_TRUE(w);
    // The close button: 45 from the right edge, at the top, one frame of the system skin.
    EXPECT_EQ(w->FindChildByName(QStringLiteral("btn_close"))->geometry(), QRect(369, 0, 45, 30));
    // The form: from 5 to -5 across, 50 below the caption; each field row leaves 47 and
    // 44 at the sides, the field 20 after its 24-pixel icon.
    SWindow* user = w->FindChildByName(QStringLiteral("edit_username"));
    EXPECT_EQ(user->size(), QSize(247, 35));
    EXPECT_EQ(user->mapTo(w.get(), QPoint(0, 0)), QPoint(5 + 47 + 24 + 20, 80));
    SWindow* login = w->FindChildByName(QStringLiteral("onlogin"));
    EXPECT_EQ(login->size(), QSize(333, 47));
}

// Where a control is in its host window.
QRect InHost(const SWindow* w)
{
    return QRect(w->mapTo(w->window(), QPoint(0, 0)), w->size());
}

// The main window as its initialisation leaves it: the two mode rows filled, and a node
// list of a few tiles.
std::unique_ptr<SHostWnd> OpenMainWindow(const QStringList& nodes)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    if (!w)
        return w;
    for (const char* name : {"sysmode", "routemode"}) {
        auto* row = w->FindChildByName2<StabtypeControl>(QLatin1String(name));
        bool sys = QLatin1String(name) == QLatin1String("sysmode");
        row->AddItem(0, sys ? QStringLiteral("系统代理") : QStringLiteral("智能"), true);
        row->AddItem(1, sys ? QStringLiteral("网卡代理") : QStringLiteral("全局"), false);
    }
    auto* list = w->FindChildByName2<STileView>(QStringLiteral("nodeList"));
    auto* adapter = new CNodeAdapter(list);
    adapter->SetFillCallback([nodes](int32_t pos, SWindow* tile) {
        tile->FindChildByName(QStringLiteral("servername"))->SetWindowText(nodes[pos]);
        tile->FindChildByName(QStringLiteral("serverms"))->SetWindowText(QStringLiteral("空闲"));
    });
    list->SetAdapter(adapter);
    adapter->SetCount(static_cast<int32_t>(nodes.size()));
    adapter->Release();
    return w;
}

// Positions that follow from the home page's layout alone: the caption's buttons by
// their pos, the body 2 below the caption and 5 in from the edges, every box of the
// vbox after the one before it by its extend, centred across the 404-pixel body.
TEST(Layouts, HomePageControlsSitWhereTheLayoutPutsThem)
{
    auto w = OpenMainWindow({QStringLiteral("香港 01")});
    ASSERT_TRUE(w);
    auto at = [&w](const char* name) { return InHost(w->FindChildByName(QLatin1String(name))); };
    EXPECT_EQ(at("OnRefresh"), QRect(29, 0, 34, 24));
    EXPECT_EQ(at("btn_close"), QRect(369, 0, 45, 30));
    SWindow* body = w->FindChildByName(QStringLiteral("username"))->GetParent();
    EXPECT_EQ(InHost(body), QRect(5, 62, 404, InHost(body).height())); // 30 below the body's top
    EXPECT_EQ(at("username").topLeft(), QPoint(40, 62));
    for (const char* name : {"username_liulaing", "httpproxy", "socksproxy"})
        EXPECT_EQ(at(name).left(), 40) << name;
    EXPECT_EQ(at("username_chongzhi").left(), at("username_jiaocheng").right() + 1 + 35);

    // The switch box 20 below the account box: the message centred, the switch 11 below it.
    QRect touch = at("text_touch");
    EXPECT_EQ(touch.top(), InHost(body).bottom() + 1 + 20);
    EXPECT_EQ(touch.left(), 5 + (404 - touch.width()) / 2);
    QRect toggle = at("connect_touch");
    EXPECT_EQ(toggle, QRect(107, touch.bottom() + 1 + 11, 200, 200));
    // The node button 10 below the switch, its picture 10 in and its name 5 after that.
    QRect node = at("selectnode");
    EXPECT_EQ(node, QRect(107, toggle.bottom() + 1 + 10, 200, 45));
    QRect name = at("node_name");
    EXPECT_EQ(name.left(), node.left() + 10 + 43 + 5);
    EXPECT_EQ(name.top(), node.top() + (45 - name.height()) / 2);
    // The mode rows: 400 wide with 47 and 44 beside them, 25 and 5 below.
    EXPECT_EQ(at("sysmode"), QRect(5 + (404 - 491) / 2 + 47, node.bottom() + 1 + 25, 400, 45));
    EXPECT_EQ(at("routemode"), QRect(at("sysmode").left(), at("sysmode").bottom() + 1 + 5, 400, 45));
    // The version: a 220-wide box 15 below, its link 5 in from the box's centred slot.
    QRect version = at("app_version");
    EXPECT_EQ(version.top(), at("routemode").bottom() + 1 + 15);
    EXPECT_EQ(version.left(), 97 + (220 - version.width() - 5) / 2 + 5);
    EXPECT_LE(version.bottom(), 731);
}

TEST(Layouts, NodePageControlsSitWhereTheLayoutPutsThem)
{
    auto w = OpenMainWindow({QStringLiteral("香港 01"), QStringLiteral("日本 01"), QStringLiteral("美国 01"),
                             QStringLiteral("新加坡 01"), QStringLiteral("台湾 01")});
    ASSERT_TRUE(w);
    auto* tabs = w->FindChildByName2<STabCtrl>(QStringLiteral("tabmain"));
    tabs->SetCurSel(1);
    ASSERT_TRUE(uitest::WaitUntil([&] { return !tabs->IsAnimating(); }));
    auto at = [&w](const char* name) { return InHost(w->FindChildByName(QLatin1String(name))); };
    EXPECT_EQ(at("list_back"), QRect(15, 30, 37, 37));
    EXPECT_EQ(at("onRefresh"), QRect(369, 30, 34, 24));
    // The title 25 after the back button, at 38.
    SWindow* title = w->FindChildByName(QStringLiteral("list_back"))->GetParent()->GetChildren()[1];
    EXPECT_EQ(InHost(title).topLeft(), QPoint(15 + 37 + 25, 38));
    // The body 2 below the 99-pixel caption; the status row on top, then 10 below it the
    // tile view taking the rest.
    EXPECT_EQ(at("nodeclass"), QRect(5, 101, 404, 25));
    QRect status = at("refresh_status");
    EXPECT_EQ(status.topLeft(), QPoint(5, 101 + (25 - status.height()) / 2));
    EXPECT_EQ(at("nodeList"), QRect(5, 136, 404, 731 - 136));
    // Tiles of 130 × 66, three to a row, the white box 10 in from each side.
    auto* list = w->FindChildByName2<STileView>(QStringLiteral("nodeList"));
    ASSERT_EQ(list->GetColumns(), 3);
    for (int pos : {0, 2, 4}) {
        SItemPanel* tile = list->GetItemPanel(pos);
        ASSERT_TRUE(tile) << pos;
        EXPECT_EQ(InHost(tile), QRect(5 + pos % 3 * 130, 136 + pos / 3 * 66, 130, 66)) << pos;
        SWindow* box = tile->FindChildByName(QStringLiteral("servername"))->GetParent();
        EXPECT_EQ(InHost(box), InHost(tile).adjusted(10, 10, -10, -10)) << pos;
    }
}

// Texts longer than their box: cut at the end with "…", the whole text as the tooltip,
// never drawn outside the box (the status message, the node button's name, a tile).
TEST(Layouts, LongTextsAreCutAtTheirEnd)
{
    const QString failure = QStringLiteral("解析数据错误,网络问题,点击右上角刷新或者使用备用软件");
    const QString longName = QStringLiteral("香港 01 IPLC 专线 高速 流媒体解锁 Netflix Disney+ 0.5x");
    auto w = OpenMainWindow({longName, QStringLiteral("日本 01")});
    ASSERT_TRUE(w);
    struct Case {
        const char* name;
        QString text;
        SWindow* box; // what the text must stay in
        int rightRoom; // pixels at the box's right the text must leave free
    };
    SWindow* tile = w->FindChildByName2<STileView>(QStringLiteral("nodeList"))->GetItemPanel(0);
    ASSERT_TRUE(tile);
    SWindow* tileName = tile->FindChildByName(QStringLiteral("servername"));
    const std::vector<Case> cases = {
        {"text_touch", failure, w->FindChildByName(QStringLiteral("text_touch"))->GetParent(), 0},
        // The chevron of the node button lies in its last 15 pixels.
        {"node_name", longName, w->FindChildByName(QStringLiteral("selectnode")), 15},
        {"servername", longName, tileName->GetParent(), 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SWindow* control = QLatin1String(c.name) == QLatin1String("servername") ? tileName : w->FindChildByName(QLatin1String(c.name));
        control->SetWindowText(c.text);
        QRect inBox = QRect(control->mapTo(c.box, QPoint(0, 0)), control->size());
        EXPECT_GE(inBox.left(), 0);
        EXPECT_LE(inBox.right(), c.box->width() - 1 - c.rightRoom);
        EXPECT_TRUE(control->IsTextElided());
        const QString shown = control->GetShownText();
        EXPECT_TRUE(shown.endsWith(QStringLiteral("…"))) << shown.toStdString();
        EXPECT_TRUE(c.text.startsWith(shown.chopped(1))) << shown.toStdString();
        EXPECT_GT(shown.size(), 3);
        EXPECT_EQ(control->toolTip(), c.text);
        uitest::SaveArtefact(w->grab().toImage(), QStringLiteral("main_home_long_texts"));

        // A text that fits is drawn whole and has no tooltip.
        control->SetWindowText(QStringLiteral("日本 01"));
        EXPECT_FALSE(control->IsTextElided());
        EXPECT_EQ(control->GetShownText(), QStringLiteral("日本 01"));
        EXPECT_TRUE(control->toolTip().isEmpty());
        control->SetWindowText(c.text);
    }
    // A control's own tooltip stays whatever its text.
    SWindow* link = w->FindChildByName(QStringLiteral("app_version"));
    link->SetAttribute(QStringLiteral("href"), QStringLiteral("https://example.com/velmor.deb"));
    link->SetWindowText(longName + longName);
    EXPECT_TRUE(link->IsTextElided());
    EXPECT_EQ(link->toolTip(), QStringLiteral("https://example.com/velmor.deb"));
    uitest::SaveArtefact(w->grab().toImage(), QStringLiteral("main_home_long_texts"));
}

TEST(Layouts, MessageBoxLayoutIsTheToolkitsOwn)
{
    SApplication* app = SApplication::getSingletonPtr();
    auto box = uitest::OpenWindowFromXml(app->GetSystemMessageBoxLayout(), false);
    ASSERT_TRUE(box);
    EXPECT_TRUE(box->FindChildByName(QStringLiteral("msgtitle")));
    EXPECT_TRUE(box->FindChildByName(QStringLiteral("msgtext")));
    ASSERT_TRUE(box->FindChildByName(QStringLiteral("msgok")));
    EXPECT_EQ(box->FindChildByName(QStringLiteral("msgok"))->GetID(), IDOK);
    EXPECT_EQ(box->FindChildByName(QStringLiteral("msgclose"))->GetID(), IDCANCEL);
    EXPECT_GE(box->width(), 300);
    EXPECT_GE(box->height(), 132);
}

} // namespace
