#include "WinError.h"

#include <cerrno>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

uint32_t ErrnoToWinError(int err)
{
    switch (err) {
    case 0: return winerr::kSuccess;
    case ENOENT: return winerr::kFileNotFound;
    case ENOTDIR: return winerr::kPathNotFound;
    case EACCES:
    case EPERM: return winerr::kAccessDenied;
    case EROFS: return winerr::kWriteProtect;
    case EWOULDBLOCK: return winerr::kSharingViolation;
    case EBUSY:
    case ETXTBSY: return winerr::kSharingViolation;
    case EEXIST: return winerr::kAlreadyExists;
    case ENAMETOOLONG: return winerr::kFilenameExcedRange;
    case EINVAL: return winerr::kInvalidParameter;
    case EBADF: return winerr::kInvalidHandle;
    case EMFILE:
    case ENFILE: return winerr::kTooManyOpenFiles;
    case ENOMEM: return winerr::kNotEnoughMemory;
#ifdef EDQUOT
    case EDQUOT:
#endif
    case ENOSPC: return winerr::kDiskFull;
    case EPIPE: return winerr::kBrokenPipe;
    case ENOTEMPTY: return winerr::kDirNotEmpty;
    case EISDIR: return winerr::kDirectory;
    case EILSEQ: return winerr::kNoUnicodeTranslation;
    case ETIMEDOUT: return winerr::kTimeout;
    case ELOOP: return winerr::kInvalidName;
    default: return winerr::kGenFailure;
    }
}

uint32_t LastWinError()
{
#ifdef _WIN32
    // The system's own error of the thread's last failed call.
    return GetLastError();
#else
    return ErrnoToWinError(errno);
#endif
}

} // namespace platform
