#pragma once

#include "core/ConfigEmitter.h"

namespace YAML {
class Emitter;
}

// The same events through the YAML library's own emitter, for comparison with ConfigStream:
// its bytes (with line feeds) are what ConfigStream writes (with CR LF).
class EmitterSink final : public ConfigSink {
public:
    explicit EmitterSink(YAML::Emitter& out) : out_(out) {}

    void BeginMap() override;
    void EndMap() override;
    void BeginSeq() override;
    void EndSeq() override;
    void Key(std::string_view key) override;
    void Plain(std::string_view text) override;
    void Text(std::string_view text) override;
    void Int(int64_t value) override;
    void Bool(bool value) override;

private:
    YAML::Emitter& out_;
};
