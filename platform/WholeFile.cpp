/*
 * Reads a whole file through File in 16 KiB chunks and returns its error; content is replaced only
 * when no read failed.
 */
#include "File.h"

namespace platform {

uint32_t ReadWholeFile(const std::string& path, std::string& content)
{
    File file;
    if (uint32_t error = file.Open(path, File::Mode::kRead))
        return error;
    std::string all;
    char buffer[16384];
    uint32_t error = 0;
    while (size_t n = file.Read(buffer, sizeof buffer, error))
        all.append(buffer, n);
    if (error == 0)
        content = std::move(all);
    return error;
}

} // namespace platform
