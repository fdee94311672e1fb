#pragma once

#include <string>

namespace velmor::test {

// A folder on a file system that is full, for writes that fail as on a full disk: a small
// tmpfs mounted over the folder in a mount namespace of the test process's own, so that
// nothing outside the process sees it and it goes with the process however it ends. The
// namespace is made at construction, which must come before any thread (a fixture's first
// base or member): the threads started afterwards share it. Needs root; ok() says whether
// the system allowed it.
class FullFileSystem final {
public:
    FullFileSystem();
    ~FullFileSystem();
    FullFileSystem(const FullFileSystem&) = delete;
    FullFileSystem& operator=(const FullFileSystem&) = delete;

    bool ok() const { return isolated_; }
    // Mounts the small file system over folder (what the folder held is hidden meanwhile);
    // false when that fails.
    bool MountOver(const std::string& folder);
    // Uses up what is left of it with one file; false when it did not fill.
    bool Fill();
    // Takes the small file system away again, with all it holds.
    void Unmount();

private:
    bool isolated_ = false;
    std::string mounted_;
};

} // namespace velmor::test
