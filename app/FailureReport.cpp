/*
 * Builds failure reports, sends them either to a replaceable sink or to the debugger output, and
 * throws them. The throwing helpers emit a record before they throw, so every raised failure is
 * recorded even when a caller later swallows it. ReportCaughtException sorts the exception in
 * flight into an HRESULT and a message.
 */
#include "FailureReport.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>

#include "platform/Debugger.h"
#include "platform/WinError.h"

namespace {

// Emit copies the sink under this lock and calls it outside the lock, so a sink may call
// SetFailureSink without deadlocking.
std::mutex g_sinkLock;
FailureSink g_sink;

std::string FormatV(const char* format, va_list args)
{
    char buf[1024];
    int n = std::vsnprintf(buf, sizeof buf, format, args);
    if (n < 0)
        return {};
    // vsnprintf returns the full length it wanted; anything of 1024 characters or more is cut to
    // the 1023 that fit, so a 1500-character message keeps its first 1023.
    return std::string(buf, static_cast<size_t>(n) < sizeof buf ? static_cast<size_t>(n) : sizeof buf - 1);
}

void Emit(const FailureRecord& record)
{
    FailureSink sink;
    {
        std::lock_guard lock(g_sinkLock);
        sink = g_sink;
    }
    if (sink)
        sink(record);
    else
        platform::DebugOutput(FormatFailure(record));
}

} // namespace

FailureReport::FailureReport(HRESULT hr, const char* source, int line, std::string message)
    : hr_(hr), source_(source), line_(line), message_(std::move(message))
{
    // The same text the debugger gets, with the trailing newline removed for what().
    text_ = FormatFailure({hr_, source_, line_, message_});
    if (!text_.empty() && text_.back() == '\n')
        text_.pop_back();
}

std::string FormatFailure(const FailureRecord& r)
{
    char head[160];
    std::snprintf(head, sizeof head, "%s(%d): Failure HRESULT 0x%08X", r.source.c_str(), r.line,
        static_cast<unsigned>(r.hr));
    std::string text = head;
    if (!r.message.empty())
        text += " Msg:[" + r.message + "]";
    text += '\n';
    return text;
}

void ThrowWin32(uint32_t error, const char* source, int line)
{
    FailureReport report(HresultFromWin32(error), source, line);
    Emit({report.GetErrorCode(), source, line, {}});
    throw report;
}

void ThrowLastError(const char* source, int line)
{
    uint32_t error = platform::LastWinError();
    // A last error of 0 is replaced by kGenFailure so that the thrown report always carries a
    // failure code.
    ThrowWin32(error == 0 ? winerr::kGenFailure : error, source, line);
}

void ThrowIfFailed(HRESULT hr, const char* source, int line)
{
    // Success codes return silently, with no report.
    if (!Failed(hr))
        return;
    FailureReport report(hr, source, line);
    Emit({hr, source, line, {}});
    throw report;
}

void ReportFailure(HRESULT hr, const char* source, int line, const char* format, ...)
{
    va_list args;
    va_start(args, format);
    std::string message = FormatV(format, args);
    va_end(args);
    Emit({hr, source, line, message});
}

HRESULT ReportCaughtException(const char* source, int line, bool failFast)
{
    HRESULT hr = kUnhandledExceptionHr;
    std::string message;
    try {
        // Rethrows the exception in flight so it can be sorted by type; with none in flight, the
        // language calls std::terminate.
        throw;
    } catch (const FailureReport& report) {
        hr = report.GetErrorCode();
    } catch (const std::bad_alloc&) {
        // Out of memory gets its own code with no message; a standard exception keeps the
        // unhandled code and carries its what() text.
        hr = kE_OUTOFMEMORY;
    } catch (const std::exception& e) {
        message = std::string("std::exception: ") + e.what();
    } catch (...) {
        if (failFast) {
            Emit({kUnhandledExceptionHr, source, line, "unknown exception: fail-fast"});
            std::abort();
        }
        message = "unknown exception";
    }
    Emit({hr, source, line, message});
    return hr;
}

FailureSink SetFailureSink(FailureSink sink)
{
    std::lock_guard lock(g_sinkLock);
    // The swap hands back the previous sink; an empty sink makes Emit use the debugger output
    // again.
    std::swap(g_sink, sink);
    return sink;
}
