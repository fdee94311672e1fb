#pragma once

#include <cstdint>
#include <exception>
#include <functional>
#include <string>

#include "platform/WinError.h"

// A failure report: an HRESULT with the place it was raised, thrown as an exception and
// caught at the boundaries of operations that must go on.
class FailureReport final : public std::exception {
public:
    FailureReport(HRESULT hr, const char* source, int line, std::string message = {});

    HRESULT GetErrorCode() const noexcept { return hr_; }
    const char* Source() const noexcept { return source_; }
    int Line() const noexcept { return line_; }
    const std::string& Message() const noexcept { return message_; }
    const char* what() const noexcept override { return text_.c_str(); }

private:
    HRESULT hr_;
    const char* source_;
    int line_;
    std::string message_;
    std::string text_;
};

// Thrown by the program's allocation operator when memory is exhausted. Deliberately not a
// standard exception.
class CNewException {};

// What one report says; given to the report sink.
struct FailureRecord {
    HRESULT hr;
    std::string source;
    int line;
    std::string message;
};

[[noreturn]] void ThrowWin32(uint32_t error, const char* source, int line);
// From the calling thread's last system error.
[[noreturn]] void ThrowLastError(const char* source, int line);
// A failed HRESULT returned by a system call, unchanged.
void ThrowIfFailed(HRESULT hr, const char* source, int line);

// Reports without raising; the caller goes on.
void ReportFailure(HRESULT hr, const char* source, int line, const char* format, ...)
    __attribute__((format(printf, 4, 5)));

// For use inside a catch (...) block at an operation's boundary: reports the exception in
// flight with the boundary's place and returns its HRESULT. An exception that is neither a
// failure report nor a standard exception ends the process at once, unless the caller is a
// worker that must survive (failFast false), which gets the unhandled-exception code.
HRESULT ReportCaughtException(const char* source, int line, bool failFast = true);

// The text of a report as the debugger output shows it.
std::string FormatFailure(const FailureRecord& record);

// Reports go to the debugger output only. Tests replace the sink to see them; an empty
// function restores the default. Returns the previous sink.
using FailureSink = std::function<void(const FailureRecord&)>;
FailureSink SetFailureSink(FailureSink sink);

inline constexpr HRESULT kUnhandledExceptionHr = HresultFromWin32(winerr::kUnhandledException);
