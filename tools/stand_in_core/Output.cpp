#include "Output.h"

#include <cstdio>
#include <mutex>

namespace velmor::standin {

namespace {
std::mutex g_outputMutex;
}

void PrintLine(const std::string& line)
{
    std::lock_guard lock(g_outputMutex);
    // A closed terminal makes writes fail; the core keeps running regardless.
    std::fwrite(line.data(), 1, line.size(), stdout);
    std::fputc('\n', stdout);
    std::fflush(stdout);
}

} // namespace velmor::standin
