/*
 * Writes YAML event by event into a byte buffer, which is handed to the output once a value or the
 * end of a collection leaves it at least bufferSize long. A stack of frames, one for each open map
 * or sequence, keeps each level's indent, its count of keys or items, and whether it is a sequence
 * item. BeginValue, Key and NewLine read the top frame to choose between a space, a new indented
 * line and "- ". Texts from outside go through AppendDoubleQuoted, which escapes them one code
 * point at a time.
 */
#include "core/ConfigEmitter.h"

#include <charconv>
#include <stdexcept>

#include "platform/TextCodec.h"

namespace {

constexpr char kLineEnd[] = "\r\n";
constexpr int kIndent = 2;

// The characters YAML takes as they stand in a stream (its printable set). A reader
// refuses the whole file at any other one, so those are written escaped.
bool YamlPrintable(int code)
{
    // DEL (0x7F), the surrogates 0xD800 to 0xDFFF, 0xFFFE and 0xFFFF fall outside this set, so
    // they are escaped.
    return code == 0x09 || code == 0x0A || code == 0x0D || (code >= 0x20 && code <= 0x7E) || code == 0x85
        || (code >= 0xA0 && code <= 0xD7FF) || (code >= 0xE000 && code <= 0xFFFD)
        || (code >= 0x10000 && code <= 0x10FFFF);
}

// Escaped besides those, as the YAML library's emitter escapes them, so that every other
// text is written as it always was: the C1 range, the no-break space and the byte order mark.
bool EscapedLikeTheLibrary(int code)
{
    return (code >= 0x80 && code <= 0xA0) || code == 0xFEFF;
}

void AppendEscape(std::string& out, int code)
{
    static constexpr char kHex[] = "0123456789abcdef";
    int digits = 8;
    out += '\\';
    if (code < 0xFF) {
        out += 'x';
        digits = 2;
    } else if (code < 0xFFFF) {
        out += 'u';
        digits = 4;
    } else {
        out += 'U';
    }
    for (; digits > 0; --digits)
        out += kHex[(code >> (4 * (digits - 1))) & 0xF];
}

} // namespace

void AppendDoubleQuoted(std::string& out, std::string_view text)
{
    out += '"';
    size_t at = 0;
    while (at < text.size()) {
        const int code = static_cast<int>(platform::NextCharacter(text, at));
        switch (code) {
        case '"':
            out += "\\\"";
            break;
        case '\\':
            out += "\\\\";
            break;
        case '\n':
            out += "\\n";
            break;
        case '\t':
            out += "\\t";
            break;
        case '\r':
            out += "\\r";
            break;
        case '\b':
            out += "\\b";
            break;
        case '\f':
            out += "\\f";
            break;
        default:
            // 0x85 passes YamlPrintable but lies in the library's escaped range, so it is still
            // written as \x85.
            if (!YamlPrintable(code) || EscapedLikeTheLibrary(code))
                AppendEscape(out, code);
            else
                platform::AppendUtf8(out, static_cast<char32_t>(code));
        }
    }
    out += '"';
}

ConfigStream::ConfigStream(Output output, size_t bufferSize) : output_(std::move(output)), bufferSize_(bufferSize)
{
    // The extra room is there because the buffer is checked only after whole values, so it often
    // grows a little past bufferSize before it is handed on.
    buffer_.reserve(bufferSize_ + bufferSize_ / 4);
}

ConfigStream::~ConfigStream() = default;

void ConfigStream::Put(std::string_view bytes)
{
    buffer_.append(bytes);
}

void ConfigStream::Put(char c)
{
    buffer_ += c;
}

void ConfigStream::FlushIfFull()
{
    // This runs only after Plain, Text and collection ends, so no piece is cut inside a value and
    // a piece may exceed bufferSize; Int and Bool output waits for the next check.
    if (buffer_.size() >= bufferSize_) {
        output_(buffer_);
        buffer_.clear();
    }
}

void ConfigStream::NewLine(int indent)
{
    // The first line gets no line end before it, so the document begins with its first key or
    // item.
    if (anything_)
        Put(kLineEnd);
    anything_ = true;
    buffer_.append(static_cast<size_t>(indent), ' ');
}

void ConfigStream::BeginValue()
{
    if (frames_.empty())
        return;
    Frame& top = frames_.back();
    if (top.map) {
        // The key has already written "key:", so the value follows after one space; Key, not the
        // value, counts toward the map.
        Put(' ');
        return;
    }
    NewLine(top.indent);
    Put("- ");
    ++top.count;
}

void ConfigStream::BeginCollection(bool map)
{
    if (frames_.empty()) {
        frames_.push_back({map, false, 0, 0});
        return;
    }
    Frame& parent = frames_.back();
    // A map that is a sequence item gets "-" on a new line at the sequence's indent, and Key then
    // puts its first key on that same line.
    if (!parent.map) {
        if (!map)
            throw std::logic_error("a sequence directly in a sequence");
        NewLine(parent.indent);
        Put('-');
        ++parent.count;
    }
    // Children sit two columns deeper: under a key at column 0, a sequence writes "  - item", and
    // a map in it writes "  - name: x" and then "    type: y".
    frames_.push_back({map, !parent.map, parent.indent + kIndent, 0});
}

void ConfigStream::EndCollection(bool map)
{
    if (frames_.empty() || frames_.back().map != map)
        throw std::logic_error("the end of a collection that was not begun");
    const Frame top = frames_.back();
    frames_.pop_back();
    if (top.count == 0) {
        // Empty: "{}" or "[]" on the line of its "- ", or on a line of its own under its key.
        if (top.inSeq)
            Put(' ');
        else if (!frames_.empty())
            NewLine(top.indent);
        // An empty collection at the top level wrote no NewLine, so this marks the document as
        // begun for any line written after it.
        anything_ = true;
        Put(map ? "{}" : "[]");
    }
    FlushIfFull();
}

void ConfigStream::BeginMap()
{
    BeginCollection(true);
}

void ConfigStream::EndMap()
{
    EndCollection(true);
}

void ConfigStream::BeginSeq()
{
    BeginCollection(false);
}

void ConfigStream::EndSeq()
{
    EndCollection(false);
}

void ConfigStream::Key(std::string_view key)
{
    if (frames_.empty() || !frames_.back().map)
        throw std::logic_error("a key outside a map");
    Frame& top = frames_.back();
    // Only the first key of a map that is a sequence item stays on the "-" line; every other key
    // starts its own line at the map's indent.
    if (top.count == 0 && top.inSeq)
        Put(' ');
    else
        NewLine(top.indent);
    Put(key);
    Put(':');
    ++top.count;
}

void ConfigStream::Plain(std::string_view text)
{
    BeginValue();
    Put(text);
    FlushIfFull();
}

void ConfigStream::Text(std::string_view text)
{
    BeginValue();
    AppendDoubleQuoted(buffer_, text);
    FlushIfFull();
}

void ConfigStream::Int(int64_t value)
{
    char digits[24];
    // 24 chars hold any int64_t, which needs at most 20 with its sign, so to_chars cannot run out
    // of room and its error code is ignored.
    auto [end, ec] = std::to_chars(digits, digits + sizeof digits, value);
    (void)ec;
    BeginValue();
    Put(std::string_view(digits, static_cast<size_t>(end - digits)));
}

void ConfigStream::Bool(bool value)
{
    BeginValue();
    Put(value ? std::string_view("true") : std::string_view("false"));
}

void ConfigStream::Finish(bool finalLineEnd)
{
    if (finalLineEnd)
        Put(kLineEnd);
    if (!buffer_.empty())
        output_(buffer_);
    buffer_.clear();
}
