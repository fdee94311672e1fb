/*
 * Decides whether the core may read a file by comparing lexically normalized paths, without
 * touching the disk. A relative path is first joined to the home directory. The result must lie at
 * or below the home folder, or at or below one of the absolute folders listed in SAFE_PATHS. That
 * list is split and normalized once, on first use, and kept for the life of the process.
 */
#include "SafePaths.h"

#include <filesystem>
#include <vector>

#include "SystemText.h"

namespace velmor::standin {

namespace fs = std::filesystem;

namespace {

// The system's path-list separator, as in PATH.
#ifdef _WIN32
constexpr char kListSeparator = ';';
#else
constexpr char kListSeparator = ':';
#endif

// Normal form of a folder, without a separator at its end.
fs::path Folder(const fs::path& path)
{
    fs::path folder = path.lexically_normal();
    // A trailing separator leaves an empty file name, so "/a/b/" becomes "/a/b" and both spellings
    // compare alike; the root "/" has no relative part and stays as it is.
    if (!folder.has_filename() && folder.has_relative_path())
        folder = folder.parent_path();
    return folder;
}

// Read once: a core takes its environment at start.
const std::vector<fs::path>& SafeFolders()
{
    static const std::vector<fs::path> folders = [] {
        std::vector<fs::path> list;
        const std::string text = EnvironmentValue("SAFE_PATHS").value_or(std::string());
        size_t start = 0;
        while (start <= text.size()) {
            size_t end = text.find(kListSeparator, start);
            if (end == std::string::npos)
                end = text.size();
            const fs::path entry = PathFromUtf8(text.substr(start, end - start));
            if (entry.is_absolute())
                list.push_back(Folder(entry));
            start = end + 1;
        }
        return list;
    }();
    return folders;
}

bool Below(const fs::path& folder, const fs::path& full)
{
    // Paths with different roots give an empty relative path (false); the folder itself gives "."
    // (true); "/home/v" against "/home/u" gives "../v" (false).
    const fs::path rel = full.lexically_relative(folder);
    return !rel.empty() && *rel.begin() != "..";
}

} // namespace

std::string ResolveBelowHome(const std::string& home, const std::string& path)
{
    const fs::path given = PathFromUtf8(path);
    return Utf8FromPath((given.is_absolute() ? given : PathFromUtf8(home) / given).lexically_normal());
}

bool IsSafePath(const std::string& home, const std::string& path)
{
    const fs::path full = PathFromUtf8(ResolveBelowHome(home, path));
    if (Below(Folder(PathFromUtf8(home)), full))
        return true;
    for (const fs::path& folder : SafeFolders())
        if (Below(folder, full))
            return true;
    return false;
}

} // namespace velmor::standin
