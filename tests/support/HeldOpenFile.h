#pragma once

#include <string>

namespace velmor::test {

// Windows sets no limit on the size of a process's files, which the Linux tests use for a
// write that fails (FileSizeLimit.h): there a file another program holds open (an editor,
// a virus scanner) is the failure a user meets. Holds path (UTF-8) open for reading, shared
// for reading only, so nothing can write, replace or remove it until the end of the scope.
// Windows only.
class HeldOpenFile final {
public:
    explicit HeldOpenFile(const std::string& path);
    ~HeldOpenFile();
    HeldOpenFile(const HeldOpenFile&) = delete;
    HeldOpenFile& operator=(const HeldOpenFile&) = delete;
    bool ok() const { return handle_ != nullptr; }

private:
    void* handle_ = nullptr;
};

} // namespace velmor::test
