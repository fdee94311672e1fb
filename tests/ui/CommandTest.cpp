// Clicks become command events that carry the control's name; links open their address
// through the open action; run-time attributes take effect at once.
#include <QFile>
#include <QLineEdit>
#include <QStandardPaths>
#include <QTest>

#include <gtest/gtest.h>

#include "RecordingWnd.h"
#include "UiTestEnv.h"
#include "ui/toolkit/Edit.h"
#include "ui/toolkit/Link.h"
#include "ui/toolkit/UrlOpener.h"

namespace {

// Builds a recording window from a layout resource, shows it and waits for it to be exposed; on
// either failure it returns null, so callers can assert on the pointer.
std::unique_ptr<uitest::RecordingWnd> OpenRecording(const char* layout)
{
    auto w = std::make_unique<uitest::RecordingWnd>(QLatin1String(layout));
    if (!w->Create())
        return nullptr;
    w->show();
    if (!QTest::qWaitForWindowExposed(w.get()))
        return nullptr;
    return w;
}

void Click(QWidget* control, QPoint at = QPoint(-1, -1))
{
    // The default of (-1, -1) selects the centre of the control's rectangle; any other point is in
    // the control's own coordinates.
    QTest::mouseClick(control, Qt::LeftButton, {}, at == QPoint(-1, -1) ? control->rect().center() : at);
}

// Notes what would have been opened instead of opening it.
struct OpenedUrls {
    // Installs a recorder as the URL opener for this object's lifetime; the destructor sets an
    // empty opener instead of restoring an earlier one.
    OpenedUrls()
    {
        SetUrlOpener([this](const QUrl& url) { urls.push_back(url.toString()); });
    }
    ~OpenedUrls() { SetUrlOpener({}); }
    std::vector<QString> urls;
};

TEST(Commands, ClickCarriesTheControlsNameAndId)
{
    auto w = OpenRecording("LAYOUT:XML_LOGIN");
    ASSERT_TRUE(w);
    struct Case {
        const char* name;
        int id;
    };
    // Clearing commands first makes each case count only its own click; the ids are compared as
    // the layout assigns them.
    for (const Case& c : {Case{"onlogin", 65540}, Case{"btn_close", 65537}, Case{"reglink", 65541}}) {
        w->commands.clear();
        SWindow* control = w->FindChildByName(QLatin1String(c.name));
        ASSERT_TRUE(control) << c.name;
        // A link answers over its text only; its text starts at the left.
        Click(control, QPoint(8, control->height() / 2));
        ASSERT_EQ(w->commands.size(), 1u) << c.name;
        EXPECT_EQ(w->commands[0].name, QLatin1String(c.name));
        EXPECT_EQ(w->commands[0].id, c.id);
    }
}

TEST(Commands, NamedWindowFiresThroughItsMouseTransparentChildren)
{
    auto w = OpenRecording("LAYOUT:XML_MAINWND");
    ASSERT_TRUE(w);
    SWindow* label = w->FindChildByName(QStringLiteral("node_name"));
    ASSERT_TRUE(label);
    // A press on the label lands on the window under it.
    QPoint at = label->mapTo(w.get(), label->rect().center());
    QTest::mouseClick(w->windowHandle(), Qt::LeftButton, {}, at);
    ASSERT_EQ(w->commands.size(), 1u);
    // The command comes from the named window under the label.
    EXPECT_EQ(w->commands[0].name, QStringLiteral("selectnode"));
}

TEST(Commands, DisabledOrUnnamedControlsFireNothing)
{
    uitest::RecordingWnd w(QStringLiteral("test"));
    ASSERT_TRUE(w.CreateFromXml(R"(<SOUI width="200" height="100"><root colorBkgnd="#000000">
        <window name="" pos="0,0" size="50,50" colorBkgnd="#ff0000"/>
        <imgbtn name="button" pos="60,0" skin="skin_btnback"/>
      </root></SOUI>)"));
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // (25, 25) lies inside the unnamed 50 by 50 window at the origin, whose empty name fires no
    // command.
    QTest::mouseClick(w.windowHandle(), Qt::LeftButton, {}, QPoint(25, 25));
    EXPECT_TRUE(w.commands.empty());

    SWindow* button = w.FindChildByName(QStringLiteral("button"));
    // While disabled the button fires nothing; once enabled again, the same click fires its
    // command.
    button->EnableWindow(false, true);
    Click(button);
    EXPECT_TRUE(w.commands.empty());
    button->EnableWindow(true, true);
    Click(button);
    ASSERT_EQ(w.commands.size(), 1u);
    EXPECT_EQ(w.commands[0].name, QStringLiteral("button"));
}

TEST(Links, ClickOpensTheAddressAfterTheCommand)
{
    // Created before the window so the recorder is in place before any click.
    OpenedUrls opened;
    auto w = OpenRecording("LAYOUT:XML_LOGIN");
    ASSERT_TRUE(w);
    auto* reset = w->FindChildByName2<SLink>(QStringLiteral("resetlink"));
    ASSERT_TRUE(reset);
    EXPECT_EQ(reset->toolTip(), QStringLiteral("https://example.com/password/reset"));
    Click(reset, QPoint(8, reset->height() / 2));
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QStringLiteral("https://example.com/password/reset"));
    // The same click both fires the link's command and opens its address.
    EXPECT_EQ(w->commands.size(), 1u);

    // A new href is what the next click opens.
    reset->SetAttribute(QStringLiteral("href"), QStringLiteral("https://service.test/reset?a=1"));
    Click(reset, QPoint(8, reset->height() / 2));
    ASSERT_EQ(opened.urls.size(), 2u);
    EXPECT_EQ(opened.urls[1], QStringLiteral("https://service.test/reset?a=1"));

    // A link without an address would open its text, which is no address: nothing opens.
    Click(w->FindChildByName(QStringLiteral("reglink")), QPoint(8, 10));
    EXPECT_EQ(opened.urls.size(), 2u);
    EXPECT_EQ(w->commands.back().name, QStringLiteral("reglink"));
}

TEST(Links, OnlyTheTextAnswers)
{
    OpenedUrls opened;
    // A 200-pixel-wide link whose one-character text fills only its left part.
    auto w = uitest::OpenWindowFromXml(R"(<SOUI width="220" height="40"><root colorBkgnd="#000000">
        <link name="l" pos="0,0" size="200,30" href="https://a.test/" colorText="#ffffff">短</link>
      </root></SOUI>)");
    ASSERT_TRUE(w);
    SWindow* link = w->FindChildByName(QStringLiteral("l"));
    // x 190 is past the text and opens nothing; x 4 lies on the text.
    Click(link, QPoint(190, 15));
    EXPECT_TRUE(opened.urls.empty());
    Click(link, QPoint(4, 15));
    ASSERT_EQ(opened.urls.size(), 1u);
    EXPECT_EQ(opened.urls[0], QStringLiteral("https://a.test/"));
}

// A link with the password never reaches a command line: the opener gets an owner-only
// page in the runtime folder that forwards to it, and the page goes after a while.
TEST(Links, ALinkWithThePasswordOpensThroughAPrivatePage)
{
    OpenedUrls opened;
    // The forwarding page's lifetime is cut to 300 ms so its removal can be awaited; the previous
    // value is kept and restored at the end.
    const auto lifetime = SetForwardingPageLifetime(std::chrono::milliseconds(300));
    const QString link = QStringLiteral("https://svc.test/web/login?email=a%40b.c&password=p%26%23%22%3C");
    ASSERT_TRUE(ShellOpenUrl(link));
    ASSERT_EQ(opened.urls.size(), 1u);
    const QUrl page(opened.urls[0]);
    ASSERT_TRUE(page.isLocalFile()) << opened.urls[0].toStdString();
    // What the opener receives is a local file whose URL has no password in it.
    EXPECT_FALSE(opened.urls[0].contains(QStringLiteral("password")));
    const QString path = page.toLocalFile();
    EXPECT_TRUE(path.startsWith(QStandardPaths::writableLocation(QStandardPaths::RuntimeLocation) + "/"));
    // Owner read and write only; for a file the current user owns, Qt reports the user flags
    // alongside the owner flags.
    EXPECT_EQ(QFile::permissions(path), QFile::ReadOwner | QFile::WriteOwner | QFile::ReadUser | QFile::WriteUser);
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    const QString html = QString::fromUtf8(file.readAll());
    // A zero-second meta refresh forwards to the target; inside the HTML attribute the ampersand
    // is written as &amp; while the percent escapes stay unchanged.
    EXPECT_TRUE(html.contains(QStringLiteral(
        "content=\"0;url=https://svc.test/web/login?email=a%40b.c&amp;password=p%26%23%22%3C\"")))
        << html.toStdString();
    file.close();
    // Waits up to 20 seconds for the page to be removed once its 300 ms lifetime has run out.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !QFile::exists(path); }, 20000));

    // Links without credentials open as they are.
    ASSERT_TRUE(ShellOpenUrl(QStringLiteral("https://svc.test/web/tutorial?lang=zh")));
    ASSERT_EQ(opened.urls.size(), 2u);
    EXPECT_EQ(opened.urls[1], QStringLiteral("https://svc.test/web/tutorial?lang=zh"));
    SetForwardingPageLifetime(lifetime);
}

TEST(Attributes, ShowTextAndEnableChangeAtOnce)
{
    auto w = OpenRecording("LAYOUT:XML_LOGIN");
    ASSERT_TRUE(w);
    SWindow* reset = w->FindChildByName(QStringLiteral("resetlink"));
    SWindow* reg = w->FindChildByName(QStringLiteral("reglink"));
    // Remembers where reglink sits so the test can check that it stays put when its text grows.
    const QRect regPlace = reg->geometry();

    reset->SetAttribute(QStringLiteral("show"), QStringLiteral("0"));
    EXPECT_FALSE(reset->isVisible());
    // Both Qt's isVisible and the toolkit's IsVisible report the change at once.
    EXPECT_FALSE(reset->IsVisible());
    reset->SetAttribute(QStringLiteral("show"), QStringLiteral("1"));
    EXPECT_TRUE(reset->isVisible());

    // A longer text makes the link wider, and the row is laid out again at once.
    const int before = reg->width();
    reg->SetWindowText(QStringLiteral("切换登录界面切换登录界面"));
    EXPECT_GT(reg->width(), before);
    EXPECT_EQ(reg->geometry().topLeft(), regPlace.topLeft());
    // QRect::right is the last pixel column, so right + 1 is the first column past reglink; the
    // reset link must start 80 pixels beyond that.
    EXPECT_EQ(reset->geometry().left(), reg->geometry().right() + 1 + 80);

    SWindow* button = w->FindChildByName(QStringLiteral("onlogin"));
    button->SetWindowText(QStringLiteral("正在获取系统配置.."));
    button->EnableWindow(false, true);
    EXPECT_EQ(button->GetWindowText(), QStringLiteral("正在获取系统配置.."));
    // After disabling, the button keeps the text set just before and reports state index 3.
    EXPECT_EQ(button->GetStateIndex(), 3);
}

// Counts the pixels whose red, green and blue each lie within tolerance of the colour, ignoring
// alpha; used to find the grey cue text in a grab.
int CountNear(const QImage& image, QColor colour, int tolerance)
{
    int n = 0;
    for (int y = 0; y < image.height(); ++y) {
        for (int x = 0; x < image.width(); ++x) {
            QColor p = image.pixelColor(x, y);
            if (std::abs(p.red() - colour.red()) <= tolerance && std::abs(p.green() - colour.green()) <= tolerance
                && std::abs(p.blue() - colour.blue()) <= tolerance)
                ++n;
        }
    }
    return n;
}

TEST(Edits, CueTextShowsOnlyWhileEmptyAndPasswordIsMasked)
{
    auto w = OpenRecording("LAYOUT:XML_LOGIN");
    ASSERT_TRUE(w);
    auto* user = w->FindChildByName2<SEdit>(QStringLiteral("edit_username"));
    auto* password = w->FindChildByName2<SEdit>(QStringLiteral("edit_password"));
    ASSERT_TRUE(user && password);
    EXPECT_EQ(user->GetCueText(), QStringLiteral("邮箱"));
    EXPECT_EQ(password->GetCueText(), QStringLiteral("密码"));
    EXPECT_FALSE(user->IsPassword());
    EXPECT_TRUE(password->IsPassword());

    // Focus goes to the empty user field, so it shows no cue while the empty, unfocused password
    // field still does.
    user->GetLineEdit()->setFocus();
    ASSERT_TRUE(uitest::WaitUntil([&] { return user->GetLineEdit()->hasFocus(); }));
    // Grabs the part of the window under a control, mapped into window coordinates.
    auto grabOf = [&](SWindow* c) { return w->grab(QRect(c->mapTo(w.get(), QPoint(0, 0)), c->size())).toImage(); };
    const QColor cue(0xcc, 0xcc, 0xcc);
    // More than ten pixels within 8 per channel of the cue grey counts as the cue being drawn.
    EXPECT_GT(CountNear(grabOf(password), cue, 8), 10) << "empty and unfocused: cue shown";
    EXPECT_EQ(CountNear(grabOf(user), cue, 8), 0) << "focused: no cue";

    // Typed keys reach the toolkit's window text, while the line edit displays one mask character
    // for each typed character.
    QTest::keyClicks(password->GetLineEdit(), QStringLiteral("s3cret"));
    EXPECT_EQ(password->GetWindowText(), QStringLiteral("s3cret"));
    EXPECT_EQ(password->GetLineEdit()->displayText(), QStringLiteral("******"));
    EXPECT_EQ(CountNear(grabOf(password), cue, 8), 0) << "text: no cue";

    // SetWindowText works the other way, from the toolkit control into the line edit.
    password->SetWindowText(QString());
    user->SetWindowText(QStringLiteral("me@example.com"));
    EXPECT_EQ(user->GetLineEdit()->text(), QStringLiteral("me@example.com"));
    EXPECT_TRUE(password->GetWindowText().isEmpty());
}

} // namespace
