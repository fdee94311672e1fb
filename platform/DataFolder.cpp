// The facts of a folder as a POSIX system gives them: owners, modes and the sticky bit of
// the folder and of every folder on its way from the root.
#include "DataFolder.h"

#include "WinError.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstdio>
#include <string>

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

namespace platform {

namespace {

// The user and the system's own account; everyone else has to be judged.
bool Trusted(uid_t uid)
{
    return uid == 0 || uid == geteuid();
}

Principal User(uid_t uid)
{
    Principal user{Principal::Kind::kUser, std::to_string(uid), {}, {}};
    const passwd* entry = getpwuid(uid);
    user.name = entry ? "user " + std::string(entry->pw_name) + " (uid " + user.id + ")" : "uid " + user.id;
    return user;
}

// The group with its members: those it lists and those whose own group it is.
Principal Group(gid_t gid)
{
    Principal group{Principal::Kind::kGroup, std::to_string(gid), {}, {}};
    const ::group* entry = getgrgid(gid);
    group.name = entry ? "group " + std::string(entry->gr_name) + " (gid " + group.id + ")" : "gid " + group.id;
    for (char** member = entry ? entry->gr_mem : nullptr; member && *member; ++member)
        if (const passwd* user = getpwnam(*member))
            group.members.push_back(std::to_string(user->pw_uid));
    setpwent();
    while (const passwd* user = getpwent())
        if (user->pw_gid == gid)
            group.members.push_back(std::to_string(user->pw_uid));
    endpwent();
    return group;
}

Principal Everyone()
{
    return Principal{Principal::Kind::kEveryone, "*", "every user", {}};
}

std::string ModeText(mode_t mode)
{
    char text[16];
    std::snprintf(text, sizeof text, "mode %04o", static_cast<unsigned>(mode & 07777));
    return text;
}

// A group none but the trusted are in (the user's own group, root's) opens nothing.
bool OnlyTrusted(const Principal& group)
{
    return std::all_of(group.members.begin(), group.members.end(),
        [](const std::string& uid) { return Trusted(static_cast<uid_t>(std::stoul(uid))); });
}

// Whoever the mode lets write into the folder, besides its owner.
void AddWriters(const struct stat& st, const std::string& folder, Change::Way way, FolderFacts& facts)
{
    if (st.st_mode & S_IWGRP) {
        Principal group = Group(st.st_gid);
        if (!OnlyTrusted(group))
            facts.changes.push_back(Change{std::move(group), way, folder, ModeText(st.st_mode)});
    }
    if (st.st_mode & S_IWOTH)
        facts.changes.push_back(Change{Everyone(), way, folder, ModeText(st.st_mode)});
}

std::string ParentOf(const std::string& path)
{
    const size_t slash = path.find_last_of('/');
    return slash == 0 || slash == std::string::npos ? "/" : path.substr(0, slash);
}

// Whoever can rename an entry of each folder from this one up to the root, and so put
// something else where the path leads: the folder's owner (who can always change its
// mode), and those who may write to it, unless it is sticky (there only an entry's owner
// renames it, and that owner is judged where the entry is).
bool AddRenamers(std::string folder, FolderFacts& facts, std::string& why)
{
    for (;;) {
        struct stat st {};
        if (lstat(folder.c_str(), &st) != 0) {
            why = folder + " cannot be looked up (error " + std::to_string(LastWinError()) + ")";
            return false;
        }
        if (!Trusted(st.st_uid))
            facts.changes.push_back(Change{User(st.st_uid), Change::Way::kRename, folder, "its owner"});
        if (!(st.st_mode & S_ISVTX))
            AddWriters(st, folder, Change::Way::kRename, facts);
        if (folder == "/")
            return true;
        folder = ParentOf(folder);
    }
}

// The folder's real path, with no link on the way.
bool RealPath(const std::string& path, std::string& real)
{
    char* resolved = realpath(path.c_str(), nullptr);
    if (!resolved)
        return false;
    real = resolved;
    free(resolved);
    return true;
}

std::string LookupError(const std::string& what)
{
    return what + " cannot be looked up (error " + std::to_string(LastWinError()) + ")";
}

} // namespace

bool ReadFolderFacts(const std::string& path, FolderFacts& facts, FolderId& id, std::string& why)
{
    facts = FolderFacts{};
    facts.path = path;
    std::string named = path;
    while (named.size() > 1 && named.back() == '/')
        named.pop_back();
    struct stat entry {};
    if (lstat(named.c_str(), &entry) != 0) {
        why = LookupError("it");
        return false;
    }
    // The folder itself, as it is opened; its path is checked to lead to this same one.
    const int fd = open(named.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        why = errno == ENOTDIR ? "it is not a folder" : LookupError("it");
        return false;
    }
    struct stat st {};
    std::string real;
    struct stat atReal {};
    const bool read = fstat(fd, &st) == 0 && RealPath(named, real) && lstat(real.c_str(), &atReal) == 0;
    if (!read)
        why = LookupError("it");
    close(fd);
    if (!read)
        return false;
    if (atReal.st_dev != st.st_dev || atReal.st_ino != st.st_ino) {
        why = "it changed while it was looked at";
        return false;
    }
    id = FolderId{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};

    // A link stands in the folder that holds it: whoever made it, and whoever can replace
    // it there, decides where the path leads.
    if (S_ISLNK(entry.st_mode)) {
        if (!Trusted(entry.st_uid))
            facts.linkMaker = User(entry.st_uid);
        std::string holder;
        if (!RealPath(ParentOf(named), holder)) {
            why = LookupError("the folder holding it");
            return false;
        }
        if (!AddRenamers(holder, facts, why))
            return false;
    }
    if (!Trusted(st.st_uid))
        facts.owner = User(st.st_uid);
    AddWriters(st, real, Change::Way::kWrite, facts);
    return real == "/" || AddRenamers(ParentOf(real), facts, why);
}

} // namespace platform
