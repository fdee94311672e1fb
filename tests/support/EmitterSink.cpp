/*
 * Each ConfigSink event is passed straight to the YAML emitter, so the text it builds can be
 * compared with ConfigStream's.
 */
#include "EmitterSink.h"

#include <string>

#include <yaml-cpp/yaml.h>

void EmitterSink::BeginMap()
{
    out_ << YAML::BeginMap;
}

void EmitterSink::EndMap()
{
    out_ << YAML::EndMap;
}

void EmitterSink::BeginSeq()
{
    out_ << YAML::BeginSeq;
}

void EmitterSink::EndSeq()
{
    out_ << YAML::EndSeq;
}

void EmitterSink::Key(std::string_view key)
{
    // Key marks the next item as a key and Value the one after as its value, which the following
    // event supplies.
    out_ << YAML::Key << std::string(key) << YAML::Value;
}

void EmitterSink::Plain(std::string_view text)
{
    out_ << std::string(text);
}

void EmitterSink::Text(std::string_view text)
{
    // Text is always double-quoted, while Plain leaves the quoting to the emitter.
    out_ << YAML::DoubleQuoted << std::string(text);
}

void EmitterSink::Int(int64_t value)
{
    out_ << static_cast<long long>(value);
}

void EmitterSink::Bool(bool value)
{
    out_ << value;
}
