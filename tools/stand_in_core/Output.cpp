#include "Output.h"

#include <cstdio>
#include <mutex>

#include "SystemText.h"

namespace velmor::standin {

namespace {

std::mutex g_outputMutex;

// Opened on the first line; nullptr when the variable is not set or the file cannot be opened.
std::FILE* Transcript()
{
    static std::FILE* file = [] {
        const std::string path = EnvironmentValue(kTranscriptVariable).value_or(std::string());
        if (path.empty())
            return static_cast<std::FILE*>(nullptr);
#ifdef _WIN32
        return _wfopen(PathFromUtf8(path).c_str(), L"a");
#else
        return std::fopen(path.c_str(), "a");
#endif
    }();
    return file;
}

void AppendToTranscript(const std::string& line)
{
    if (std::FILE* file = Transcript()) {
        std::fwrite(line.data(), 1, line.size(), file);
        std::fputc('\n', file);
        std::fflush(file);
    }
}

} // namespace

void PrintLine(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    // A closed terminal makes writes fail; the core keeps running regardless.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
    AppendToTranscript(line);
}

void NoteExit(int code)
{
    std::lock_guard lock(g_outputMutex);
    AppendToTranscript("exit " + std::to_string(code));
}

} // namespace velmor::standin
