// The node list's adapter over the tile view: what it asks, what reaches its callbacks,
// and the selection it protects.
#include <set>

#include <QTest>

#include <gtest/gtest.h>

#include "RecordingWnd.h"
#include "UiTestEnv.h"
#include "ui/NodeAdapter.h"
#include "ui/toolkit/ItemPanel.h"
#include "ui/toolkit/TileView.h"

namespace {

// Three tiles of 100 × 50 fit a row; a tile holds a white box with a count label and a
// delete button that shows while the mouse is over the tile.
constexpr char kLayout[] = R"(<SOUI width="300" height="200"><root colorBkgnd="#000000">
    <tileview name="tiles" pos="0,0,-0,-0" marginSize="0">
      <template itemWidth="100" itemHeight="50" colorHover="#D8D8D844" colorSelected="#D8D8D8">
        <window name="box" size="-2,-2" colorBkgnd="#ffffff">
          <text name="ml_count" pos="5,5" colorText="#000000">3</text>
          <imgbtn name="ml_btn_del" pos="-37,0" skin="skin_btnback" show="0"/>
        </window>
      </template>
    </tileview>
  </root></SOUI>)";

struct AdapterFixture : ::testing::Test {
    virtual const char* Layout() const { return kLayout; }
    void SetUp() override
    {
        ASSERT_TRUE(host.CreateFromXml(Layout()));
        host.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        view = host.FindChildByName2<STileView>(QStringLiteral("tiles"));
        ASSERT_TRUE(view);
        adapter = new CNodeAdapter(view);
        adapter->SetFillCallback([this](int32_t pos, SWindow* tile) { filled.emplace_back(pos, tile); });
        adapter->SetClickCallback([this](int32_t pos) { clicked.push_back(pos); });
        adapter->SetCommandCallback([this](int32_t pos) { commanded.push_back(pos); });
        view->SetAdapter(adapter);
    }
    void TearDown() override
    {
        if (adapter)
            adapter->Release();
    }

    QPoint InHost(QWidget* w, QPoint at) const { return w->mapTo(const_cast<uitest::RecordingWnd*>(&host), at); }
    void ClickAt(QPoint hostPoint, Qt::MouseButton button = Qt::LeftButton)
    {
        QTest::mouseClick(host.windowHandle(), button, {}, hostPoint);
    }

    uitest::RecordingWnd host{QStringLiteral("test")};
    STileView* view = nullptr;
    CNodeAdapter* adapter = nullptr;
    std::vector<std::pair<int, SWindow*>> filled;
    std::vector<int> clicked;
    std::vector<int> commanded;
};

TEST_F(AdapterFixture, CountZeroAsksForNoItem)
{
    adapter->SetCount(0);
    EXPECT_TRUE(filled.empty());
    EXPECT_TRUE(view->GetVisiblePanels().empty());
    EXPECT_EQ(view->GetContentHeight(), 0);
}

TEST_F(AdapterFixture, SetCountFillsEachTileFromTheTemplate)
{
    adapter->SetCount(4);
    std::set<int> positions;
    for (auto& [pos, tile] : filled)
        positions.insert(pos);
    EXPECT_EQ(positions, (std::set<int>{0, 1, 2, 3}));
    SItemPanel* fourth = view->GetItemPanel(3);
    ASSERT_TRUE(fourth);
    EXPECT_EQ(fourth->geometry(), QRect(0, 50, 100, 50));
    EXPECT_TRUE(fourth->FindChildByName(QStringLiteral("ml_count")));
    EXPECT_EQ(fourth->GetItemIndex(), 3);
}

TEST_F(AdapterFixture, ClickReachesTheCallbackExceptOnTheDeleteButton)
{
    adapter->SetCount(3);
    SItemPanel* second = view->GetItemPanel(1);
    ASSERT_TRUE(second);
    SWindow* del = second->FindChildByName(QStringLiteral("ml_btn_del"));
    SWindow* count = second->FindChildByName(QStringLiteral("ml_count"));
    ASSERT_TRUE(del && count);
    EXPECT_FALSE(del->IsVisible());

    // Over the tile, its delete button shows and its count hides.
    QTest::mouseMove(second, QPoint(50, 45));
    ASSERT_TRUE(uitest::WaitUntil([&] { return del->IsVisible(); }));
    EXPECT_FALSE(count->IsVisible());

    ClickAt(InHost(second, QPoint(10, 40)));
    EXPECT_EQ(clicked, std::vector<int>{1});
    EXPECT_EQ(view->GetSel(), 1);

    ClickAt(InHost(del, del->rect().center()));
    EXPECT_EQ(clicked, std::vector<int>{1}) << "the delete button is not a click on the tile";
    for (int id : host.events)
        EXPECT_NE(id, EventItemPanelClick::EventID) << "the item click went no further";

    // Leaving the tile hides the button and shows the count again (its text is not empty).
    QTest::mouseMove(view->GetItemPanel(2), QPoint(50, 25));
    ASSERT_TRUE(uitest::WaitUntil([&] { return !del->IsVisible(); }));
    EXPECT_TRUE(count->IsVisible());
}

TEST_F(AdapterFixture, DeleteButtonNameIsMatchedWithoutCase)
{
    for (const char* name : {"ml_btn_del", "ML_BTN_DEL", "Ml_Btn_Del"})
        EXPECT_FALSE(adapter->IsItemClickable(0, QLatin1String(name))) << name;
    for (const char* name : {"", "servername", "ml_btn_del2"})
        EXPECT_TRUE(adapter->IsItemClickable(0, QLatin1String(name))) << name;
}

TEST_F(AdapterFixture, EmptySelectionIsRefused)
{
    adapter->SetCount(3);
    ClickAt(InHost(view->GetItemPanel(2), QPoint(50, 25)));
    ASSERT_EQ(view->GetSel(), 2);
    // A press below the tiles would select nothing: the view keeps the tile.
    ClickAt(InHost(view, QPoint(150, 150)));
    EXPECT_EQ(view->GetSel(), 2);
    view->SetSel(-1, true);
    EXPECT_EQ(view->GetSel(), 2);
    EXPECT_TRUE(view->GetItemPanel(2)->IsSelected());
}

TEST_F(AdapterFixture, ReusedTileIsFilledAgainWithoutBeingRebuilt)
{
    adapter->SetCount(3);
    SItemPanel* third = view->GetItemPanel(2);
    ASSERT_TRUE(third);
    SWindow* box = third->FindChildByName(QStringLiteral("box"));
    adapter->SetCount(2);
    EXPECT_FALSE(view->GetItemPanel(2));
    filled.clear();
    adapter->SetCount(3);
    // The window put aside comes back for the new tile, with the content it had.
    EXPECT_EQ(view->GetItemPanel(2), third);
    EXPECT_EQ(third->GetChildrenCount(), 1);
    EXPECT_EQ(third->FindChildByName(QStringLiteral("box")), box);
    bool refilled = false;
    for (auto& [pos, tile] : filled)
        refilled = refilled || (pos == 2 && tile == third);
    EXPECT_TRUE(refilled);
}

TEST_F(AdapterFixture, OtherMouseEventsReachNoCallback)
{
    adapter->SetCount(3);
    SItemPanel* first = view->GetItemPanel(0);
    ClickAt(InHost(first, QPoint(10, 40)), Qt::RightButton);
    QTest::mouseMove(first, QPoint(20, 20));
    first->OnItemMouse(SItemPanel::Mouse::DbClick, QPoint(20, 20));
    EXPECT_TRUE(clicked.empty());
}

// Tiles whose buttons send commands: an image button placed on the tile itself, a plain
// button beside it, and an image button inside a box on the tile.
constexpr char kCommandLayout[] = R"(<SOUI width="300" height="200"><root colorBkgnd="#000000">
    <tileview name="tiles" pos="0,0,-0,-0" marginSize="0">
      <template itemWidth="100" itemHeight="50">
        <imgbtn name="on_tile" pos="0,0,20,20" skin="skin_btnback"/>
        <button name="plain" pos="30,0,50,20"/>
        <window name="box" pos="60,0,100,50"><imgbtn name="in_box" pos="0,0,20,20" skin="skin_btnback"/></window>
      </template>
    </tileview>
    <imgbtn name="off_tiles" pos="0,150,20,170" skin="skin_btnback"/>
  </root></SOUI>)";

struct CommandFixture : AdapterFixture {
    const char* Layout() const override { return kCommandLayout; }
    SWindow* On(int tile, const char* name) const
    {
        SItemPanel* panel = view->GetItemPanel(tile);
        return panel ? panel->FindChildByName(QLatin1String(name)) : nullptr;
    }
    bool HostSawACommand() const
    {
        for (int id : host.events)
            if (id == EventCmd::EventID)
                return true;
        return !host.commands.empty();
    }
};

TEST_F(CommandFixture, AnImageButtonOnATileSendsTheTilesPosition)
{
    adapter->SetCount(3);
    for (int tile : {1, 2, 0}) {
        SWindow* button = On(tile, "on_tile");
        ASSERT_TRUE(button);
        ClickAt(InHost(button, button->rect().center()));
    }
    EXPECT_EQ(commanded, (std::vector<int>{1, 2, 0}));
    EXPECT_FALSE(HostSawACommand()) << "a tile's command went past the list";

    // A tile the view puts aside and brings back still sends its position.
    adapter->SetCount(2);
    adapter->SetCount(3);
    commanded.clear();
    SWindow* reused = On(2, "on_tile");
    ASSERT_TRUE(reused);
    ClickAt(InHost(reused, reused->rect().center()));
    EXPECT_EQ(commanded, std::vector<int>{2});
}

TEST_F(CommandFixture, OtherSendersCallNothing)
{
    adapter->SetCount(3);
    // A plain button on a tile, and an image button that is not placed on the tile itself.
    for (const char* name : {"plain", "in_box"}) {
        SWindow* sender = On(1, name);
        ASSERT_TRUE(sender) << name;
        ClickAt(InHost(sender, sender->rect().center()));
        EXPECT_TRUE(commanded.empty()) << name;
    }
    EXPECT_FALSE(HostSawACommand()) << "a tile's command went past the list";

    // The tile itself, an image button outside the tiles, and an event that is not a
    // command from the right button.
    SItemPanel* tile = view->GetItemPanel(1);
    EventCmd fromTile(tile);
    EXPECT_TRUE(adapter->OnCommand(&fromTile));
    EventCmd fromOutside(host.FindChildByName(QStringLiteral("off_tiles")));
    EXPECT_TRUE(adapter->OnCommand(&fromOutside));
    EventItemPanelHover notACommand(On(1, "on_tile"));
    EXPECT_TRUE(adapter->OnCommand(&notACommand));
    EXPECT_FALSE(notACommand.bubbleUp);
    EXPECT_TRUE(adapter->OnCommand(nullptr));
    EXPECT_TRUE(commanded.empty());

    // Without a command callback, the right button calls nothing either.
    adapter->SetCommandCallback({});
    SWindow* button = On(0, "on_tile");
    ClickAt(InHost(button, button->rect().center()));
    EXPECT_TRUE(commanded.empty());
}

TEST_F(AdapterFixture, NodePageTemplateFillsItsTwoTexts)
{
    uitest::RecordingWnd main(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(main.Create());
    auto* list = main.FindChildByName2<STileView>(QStringLiteral("nodeList"));
    ASSERT_TRUE(list);
    auto* nodes = new CNodeAdapter(list);
    nodes->SetFillCallback([](int32_t pos, SWindow* tile) {
        tile->FindChildByName(QStringLiteral("servername"))->SetWindowText(QStringLiteral("节点 %1").arg(pos));
        tile->FindChildByName(QStringLiteral("serverms"))->SetWindowText(QStringLiteral("空闲"));
    });
    list->SetAdapter(nodes);
    nodes->SetCount(5);
    nodes->Release();
    EXPECT_EQ(list->GetItemSize(), QSize(130, 66));
    EXPECT_EQ(list->GetColumns(), 3);
    ASSERT_TRUE(list->GetItemPanel(4));
    EXPECT_EQ(list->GetItemPanel(4)->FindChildByName(QStringLiteral("servername"))->GetWindowText(),
              QStringLiteral("节点 4"));
}

} // namespace
