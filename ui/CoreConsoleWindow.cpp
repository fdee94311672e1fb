#include "CoreConsoleWindow.h"

#include <charconv>

#include <QFontDatabase>
#include <QFontMetricsF>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>
#include <QVBoxLayout>

#include "platform/ConsoleChannel.h"
#include "toolkit/Application.h"

namespace {

constexpr int kPollIntervalMs = 150;
// Each request runs on the UI thread: a core host that does not answer may hold the
// window up this long, and no longer.
constexpr int kRequestTimeoutMs = 300;
// A single late answer is no reason to give up on a console; a few in a row are.
constexpr int kFailuresToClose = 3;
// The core host reads a request line of up to 4 KB; pasted text goes in pieces below that.
constexpr size_t kKeyBytesPerRequest = 1024;
// An OSC or DCS string that never ends would swallow all later output.
constexpr size_t kMaxEscapeString = 4096;

CoreConsoleWindow* g_instance = nullptr;

// Length of the UTF-8 sequence a lead byte starts; 0 for a continuation or invalid byte.
size_t SequenceLength(unsigned char lead)
{
    if (lead < 0x80)
        return 1;
    if ((lead & 0xE0) == 0xC0)
        return 2;
    if ((lead & 0xF0) == 0xE0)
        return 3;
    if ((lead & 0xF8) == 0xF0)
        return 4;
    return 0;
}

// Where a trailing UTF-8 character that is still incomplete starts; size() when none.
size_t IncompleteTail(const std::string& bytes)
{
    size_t n = bytes.size();
    for (size_t back = 1; back <= 3 && back <= n; ++back) {
        auto byte = static_cast<unsigned char>(bytes[n - back]);
        if ((byte & 0xC0) == 0x80)
            continue; // a continuation byte: look further back for its lead
        size_t need = SequenceLength(byte);
        return need > back ? n - back : n;
    }
    return n;
}

// What a key press sends to the terminal, as a terminal of the usual kind would; empty
// for keys that send nothing.
std::string KeyBytes(const QKeyEvent& event)
{
    const int key = event.key();
    const bool ctrl = event.modifiers().testFlag(Qt::ControlModifier);
    switch (key) {
    case Qt::Key_Return:
    case Qt::Key_Enter: return "\r";
    case Qt::Key_Backspace: return "\x7f";
    case Qt::Key_Tab: return "\t";
    case Qt::Key_Backtab: return "\x1b[Z";
    case Qt::Key_Escape: return "\x1b";
    case Qt::Key_Up: return "\x1b[A";
    case Qt::Key_Down: return "\x1b[B";
    case Qt::Key_Right: return "\x1b[C";
    case Qt::Key_Left: return "\x1b[D";
    case Qt::Key_Home: return "\x1b[H";
    case Qt::Key_End: return "\x1b[F";
    case Qt::Key_Delete: return "\x1b[3~";
    case Qt::Key_PageUp: return "\x1b[5~";
    case Qt::Key_PageDown: return "\x1b[6~";
    default: break;
    }
    // Ctrl with a letter is the control character of that letter: Ctrl+C interrupts the
    // core, Ctrl+D ends its input.
    if (ctrl) {
        if (key >= Qt::Key_A && key <= Qt::Key_Z)
            return std::string(1, static_cast<char>(key - Qt::Key_A + 1));
        return {};
    }
    const QString text = event.text();
    if (text.isEmpty())
        return {};
    for (QChar c : text) {
        if (c.unicode() < 0x20 || c.unicode() == 0x7f)
            return {};
    }
    return text.toStdString();
}

std::string Hex(std::string_view bytes)
{
    static const char digits[] = "0123456789abcdef";
    std::string hex;
    hex.reserve(bytes.size() * 2);
    for (char c : bytes) {
        auto b = static_cast<unsigned char>(c);
        hex.push_back(digits[b >> 4]);
        hex.push_back(digits[b & 0xF]);
    }
    return hex;
}

// "<next offset>\n<text>": false when the reply is not of that form.
bool ParseOutputReply(const std::string& reply, uint64_t& next, std::string_view& text)
{
    size_t nl = reply.find('\n');
    if (nl == std::string::npos || nl == 0)
        return false;
    auto [ptr, ec] = std::from_chars(reply.data(), reply.data() + nl, next);
    if (ec != std::errc() || ptr != reply.data() + nl)
        return false;
    text = std::string_view(reply).substr(nl + 1);
    return true;
}

} // namespace

ConsoleRenderer::ConsoleRenderer(QTextDocument* document, int maxChars) : document_(document), maxChars_(maxChars)
{
    // Every insertion would otherwise be kept for an undo nobody can ask for.
    document_->setUndoRedoEnabled(false);
}

void ConsoleRenderer::Feed(std::string_view bytes)
{
    for (char c : bytes)
        Take(static_cast<unsigned char>(c));
    Flush(true);
    Trim();
}

void ConsoleRenderer::Take(unsigned char byte)
{
    switch (escape_) {
    case Escape::None: break;
    case Escape::Start:
        if (byte == '[')
            escape_ = Escape::Csi;
        else if (byte == ']' || byte == 'P' || byte == 'X' || byte == '^' || byte == '_') {
            escape_ = Escape::String; // OSC, DCS, SOS, PM, APC: up to BEL or ESC backslash
            stringLength_ = 0;
        } else if (byte >= 0x20 && byte <= 0x2F)
            escape_ = Escape::Intermediate;
        else if (byte != 0x1B)
            escape_ = Escape::None;
        return;
    case Escape::Intermediate:
        if (byte < 0x20 || byte > 0x2F)
            escape_ = byte == 0x1B ? Escape::Start : Escape::None;
        return;
    case Escape::Csi:
        if (byte >= 0x40 && byte <= 0x7E)
            escape_ = Escape::None;
        else if (byte == 0x1B)
            escape_ = Escape::Start;
        else if (byte == 0x18 || byte == 0x1A)
            escape_ = Escape::None; // CAN and SUB cancel a sequence
        return;
    case Escape::String:
        if (byte == 0x07 || ++stringLength_ > kMaxEscapeString)
            escape_ = Escape::None;
        else if (byte == 0x1B)
            escape_ = Escape::StringEscape;
        return;
    case Escape::StringEscape:
        escape_ = byte == '\\' ? Escape::None : Escape::String;
        return;
    }

    switch (byte) {
    case 0x1B: escape_ = Escape::Start; return;
    case '\n':
        carriageReturn_ = false;
        text_.push_back('\n');
        return;
    case '\r':
        // Whether the line is overwritten shows only with the next byte: CR LF ends it.
        Flush(false);
        carriageReturn_ = true;
        return;
    case '\b':
        Flush(false);
        EraseLastChar();
        return;
    case '\t': break;
    default:
        if (byte < 0x20 || byte == 0x7F)
            return; // bell and other controls show nothing
        break;
    }
    if (carriageReturn_) {
        Flush(false);
        EraseLine();
        carriageReturn_ = false;
    }
    text_.push_back(static_cast<char>(byte));
}

void ConsoleRenderer::Flush(bool keepIncompleteTail)
{
    size_t end = keepIncompleteTail ? IncompleteTail(text_) : text_.size();
    if (end == 0)
        return;
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    cursor.insertText(QString::fromUtf8(text_.data(), static_cast<qsizetype>(end)));
    text_.erase(0, end);
}

void ConsoleRenderer::EraseLine()
{
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    cursor.movePosition(QTextCursor::StartOfBlock, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void ConsoleRenderer::EraseLastChar()
{
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    if (cursor.positionInBlock() > 0)
        cursor.deletePreviousChar();
}

void ConsoleRenderer::Trim()
{
    int excess = document_->characterCount() - maxChars_;
    if (excess <= 0)
        return;
    QTextCursor cursor(document_);
    cursor.setPosition(excess);
    // Cut after a whole line when there is one; a single overlong line is cut inside.
    int cut = excess;
    if (cursor.movePosition(QTextCursor::NextBlock))
        cut = cursor.position();
    cursor.setPosition(0);
    cursor.setPosition(cut, QTextCursor::KeepAnchor);
    cursor.removeSelectedText();
}

void ConsoleRenderer::AppendLine(const QString& line)
{
    Flush(false);
    escape_ = Escape::None;
    carriageReturn_ = false;
    QTextCursor cursor(document_);
    cursor.movePosition(QTextCursor::End);
    if (cursor.positionInBlock() > 0)
        cursor.insertText(QStringLiteral("\n"));
    cursor.insertText(line + QLatin1Char('\n'));
    Trim();
}

void ConsoleRenderer::Clear()
{
    document_->clear();
    escape_ = Escape::None;
    carriageReturn_ = false;
    text_.clear();
}

CoreConsoleWindow& CoreConsoleWindow::Instance()
{
    if (!g_instance)
        g_instance = new CoreConsoleWindow();
    return *g_instance;
}

void CoreConsoleWindow::Release()
{
    delete g_instance;
    g_instance = nullptr;
}

CoreConsoleWindow::CoreConsoleWindow()
    : view_(new QPlainTextEdit(this)), renderer_(view_->document())
{
    setWindowTitle(QStringLiteral("velmor – syscode.exe"));
    if (SApplication* app = SApplication::getSingletonPtr()) {
        QIcon icon = app->LoadIcon(QStringLiteral("ICON_LOGO:32"));
        if (!icon.isNull())
            setWindowIcon(icon);
    }
    resize(760, 440);

    view_->setReadOnly(true);
    view_->setUndoRedoEnabled(false);
    view_->setLineWrapMode(QPlainTextEdit::WidgetWidth);
    view_->setFrameShape(QFrame::NoFrame);
    QFont font = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    font.setPointSize(10);
    view_->setFont(font);
    view_->setTabStopDistance(8 * QFontMetricsF(font).horizontalAdvance(QLatin1Char(' ')));
    view_->setStyleSheet(QStringLiteral("QPlainTextEdit { background: #1e1f22; color: #d6d6d6;"
                                        " selection-background-color: #3d5a80; padding: 6px; }"));
    // The text can still be selected and copied with the mouse; the keys go to the core.
    view_->setFocusPolicy(Qt::NoFocus);
    setFocusPolicy(Qt::StrongFocus);

    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);

    timer_.setInterval(kPollIntervalMs);
    QObject::connect(&timer_, &QTimer::timeout, this, [this] { Poll(); });
}

CoreConsoleWindow::~CoreConsoleWindow() = default;

bool CoreConsoleWindow::IsVisible() const
{
    return isVisible() && !isMinimized();
}

void CoreConsoleWindow::ShowFor(const std::string& channelPath)
{
    if (channelPath != channel_) {
        channel_ = channelPath;
        offset_ = 0;
        failures_ = 0;
        closed_ = false;
        renderer_.Clear();
    }
    if (isMinimized())
        showNormal();
    else
        show();
    raise();
    activateWindow();
    setFocus();
    if (closed_)
        return;
    Poll();
    if (!closed_)
        timer_.start();
}

void CoreConsoleWindow::Hide()
{
    hide();
}

QString CoreConsoleWindow::Text() const
{
    return view_->toPlainText();
}

void CoreConsoleWindow::hideEvent(QHideEvent* event)
{
    // What the core writes meanwhile waits in the core host.
    timer_.stop();
    QWidget::hideEvent(event);
}

void CoreConsoleWindow::keyPressEvent(QKeyEvent* event)
{
    std::string bytes = KeyBytes(*event);
    if (bytes.empty()) {
        QWidget::keyPressEvent(event);
        return;
    }
    event->accept();
    if (!closed_)
        SendKeys(bytes);
}

void CoreConsoleWindow::SendKeys(const std::string& bytes)
{
    // A key that does not get through is lost as on a hung terminal; the polling notices
    // a channel that is gone.
    for (size_t at = 0; at < bytes.size(); at += kKeyBytesPerRequest)
        platform::ConsoleChannelRequest(channel_, "key " + Hex(std::string_view(bytes).substr(at, kKeyBytesPerRequest)),
                                        kRequestTimeoutMs);
}

void CoreConsoleWindow::Poll()
{
    if (closed_)
        return;
    if (channel_.empty()) {
        ChannelClosed();
        return;
    }
    auto reply = platform::ConsoleChannelRequest(channel_, "output " + std::to_string(offset_), kRequestTimeoutMs);
    uint64_t next = 0;
    std::string_view text;
    if (!reply || !ParseOutputReply(*reply, next, text)) {
        if (++failures_ >= kFailuresToClose)
            ChannelClosed();
        return;
    }
    failures_ = 0;
    offset_ = next;
    if (text.empty())
        return;
    bool atEnd = AtEnd();
    renderer_.Feed(text);
    ScrollToEndIf(atEnd);
}

void CoreConsoleWindow::ChannelClosed()
{
    closed_ = true;
    timer_.stop();
    bool atEnd = AtEnd();
    renderer_.AppendLine(QStringLiteral("[console closed]"));
    ScrollToEndIf(atEnd);
}

bool CoreConsoleWindow::AtEnd() const
{
    const QScrollBar* bar = view_->verticalScrollBar();
    return bar->value() >= bar->maximum();
}

void CoreConsoleWindow::ScrollToEndIf(bool wasAtEnd)
{
    // Someone reading further up keeps their place.
    if (wasAtEnd)
        view_->verticalScrollBar()->setValue(view_->verticalScrollBar()->maximum());
}
