#pragma once

#include <sys/resource.h>

namespace velmor::test {

// Lets this process write files of at most a few bytes, so a write stops half-way as on
// a full disk; the limit is lifted again at the end of the scope.
class FileSizeLimit final {
public:
    explicit FileSizeLimit(rlim_t bytes);
    ~FileSizeLimit();
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool ok() const { return ok_; }

private:
    rlimit previous_{};
    void (*previousHandler_)(int) = nullptr;
    bool ok_ = false;
};

} // namespace velmor::test
