/*
 * Redirects descriptor 1 to a file in its own temporary folder and later restores it from a saved
 * duplicate.
 */
#include "StdoutToFile.h"

#include <cstdio>

#ifdef _WIN32 // the C run-time's names for its descriptors' copies
#include <io.h>
#define dup _dup
#define dup2 _dup2
#define close _close
#define fileno _fileno
#else
#include <unistd.h>
#endif

namespace velmor::test {

StdoutToFile::StdoutToFile()
{
    // Flushing first sends earlier buffered output to the original destination.
    std::fflush(stdout);
    FILE* file = std::fopen(dir_.file("stdout").c_str(), "wb");
    if (!file)
        return;
    saved_ = dup(1);
    if (saved_ >= 0 && dup2(fileno(file), 1) < 0) {
        close(saved_);
        saved_ = -1;
    }
    // Descriptor 1 now keeps the file open, so the FILE can be closed.
    std::fclose(file);
}

StdoutToFile::~StdoutToFile()
{
    if (saved_ < 0)
        return;
    std::fflush(stdout);
    dup2(saved_, 1);
    close(saved_);
}

std::string StdoutToFile::Text() const
{
    // Pushes stdio's buffered text into the file before it is read.
    std::fflush(stdout);
    return ReadFile(dir_.file("stdout"));
}

} // namespace velmor::test
