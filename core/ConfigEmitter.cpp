#include "core/ConfigEmitter.h"

#include <yaml-cpp/yaml.h>

namespace {

constexpr char kQuotedTag[] = "!";

// The library's own node emitter would drop the "!" tag and write such a scalar plain, and
// would turn nodes used twice into anchors; this walk does neither.
void Emit(YAML::Emitter& out, const YAML::Node& node)
{
    switch (node.Type()) {
    case YAML::NodeType::Map:
        out << YAML::BeginMap;
        for (auto it = node.begin(); it != node.end(); ++it) {
            out << YAML::Key;
            Emit(out, it->first);
            out << YAML::Value;
            Emit(out, it->second);
        }
        out << YAML::EndMap;
        break;
    case YAML::NodeType::Sequence:
        out << YAML::BeginSeq;
        for (auto it = node.begin(); it != node.end(); ++it)
            Emit(out, *it);
        out << YAML::EndSeq;
        break;
    case YAML::NodeType::Scalar:
        if (node.Tag() == kQuotedTag)
            out << YAML::DoubleQuoted;
        out << node.Scalar();
        break;
    case YAML::NodeType::Null:
    case YAML::NodeType::Undefined:
        out << YAML::Null;
        break;
    }
}

} // namespace

YAML::Node QuotedText(const std::string& text)
{
    YAML::Node node(text);
    node.SetTag(kQuotedTag);
    return node;
}

std::string EmitYaml(const YAML::Node& root)
{
    YAML::Emitter out;
    Emit(out, root);
    if (!out.good())
        throw YAML::EmitterException(out.GetLastError());
    return std::string(out.c_str(), out.size());
}

std::string EmitConfigText(const YAML::Node& root, bool finalLineEnd)
{
    std::string lf = EmitYaml(root);
    if (finalLineEnd)
        lf += '\n';
    std::string text;
    text.reserve(lf.size() + lf.size() / 16);
    for (char c : lf) {
        if (c == '\n')
            text += '\r';
        text += c;
    }
    return text;
}
