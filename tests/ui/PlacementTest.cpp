// Placement by pos/size/offset, vbox/hbox with extend, gravity and weight, and windows that
// size to their content, on small layouts whose rectangles are worked out by hand.
#include <gtest/gtest.h>

#include "UiTestEnv.h"

namespace {

struct Expected {
    const char* name;
    QRect rect;
};

void ExpectRects(const SHostWnd& w, const std::vector<Expected>& table)
{
    for (const Expected& e : table) {
        SWindow* c = w.FindChildByName(QLatin1String(e.name));
        ASSERT_TRUE(c) << e.name;
        EXPECT_EQ(c->geometry(), e.rect) << e.name;
    }
}

TEST(Placement, PosItemsPlaceChildrenOfTheDefaultLayout)
{
    auto w = uitest::OpenWindowFromXml(R"(<SOUI width="400" height="300"><root colorBkgnd="#000000">
        <window name="corners" pos="10,20,-30,-40"/>
        <window name="centre" pos="|-50,|-25" size="100,50"/>
        <window name="percent" pos="%25,%10,%75,%-10"/>
        <window name="afterPrev" pos="[5,{0" size="20,20"/>
        <window name="sized" pos="0,0,@40,@30"/>
        <window name="offset" pos="|0,|0" size="60,40" offset="-0.5,-0.5"/>
        <window name="fill" pos="0,0,-0,-0"/>
        <window name="noPos" size="30,10"/>
        <window name="beforeNext" pos="]-10,5" size="8,8"/>
        <window name="next" pos="50,60" size="10,10"/>
        <window name="sizeWins" pos="0,0,100,100" size="7,9"/>
        <window name="bad" pos="@5,0" size="3,3"/>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    ExpectRects(*w, {
                        {"corners", QRect(10, 20, 360, 240)},
                        {"centre", QRect(150, 125, 100, 50)},
                        {"percent", QRect(100, 30, 200, 240)},
                        {"afterPrev", QRect(305, 30, 20, 20)},
                        {"sized", QRect(0, 0, 40, 30)},
                        {"offset", QRect(170, 130, 60, 40)},
                        {"fill", QRect(0, 0, 400, 300)},
                        // No pos: right of the previous sibling, at its top.
                        {"noPos", QRect(400, 0, 30, 10)},
                        // A forward reference: the next sibling's left, less 10.
                        {"beforeNext", QRect(40, 5, 8, 8)},
                        {"next", QRect(50, 60, 10, 10)},
                        // A size after a 4-item pos wins over its second corner.
                        {"sizeWins", QRect(0, 0, 7, 9)},
                        // "@" in the first corner rejects the pos: placed as if it had none.
                        {"bad", QRect(7, 0, 3, 3)},
                    });
}

TEST(Placement, VerticalBoxPacksWithIntervalGravityExtendAndWeight)
{
    auto w = uitest::OpenWindowFromXml(R"(<SOUI width="200" height="300">
      <root layout="vbox" interval="4" gravity="center" colorBkgnd="#000000">
        <window name="v1" size="100,20"/>
        <window name="v2" size="-2,30" extend="10,5,20,0"/>
        <window name="v3" size="50,0" weight="1" layout_gravity="right"/>
        <window name="v4" size="40,10" weight="3" extend="5"/>
        <window name="ignored" pos="100,100" size="-2,0"/>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    // Slots 20, 35, 0, 20, 0 and four gaps leave 300-91 = 209 for the weights 1 and 3:
    // round(209/4) = 52, then the rest, 157, to the last weighted child.
    ExpectRects(*w, {
                        {"v1", QRect(50, 0, 100, 20)},
                        {"v2", QRect(10, 29, 170, 30)},
                        {"v3", QRect(150, 63, 50, 52)},
                        {"v4", QRect(80, 124, 40, 167)},
                        // pos means nothing in a box; the slot follows the others.
                        {"ignored", QRect(0, 300, 200, 0)},
                    });
}

TEST(Placement, HorizontalBoxSizesItsWindowToTheContent)
{
    auto w = uitest::OpenWindowFromXml(R"(<SOUI>
      <root layout="hbox" padding="3,4,5,6" interval="2">
        <window name="h1" size="10,20"/>
        <window name="h2" size="30,8" extend="1,2,3,4"/>
        <text name="label" extend="0,0,0,0"/>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    // Content: 10 + 34 + 0 + two gaps = 48 wide, max(20, 14) = 20 high; padding added.
    EXPECT_EQ(w->size(), QSize(56, 30));
    ExpectRects(*w, {
                        {"h1", QRect(3, 4, 10, 20)},
                        {"h2", QRect(16, 6, 30, 8)},
                        {"label", QRect(51, 4, 0, 0)},
                    });
}

TEST(Placement, DefaultLayoutWindowWrapsItsChildren)
{
    auto w = uitest::OpenWindowFromXml(R"(<SOUI><root margin="1">
        <window name="a" pos="10,10" size="20,20"/>
        <window name="b" pos="5,40,-7,@10"/>
        <window name="c" pos="-5,0" size="4,4"/>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    // a reaches 30; b counts its own width (0) plus the 7 it keeps from the right edge;
    // c needs the width and does not count. Margin adds 1 on each side.
    EXPECT_EQ(w->size(), QSize(32, 52));
    ExpectRects(*w, {{"a", QRect(11, 11, 20, 20)}, {"b", QRect(6, 41, 18, 10)}, {"c", QRect(26, 1, 4, 4)}});
}

TEST(Placement, ImagesMeasureOneSkinFrame)
{
    auto w = uitest::OpenWindowFromXml(R"(<SOUI width="400" height="300"><root layout="hbox">
        <img name="back" skin="skin_btnback"/>
        <imgbtn name="switch" skin="skin_btnswitchoff"/>
        <img name="line" skin="skin_line"/>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    ExpectRects(*w, {{"back", QRect(0, 0, 37, 37)}, {"switch", QRect(37, 0, 200, 200)}, {"line", QRect(237, 0, 333, 1)}});
}

} // namespace
