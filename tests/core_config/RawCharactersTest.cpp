// Service texts holding characters that YAML takes only escaped, written by the program and
// loaded by the stand-in core, which refuses them raw as a current core of the family does.
#include <cstdio>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "StandInCore.h"
#include "core/ClashConfig.h"
#include "platform/TextCodec.h"

using records::ServiceNode;

namespace velmor::test {
namespace {

struct RawCharacter {
    std::string label;
    std::string bytes; // as the service's text holds it
};

// Every character outside YAML's printable set (control characters but tab, line feed and
// carriage return; DEL; C1 but NEL; the surrogates, as the bytes a lenient sender writes for
// them; U+FFFE and U+FFFF).
std::vector<RawCharacter> RefusedRaw()
{
    std::vector<RawCharacter> out;
    auto add = [&](char32_t code, std::string bytes) {
        char label[16];
        std::snprintf(label, sizeof label, "U+%04X", static_cast<unsigned>(code));
        out.push_back({label, std::move(bytes)});
    };
    for (char32_t c = 0; c <= 0x9F; ++c) {
        const bool printable = c == 0x09 || c == 0x0A || c == 0x0D || (c >= 0x20 && c <= 0x7E) || c == 0x85;
        if (printable)
            continue;
        std::string bytes;
        platform::AppendUtf8(bytes, c);
        add(c, bytes);
    }
    add(0xD800, "\xed\xa0\x80");
    add(0xDFFF, "\xed\xbf\xbf");
    add(0xFFFE, "\xef\xbf\xbe");
    add(0xFFFF, "\xef\xbf\xbf");
    return out;
}

ServiceNode Node(const std::string& type, const std::string& name, const std::string& password)
{
    ServiceNode node;
    node.type = type;
    node.name = name;
    node.host = "node.example";
    node.port = 443;
    node.method = "aes-256-gcm";
    node.passwd = password;
    node.udp = 1;
    return node;
}

// One character a row: in a node's name (its entry and its place in the group "Proxy") and
// in passwords. The core loads each file and offers the nodes by the names the file holds.
TEST(RawCharacters, EachOneYamlRefusesRawLoadsIntoTheCore)
{
    StandInCore core;
    const std::vector<std::string> rules = CLashConfig::RuleTexts(1);
    for (const RawCharacter& c : RefusedRaw()) {
        SCOPED_TRACE(c.label);
        const std::vector<ServiceNode> nodes = {
            Node("shadowsocks", "name " + c.bytes + " x", "pass" + c.bytes + "word"),
            Node("trojan", c.bytes, c.bytes),
        };
        FullConfigInput in;
        in.httpPort = core.httpPort();
        in.socksPort = core.socksPort();
        in.controllerPort = core.controllerPort();
        in.secret = core.secret();
        in.routeMode = 1;
        in.nodes = &nodes;
        in.rules = &rules;
        std::string file;
        ConfigStream out([&file](std::string_view bytes) { file.append(bytes); });
        CLashConfig::PutFullConfig(out, in);
        out.Finish();

        const std::string path = core.writeFile("config.yaml", file);
        const ControllerReply loaded = core.call("PUT", "/configs?force=true", nlohmann::json{{"path", path}}.dump());
        ASSERT_EQ(loaded.status, 204) << loaded.body;
        const nlohmann::json group = nlohmann::json::parse(core.call("GET", "/proxies/Proxy").body);
        EXPECT_EQ(group.at("all"),
            nlohmann::json::array({platform::CharactersOnly(nodes[0].name), platform::CharactersOnly(nodes[1].name)}));
    }
}

} // namespace
} // namespace velmor::test
