// What a core writes on its terminal, as the console window shows it.
#include <string>

#include <QTextDocument>

#include <gtest/gtest.h>

#include "ui/CoreConsoleWindow.h"

namespace {

// Colours, a window title, a progress counter, a typo taken back, UTF-8 in two and three
// bytes, a charset switch, and a line end of the terminal (CR LF) beside a bare LF.
const std::string kStream = "\x1b[1;32mgreen\x1b[0m plain\r\n"
                            "progress 10%\rprogress 99%\r\n"
                            "\x1b]0;a title\x07" "after osc\r\n"
                            "\x1b]2;other\x1b\\" "after st\n"
                            "\x1b(Bnodes: \xe8\x8a\x82\xe7\x82\xb9 gr\xc3\xbc\xc3\x9f" "e\r\n"
                            "typx\bo\r\n"
                            "bell\x07 tab\tend\r\n"
                            "open line";
const QString kShown = QString::fromUtf8("green plain\n"
                                         "progress 99%\n"
                                         "after osc\n"
                                         "after st\n"
                                         "nodes: 节点 grüße\n"
                                         "typo\n"
                                         "bell tab\tend\n"
                                         "open line");

QString Render(const std::vector<std::string>& chunks, int maxChars = ConsoleRenderer::kDefaultMaxChars)
{
    QTextDocument document;
    ConsoleRenderer renderer(&document, maxChars);
    for (const auto& chunk : chunks)
        renderer.Feed(chunk);
    return document.toPlainText();
}

TEST(ConsoleRenderer, ShowsTheTextOfATerminalStreamHoweverItIsCut)
{
    EXPECT_EQ(Render({kStream}), kShown);
    // The stream reaches the window in pieces of any size: cut inside an escape sequence,
    // inside a UTF-8 character, between CR and LF.
    for (size_t cut = 1; cut < kStream.size(); ++cut)
        ASSERT_EQ(Render({kStream.substr(0, cut), kStream.substr(cut)}), kShown) << "cut at " << cut;
    std::vector<std::string> bytes;
    for (char c : kStream)
        bytes.emplace_back(1, c);
    EXPECT_EQ(Render(bytes), kShown);
}

TEST(ConsoleRenderer, KeepsTheNewestWholeLinesWithinItsLimit)
{
    std::string lines;
    for (int i = 10; i < 40; ++i)
        lines += "line " + std::to_string(i) + "\r\n";
    QString shown = Render({lines}, 40);
    EXPECT_LE(shown.size(), 40);
    EXPECT_TRUE(shown.startsWith(QStringLiteral("line "))) << shown.toStdString();
    EXPECT_TRUE(shown.endsWith(QStringLiteral("line 38\nline 39\n"))) << shown.toStdString();

    // One line longer than the limit is cut inside.
    shown = Render({std::string(100, 'x')}, 40);
    EXPECT_LE(shown.size(), 40);
    EXPECT_GT(shown.size(), 30);
}

TEST(ConsoleRenderer, OwnLinesStandOnTheirOwnAndEndWhatWasOpen)
{
    QTextDocument document;
    ConsoleRenderer renderer(&document);
    renderer.Feed("prompt> \x1b[");
    renderer.AppendLine(QStringLiteral("[console closed]"));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("prompt> \n[console closed]\n"));
    renderer.Feed("31mafter"); // the cut sequence was given up, not continued
    EXPECT_EQ(document.toPlainText(), QStringLiteral("prompt> \n[console closed]\n31mafter"));
    renderer.Clear();
    renderer.AppendLine(QStringLiteral("[console closed]"));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("[console closed]\n"));
}

} // namespace
