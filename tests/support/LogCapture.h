#pragma once

#include <memory>
#include <string>

#include "TempDir.h"

class Logger;

namespace velmor::test {

// The process's log (a Logger of its own) written to a file in a private folder while
// the object lives; the current directory is that folder meanwhile.
class LogCapture final {
public:
    LogCapture();
    ~LogCapture();
    LogCapture(const LogCapture&) = delete;
    LogCapture& operator=(const LogCapture&) = delete;

    std::string Text() const;
    // How often the text occurs in the log.
    size_t Count(const std::string& what) const;

private:
    TempDir dir_;
    std::string saved_;
    std::unique_ptr<Logger> log_;
};

} // namespace velmor::test
