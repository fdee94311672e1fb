// The tab-type control: a row of exclusive items that reports the clicked item's id.
#include <QTest>

#include <gtest/gtest.h>

#include "RecordingWnd.h"
#include "UiTestEnv.h"
#include "ui/StabtypeControl.h"

namespace {

// Builds a 420x60 host holding one tab-type control named "modes". It logs in fired the item id of
// each tab-type event the control raises, checking the event's classes, sender and name on the
// way.
struct TabtypeFixture : ::testing::Test {
    void SetUp() override
    {
        // A fatal failure in SetUp keeps the test body from running, so no test sees a null
        // control.
        ASSERT_TRUE(host.CreateFromXml(R"(<SOUI width="420" height="60"><root colorBkgnd="#203040">
            <tabtypecontrol name="modes" pos="10,5" size="400,45"/>
          </root></SOUI>)"));
        host.show();
        // Geometry checks and clicks then run against a window that is already on screen.
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&host));
        control = host.FindChildByName2<StabtypeControl>(QStringLiteral("modes"));
        ASSERT_TRUE(control);
        // The handler captures this, so it reads control as set just above; it returns true for
        // every event.
        control->SubscribeEvent(EventTabtypeControl::EventID, [this](EventArgs* e) {
            EXPECT_TRUE(e->IsClass("on_tabtype_constrol"));
            EXPECT_TRUE(e->IsClass("eventargs"));
            auto* event = static_cast<EventTabtypeControl*>(e);
            EXPECT_EQ(event->sender, control);
            EXPECT_EQ(event->nameFrom, QStringLiteral("modes"));
            fired.push_back(event->itemId);
            return true;
        });
    }

    // The row is a child named "con" that the control builds itself. Each item inside it is named
    // by its id in decimal, which Item and Checked rely on.
    SWindow* Row() const { return control->FindChildByName(QStringLiteral("con")); }
    SWindow* Item(int id) const { return control->FindChildByName(QString::number(id)); }
    // Ids of the checked items in child order, read back from their names; for items 0, 1 and 2
    // with 2 checked this gives {2}.
    std::vector<int> Checked() const
    {
        std::vector<int> ids;
        for (SWindow* item : Row()->GetChildren()) {
            if (item->IsChecked())
                ids.push_back(item->GetName().toInt());
        }
        return ids;
    }
    // Clicks the centre of the item in the item's own coordinates; Item(id) must exist.
    void Click(int id) { QTest::mouseClick(Item(id), Qt::LeftButton, {}, Item(id)->rect().center()); }

    uitest::RecordingWnd host{QStringLiteral("test")};
    StabtypeControl* control = nullptr;
    std::vector<int> fired;
};

TEST_F(TabtypeFixture, RowComesFromItsOwnLayout)
{
    EXPECT_EQ(control->GetCreateResult(), 0);
    ASSERT_TRUE(Row());
    // The row fills the control's 400x45 size at its origin and stays empty until AddItem is
    // called.
    EXPECT_EQ(Row()->geometry(), QRect(0, 0, 400, 45));
    EXPECT_EQ(Row()->GetChildrenCount(), 0);
}

TEST_F(TabtypeFixture, ClickFiresTheItemIdAndKeepsOneItemChecked)
{
    control->AddItem(0, QStringLiteral("系统代理"), true);
    control->AddItem(1, QStringLiteral("网卡代理"), false);
    // The third item goes through the std::u16string overload and must give the same kind of item
    // as the QString one.
    control->AddItem(2, std::u16string(u"第三"), false);
    ASSERT_EQ(Row()->GetChildrenCount(), 3);
    EXPECT_EQ(Checked(), std::vector<int>{0});
    // Each item is a radio2 whose text and tooltip are both the given label.
    EXPECT_TRUE(Item(1)->IsClass(QStringLiteral("radio2")));
    EXPECT_EQ(Item(1)->GetWindowText(), QStringLiteral("网卡代理"));
    EXPECT_EQ(Item(1)->toolTip(), QStringLiteral("网卡代理"));

    // Each click appends the item's id to fired and leaves only that item checked.
    Click(2);
    EXPECT_EQ(fired, std::vector<int>{2});
    EXPECT_EQ(Checked(), std::vector<int>{2});
    Click(0);
    EXPECT_EQ(fired, (std::vector<int>{2, 0}));
    EXPECT_EQ(Checked(), std::vector<int>{0});
    // Clicking the checked item reports it again and changes nothing.
    Click(0);
    EXPECT_EQ(fired, (std::vector<int>{2, 0, 0}));
    EXPECT_EQ(Checked(), std::vector<int>{0});
    // The control took the items' commands: none reached the window.
    EXPECT_TRUE(host.commands.empty());
}

TEST_F(TabtypeFixture, ItemsShareTheRowAndUncheckedOnesKeepAGap)
{
    control->AddItem(0, QStringLiteral("智能"), true);
    control->AddItem(1, QStringLiteral("全局"), false);
    // Slots 0 and 5 leave 395: 198 to the first, 197 to the second after its gap of 5.
    EXPECT_EQ(Item(0)->geometry(), QRect(0, 0, 198, 37));
    EXPECT_EQ(Item(1)->geometry(), QRect(203, 0, 197, 37));
}

TEST_F(TabtypeFixture, ClearEmptiesTheRowAndItemsCanBeAddedAgain)
{
    control->AddItem(0, QStringLiteral("a"), true);
    control->AddItem(1, QStringLiteral("b"), false);
    control->Clear();
    EXPECT_EQ(Row()->GetChildrenCount(), 0);
    // After Clear no child is named "0", so Item returns null.
    EXPECT_FALSE(Item(0));
    // An empty row fires nothing when clicked.
    QTest::mouseClick(Row(), Qt::LeftButton, {}, Row()->rect().center());
    EXPECT_TRUE(fired.empty());

    // Ids need not start at zero or match earlier ones; 7 and 8 are found by name just as 0 and 1
    // were.
    control->AddItem(7, QStringLiteral("c"), true);
    control->AddItem(8, QStringLiteral("d"), false);
    ASSERT_EQ(Row()->GetChildrenCount(), 2);
    Click(8);
    EXPECT_EQ(fired, std::vector<int>{8});
}

TEST_F(TabtypeFixture, TextsWithMarkupStayText)
{
    // Angle brackets, an ampersand, quotes and a closing radio2 tag must reach the item unchanged
    // and add no extra children.
    const QString text = QStringLiteral("a<b>&\"c\" ' </radio2>");
    control->AddItem(3, text, false);
    ASSERT_TRUE(Item(3));
    EXPECT_EQ(Item(3)->GetWindowText(), text);
    EXPECT_EQ(Row()->GetChildrenCount(), 1);
}

TEST_F(TabtypeFixture, ItemNamesAreReadAsDecimalIds)
{
    // Items are found by their names; a negative id works like any other.
    control->AddItem(-4, QStringLiteral("neg"), false);
    // Item(-4) looks up the name "-4", which is what QString::number produces for that id.
    Click(-4);
    EXPECT_EQ(fired, std::vector<int>{-4});
}

} // namespace
