/*
 * Maps system errors onto Windows error numbers, so the rest of the program reports one kind of
 * code, and turns such a number into text for the log. On Windows the numbers are already native
 * and the text comes from the system's message table. Elsewhere errno goes through one switch, and
 * the text is found by running that switch over a fixed list of errno values and taking strerror
 * of the first match.
 */
#include "WinError.h"

#include <cerrno>
#include <cstring>

#ifdef _WIN32
#include <windows.h>
#endif

namespace platform {

// Several errno values fold onto one number (EACCES and EPERM both give kAccessDenied, EDQUOT and
// ENOSPC both give kDiskFull), so the mapping cannot be inverted exactly. Any value not listed
// becomes kGenFailure.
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
#ifdef ELIBBAD
    case ELIBBAD:
#endif
    case ENOEXEC: return winerr::kBadExeFormat;
    default: return winerr::kGenFailure;
    }
}

uint32_t LastWinError()
{
#ifdef _WIN32
    // The system's own error of the thread's last failed call.
    return GetLastError();
#else
    // Must run before anything else that can overwrite errno.
    return ErrnoToWinError(errno);
#endif
}

std::string WinErrorText(uint32_t error)
{
#ifdef _WIN32
    wchar_t* buffer = nullptr;
    DWORD length = FormatMessageW(FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&buffer), 0, nullptr);
    std::string text;
    if (length > 0 && buffer) {
        // The first call only measures the UTF-8 size and the second fills the string; a size of
        // zero leaves the text empty.
        int size = WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), nullptr, 0, nullptr, nullptr);
        text.resize(static_cast<size_t>(size > 0 ? size : 0));
        if (size > 0)
            WideCharToMultiByte(CP_UTF8, 0, buffer, static_cast<int>(length), text.data(), size, nullptr, nullptr);
    }
    if (buffer)
        LocalFree(buffer);
    // Trailing newline, return, space and period are stripped, so a message such as "X.\r\n"
    // becomes "X".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == ' ' || text.back() == '.'))
        text.pop_back();
    // An empty text, from a number the system has no message for or a failed conversion, falls
    // through to the "error <n>" form.
    if (!text.empty())
        return text;
#else
    // The errno each number stands for here (the first of ErrnoToWinError's that maps to it).
    static const int kErrnos[] = {ENOENT, ENOTDIR, EACCES, EROFS, ETXTBSY, EEXIST, ENAMETOOLONG, EINVAL, EBADF,
        EMFILE, ENOMEM, ENOSPC, EPIPE, ENOTEMPTY, EISDIR, EILSEQ, ETIMEDOUT, ELOOP, ENOEXEC};
    // The first listed errno whose mapping equals error supplies the text, so 5 gives EACCES's
    // text and never EPERM's. A number that no listed errno produces, such as kGenFailure, reaches
    // the generic form.
    for (int err : kErrnos) {
        if (ErrnoToWinError(err) == error)
            return std::strerror(err);
    }
#endif
    return "error " + std::to_string(error);
}

} // namespace platform
