#include "HeldPorts.h"

#include <string>

namespace velmor::test {

HeldPorts::HeldPorts(uint16_t first, uint16_t end)
    : process_(std::make_unique<ChildProcess>(std::vector<std::string>{
          BinPath("velmor_port_holder"), std::to_string(first), std::to_string(end), dir_.file("received")}))
{
    const std::string prefix = "holding ";
    std::string said;
    WaitFor([&] {
        said = process_->output();
        return said.find('\n') != std::string::npos || !process_->running();
    });
    if (said.rfind(prefix, 0) == 0)
        count_ = std::stoul(said.substr(prefix.size()));
}

std::string HeldPorts::received() const
{
    return ReadFile(dir_.file("received"));
}

} // namespace velmor::test
