#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// Files by path: the one way the program outside this layer opens, reads, writes, renames
// and removes them. Paths are UTF-8 here and reach Windows as UTF-16, so every folder name
// Windows allows works (a narrow path given to the C or C++ library would pass through the
// system's code page there). Errors are Windows error numbers, 0 on success (WinError.h).
namespace platform {

class File final {
public:
    enum class Mode {
        kRead, // an existing file, read from its start
        kReadAppend, // an existing file, read from its start; every write goes to its end
        kAppend, // written at its end only; created when missing
    };

    File() = default;
    ~File();
    File(const File&) = delete;
    File& operator=(const File&) = delete;

    // Other opens of the file, in this process or another, may read, write or remove it
    // meanwhile. A file this creates is the user's alone (mode 0600; on Windows the user,
    // the system and the administrators, nothing inherited).
    uint32_t Open(const std::string& path, Mode mode);
    bool IsOpen() const { return handle_ != -1; }
    void Close();

    // Up to size bytes into buffer; the count, 0 at the end. error is 0 or why it stopped.
    size_t Read(char* buffer, size_t size, uint32_t& error);
    uint32_t Write(std::string_view bytes);

private:
    int handle_ = -1;
    bool append_ = false; // Windows: writes are put at the end by this layer
};

// The whole file; nothing is changed in content on failure.
uint32_t ReadWholeFile(const std::string& path, std::string& content);
// Removes a file, or a link itself (never what it points to); never a folder.
uint32_t RemoveFile(const std::string& path);
// Renames from over to, replacing a file that is there.
uint32_t RenameFile(const std::string& from, const std::string& to);
// The size of a file (not a folder), links followed.
uint32_t FileSize(const std::string& path, uint64_t& size);

} // namespace platform
