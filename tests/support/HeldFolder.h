#pragma once

#include <string>

namespace velmor::test {

// Holds a folder the way a running program holds its data folder (the instance lock of
// platform::OpenDirectoryLocked), until the end of the scope; the folder can be removed
// afterwards.
class HeldFolder final {
public:
    explicit HeldFolder(const std::string& path);
    ~HeldFolder();
    HeldFolder(const HeldFolder&) = delete;
    HeldFolder& operator=(const HeldFolder&) = delete;
    bool ok() const { return held_; }

private:
    bool held_ = false;
    long long handle_ = -1;
};

} // namespace velmor::test
