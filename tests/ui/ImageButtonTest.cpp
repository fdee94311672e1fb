// Image buttons and image lists draw the frame of their state, and a new skin shows at
// once: checked on the pixels of grabbed pictures.
#include <QPainter>
#include <QTest>

#include <gtest/gtest.h>

#include "UiTestEnv.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Skin.h"

namespace {

// Largest difference of any channel between two pictures of one size.
int MaxDifference(const QImage& a, const QImage& b)
{
    if (a.size() != b.size())
        return 256;
    QImage x = a.convertToFormat(QImage::Format_ARGB32);
    // Converting both pictures to one format lets pixel() compare like with like; only red, green
    // and blue are compared, not alpha.
    QImage y = b.convertToFormat(QImage::Format_ARGB32);
    int most = 0;
    for (int row = 0; row < x.height(); ++row) {
        for (int col = 0; col < x.width(); ++col) {
            QRgb p = x.pixel(col, row);
            QRgb q = y.pixel(col, row);
            most = std::max({most, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)),
                             std::abs(qBlue(p) - qBlue(q))});
        }
    }
    return most;
}

// What a skin frame looks like drawn at its own size over a background picture.
QImage Composite(const QImage& background, const QString& skinName, int frame)
{
    ISkinObj* skin = SApplication::getSingleton().GetSkin(skinName);
    QImage out = background.convertToFormat(QImage::Format_ARGB32_Premultiplied);
    QPainter painter(&out);
    // The frame is drawn across the whole picture, so it comes out at the background's size, which
    // the tests make the control's size.
    skin->Draw(painter, QRect(QPoint(0, 0), out.size()), frame);
    return out;
}

QImage Solid(QSize size, QColor colour)
{
    QImage image(size, QImage::Format_ARGB32_Premultiplied);
    image.fill(colour);
    return image;
}

QImage GrabOf(SHostWnd& w, const QWidget* control)
{
    // The grab covers the control's area of the whole window, taken from the control's top-left in
    // window coordinates, so it includes whatever the window draws beneath the control.
    return w.grab(QRect(control->mapTo(&w, QPoint(0, 0)), control->size())).toImage();
}

// Up to 3 levels of difference per channel are allowed, for small rounding when frames are
// blended.
constexpr int kTolerance = 3;

TEST(ImageButton, DrawsTheFrameOfEachState)
{
    // The root's #102030 background is the colour Solid fills with below, so the composites match
    // what the window paints.
    auto w = uitest::OpenWindowFromXml(R"(<SOUI width="120" height="60"><root colorBkgnd="#102030">
        <imgbtn name="back" pos="10,10" skin="skin_btnback"/>
        <imgbtn name="single" pos="60,10" skin="skin_user"/>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    SWindow* back = w->FindChildByName(QStringLiteral("back"));
    ASSERT_TRUE(back);
    // The skin's frame is 37 by 37, so the background and composites are made at that size.
    ASSERT_EQ(back->size(), QSize(37, 37));
    const QImage bg = Solid(back->size(), QColor(0x10, 0x20, 0x30));
    QImage frames[4];
    // Frames 0 to 3 stand for normal, hover, pushed and disabled, the order the checks below use.
    for (int i = 0; i < 4; ++i)
        frames[i] = Composite(bg, QStringLiteral("skin_btnback"), i);
    // The artwork's frames differ, so each check below tells the states apart.
    for (int i = 0; i < 4; ++i) {
        for (int j = i + 1; j < 4; ++j)
            ASSERT_GT(MaxDifference(frames[i], frames[j]), 20) << i << " " << j;
    }

    EXPECT_LE(MaxDifference(GrabOf(*w, back), frames[0]), kTolerance) << "normal";

    QTest::mouseMove(back, back->rect().center());
    // The hover state is polled, because it is set only once the mouse move has been handled.
    ASSERT_TRUE(uitest::WaitUntil([&] { return back->GetStateIndex() == 1; }));
    EXPECT_LE(MaxDifference(GrabOf(*w, back), frames[1]), kTolerance) << "hover";

    QTest::mousePress(back, Qt::LeftButton, {}, back->rect().center());
    // The pushed frame is checked while the button is still held down.
    EXPECT_LE(MaxDifference(GrabOf(*w, back), frames[2]), kTolerance) << "pushed";
    QTest::mouseRelease(back, Qt::LeftButton, {}, back->rect().center());

    back->EnableWindow(false, true);
    EXPECT_LE(MaxDifference(GrabOf(*w, back), frames[3]), kTolerance) << "disabled";
}

TEST(ImageButton, SkinWithOneFrameKeepsItInEveryState)
{
    auto w = uitest::OpenWindowFromXml(R"(<SOUI width="60" height="40"><root colorBkgnd="#102030">
        <imgbtn name="single" pos="10,10" skin="skin_user"/>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    SWindow* single = w->FindChildByName(QStringLiteral("single"));
    // With a one-frame skin, frame 0 is the expected picture in every state.
    const QImage expected = Composite(Solid(single->size(), QColor(0x10, 0x20, 0x30)), QStringLiteral("skin_user"), 0);
    QTest::mouseMove(single, single->rect().center());
    ASSERT_TRUE(uitest::WaitUntil([&] { return single->GetStateIndex() == 1; }));
    EXPECT_LE(MaxDifference(GrabOf(*w, single), expected), kTolerance) << "hover";
    single->EnableWindow(false, true);
    EXPECT_LE(MaxDifference(GrabOf(*w, single), expected), kTolerance) << "disabled";
}

TEST(ImageButton, NewSkinOnTheConnectSwitchShowsAtOnce)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(w);
    SWindow* toggle = w->FindChildByName(QStringLiteral("connect_touch"));
    ASSERT_TRUE(toggle);
    const QRect place = toggle->geometry();
    ASSERT_EQ(place.size(), QSize(200, 200));
    ASSERT_EQ(toggle->GetStateIndex(), 0);

    // What lies under the switch, then the switch in each skin over it.
    toggle->SetVisible(false, true);
    const QImage under = GrabOf(*w, toggle);
    toggle->SetVisible(true, true);
    EXPECT_EQ(toggle->geometry(), place);
    EXPECT_LE(MaxDifference(GrabOf(*w, toggle), Composite(under, QStringLiteral("skin_btnswitchoff"), 0)), kTolerance);

    // A skin changed through SetAttribute must show in the very next grab, with no wait, and leave
    // the switch's place and enabled state unchanged.
    toggle->SetAttribute(QStringLiteral("skin"), QStringLiteral("skin_btnswitchon"));
    EXPECT_LE(MaxDifference(GrabOf(*w, toggle), Composite(under, QStringLiteral("skin_btnswitchon"), 0)), kTolerance);
    EXPECT_EQ(toggle->geometry(), place);
    EXPECT_TRUE(toggle->isEnabled());

    toggle->SetAttribute(QStringLiteral("skin"), QStringLiteral("skin_btnswitchoff"));
    EXPECT_LE(MaxDifference(GrabOf(*w, toggle), Composite(under, QStringLiteral("skin_btnswitchoff"), 0)), kTolerance);
}

} // namespace
