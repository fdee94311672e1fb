/*
 * Linux side of the system conventions: file modes go through stat and chmod, and refused writes
 * come from a process-wide file size limit.
 */
#include "SystemConventions.h"

#include <sys/stat.h>

#include "FileSizeLimit.h"

namespace velmor::test {

struct WritesRefused::Hold {
    FileSizeLimit limit{64};
};

std::optional<unsigned> FileModeBits(const std::string& path)
{
    struct stat st {};
    if (stat(path.c_str(), &st) != 0)
        return 0u;
    return static_cast<unsigned>(st.st_mode & 07777);
}

void MakeRunnable(const std::string& path)
{
    chmod(path.c_str(), 0700);
}

// hold_ is declared before ok_, so the limit exists when ok_ reads it.
WritesRefused::WritesRefused(const std::string&) : hold_(new Hold), ok_(hold_->limit.ok()) {}

WritesRefused::~WritesRefused()
{
    delete hold_;
}

} // namespace velmor::test
