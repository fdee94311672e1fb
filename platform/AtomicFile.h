#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace platform {

// Replaces the file at path with content as one step: the bytes go to a new file beside
// it (readable and writable by the owner only), which is flushed to disk and renamed over
// path. Readers see the old file or the new one, never a part; after a failure the old
// file is untouched and nothing of the attempt is left behind. 0 or the Windows error.
uint32_t ReplaceFileAtomically(const std::string& path, std::string_view content);

} // namespace platform
