/*
 * Windows side: no mode bits, nothing to make runnable, and writes are refused by holding the file
 * open.
 */
#include "SystemConventions.h"

#include "HeldOpenFile.h"

namespace velmor::test {

struct WritesRefused::Hold {
    explicit Hold(const std::string& path) : file(path) {}
    HeldOpenFile file;
};

std::optional<unsigned> FileModeBits(const std::string&)
{
    return std::nullopt;
}

void MakeRunnable(const std::string&) {}

// hold_ precedes ok_ in declaration, so the held file is opened before ok_ asks it.
WritesRefused::WritesRefused(const std::string& path) : hold_(new Hold(path)), ok_(hold_->file.ok()) {}

WritesRefused::~WritesRefused()
{
    delete hold_;
}

} // namespace velmor::test
