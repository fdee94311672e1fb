#pragma once

// Windows only: the facts of a folder read from security descriptors, so that the same
// reading serves the folders on disk and descriptors written by hand.
#include <string>
#include <vector>

#include <windows.h>

#include "DataFolder.h"

namespace platform {

// A descriptor met on the way to a folder, with what it is asked for.
struct FolderSecurity {
    enum class Role {
        kFolder, // the folder itself: its owner, and who may write to it
        kAbove, // a folder on its way from the root: who may rename it or an entry of it
        kLink, // the link, junction or mount point through which the folder is reached: who made it
    };
    Role role = Role::kFolder;
    std::string path;
    PSECURITY_DESCRIPTOR descriptor = nullptr;
};

// The facts the descriptors give, the trusted (see IsTrustedSid) left out.
FolderFacts FactsFromDescriptors(const std::string& path, const std::vector<FolderSecurity>& chain);

// The folders above a path up to the root of its drive or share (the root included),
// nearest first.
std::vector<std::wstring> FoldersAbove(std::wstring path);

} // namespace platform
