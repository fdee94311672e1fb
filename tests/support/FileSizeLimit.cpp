/*
 * Only the soft file-size limit is lowered, and SIGXFSZ is ignored, so an over-long write fails
 * instead of ending the process; the destructor restores both.
 */
#include "FileSizeLimit.h"

#include <csignal>

namespace velmor::test {

FileSizeLimit::FileSizeLimit(rlim_t bytes)
{
    previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    getrlimit(RLIMIT_FSIZE, &previous_);
    rlimit limited = previous_;
    limited.rlim_cur = bytes;
    ok_ = setrlimit(RLIMIT_FSIZE, &limited) == 0;
}

FileSizeLimit::~FileSizeLimit()
{
    setrlimit(RLIMIT_FSIZE, &previous_);
    std::signal(SIGXFSZ, previousHandler_);
}

} // namespace velmor::test
