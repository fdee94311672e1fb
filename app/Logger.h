#pragma once

#include <mutex>
#include <string>

#include "Singleton.h"
#include "platform/File.h"

// The process-wide log: standard output from creation, and after Open also the file
// "log/log.txt" under the program's folder (only when that folder exists).
class Logger final : public SSingleton<Logger> {
public:
    enum Level { kInfo = 1, kWarning = 2, kError = 3 };

    Logger();
    ~Logger() override;

    void Open(std::string path);
    void Log(std::string message, int level);
    void Info(std::string message) { Log(std::move(message), kInfo); }
    void Warning(std::string message) { Log(std::move(message), kWarning); }
    void Error(std::string message) { Log(std::move(message), kError); }
    void Debug(std::string message);

    static void PrintGreen(const char* format, ...) __attribute__((format(printf, 1, 2)));

    // Where the file goes (empty before Open).
    std::string Path() const;

private:
    void Write(const std::string& line, bool toConsole, bool toFile);

    mutable std::mutex lock_;
    platform::File file_;
    int mode_ = 1;
    std::string path_;
    int leastConsoleLevel_ = 0;
};

// A line for the process-wide log, dropped where there is none (before start-up made it,
// in tests that run without one).
void LogDebug(std::string message);
void LogInfo(std::string message);
void LogWarning(std::string message);
void LogError(std::string message);

// The local time as "%Y-%m-%d %H:%M:%S".
std::string LogTimestamp();

// The source text every line carries: the log writer's own source path.
const char* LoggerSourceText();
