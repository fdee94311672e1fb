#include "Logger.h"

#include <cstdarg>
#include <cstdio>
#include <ctime>

#include "platform/Debugger.h"
#include "platform/FileSystem.h"

namespace {

const char* LevelTag(int level)
{
    switch (level) {
    case Logger::kInfo: return "[INFO]    ";
    case Logger::kWarning: return "[WARNING] ";
    case Logger::kError: return "[ERROR]   ";
    default: return "";
    }
}

std::string StartLine()
{
    return std::string("[Velmor] ") + LoggerSourceText() + " " + LogTimestamp() + " : === Start logging ===";
}

void WriteConsole(const std::string& text)
{
    std::fwrite(text.data(), 1, text.size(), stdout);
}

} // namespace

const char* LoggerSourceText()
{
    return __FILE__;
}

std::string LogTimestamp()
{
    std::time_t now = std::time(nullptr);
    std::tm local {};
    localtime_r(&now, &local);
    char buf[64];
    size_t n = std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S", &local);
    return std::string(buf, n);
}

Logger::Logger()
{
    std::lock_guard lock(lock_);
    WriteConsole(StartLine() + "\n");
    std::fflush(stdout);
    Publish(this);
}

Logger::~Logger()
{
    std::lock_guard lock(lock_);
    file_.Close();
    std::fflush(stdout);
}

void Logger::Open(std::string path)
{
    std::lock_guard lock(lock_);
    mode_ = 2;
    // Only the default file is supported: no caller passes a path of its own.
    if (path.empty())
        path_ = platform::CurrentDirectory() + "/log/log.txt";
    leastConsoleLevel_ = 1;
    std::string start = StartLine() + "\n";
    // Append; the folder "log" is not created, so without it the stream stays closed and
    // file output is silently lost.
    if (!path_.empty() && !file_.IsOpen())
        file_.Open(path_, platform::File::Mode::kAppend);
    if (file_.IsOpen())
        file_.Write(start);
    WriteConsole(start);
    std::fflush(stdout);
}

void Logger::Log(std::string message, int level)
{
    std::string line = std::string(LevelTag(level)) + LoggerSourceText() + " " + LogTimestamp() + " : " + message + "\n";
    std::lock_guard lock(lock_);
    Write(line, level >= leastConsoleLevel_ && mode_ != 0, mode_ != 1);
}

void Logger::Write(const std::string& line, bool toConsole, bool toFile)
{
    // Each line goes out whole and at once: a program that is killed loses nothing of
    // what it logged.
    if (toConsole) {
        WriteConsole(line);
        std::fflush(stdout);
    }
    if (toFile && file_.IsOpen())
        file_.Write(line);
}

void Logger::Debug(std::string)
{
}

std::string Logger::Path() const
{
    std::lock_guard lock(lock_);
    return path_;
}

void Logger::PrintGreen(const char* format, ...)
{
    char buf[256];
    va_list args;
    va_start(args, format);
    std::vsnprintf(buf, sizeof buf, format, args);
    va_end(args);
    // The text itself goes to the debugger output; the console only changes colour.
    platform::PrintGreenToConsole("");
    platform::DebugOutput(buf);
}

namespace {

void ToTheLog(void (Logger::*write)(std::string), std::string message)
{
    if (Logger* log = Logger::getSingletonPtr())
        (log->*write)(std::move(message));
}

} // namespace

void LogDebug(std::string message)
{
    ToTheLog(&Logger::Debug, std::move(message));
}

void LogInfo(std::string message)
{
    ToTheLog(&Logger::Info, std::move(message));
}

void LogWarning(std::string message)
{
    ToTheLog(&Logger::Warning, std::move(message));
}

void LogError(std::string message)
{
    ToTheLog(&Logger::Error, std::move(message));
}
