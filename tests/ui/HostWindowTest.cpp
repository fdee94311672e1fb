// Host windows: messages, closing, the message loop, the window class, the tab control's
// animated page change, the tray icon with its menu, and the modal message box.
#include <QApplication>
#include <QMenu>
#include <QScreen>
#include <QSystemTrayIcon>
#include <QTest>
#include <QTimer>

#include <QWindow>

#include <gtest/gtest.h>

#include "RecordingWnd.h"
#include "UiTestEnv.h"
#include "ui/toolkit/Application.h"
#include "ui/toolkit/Menu.h"
#include "ui/toolkit/MessageBox.h"
#include "ui/toolkit/ShellNotifyIcon.h"
#include "ui/toolkit/TabCtrl.h"
#include "ui/toolkit/UiEngine.h"

namespace {

TEST(HostWindow, CloseIsTheWindowsChoice)
{
    uitest::RecordingWnd w(QStringLiteral("LAYOUT:XML_MAINWND"));
    // hideOnClose decides what WM_CLOSE does: with it true, close() must only hide the window, not
    // destroy it.
    w.hideOnClose = true;
    ASSERT_TRUE(w.Create());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    // A window that hides on WM_CLOSE stays alive and can be shown again.
    w.close();
    EXPECT_FALSE(w.isVisible());
    EXPECT_FALSE(w.IsDestroyed());
    // Showing the window again proves the closed window's object is still usable.
    w.ShowWindow(SW_SHOWNORMAL);
    EXPECT_TRUE(w.isVisible());

    // By default WM_CLOSE destroys the window, which ends its message loop.
    w.hideOnClose = false;
    // The zero-delay timer sends WM_CLOSE only once Run's message loop is running, so the close is
    // what ends that loop.
    QTimer::singleShot(0, &w, [&w] { w.SendMessage(WM_CLOSE); });
    // Run returns the code given to SetExitCode, here 3, once the window's destruction ends the
    // loop.
    w.SetExitCode(3);
    EXPECT_EQ(SApplication::getSingleton().Run(&w), 3);
    EXPECT_TRUE(w.IsDestroyed());
    EXPECT_FALSE(w.isVisible());
}

TEST(HostWindow, FoundByItsWindowClassOnly)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_LOGIN"), false);
    ASSERT_TRUE(w);
    // The login layout's window class is ORVATNA: looking up that class finds this window, and a
    // class no host window has gives nullptr.
    EXPECT_EQ(w->GetWndClassName(), QStringLiteral("ORVATNA"));
    EXPECT_EQ(SHostWnd::FindWindowByClass(QStringLiteral("ORVATNA")), w.get());
    EXPECT_EQ(SHostWnd::FindWindowByClass(QStringLiteral("OTHER")), nullptr);
    w->DestroyWindow();
    // After DestroyWindow the lookup must no longer return this window; it may return another
    // window or nullptr.
    EXPECT_NE(SHostWnd::FindWindowByClass(QStringLiteral("ORVATNA")), w.get());
    // ActivateHostWindow must not report success while no host window is left.
    EXPECT_FALSE(ActivateHostWindow() && SHostWnd::HostWindows().empty());
}

TEST(HostWindow, CentredOnItsScreen)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_LOGIN"));
    ASSERT_TRUE(w);
    QRect area = w->screen()->availableGeometry();
    // A tolerance of one pixel allows for rounding: when the screen area and the frame differ in
    // size by an odd number, the two centres differ by half a pixel.
    EXPECT_LE(std::abs(w->frameGeometry().center().x() - area.center().x()), 1);
    EXPECT_LE(std::abs(w->frameGeometry().center().y() - area.center().y()), 1);
}

TEST(HostWindow, CaptionDragsTheWindow)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(w);
    const QPoint start = w->pos();
    // The caption is reached through its child named OnRefresh, and its class is checked so the
    // drag really lands on a caption.
    SWindow* caption = w->FindChildByName(QStringLiteral("OnRefresh"))->GetParent();
    ASSERT_TRUE(caption->IsClass(QStringLiteral("caption")));
    // The press at (150, 15) and the release at (190, 35) make a drag of (40, 20), so the window
    // must end up moved by exactly that offset.
    QTest::mousePress(caption, Qt::LeftButton, {}, QPoint(150, 15));
    QTest::mouseMove(caption, QPoint(190, 35));
    QTest::mouseRelease(caption, Qt::LeftButton, {}, QPoint(190, 35));
    // The position is polled, because the move may take effect only after the release returns.
    EXPECT_TRUE(uitest::WaitUntil([&] { return w->pos() == start + QPoint(40, 20); })) << w->pos().x() << "," << w->pos().y();
}

TEST(TabControl, PageChangeSlidesAndEndsWithOnePageShown)
{
    auto w = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(w);
    auto* tabs = w->FindChildByName2<STabCtrl>(QStringLiteral("tabmain"));
    ASSERT_TRUE(tabs);
    ASSERT_EQ(tabs->GetItemCount(), 2);
    EXPECT_EQ(tabs->GetCurSel(), 0);
    EXPECT_TRUE(tabs->GetItem(0)->isVisible());
    EXPECT_FALSE(tabs->GetItem(1)->isVisible());
    std::vector<std::pair<int, int>> changes;
    // Each selection change is recorded as an (old, new) pair, to check that one animated change
    // raises one event.
    tabs->SubscribeEvent(EventTabSelChanged::EventID, [&](EventArgs* e) {
        auto* c = static_cast<EventTabSelChanged*>(e);
        changes.emplace_back(c->oldSel, c->newSel);
        return true;
    });

    tabs->SetCurSel(1);
    // The selection changes at once, although the slide has only just begun.
    EXPECT_EQ(tabs->GetCurSel(), 1);
    ASSERT_TRUE(tabs->IsAnimating());
    // While sliding, both pages show; the new one comes in from the right.
    EXPECT_TRUE(tabs->GetItem(0)->isVisible());
    EXPECT_TRUE(tabs->GetItem(1)->isVisible());
    // A page 1 x strictly between 0 and the tab width means the page is caught part-way in from
    // the right, not at its final place.
    ASSERT_TRUE(uitest::WaitUntil([&] { return tabs->GetItem(1)->x() > 0 && tabs->GetItem(1)->x() < tabs->width(); }));
    ASSERT_TRUE(uitest::WaitUntil([&] { return !tabs->IsAnimating(); }));
    EXPECT_FALSE(tabs->GetItem(0)->isVisible());
    EXPECT_TRUE(tabs->GetItem(1)->isVisible());
    // Once the slide ends, the page fills the whole tab area, which here is the window's full 414
    // by 736.
    EXPECT_EQ(tabs->GetItem(1)->geometry(), QRect(0, 0, 414, 736));
    EXPECT_EQ(changes, (std::vector<std::pair<int, int>>{{0, 1}}));

    // A hidden window changes page at once.
    w->hide();
    // isVisibleTo(tabs) is used here because isVisible is false for every control of a hidden
    // window.
    tabs->SetCurSel(0);
    EXPECT_FALSE(tabs->IsAnimating());
    EXPECT_FALSE(tabs->GetItem(1)->isVisibleTo(tabs));
    EXPECT_TRUE(tabs->GetItem(0)->isVisibleTo(tabs));
    // Index 2 is past the last of the two pages, so SetCurSel refuses it and returns false.
    EXPECT_FALSE(tabs->SetCurSel(2));
}

TEST(Tray, MenuItemsReachTheWindowAsCommands)
{
    uitest::RecordingWnd w(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(w.Create());
    w.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&w));
    auto* tray = w.FindChildByID2<SShellNotifyIcon>(110);
    ASSERT_TRUE(tray);
    // The tray icon is a child of the layout, found by ID 110, yet it takes no space in the
    // window.
    EXPECT_EQ(tray->size(), QSize(0, 0));
    EXPECT_EQ(SShellNotifyIcon::IsTrayAvailable(), QSystemTrayIcon::isSystemTrayAvailable());
    // The icon is shown only where the system has a tray, so the test passes with or without one.
    EXPECT_EQ(tray->IsIconShown(), SShellNotifyIcon::IsTrayAvailable());
    EXPECT_FALSE(tray->GetIcon().isNull());

    ASSERT_TRUE(tray->GetMenu());
    auto items = tray->GetMenu()->Items();
    ASSERT_EQ(items.size(), 2u);
    EXPECT_EQ(items[0].id, 2);
    EXPECT_EQ(items[0].text, QStringLiteral("显示控制台"));
    EXPECT_EQ(items[1].id, 6);
    EXPECT_EQ(items[1].text, QStringLiteral("退出"));
    // Each item is as high as the menu's itemHeight says.
    QMenu* menu = tray->GetMenu()->GetQMenu();
    // Polishing and resizing the menu first makes actionGeometry reflect the styled item height
    // rather than a default.
    menu->ensurePolished();
    menu->adjustSize();
    for (QAction* action : menu->actions())
        EXPECT_EQ(menu->actionGeometry(action).height(), 26) << action->text().toStdString();
    uitest::SaveArtefact(menu->grab().toImage(), QStringLiteral("tray_menu"));

    // Triggering item 6 reaches the window as one WM_COMMAND, with the id in the low word and 0 in
    // the high word; an id no item has, such as 99, returns false.
    EXPECT_TRUE(tray->GetMenu()->Trigger(6));
    ASSERT_EQ(w.wmCommands.size(), 1u);
    EXPECT_EQ(LoWord(w.wmCommands[0].first), 6);
    EXPECT_EQ(HiWord(w.wmCommands[0].first), 0);
    EXPECT_FALSE(tray->GetMenu()->Trigger(99));

    // A left click hides a shown window and brings a hidden one back.
    tray->OnLeftClick();
    EXPECT_FALSE(w.isVisible());
    tray->OnLeftClick();
    EXPECT_TRUE(w.isVisible());
}

struct MessageBoxFixture : ::testing::Test {
    // Clearing the handler after each test keeps a handler that captured a finished test's locals
    // from being called by the next one.
    void TearDown() override { SetMessageBoxHandler({}); }
};

TEST_F(MessageBoxFixture, AnsweredThroughTheHandlerWithItsTextsLaidOut)
{
    auto owner = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(owner);
    std::vector<MessageBoxCall> calls;
    // The handler answers in place of a user, after the box has been laid out; the value it
    // returns is what SMessageBox returns.
    SetMessageBoxHandler([&](const MessageBoxCall& call) {
        calls.push_back(call);
        EXPECT_EQ(call.box->FindChildByName(QStringLiteral("msgtitle"))->GetWindowText(), call.caption);
        EXPECT_EQ(call.box->FindChildByName(QStringLiteral("msgtext"))->GetWindowText(), call.text);
        EXPECT_GE(call.box->width(), 300);
        EXPECT_GE(call.box->height(), 132);
        // The owner passed to SMessageBox becomes the box's parent widget.
        EXPECT_EQ(call.box->parentWidget(), owner.get());
        uitest::SaveArtefact(call.box->grab().toImage(), QStringLiteral("message_box"));
        return IDOK;
    });
    EXPECT_EQ(SMessageBox(owner.get(), QStringLiteral("正在刷新,无法退出"), QStringLiteral("提示"), MB_OK), IDOK);
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("正在刷新,无法退出"));
    EXPECT_EQ(calls[0].caption, QStringLiteral("提示"));
    EXPECT_EQ(calls[0].type, MB_OK);
}

TEST_F(MessageBoxFixture, LongTextWrapsInsideTheBox)
{
    SetMessageBoxHandler([](const MessageBoxCall& call) {
        SWindow* text = call.box->FindChildByName(QStringLiteral("msgtext"));
        EXPECT_LE(text->width(), 300);
        // A text height over 40 means the repeated sentence wrapped onto several lines within a
        // text at most 300 wide, in a box at most 330 wide.
        EXPECT_GT(text->height(), 40);
        EXPECT_LE(call.box->width(), 330);
        // Returning IDCANCEL shows that any answer the handler gives passes through unchanged.
        return IDCANCEL;
    });
    QString text = QStringLiteral("连接失败,请检查网络设置后重试。").repeated(6);
    EXPECT_EQ(SMessageBox(nullptr, text, QStringLiteral("提醒")), IDCANCEL);
}

// A service text of 10,000 characters in 2,000 lines: the box stays within the free area
// of its screen, the text is cut at its end, and the OK button lies inside the box and on
// the screen, where a click answers it.
TEST_F(MessageBoxFixture, AVeryLongTextNeverTakesTheBoxOffTheScreen)
{
    QString text;
    for (int line = 0; line < 2000; ++line)
        text += QStringLiteral("%1\n").arg(line, 4, 10, QLatin1Char('0'));
    ASSERT_EQ(text.size(), 10000);
    auto owner = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(owner);
    // The same checks run twice, once for a box owned by the main window and once for a box with
    // no owner.
    for (QWidget* boxOwner : std::initializer_list<QWidget*>{owner.get(), nullptr}) {
        SetMessageBoxHandler([&](const MessageBoxCall& call) {
            const QRect area = call.box->screen()->availableGeometry();
            const QRect box = call.box->frameGeometry();
            EXPECT_TRUE(area.contains(box)) << "box " << box.height() << " high, screen " << area.height();
            const QString shown = call.box->FindChildByName(QStringLiteral("msgtext"))->GetWindowText();
            EXPECT_TRUE(shown.endsWith(QStringLiteral("…")));
            // chopped(1) drops the trailing ellipsis, so what remains must be the start of the
            // text; more than 10 characters makes sure the cut leaves some of the text.
            EXPECT_TRUE(text.startsWith(shown.chopped(1)));
            EXPECT_GT(shown.size(), 10);
            SWindow* ok = call.box->FindChildByID(IDOK);
            EXPECT_TRUE(ok && ok->isVisibleTo(call.box) && ok->isEnabled());
            if (ok) {
                // The button's rectangle is taken in box coordinates, then moved by the frame's
                // top-left corner to compare it with the screen's free area.
                const QRect button(ok->mapTo(call.box, QPoint(0, 0)), ok->size());
                EXPECT_TRUE(call.box->rect().contains(button));
                EXPECT_TRUE(area.contains(button.translated(box.topLeft())));
                EXPECT_GE(button.height(), 20);
            }
            uitest::SaveArtefact(call.box->grab().toImage(), QStringLiteral("message_box_long_text"));
            return IDOK;
        });
        EXPECT_EQ(SMessageBox(boxOwner, text, QStringLiteral("提醒")), IDOK);
    }
}

TEST_F(MessageBoxFixture, StandaloneMessageHasNoCaption)
{
    std::vector<MessageBoxCall> calls;
    SetMessageBoxHandler([&](const MessageBoxCall& call) {
        calls.push_back(call);
        return IDOK;
    });
    // A standalone message has no owner and is given no caption, only its text.
    ShowStandaloneMessage(u"velmor 正在运行中.");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].text, QStringLiteral("velmor 正在运行中."));
    EXPECT_TRUE(calls[0].caption.isEmpty());
}

// The second instance's notice: the information icon, and a window of its owner's (one
// that need not be ours) beneath it.
TEST_F(MessageBoxFixture, TheInformationIconAndAForeignOwner)
{
    auto owner = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(owner);
    // The owner is passed only as a QWindow, the form a window that is not ours would take.
    QWindow* ownerWindow = owner->windowHandle();
    ASSERT_TRUE(ownerWindow);
    std::vector<bool> iconShown;
    SetMessageBoxHandler([&](const MessageBoxCall& call) {
        SWindow* icon = call.box->FindChildByName(QStringLiteral("msgicon"));
        iconShown.push_back(icon && icon->IsVisible());
        if (call.type & MB_ICONINFORMATION) {
            EXPECT_EQ(call.box->parentWidget(), nullptr);
            // The box with the information icon is not a child widget; it is tied to the owner
            // only as its transient parent, so it stays above that window.
            EXPECT_TRUE(call.box->windowHandle() && call.box->windowHandle()->transientParent() == ownerWindow);
            uitest::SaveArtefact(call.box->grab().toImage(), QStringLiteral("message_box_information"));
        }
        return IDOK;
    });
    EXPECT_EQ(SMessageBoxOwnedBy(ownerWindow, QStringLiteral("velmor 正在运行中."), QString(), MB_OK | MB_ICONINFORMATION),
        IDOK);
    EXPECT_EQ(SMessageBox(nullptr, QStringLiteral("没有图标"), QString(), MB_OK), IDOK);
    // The icon shows only for the box whose type includes MB_ICONINFORMATION.
    EXPECT_EQ(iconShown, (std::vector<bool>{true, false}));
}

TEST_F(MessageBoxFixture, ModalBoxEndsWithTheButtonPressed)
{
    struct Case {
        const char* button;
        int answer;
    };
    // Clicking msgok must give IDOK and clicking msgclose IDCANCEL.
    for (const Case& c : {Case{"msgok", IDOK}, Case{"msgclose", IDCANCEL}}) {
        // Pressed from inside the box's own loop, as a user would.
        QTimer::singleShot(0, [&c] {
            ASSERT_FALSE(SHostWnd::HostWindows().empty());
            // The box is taken as the first host window, because this test opens no other host
            // window.
            SHostWnd* box = SHostWnd::HostWindows().front();
            SWindow* button = box->FindChildByName(QLatin1String(c.button));
            ASSERT_TRUE(button);
            QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
        });
        // SMessageBox blocks in its own loop until the click, so c, captured by reference, is
        // still the current case when the timer fires.
        EXPECT_EQ(SMessageBox(nullptr, QStringLiteral("velmor 正在运行中."), QString()), c.answer) << c.button;
    }
}

// A box closed, the window that owned it has the keyboard again: with no window manager
// nobody else gives it back, and keys typed next would go nowhere.
TEST_F(MessageBoxFixture, TheOwnerHasTheKeyboardAgainWhenTheBoxCloses)
{
    auto owner = uitest::OpenWindow(QStringLiteral("LAYOUT:XML_MAINWND"));
    ASSERT_TRUE(owner);
    // The owner is made active first, so that it is the window the keyboard must return to.
    owner->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(owner.get()));
    bool boxHadKeys = false;
    QTimer::singleShot(0, [&] {
        for (SHostWnd* box : SHostWnd::HostWindows()) {
            if (SWindow* ok = box->FindChildByName(QStringLiteral("msgok"))) {
                // The box must have become active before the click; this is recorded here and
                // checked once SMessageBox has returned.
                boxHadKeys = QTest::qWaitForWindowActive(box);
                QTest::mouseClick(ok, Qt::LeftButton, {}, ok->rect().center());
                return;
            }
        }
        ADD_FAILURE() << "no box";
    });
    EXPECT_EQ(SMessageBox(owner.get(), QStringLiteral("提醒"), QString()), IDOK);
    EXPECT_TRUE(boxHadKeys);
    EXPECT_TRUE(QTest::qWaitForWindowActive(owner.get()));
    // The focus window must be the owner's own window, where the next keys typed would go.
    EXPECT_EQ(QGuiApplication::focusWindow(), owner->windowHandle());
}

// Each box the windows show, answered by each key a user would try. The keys go where
// the window system sends them: to the control with the focus.
TEST_F(MessageBoxFixture, ModalBoxIsAnsweredFromTheKeyboard)
{
    struct Keys {
        const char* name;
        std::vector<std::pair<Qt::Key, Qt::KeyboardModifiers>> presses;
    };
    // Every key sequence, Escape included, is expected to answer the box with IDOK; Alt+O matches
    // the button's mnemonic.
    const std::vector<Keys> keys = {
        {"Return", {{Qt::Key_Return, Qt::NoModifier}}},
        {"Enter", {{Qt::Key_Enter, Qt::KeypadModifier}}},
        {"Escape", {{Qt::Key_Escape, Qt::NoModifier}}},
        {"Space", {{Qt::Key_Space, Qt::NoModifier}}},
        {"Tab Space", {{Qt::Key_Tab, Qt::NoModifier}, {Qt::Key_Space, Qt::NoModifier}}},
        {"Alt+O", {{Qt::Key_O, Qt::AltModifier}}},
    };
    // Each caption is tried with each key sequence, 18 boxes in all.
    for (const char* caption : {"提示", "提醒", "更新提示"}) {
        for (const Keys& k : keys) {
            SCOPED_TRACE(std::string(caption) + " " + k.name);
            bool pressed = false;
            int ticks = 0;
            // A 10 ms timer polls for the box and presses keys only once the box is active, since
            // keys sent before then would reach no window.
            QTimer timer;
            timer.setInterval(10);
            QObject::connect(&timer, &QTimer::timeout, [&] {
                auto* box = SHostWnd::HostWindows().empty() ? nullptr
                                                            : dynamic_cast<SMessageBoxImpl*>(SHostWnd::HostWindows().front());
                if (pressed || !box)
                    return;
                if (!box->isActiveWindow()) {
                    // 1000 ticks of 10 ms is about 10 seconds; EndDialog(-1) makes SMessageBox
                    // return -1, so the check below fails instead of the test hanging.
                    if (++ticks > 1000) // never activated: end it rather than wait for ever
                        box->EndDialog(-1);
                    return;
                }
                // The flag is set before the keys are pressed, so later ticks press nothing more.
                pressed = true;
                SWindow* ok = box->FindChildByName(QStringLiteral("msgok"));
                EXPECT_EQ(ok->GetWindowText(), QStringLiteral("确定(&O)"));
                EXPECT_EQ(ok->GetMnemonic(), QChar(u'O'));
                EXPECT_TRUE(ok->hasFocus());
                for (const auto& [key, modifiers] : k.presses)
                    QTest::keyClick(QApplication::focusWidget(), key, modifiers);
            });
            timer.start();
            // The caption is a UTF-8 literal, so it is converted with fromUtf8.
            EXPECT_EQ(SMessageBox(nullptr, QStringLiteral("正在刷新,无法退出"), QString::fromUtf8(caption)), IDOK);
            EXPECT_TRUE(pressed);
        }
    }
}

} // namespace
