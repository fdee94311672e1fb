#pragma once

#include <cstdint>
#include <string>

// The program's error model: Windows error numbers and HRESULTs, whatever the system.
// The layer maps the system's errors onto these in one table (ErrnoToWinError).
#ifdef _WIN32
using HRESULT = long; // the same type the system headers give it
#else
using HRESULT = int32_t;
#endif

namespace winerr {
inline constexpr uint32_t kSuccess = 0;
inline constexpr uint32_t kFileNotFound = 2;
inline constexpr uint32_t kPathNotFound = 3;
inline constexpr uint32_t kTooManyOpenFiles = 4;
inline constexpr uint32_t kAccessDenied = 5;
inline constexpr uint32_t kInvalidHandle = 6;
inline constexpr uint32_t kNotEnoughMemory = 8;
inline constexpr uint32_t kWriteProtect = 19;
inline constexpr uint32_t kSharingViolation = 32;
inline constexpr uint32_t kBadNetPath = 53;
inline constexpr uint32_t kFileExists = 80;
inline constexpr uint32_t kInvalidParameter = 87;
inline constexpr uint32_t kBrokenPipe = 109;
inline constexpr uint32_t kDiskFull = 112;
inline constexpr uint32_t kInvalidName = 123;
inline constexpr uint32_t kDirNotEmpty = 145;
inline constexpr uint32_t kAlreadyExists = 183;
inline constexpr uint32_t kBadExeFormat = 193;
inline constexpr uint32_t kFilenameExcedRange = 206;
inline constexpr uint32_t kDirectory = 267;
inline constexpr uint32_t kUnhandledException = 574;
inline constexpr uint32_t kNoUnicodeTranslation = 1113;
inline constexpr uint32_t kNotFound = 1168;
inline constexpr uint32_t kTimeout = 1460;
inline constexpr uint32_t kGenFailure = 31;
} // namespace winerr

inline constexpr HRESULT kS_OK = 0;
inline constexpr HRESULT kE_FAIL = static_cast<HRESULT>(0x80004005u);
inline constexpr HRESULT kE_NOTIMPL = static_cast<HRESULT>(0x80004001u);
inline constexpr HRESULT kE_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);
inline constexpr HRESULT kE_ACCESSDENIED = static_cast<HRESULT>(0x80070005u);
inline constexpr HRESULT kE_INVALIDARG = static_cast<HRESULT>(0x80070057u);

constexpr HRESULT HresultFromWin32(uint32_t error)
{
    return error == 0 ? 0 : static_cast<HRESULT>((error & 0x0000FFFFu) | (7u << 16) | 0x80000000u);
}

constexpr bool Failed(HRESULT hr) { return hr < 0; }

namespace platform {

// The Windows error number for a system errno value.
uint32_t ErrnoToWinError(int err);

// The calling thread's last error: the system's own on Windows, ErrnoToWinError(errno)
// elsewhere.
uint32_t LastWinError();

// The system's text for a Windows error number, for the log; "error <n>" when it has none.
std::string WinErrorText(uint32_t error);

} // namespace platform
