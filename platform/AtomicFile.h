#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace platform {

// Replaces the file at path with content as one step: the bytes go to a new file beside
// it (readable and writable by the owner only), which is flushed to disk and renamed over
// path. Readers see the old file or the new one, never a part; after a failure the old
// file is untouched and nothing of the attempt is left behind. The new file is always
// one this call made: its name is new, and nothing there (a link, a file someone else
// prepared) is followed or reused. 0 or the Windows error.
uint32_t ReplaceFileAtomically(const std::string& path, std::string_view content);

// Removes the new files of replacements in the folder that never ended (the process was
// killed while writing): "<name>.tmp-" and the random part, for the given names only (the
// files the program writes there), never a file of the user's that looks alike. Only
// while no other process replaces files there (its lock held).
void RemoveUnfinishedReplacements(const std::string& folder, const std::vector<std::string>& names);

// The same replacement with the content written piece by piece, so that it never has to
// be held whole: the new file is made at construction, Write appends (after a failure it
// writes nothing more and keeps the first error), Commit flushes, closes and renames.
// Destroyed without a successful Commit, it removes the new file and path stays as it was.
class AtomicFileWriter final {
public:
    explicit AtomicFileWriter(const std::string& path);
    ~AtomicFileWriter();
    AtomicFileWriter(const AtomicFileWriter&) = delete;
    AtomicFileWriter& operator=(const AtomicFileWriter&) = delete;

    void Write(std::string_view bytes);
    // 0 once path holds the new content, else the first error.
    uint32_t Commit();
    uint32_t Error() const { return error_; }

private:
    void Discard();

    std::string path_;
    std::string temp_;
    int fd_ = -1;
    uint32_t error_ = 0;
};

} // namespace platform
