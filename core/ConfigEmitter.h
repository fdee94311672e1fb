#pragma once

#include <string>

#include <yaml-cpp/node/node.h>

// A text that comes from outside (a node's name, host or password, the controller secret):
// emitted double-quoted, so YAML reads it back as this very string whatever it looks like
// ("true", "123", "0x1F", ": ", "#", a newline). Built as a scalar with the non-specific
// tag "!", which is what YAML gives a quoted scalar when it reads one.
YAML::Node QuotedText(const std::string& text);

// The tree in block style with line feeds; QuotedText scalars double-quoted, every other
// scalar as the library chooses. Raises YAML::EmitterException when it cannot be emitted.
std::string EmitYaml(const YAML::Node& root);

// The text of a configuration file: EmitYaml with every line end written as CR LF, and
// one more line end after the last value when finalLineEnd is set.
std::string EmitConfigText(const YAML::Node& root, bool finalLineEnd);
