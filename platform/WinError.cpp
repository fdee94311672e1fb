#include "WinError.h"

#include <cerrno>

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
    return ErrnoToWinError(errno);
}

} // namespace platform
