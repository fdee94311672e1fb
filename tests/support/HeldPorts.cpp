/*
 * Runs the port holder as a child in a temporary folder and reads its first output line for how
 * many ports it bound. Neighbours retries fresh start ports until one holder binds them all.
 */
#include "HeldPorts.h"

#include <string>

#include "Ports.h"

namespace velmor::test {

// dir_ is declared before process_, so the folder exists when the holder is started in it.
HeldPorts::HeldPorts(uint16_t first, uint16_t end)
    : first_(first), end_(end), process_(std::make_unique<ChildProcess>(
          std::vector<std::string>{BinPath("velmor_port_holder"), std::to_string(first), std::to_string(end), "received"},
          ChildProcess::Options{dir_.path(), {}, {}}))
{
    const std::string prefix = "holding ";
    std::string said;
    WaitFor([&] {
        said = process_->output();
        return said.find('\n') != std::string::npos || !process_->running();
    });
    // Only a first line starting with "holding " sets count_; otherwise it stays 0.
    if (said.rfind(prefix, 0) == 0)
        count_ = std::stoul(said.substr(prefix.size()));
}

std::unique_ptr<HeldPorts> HeldPorts::Neighbours(uint16_t count)
{
    for (int attempt = 0; attempt < 20; ++attempt) {
        const uint16_t from = PickFreePort();
        // Skips a failed pick (0) and a start too high for the range, e.g. 65530 for count 10,
        // since 65530 > 65525.
        if (from == 0 || from > 65535 - count)
            continue;
        auto held = std::make_unique<HeldPorts>(from, static_cast<uint16_t>(from + count));
        if (held->count() == count)
            return held;
    }
    return nullptr;
}

std::string HeldPorts::received() const
{
    return ReadFile(dir_.file("received"));
}

} // namespace velmor::test
