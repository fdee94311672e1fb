#pragma once

#include <mutex>
#include <vector>

#include "app/FailureReport.h"

// Collects the failure reports raised while it lives, in place of the debugger output.
class ReportCapture final {
public:
    ReportCapture();
    ~ReportCapture();
    ReportCapture(const ReportCapture&) = delete;
    ReportCapture& operator=(const ReportCapture&) = delete;

    std::vector<FailureRecord> records() const;
    // Whether a report with this place was raised.
    bool has(const char* source, int line, HRESULT hr) const;

private:
    mutable std::mutex mutex_;
    std::vector<FailureRecord> records_;
    FailureSink previous_;
};
