#include "AccessLog.h"

#include <ctime>

namespace velmor::testservice {

namespace {

// A path is outside input: keep one request on one line whatever bytes it holds.
std::string Printable(const std::string& text)
{
    std::string out = text;
    for (char& c : out) {
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7f)
            c = '?';
    }
    return out;
}

} // namespace

AccessLog::~AccessLog()
{
    if (file_)
        std::fclose(file_);
}

bool AccessLog::open(const std::string& path)
{
    // Lines end with "\n" on every system.
    file_ = std::fopen(path.c_str(), "abe");
    return file_ != nullptr;
}

void AccessLog::write(const std::string& method, const std::string& path, const std::string& outcome)
{
    if (!file_)
        return;
    std::time_t now = std::time(nullptr);
    std::tm utc{};
    gmtime_r(&now, &utc);
    char stamp[32];
    std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &utc);
    std::lock_guard lock(mutex_);
    std::fprintf(file_, "%s %s %s %s\n", stamp, Printable(method).c_str(), Printable(path).c_str(), outcome.c_str());
    std::fflush(file_);
}

} // namespace velmor::testservice
