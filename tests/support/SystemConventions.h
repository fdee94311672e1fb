#pragma once

#include <cstdint>
#include <optional>
#include <string>

// What differs between the systems where a test compares with it, in one place: the tests
// name these rather than asking which system they run on.
namespace velmor::test {

#ifdef _WIN32
// The variable that names the user's roaming folder, and how the program joins a folder
// and a name there.
inline constexpr char kRoamingVariable[] = "APPDATA";
inline constexpr char kPathJoin[] = "\\";
// Between the folders of a list such as PATH or SAFE_PATHS.
inline constexpr char kPathListSeparator[] = ";";
// Where a line written as text ends.
inline constexpr char kTextLineEnd[] = "\r\n";
// An end the platform gives the new file of a replacement (platform/AtomicFile.h).
inline constexpr char kUnfinishedReplacement[] = ".tmp-0a1b2c3d4e5f";
#else
inline constexpr char kRoamingVariable[] = "XDG_CONFIG_HOME";
inline constexpr char kPathJoin[] = "/";
inline constexpr char kPathListSeparator[] = ":";
inline constexpr char kTextLineEnd[] = "\n";
inline constexpr char kUnfinishedReplacement[] = ".tmp-Ab12Cd";
#endif

// What the parent sees of a process's exit code: the whole code on Windows, its lowest
// byte elsewhere.
inline int ExitStatusOf(uint32_t code)
{
#ifdef _WIN32
    return static_cast<int>(code);
#else
    return static_cast<int>(code & 0xFF);
#endif
}

// A file's access mode bits (0600, say), where the system has them: nothing on Windows.
std::optional<unsigned> FileModeBits(const std::string& path);
// Lets the file at path run as a program: its mode on Linux; any file may on Windows.
void MakeRunnable(const std::string& path);

// Nothing can write the file at path until the end of the scope, as a user meets it on each
// system: on Linux this process may write no file past a few bytes (a full disk); on
// Windows another program holds the file open (an editor, a virus scanner), so it must be
// there beforehand. ok() tells whether it could be done.
class WritesRefused final {
public:
    explicit WritesRefused(const std::string& path);
    ~WritesRefused();
    WritesRefused(const WritesRefused&) = delete;
    WritesRefused& operator=(const WritesRefused&) = delete;
    bool ok() const { return ok_; }

private:
    struct Hold;
    Hold* hold_ = nullptr;
    bool ok_ = false;
};

} // namespace velmor::test
