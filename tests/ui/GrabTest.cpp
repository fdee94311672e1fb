// Pictures of the real windows, for a person to look at, and the sizes the layouts give.
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestEnv.h"
#include "ui/StabtypeControl.h"
#include "ui/NodeAdapter.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/TileView.h"

namespace {

// The login layout must open at 414 by 536, and the grabbed picture must have that same size, so
// the saved artefact shows the whole window at one-to-one scale.
TEST(WindowGrab, LoginWindowPicture)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_LOGIN"));
    ASSERT_TRUE(w);
    EXPECT_EQ(w->size(), QSize(414, 536));
    QImage image = w->grab().toImage();
    EXPECT_EQ(image.size(), QSize(414, 536));
    uitest::SaveArtefact(image, QStringLiteral("login"));
}

TEST(WindowGrab, MainWindowPagesPictures)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(w);
    // The main layout opens at 414 by 736, the size the node page is later expected to fill in the
    // tab control's own test.
    EXPECT_EQ(w->size(), QSize(414, 736));
    // The main window fills its two mode rows the way its initialisation does.
    for (const char* name : {"sysmode", "routemode"}) {
        auto* row = w->FindChildByName2<StabtypeControl>(QLatin1String(name));
        ASSERT_TRUE(row);
        bool sys = QLatin1String(name) == QLatin1String("sysmode");
        // Each row gets two items, with item 0 selected (true) and item 1 not, so the picture
        // shows one selected and one plain item in each row.
        row->AddItem(0, sys ? QStringLiteral("系统代理") : QStringLiteral("智能"), true);
        row->AddItem(1, sys ? QStringLiteral("网卡代理") : QStringLiteral("全局"), false);
    }
    uitest::SaveArtefact(w->grab().toImage(), QStringLiteral("main_home"));

    // And its node list, with a few tiles.
    auto* list = w->FindChildByName2<STileView>(QStringLiteral("nodeList"));
    ASSERT_TRUE(list);
    const QStringList names = {QStringLiteral("香港 01"), QStringLiteral("日本 东京"), QStringLiteral("新加坡"),
                               QStringLiteral("美国 洛杉矶"), QStringLiteral("台湾"), QStringLiteral("韩国 首尔"),
                               QStringLiteral("英国 伦敦")};
    // The adapter fills each tile through this callback, with pos used as an index into names, so
    // the count set below must never exceed names.size(), which is 7 here.
    auto* adapter = new CNodeAdapter(list);
    adapter->SetFillCallback([&names](int32_t pos, SWindow* tile) {
        if (SWindow* name = tile->FindChildByName(QStringLiteral("servername")))
            name->SetWindowText(names[pos]);
        if (SWindow* load = tile->FindChildByName(QStringLiteral("serverms"))) {
            // Odd positions get one status text and the grey #7c7c7c, even ones the other text and
            // the green #6aa84f; for example, pos 3 is grey and pos 4 is green.
            load->SetWindowText(pos % 2 ? QStringLiteral("繁忙") : QStringLiteral("空闲"));
            load->SetAttribute(QStringLiteral("colorText"), pos % 2 ? QStringLiteral("#7c7c7c") : QStringLiteral("#6aa84f"));
        }
    });
    list->SetAdapter(adapter);
    adapter->SetCount(static_cast<int32_t>(names.size()));
    // Release comes only after SetAdapter and SetCount, which both still use the adapter.
    adapter->Release();

    auto* tabs = w->FindChildByName2<STabCtrl>(QStringLiteral("tabmain"));
    ASSERT_TRUE(tabs);
    tabs->SetCurSel(1);
    // The grab waits for the slide to end, because while a page change animates both pages show
    // and the picture would catch them half-way.
    ASSERT_TRUE(uitest::WaitUntil([&] { return !tabs->IsAnimating(); }));
    uitest::SaveArtefact(w->grab().toImage(), QStringLiteral("main_nodes"));
}

} // namespace
