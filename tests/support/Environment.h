#pragma once

#include <optional>
#include <string>

namespace velmor::test {

// Sets a variable of this process's environment (UTF-8; UTF-16 on Windows, where the
// narrow calls pass through the system's code page) until destruction, which puts back
// what was there before.
class ScopedVariable final {
public:
    ScopedVariable(std::string name, const std::string& value);
    ~ScopedVariable();
    ScopedVariable(const ScopedVariable&) = delete;
    ScopedVariable& operator=(const ScopedVariable&) = delete;

private:
    std::string name_;
    std::optional<std::string> previous_;
};

} // namespace velmor::test
