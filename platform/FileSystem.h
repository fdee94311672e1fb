#pragma once

#include <cstdint>
#include <string>

#include "DataFolder.h"

// Files and folders as the program uses them. Paths are UTF-8 here; every function that
// can fail gives a Windows error number (0 on success), see WinError.h.
namespace platform {

std::string CurrentDirectory();
bool SetCurrentDirectory(const std::string& path);

// Full path of the running program.
std::string ModulePath();
// The folder of the running program, ending with the system's separator; empty when unknown.
std::string ModuleFolder();

// The user's roaming application-data folder, ending with "/".
std::string RoamingAppDataDir();

// Status of a path, links followed: 0 and whether it is a directory, or the error.
uint32_t PathStatus(const std::string& path, bool& isDirectory);

// Creates one folder that is the user's alone (it holds the user's settings and secrets):
// mode 0700, or on Windows an explicit access list for the user, the system and the
// administrators that what it holds inherits.
uint32_t MakeDirectory(const std::string& path);

// Creates the file when it is missing, readable and writable by its owner only whatever
// the umask (on Windows: the user, the system and the administrators, nothing inherited);
// a link is never followed to create a file. With truncate it also empties the file and
// makes an existing one owner-only; a link there is refused, not written through.
uint32_t CreateOwnerOnlyFile(const std::string& path, bool truncate);

// Opens a folder for writing with read sharing only, the instance lock: while one such
// open is held, any other (also in this process) fails with kSharingViolation. The
// descriptor is deliberately never closed: the lock lasts until the process ends. held,
// when given, receives which folder the lock is on.
uint32_t OpenDirectoryLocked(const std::string& path, FolderId* held = nullptr);
// The same open, let go at once: 0 when nobody holds the folder, else as above.
uint32_t TestDirectoryLock(const std::string& path);

} // namespace platform
