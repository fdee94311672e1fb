// The core's console window against a real core host (the program itself) running small
// script cores on its terminal: what the core writes shows, what is typed reaches it.
#include "ui/CoreConsoleWindow.h"

#include <filesystem>
#include <functional>

#include <sys/stat.h>

#include <QDir>
#include <QTest>

#include <gtest/gtest.h>

#include "ChildProcess.h"
#include "CoreHostEnvironment.h"
#include "TempDir.h"
#include "app/App.h"
#include "core/ProcessManager.h"
#include "platform/AppIdentity.h"
#include "platform/ConsoleChannel.h"
#include "platform/FileSystem.h"
#include "platform/Process.h"
#include "platform/TextCodec.h"

using velmor::test::BinPath;
using velmor::test::TempDir;
using velmor::test::WriteFile;

namespace {

constexpr int kBoundMs = 20000;

// Asks for a line at a time and answers with the line's bytes in hexadecimal, so what the
// terminal made of the typed keys can be read exactly; ends at the end of its input.
const char kLineCore[] = "#!/bin/sh\n"
                         "printf 'name? '\n"
                         "while IFS= read -r line; do\n"
                         "  printf 'got %s\\n' \"$(printf '%s' \"$line\" | od -An -tx1 | tr -d ' \\n')\"\n"
                         "  printf 'name? '\n"
                         "done\n"
                         "echo eof\n";
const char kInterruptibleCore[] = "#!/bin/sh\n"
                                  "trap 'echo interrupted; exit 5' INT\n"
                                  "echo ready\n"
                                  "while :; do sleep 0.05; done\n";
const char kGreetingCore[] = "#!/bin/sh\n"
                             "echo hello\n"
                             "while :; do sleep 0.05; done\n";
const char kColourfulCore[] = "#!/bin/sh\n"
                              "printf '\\033[1;32mgreen\\033[0m plain\\n'\n"
                              "printf 'progress 10%%\\rprogress 99%%\\n'\n"
                              "printf '\\033]0;a title\\007after osc\\n'\n"
                              "echo done\n"
                              "while :; do sleep 0.05; done\n";

// A picture of the window under $VELMOR_ARTEFACTS (when set), for a look at it.
void SaveArtefact(QWidget& window, const QString& name)
{
    QString dir = qEnvironmentVariable("VELMOR_ARTEFACTS");
    if (dir.isEmpty())
        return;
    QDir().mkpath(dir);
    EXPECT_TRUE(window.grab().save(QDir(dir).filePath(name + QStringLiteral(".png"))));
}

// The program's state when it runs a core, and the console window on it.
struct ConsoleFixture : ::testing::Test, velmor::test::CoreHostEnvironment {
    ~ConsoleFixture() override
    {
        CoreConsoleWindow::Release();
        manager.Close();
    }

    void StartCore(const char* script)
    {
        std::string path = assets.file("core");
        WriteFile(path, script);
        chmod(path.c_str(), 0700);
        manager.SetPaths(platform::Utf8ToUtf16Lossy(path), u"", u"");
        ASSERT_TRUE(manager.Start());
        ASSERT_FALSE(manager.GetConsoleChannel().empty());
    }

    static CoreConsoleWindow& Console() { return CoreConsoleWindow::Instance(); }
    static bool Shows(const QString& text)
    {
        return QTest::qWaitFor([&] { return Console().Text().contains(text); }, kBoundMs);
    }
    static bool ShowsClosed()
    {
        return QTest::qWaitFor([] { return Console().Text().endsWith(QStringLiteral("[console closed]\n")); }, kBoundMs)
            && !Console().IsPolling();
    }

    TempDir assets;
};

TEST_F(ConsoleFixture, TypedKeysReachTheCoreAndItsAnswersShow)
{
    StartCore(kLineCore);
    ProcessInformation helper = manager.GetHelperProcess();
    CoreConsoleWindow& console = Console();
    console.ShowFor(manager.GetConsoleChannel());
    ASSERT_TRUE(console.IsVisible());
    ASSERT_TRUE(Shows(QStringLiteral("name? "))) << console.Text().toStdString();

    // What the terminal echoes shows as the line the user sees; what the core read comes
    // back in hexadecimal.
    struct Case {
        const char* name;
        std::function<void(QWidget*)> type;
        QString line;
    } cases[] = {
        {"letters", [](QWidget* w) { QTest::keyClicks(w, QStringLiteral("hi")); }, QStringLiteral("hi")},
        {"backspace takes a typo back",
         [](QWidget* w) {
             QTest::keyClicks(w, QStringLiteral("ab"));
             QTest::keyClick(w, Qt::Key_Backspace);
             QTest::keyClicks(w, QStringLiteral("c"));
         },
         QStringLiteral("ac")},
        {"tab",
         [](QWidget* w) {
             QTest::keyClicks(w, QStringLiteral("a"));
             QTest::keyClick(w, Qt::Key_Tab);
             QTest::keyClicks(w, QStringLiteral("b"));
         },
         QStringLiteral("a\tb")},
        {"letters beyond ASCII",
         [](QWidget* w) {
             QTest::keyClicks(w, QStringLiteral("gr"));
             QTest::sendKeyEvent(QTest::Click, w, Qt::Key_Udiaeresis, QString::fromUtf8("ü"), Qt::NoModifier);
             QTest::sendKeyEvent(QTest::Click, w, Qt::Key_ssharp, QString::fromUtf8("ß"), Qt::NoModifier);
             QTest::keyClicks(w, QStringLiteral("e"));
         },
         QString::fromUtf8("grüße")},
        {"text of an input method",
         [](QWidget* w) { QTest::sendKeyEvent(QTest::Click, w, Qt::Key_unknown, QString::fromUtf8("节点"), Qt::NoModifier); },
         QString::fromUtf8("节点")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.type(&console);
        QTest::keyClick(&console, Qt::Key_Return);
        QString got = QStringLiteral("got ") + QString::fromLatin1(c.line.toUtf8().toHex());
        ASSERT_TRUE(Shows(got)) << console.Text().toStdString();
        EXPECT_TRUE(console.Text().contains(QStringLiteral("name? ") + c.line + QStringLiteral("\n") + got + QStringLiteral("\n")))
            << console.Text().toStdString();
    }
    EXPECT_FALSE(console.Text().contains(QChar(0x1b)));
    EXPECT_FALSE(console.Text().contains(QChar(u'\r')));
    SaveArtefact(console, QStringLiteral("core_console"));

    // Ctrl+D at the start of a line ends the core's input; the core host then waits for a
    // key before it goes.
    QTest::keyClick(&console, Qt::Key_D, Qt::ControlModifier);
    ASSERT_TRUE(Shows(QStringLiteral("eof\n\n[Process completed]\n"))) << console.Text().toStdString();
    EXPECT_FALSE(helper.process->WaitForExit(0));
    QTest::keyClick(&console, Qt::Key_Space);
    EXPECT_TRUE(helper.process->WaitForExit(kBoundMs));

    // With the core host gone the window says so once and stops asking.
    EXPECT_TRUE(ShowsClosed()) << console.Text().toStdString();
    QTest::qWait(500);
    EXPECT_EQ(console.Text().count(QStringLiteral("[console closed]")), 1);
    EXPECT_TRUE(console.IsVisible());
}

TEST_F(ConsoleFixture, CtrlCInterruptsTheCore)
{
    StartCore(kInterruptibleCore);
    ProcessInformation core = manager.GetCoreProcess();
    CoreConsoleWindow& console = Console();
    console.ShowFor(manager.GetConsoleChannel());
    ASSERT_TRUE(Shows(QStringLiteral("ready")));
    QTest::keyClick(&console, Qt::Key_C, Qt::ControlModifier);
    ASSERT_TRUE(Shows(QStringLiteral("interrupted\n"))) << console.Text().toStdString();
    ASSERT_TRUE(core.process->WaitForExit(kBoundMs));
    EXPECT_TRUE(Shows(QStringLiteral("[Process completed]")));
    auto exit = manager.QueryCoreExit();
    ASSERT_TRUE(exit.has_value());
    EXPECT_EQ(exit->exitCode, 5u);
}

TEST_F(ConsoleFixture, EscapeSequencesAndOverwrittenLinesShowAsPlainText)
{
    StartCore(kColourfulCore);
    CoreConsoleWindow& console = Console();
    console.ShowFor(manager.GetConsoleChannel());
    ASSERT_TRUE(Shows(QStringLiteral("done\n"))) << console.Text().toStdString();
    EXPECT_EQ(console.Text(), QStringLiteral("green plain\nprogress 99%\nafter osc\ndone\n"));
}

TEST_F(ConsoleFixture, HidingAndShowingAgainKeepsTheTextAndAnotherChannelStartsAfresh)
{
    StartCore(kGreetingCore);
    const std::string channel = manager.GetConsoleChannel();
    CoreConsoleWindow& console = Console();
    console.ShowFor(channel);
    ASSERT_TRUE(Shows(QStringLiteral("hello\n")));
    EXPECT_TRUE(console.IsVisible());
    EXPECT_TRUE(console.IsPolling());

    console.Hide();
    EXPECT_FALSE(console.IsVisible());
    EXPECT_FALSE(console.IsPolling());

    console.ShowFor(channel);
    EXPECT_TRUE(console.IsVisible());
    EXPECT_TRUE(console.IsPolling());
    QTest::qWait(500); // a few polls: nothing is fetched twice
    EXPECT_EQ(console.Text(), QStringLiteral("hello\n"));

    // No channel: nothing to ask, said at once.
    console.ShowFor("");
    EXPECT_EQ(console.Text(), QStringLiteral("[console closed]\n"));
    EXPECT_FALSE(console.IsPolling());

    // Back to the running console: its text from the start.
    console.ShowFor(channel);
    ASSERT_TRUE(Shows(QStringLiteral("hello\n")));
    EXPECT_EQ(console.Text(), QStringLiteral("hello\n"));
    EXPECT_EQ(console.ChannelPath(), channel);
}

TEST_F(ConsoleFixture, AChannelThatIsMissingOrSilentEndsThePolling)
{
    TempDir dir;
    CoreConsoleWindow& console = Console();

    console.ShowFor(dir.file("no-such-channel"));
    EXPECT_TRUE(console.IsVisible());
    EXPECT_TRUE(ShowsClosed()) << console.Text().toStdString();

    // Someone listens but never answers: each request gives up after its time-out.
    std::unique_ptr<platform::ConsoleChannelServer> silent;
    ASSERT_EQ(platform::ConsoleChannelServer::Listen(dir.file("silent"), silent), 0u);
    console.ShowFor(dir.file("silent"));
    EXPECT_TRUE(ShowsClosed()) << console.Text().toStdString();
    EXPECT_EQ(console.Text(), QStringLiteral("[console closed]\n"));

    // Keys typed into a closed console go nowhere and do no harm.
    QTest::keyClicks(&console, QStringLiteral("x"));
    QTest::keyClick(&console, Qt::Key_Return);
    EXPECT_EQ(console.Text(), QStringLiteral("[console closed]\n"));
}

} // namespace
