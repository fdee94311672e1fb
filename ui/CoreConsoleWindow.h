#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include <QString>
#include <QTimer>
#include <QWidget>

class QPlainTextEdit;
class QTextDocument;

// Turns what a program writes to its terminal into plain lines of a text document:
// escape sequences (CSI, OSC and the short ones) are dropped, CR LF ends a line, a lone
// CR lets the following text overwrite the line (progress counters), a backspace takes
// back the last character of the line. Input may arrive cut anywhere, also inside an
// escape sequence or a UTF-8 character. The document keeps at most maxChars characters;
// the oldest whole lines go first.
class ConsoleRenderer final {
public:
    static constexpr int kDefaultMaxChars = 1 << 20;

    explicit ConsoleRenderer(QTextDocument* document, int maxChars = kDefaultMaxChars);
    void Feed(std::string_view bytes);
    // A line of our own, on a line of its own.
    void AppendLine(const QString& line);
    void Clear();

private:
    enum class Escape { None, Start, Intermediate, Csi, String, StringEscape };

    void Take(unsigned char byte);
    void Flush(bool keepIncompleteTail);
    void EraseLine();
    void EraseLastChar();
    void Trim();

    QTextDocument* document_;
    int maxChars_;
    Escape escape_ = Escape::None;
    size_t stringLength_ = 0;
    bool carriageReturn_ = false;
    std::string text_; // bytes of text not yet in the document
};

// The core's console: what the core wrote on its terminal, fetched from the core host's
// console channel while the window is shown, and the keys typed here sent back to it.
// One per process, created on first use on the UI thread.
class CoreConsoleWindow final : public QWidget {
public:
    static CoreConsoleWindow& Instance();
    // Destroys the window if there is one; the main window calls it at exit.
    static void Release();

    bool IsVisible() const;
    // Shows, raises and activates the window on the console behind channelPath; another
    // channel than before starts with an empty text.
    void ShowFor(const std::string& channelPath);
    void Hide();

    QString Text() const;
    const std::string& ChannelPath() const { return channel_; }
    bool IsPolling() const { return timer_.isActive(); }

protected:
    void keyPressEvent(QKeyEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    // Tab is a key for the console, not a focus move.
    bool focusNextPrevChild(bool) override { return false; }

private:
    CoreConsoleWindow();
    ~CoreConsoleWindow() override;

    void Poll();
    void SendKeys(const std::string& bytes);
    void ChannelClosed();
    void ScrollToEndIf(bool wasAtEnd);
    bool AtEnd() const;

    QPlainTextEdit* view_;
    ConsoleRenderer renderer_;
    QTimer timer_;
    std::string channel_;
    uint64_t offset_ = 0;
    int failures_ = 0;
    bool closed_ = false;
};
