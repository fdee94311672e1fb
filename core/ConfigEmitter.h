#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

// What the configuration writers say about a document, in order: maps, sequences, keys and
// scalars, with no tree in between. A text that comes from outside (a node's name, host or
// password, the controller secret) goes through Text and comes out double-quoted, so YAML
// reads it back as this very string whatever it looks like ("true", "123", ": ", "#", a
// newline); Plain is for the program's own fixed texts, which read back as themselves.
class ConfigSink {
public:
    virtual ~ConfigSink() = default;

    virtual void BeginMap() = 0;
    virtual void EndMap() = 0;
    virtual void BeginSeq() = 0;
    virtual void EndSeq() = 0;
    // The next key of the map being written; the next event is its value.
    virtual void Key(std::string_view key) = 0;
    virtual void Plain(std::string_view text) = 0;
    virtual void Text(std::string_view text) = 0;
    virtual void Int(int64_t value) = 0;
    virtual void Bool(bool value) = 0;

    void PutPlain(std::string_view key, std::string_view text)
    {
        Key(key);
        Plain(text);
    }
    void PutText(std::string_view key, std::string_view text)
    {
        Key(key);
        Text(text);
    }
    void PutInt(std::string_view key, int64_t value)
    {
        Key(key);
        Int(value);
    }
    void PutBool(std::string_view key, bool value)
    {
        Key(key);
        Bool(value);
    }
};

// Writes the document in the block style of the YAML library's emitter (two spaces of
// indent, sequences in a map indented under their key, a map in a sequence starting on the
// line of its "- ", empty collections as "[]" and "{}" where their items would begin),
// byte for byte, with CR LF line
// ends and no line end after the last value. The bytes go out in pieces of about the
// buffer's size; nothing of the document is kept beyond that. A sequence directly in a
// sequence is not part of any configuration and raises std::logic_error.
class ConfigStream final : public ConfigSink {
public:
    using Output = std::function<void(std::string_view bytes)>;
    explicit ConfigStream(Output output, size_t bufferSize = 16 * 1024);
    ~ConfigStream() override;

    void BeginMap() override;
    void EndMap() override;
    void BeginSeq() override;
    void EndSeq() override;
    void Key(std::string_view key) override;
    void Plain(std::string_view text) override;
    void Text(std::string_view text) override;
    void Int(int64_t value) override;
    void Bool(bool value) override;

    // Hands what is still buffered to the output, after one more line end when
    // finalLineEnd is set; call once the document is complete.
    void Finish(bool finalLineEnd = false);

private:
    struct Frame {
        bool map;
        bool inSeq;   // the collection is an item of a sequence
        int indent;   // column of its keys or of its "- "
        size_t count; // keys or items written so far
    };
    // Everything that comes before a value: a new line and indent, "- " in a sequence.
    void BeginValue();
    void BeginCollection(bool map);
    void EndCollection(bool map);
    void NewLine(int indent);
    void Put(std::string_view bytes);
    void Put(char c);
    void FlushIfFull();

    Output output_;
    std::string buffer_;
    size_t bufferSize_;
    std::vector<Frame> frames_;
    bool anything_ = false;
};

// The double-quoted form of a text as the YAML library's emitter writes it: '"' and '\\'
// escaped, line feed, tab, carriage return, backspace and form feed by their letters, the other
// control characters, U+0080 to U+00A0 and the byte order mark as "\x..", "\u....";
// bytes that are not UTF-8 are read as the library reads them (platform::NextCharacter).
// Unlike the library it also escapes DEL (U+007F): nothing that YAML refuses raw is ever
// written raw.
void AppendDoubleQuoted(std::string& out, std::string_view text);
