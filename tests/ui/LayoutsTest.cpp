// The program's layouts: each loads, has the size it declares, and holds every control the
// named-id table places in it, under that id.
#include <gtest/gtest.h>

#include "UiTestEnv.h"
#include "ui/NodeAdapter.h"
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
