// The streamed configuration text against the YAML library's own emitter, which is what
// the files have always been: the same bytes for the same events, whatever the texts.
#include <random>
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <yaml-cpp/yaml.h>

#include "EmitterSink.h"
#include "StreamedText.h"
#include "core/ClashConfig.h"
#include "platform/TextCodec.h"

using records::ServiceNode;

namespace velmor::test {
namespace {

// The library's bytes with the one change the writer makes on purpose: DEL, which the
// library writes raw and a YAML reader refuses raw, escaped. A raw DEL byte in the library's
// output can only be that character, in a double-quoted text.
std::string DelEscaped(std::string_view libraryBytes)
{
    std::string out;
    for (char c : libraryBytes) {
        if (c == '\x7f')
            out += "\\x7f";
        else
            out += c;
    }
    return out;
}

// The library's bytes for the events, with each line feed as CR LF.
std::string EmitterText(const std::function<void(ConfigSink&)>& events)
{
    YAML::Emitter emitter;
    EmitterSink sink(emitter);
    events(sink);
    EXPECT_TRUE(emitter.good()) << emitter.GetLastError();
    std::string text;
    for (char c : DelEscaped(std::string_view(emitter.c_str(), emitter.size()))) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}

std::string StreamBytes(const std::function<void(ConfigSink&)>& events, size_t bufferSize = 64 * 1024)
{
    std::string bytes;
    ConfigStream out([&bytes](std::string_view piece) { bytes.append(piece); }, bufferSize);
    events(out);
    out.Finish();
    return bytes;
}

std::string Quoted(const std::string& text)
{
    YAML::Emitter emitter;
    emitter << YAML::DoubleQuoted << text;
    return DelEscaped(std::string_view(emitter.c_str(), emitter.size()));
}

std::string OurQuoted(const std::string& text)
{
    std::string out;
    AppendDoubleQuoted(out, text);
    return out;
}

// Texts a service could send: YAML syntax, control characters, the characters the library
// escapes by code, and byte runs that are not UTF-8 (cut, overlong, surrogates, too large).
const std::vector<std::string> kHostileTexts = {
    "", "plain", "香港 01", "true", "~", "null", "0x1F", "- [a] & *b 'c' | > # d: e", "\"quoted\" \\ back",
    "line\nnext", "tab\there", "cr\rlf", std::string("nul\0byte", 8), "\x01\x07\x08\x0b\x0c\x1b\x1f\x7f",
    "\xc2\x80\xc2\x85\xc2\xa0\xc2\xa1", "\xef\xbb\xbf bom", "\xe2\x80\xa8\xe2\x80\xa9", "\xf0\x9f\x98\x80 emoji",
    "\xef\xbf\xbe\xef\xbf\xbf\xef\xb7\x90", "\xed\xa0\x80 surrogate", "\xf4\x90\x80\x80 beyond", "\xc0\x80\xc1\xbf",
    "\xe0\x80\x80\xe0\x84\x80", "\x80\xbf lone", "\xc3", "\xe4\xb8", "\xe4\xb8X", "\xf8\x88\x80\x80\x80", "\xff\xfe",
};

TEST(ConfigStream, QuotesLikeTheLibrary)
{
    for (const std::string& text : kHostileTexts)
        EXPECT_EQ(OurQuoted(text), Quoted(text)) << "text of " << text.size() << " bytes: " << text;
    for (int b = 0; b < 256; ++b) {
        const std::string one(1, static_cast<char>(b));
        EXPECT_EQ(OurQuoted(one), Quoted(one)) << "byte " << b;
        for (int c = 0x80; c < 0x100; c += 0x11) {
            const std::string two = one + static_cast<char>(c) + "a";
            EXPECT_EQ(OurQuoted(two), Quoted(two)) << "bytes " << b << " " << c;
        }
    }
    std::mt19937 random(13);
    for (int i = 0; i < 20000; ++i) {
        std::string text(random() % 12, '\0');
        for (char& c : text)
            c = static_cast<char>(random() % 4 == 0 ? random() % 0x20 : 0x7a + random() % 0x86);
        ASSERT_EQ(OurQuoted(text), Quoted(text)) << "random text " << i;
    }
}

// The characters a YAML stream may hold as they stand (YAML 1.2, c-printable).
bool YamlPrintable(char32_t c)
{
    return c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85 || (c >= 0xA0 && c <= 0xD7FF)
        || (c >= 0xE000 && c <= 0xFFFD) || (c >= 0x10000 && c <= 0x10FFFF);
}

// The code points of UTF-8 text; false when it is not UTF-8 throughout.
bool CodePoints(const std::string& utf8, std::vector<char32_t>& out)
{
    std::u16string wide;
    if (!platform::Utf8ToUtf16(utf8, wide))
        return false;
    for (size_t i = 0; i < wide.size(); ++i) {
        char32_t c = wide[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < wide.size())
            c = 0x10000 + ((c - 0xD800) << 10) + (wide[++i] - 0xDC00);
        out.push_back(c);
    }
    return true;
}

// Every code point, each as its UTF-8 bytes (the surrogates too, which are then not UTF-8),
// in texts of a few thousand: what is written holds only characters a YAML reader takes
// raw, and reads back as the text, with U+FFFD for whatever is not a character.
TEST(ConfigStream, WritesNothingAYamlReaderRefusesRaw)
{
    constexpr char32_t kChunk = 4096;
    for (char32_t first = 0; first <= 0x10FFFF; first += kChunk) {
        std::string text;
        for (char32_t c = first; c < first + kChunk && c <= 0x10FFFF; ++c) {
            if (c >= 0xD800 && c <= 0xDFFF) {
                text += static_cast<char>(0xE0 | (c >> 12));
                text += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
                text += static_cast<char>(0x80 | (c & 0x3F));
            } else {
                platform::AppendUtf8(text, c);
            }
        }
        const std::string quoted = OurQuoted(text);
        std::vector<char32_t> written;
        ASSERT_TRUE(CodePoints(quoted, written)) << "not UTF-8, from U+" << std::hex << static_cast<uint32_t>(first);
        for (char32_t c : written)
            ASSERT_TRUE(YamlPrintable(c)) << "U+" << std::hex << static_cast<uint32_t>(c) << " written raw";
        ASSERT_EQ(YAML::Load(quoted).as<std::string>(), platform::CharactersOnly(text))
            << "from U+" << std::hex << static_cast<uint32_t>(first);
    }
}

struct ShapeCase {
    const char* name;
    std::function<void(ConfigSink&)> events;
};

std::ostream& operator<<(std::ostream& os, const ShapeCase& c) { return os << c.name; }

class ConfigStreamShape : public ::testing::TestWithParam<ShapeCase> {};

// Every nesting the configurations use, empty collections in each place included.
TEST_P(ConfigStreamShape, SameBytesAsTheLibrary)
{
    const ShapeCase& c = GetParam();
    const std::string expected = EmitterText(c.events);
    EXPECT_EQ(StreamBytes(c.events), expected);
    EXPECT_EQ(StreamBytes(c.events, 1), expected) << "handed out a byte at a time";
}

INSTANTIATE_TEST_SUITE_P(Table, ConfigStreamShape,
    ::testing::Values(
        ShapeCase{"EmptyMap", [](ConfigSink& o) { o.BeginMap(); o.EndMap(); }},
        ShapeCase{"EmptySeq", [](ConfigSink& o) { o.BeginSeq(); o.EndSeq(); }},
        ShapeCase{"Scalars",
            [](ConfigSink& o) {
                o.BeginMap();
                o.PutInt("a", -2147483648LL);
                o.PutBool("b", false);
                o.PutText("c", "x: y");
                o.PutPlain("d", "127.0.0.1:9090");
                o.EndMap();
            }},
        ShapeCase{"EmptyCollectionsAsValues",
            [](ConfigSink& o) {
                o.BeginMap();
                o.Key("s");
                o.BeginSeq();
                o.EndSeq();
                o.Key("m");
                o.BeginMap();
                o.EndMap();
                o.PutInt("after", 1);
                o.EndMap();
            }},
        ShapeCase{"MapsInASequence",
            [](ConfigSink& o) {
                o.BeginMap();
                o.Key("list");
                o.BeginSeq();
                o.BeginMap();
                o.PutText("name", "a");
                o.Key("inner");
                o.BeginMap();
                o.Key("deep");
                o.BeginMap();
                o.PutInt("x", 1);
                o.EndMap();
                o.PutPlain("y", "z");
                o.EndMap();
                o.Key("items");
                o.BeginSeq();
                o.Text("i");
                o.Plain("j");
                o.EndSeq();
                o.EndMap();
                o.BeginMap();
                o.EndMap();
                o.Plain("scalar");
                o.BeginMap();
                o.Key("empty");
                o.BeginSeq();
                o.EndSeq();
                o.EndMap();
                o.EndSeq();
                o.PutBool("last", true);
                o.EndMap();
            }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ConfigStream, SequenceInSequenceIsRefused)
{
    ConfigStream out([](std::string_view) {});
    out.BeginSeq();
    EXPECT_THROW(out.BeginSeq(), std::logic_error);
}

// Whole documents over node lists made of hostile texts, in every mode: the same bytes as
// the library, and YAML reads back one entry per admitted node, named as its group member.
TEST(ConfigStream, FullDocumentsOfHostileNodes)
{
    static const char* const kTypes[] = {"shadowsocks", "trojan", "v2ray", "v2ray", "hysteria2"};
    static const char* const kNets[] = {"tcp", "ws", "", "grpc"};
    std::mt19937 random(7);
    auto text = [&] { return kHostileTexts[random() % kHostileTexts.size()]; };
    for (int round = 0; round < 40; ++round) {
        std::vector<ServiceNode> nodes(random() % 30);
        for (size_t i = 0; i < nodes.size(); ++i) {
            ServiceNode& n = nodes[i];
            n.name = text() + std::to_string(random() % 8);
            n.type = kTypes[random() % 5];
            n.vless = static_cast<int32_t>(random() % 3);
            n.host = text();
            n.port = static_cast<int32_t>(random());
            n.udp = static_cast<int32_t>(random() % 3) - 1;
            n.method = text();
            n.passwd = text();
            n.uuid = text();
            n.sni = random() % 2 ? "" : text();
            n.v2_net = kNets[random() % 4];
            n.v2_tls = random() % 2 ? "tls" : text();
            n.v2_sni = random() % 2 ? "" : text();
            n.v2_host = text();
            n.v2_path = text();
            n.vless_pulkey = text();
        }
        const std::vector<std::string> rules = CLashConfig::RuleTexts(round % 2);
        FullConfigInput in;
        in.httpPort = 9300 + round;
        in.socksPort = 9600;
        in.controllerPort = 65534;
        in.secret = "0123abcd";
        in.proxyMode = (round / 2) % 2;
        in.routeMode = round % 2;
        in.nodes = &nodes;
        in.rules = &rules;
        auto events = [&](ConfigSink& out) { CLashConfig::PutFullConfig(out, in); };
        const std::string bytes = StreamBytes(events);
        ASSERT_EQ(bytes, EmitterText(events)) << "round " << round;

        const YAML::Node root = YAML::Load(StreamedText(events));
        records::NodeEntryFilter filter;
        size_t entry = 0;
        for (const ServiceNode& node : nodes) {
            if (!filter.Admit(node))
                continue;
            const YAML::Node e = root["proxies"][entry];
            ASSERT_TRUE(e.IsMap()) << "round " << round << " entry " << entry;
            EXPECT_EQ(root["proxy-groups"][0]["proxies"][entry].as<std::string>(), e["name"].as<std::string>());
            EXPECT_EQ(e["port"].as<int64_t>(), node.port);
            ++entry;
        }
        EXPECT_EQ(root["proxies"].size(), entry) << "round " << round;
    }
}

} // namespace
} // namespace velmor::test
