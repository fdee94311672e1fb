#pragma once

#include <filesystem>
#include <string>

namespace velmor::test {

// A fresh folder under $TMPDIR (or /tmp), removed with everything in it on destruction.
class TempDir final {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::string& path() const { return path_; }
    // path() + "/" + name
    std::string file(const std::string& name) const;

private:
    std::string path_;
};

#ifndef _WIN32
// $TMPDIR, or /tmp.
std::string TempBase();
// prefix + this process's id + "-": the start of the names of the temporary folders and
// files a test process makes, so that what one left behind is known as such.
std::string TestFilePrefix(const std::string& prefix);
// Removes (once per process) the temporary folders and files of test processes that have
// ended without removing them (killed at a time-out, crashed), this user's only; anything
// of a process that still runs stays.
void RemoveLeftoversOfEndedTests();
#endif

// Paths are UTF-8 text, as in the program; on Windows they reach the system as UTF-16.
std::string ReadFile(const std::string& path);
void WriteFile(const std::string& path, const std::string& content);
std::filesystem::path Utf8Path(const std::string& path);
// Creates the folder and the missing ones above it.
void MakeFolders(const std::string& path);

} // namespace velmor::test
