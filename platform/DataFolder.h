#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

// Whether a portable "Data" folder may hold the user's data. It is trusted as far as the
// folder that holds the program is, never further: refused only where it would hand
// someone a power they do not already have through the program's folder (whoever can
// change the program can change what it does anyway).
namespace platform {

// Someone the rule is about. The user, administrators and the system are never named:
// they are trusted.
struct Principal {
    enum class Kind {
        kUser,
        kGroup,
        kSignedIn, // every signed-in user (Windows' Authenticated Users)
        kEveryone, // anyone, signed in or not
    };
    Kind kind = Kind::kUser;
    std::string id; // the system's number or SID, as text
    std::string name; // for the log
    std::vector<std::string> members; // a group's users (their ids), where the system lists them

    bool operator==(const Principal& other) const { return kind == other.kind && id == other.id; }
};

// Someone who can change what a path names: write into the folder, or rename it (or a
// folder on its way from the root) away and put something else in its place.
struct Change {
    enum class Way { kWrite, kRename };
    Principal who;
    Way way = Way::kWrite;
    std::string folder; // the folder written to, or the one that can be renamed or emptied
    std::string detail; // what gives the power (a mode, an access right), for the log
};

// What a check reads about a folder reached by a path.
struct FolderFacts {
    std::string path; // the folder as it was named
    // False on a volume that keeps no owners or access lists (FAT, exFAT): nothing below is
    // known there, and whoever holds the volume has it all.
    bool accessLists = true;
    // Reached through a link, junction or mount point that someone not trusted made.
    std::optional<Principal> linkMaker;
    // Set when someone not trusted owns the folder.
    std::optional<Principal> owner;
    std::vector<Change> changes;
};

// The folder a path reached, whatever the path: the same value for the same folder.
struct FolderId {
    uint64_t volume = 0;
    uint64_t index = 0;
    bool operator==(const FolderId& other) const = default;
};

struct DataFolderVerdict {
    bool use = false;
    std::string rule; // which rule refused it: "link", "owner", "writers" or "rename"
    std::string folder; // the folder that rule is about
    std::string why; // a sentence for the log
};

// The rule, on the facts alone. programFolder names the program's folder in the log.
DataFolderVerdict JudgeDataFolder(const FolderFacts& data, const FolderFacts& program, const std::string& programFolder);

// Reads the facts of the folder at path (links followed, who made them noted) and the
// identity of the folder it read them from. False with why when it cannot be read.
bool ReadFolderFacts(const std::string& path, FolderFacts& facts, FolderId& id, std::string& why);

struct DataFolderCheck {
    bool use = false;
    std::string why; // when it is not used: the rule and the folder
    FolderId id; // the folder that was judged, to be held
};

// Reads the facts of the data folder and of the program's folder and judges them.
DataFolderCheck CheckDataFolder(const std::string& path, const std::string& programFolder);

} // namespace platform
