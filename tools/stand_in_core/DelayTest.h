#pragma once

#include <string>

namespace velmor::standin {

struct DelayOutcome {
    enum class Kind { Answered, TimedOut, Failed, BadUrl } kind = Kind::Failed;
    int delayMs = 0;   // when answered: at least 1, since 0 stands for a failed test
    std::string text;  // what went wrong, for the output
};

// Sends a HEAD request to an http:// or https:// URL directly and times it until the
// answer's status line; any status counts as an answer.
DelayOutcome MeasureDelay(const std::string& url, int timeoutMs);

} // namespace velmor::standin
