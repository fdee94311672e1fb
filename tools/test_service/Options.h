#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace velmor::testservice {

struct Options {
    uint16_t port = 0;              // 0: the kernel picks a free port
    std::string portFile;           // written once listening
    std::string fixturePath;
    std::string certPath;           // with keyPath: serve HTTPS
    std::string keyPath;
    std::string tlsMaxVersion;      // "", "1.2" or "1.3"
    std::string logPath;            // one line per request, appended
    std::vector<std::string> faults; // JSON texts, as a control request takes them
    bool help = false;
};

// Reads the command line; nullopt with error set when it cannot be used.
std::optional<Options> ParseOptions(const std::vector<std::string>& args, std::string& error);

std::string UsageText();

} // namespace velmor::testservice
