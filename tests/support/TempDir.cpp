/*
 * Creates and removes per-test temporary folders, and reads and writes files by UTF-8 paths. On
 * Linux each folder name starts with velmor-test-, the process id and a dash.
 * RemoveLeftoversOfEndedTests, called from every TempDir constructor but run once per process,
 * uses that to delete folders of ended test processes. On Windows the names are random and no
 * sweep runs.
 */
#include "TempDir.h"

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <mutex>
#include <stdexcept>

#ifndef _WIN32
#include <csignal>
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace velmor::test {

#ifndef _WIN32
namespace {

// The prefixes of what test processes leave in the temporary folder.
constexpr const char* kLeftoverPrefixes[] = {"velmor-test-", "velmor-child-"};

// The id of the process that made name (prefix, id, "-"), or 0 when it is not such a name.
pid_t MakerOf(const std::string& name)
{
    // For example, "velmor-test-4242-Xy12Ab" gives 4242, while "velmor-test--x" and
    // "velmor-test-12a-" give 0.
    for (const char* prefix : kLeftoverPrefixes) {
        const std::string p = prefix;
        if (name.rfind(p, 0) != 0)
            continue;
        size_t end = name.find('-', p.size());
        if (end == std::string::npos || end == p.size())
            return 0;
        const std::string digits = name.substr(p.size(), end - p.size());
        // Allowing at most nine digits keeps the value within the ranges of stol and pid_t.
        if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 9)
            return 0;
        return static_cast<pid_t>(std::stol(digits));
    }
    return 0;
}

} // namespace

std::string TempBase()
{
    const char* base = std::getenv("TMPDIR");
    return base && *base ? base : "/tmp";
}

std::string TestFilePrefix(const std::string& prefix)
{
    return prefix + std::to_string(getpid()) + "-";
}

void RemoveLeftoversOfEndedTests()
{
    static std::once_flag once;
    std::call_once(once, [] {
        std::error_code ec;
        for (const auto& entry : std::filesystem::directory_iterator(TempBase(), ec)) {
            const std::string name = entry.path().filename().string();
            const pid_t maker = MakerOf(name);
            struct stat st {};
            // lstat does not follow a link, so only entries this user owns directly are
            // considered.
            if (maker <= 0 || lstat(entry.path().c_str(), &st) != 0 || st.st_uid != geteuid())
                continue;
            // kill with signal 0 only asks whether the process exists. Only ESRCH proves it has
            // ended, and an id reused by a running process keeps the entry.
            if (kill(maker, 0) == 0 || errno != ESRCH)
                continue; // still running (or not ours to ask about): its own to remove
            std::error_code removeEc;
            // Adding owner rights lets remove_all enter and empty a folder a test left read-only,
            // and errors are ignored.
            std::filesystem::permissions(entry.path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add | std::filesystem::perm_options::nofollow,
                                         removeEc);
            std::filesystem::remove_all(entry.path(), removeEc);
        }
    });
}
#endif

TempDir::TempDir()
{
#ifdef _WIN32
    // A fresh name below the user's temporary folder, taken by creating it.
    std::filesystem::path base = std::filesystem::temp_directory_path();
    std::random_device random;
    // create_directory fails for an existing name, so a name is only taken by the attempt that
    // creates it. After 100 failures the constructor throws.
    for (int attempt = 0; attempt < 100 && path_.empty(); ++attempt) {
        std::filesystem::path candidate = base / ("velmor-test-" + std::to_string(random()));
        std::error_code ec;
        if (std::filesystem::create_directory(candidate, ec)) {
            const std::u8string name = candidate.u8string();
            path_.assign(name.begin(), name.end());
        }
    }
    if (path_.empty())
        throw std::runtime_error("cannot create a temporary folder");
#else
    RemoveLeftoversOfEndedTests();
    std::string pattern = TempBase() + "/" + TestFilePrefix("velmor-test-") + "XXXXXX";
    // mkdtemp replaces the six X's in place and creates the folder with mode 0700.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("mkdtemp failed");
    path_ = pattern;
#endif
}

TempDir::~TempDir()
{
    std::error_code ec;
    // Only the top folder gets its rights back before removal, and all errors are swallowed so
    // destruction never throws.
    std::filesystem::permissions(Utf8Path(path_), std::filesystem::perms::owner_all,
                                 std::filesystem::perm_options::add, ec);
    std::filesystem::remove_all(Utf8Path(path_), ec);
}

std::string TempDir::file(const std::string& name) const
{
    return path_ + "/" + name;
}

std::string ReadFile(const std::string& path)
{
    // A file that cannot be opened reads as an empty string.
    std::ifstream in(Utf8Path(path), std::ios::binary);
    std::ostringstream out;
    out << in.rdbuf();
    return out.str();
}

void WriteFile(const std::string& path, const std::string& content)
{
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out << content;
    if (!out)
        throw std::runtime_error("cannot write " + path);
}

std::filesystem::path Utf8Path(const std::string& path)
{
    // Taking the bytes as char8_t makes the path decode them as UTF-8 rather than in the system's
    // narrow encoding.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

void MakeFolders(const std::string& path)
{
    std::error_code ec;
    // An existing folder is not an error; only a failure to create one throws.
    std::filesystem::create_directories(Utf8Path(path), ec);
    if (ec)
        throw std::runtime_error("cannot create " + path + ": " + ec.message());
}

} // namespace velmor::test
