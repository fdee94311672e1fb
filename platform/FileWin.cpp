/*
 * Windows form of File and the path functions. Paths become UTF-16 for the wide calls. The HANDLE
 * is stored in the int handle_ through DescriptorOf and recovered with HandleOf. The append_ flag,
 * which Open sets for both writing modes, makes Write move to the end of the file before it
 * writes.
 */
#include "File.h"

#include <optional>

#include "WinHandles.h"
#include "WinSecurity.h"
#include "WinText.h"

// Files through the wide calls of the system, by their UTF-16 names.
namespace platform {

namespace {

// Other opens of the file are not blocked from reading, writing or deleting it.
constexpr DWORD kShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

} // namespace

File::~File()
{
    Close();
}

uint32_t File::Open(const std::string& path, Mode mode)
{
    Close();
    // kRead asks for read access to an existing file. kReadAppend adds write access. kAppend is
    // write only and uses OPEN_ALWAYS, so a missing file is created.
    DWORD access = GENERIC_READ;
    DWORD disposition = OPEN_EXISTING;
    if (mode == Mode::kReadAppend)
        access |= GENERIC_WRITE;
    if (mode == Mode::kAppend) {
        access = GENERIC_WRITE;
        disposition = OPEN_ALWAYS;
    }
    // What it creates is the user's alone, whatever the folder would pass on.
    std::optional<PrivateAttributes> attributes;
    // Owner-only attributes are built only when the open may create the file. If they cannot be
    // built, Open returns their error before touching the file.
    if (disposition == OPEN_ALWAYS && !attributes.emplace(OwnerOnlySddl(false)).Get())
        return attributes->Error();
    HANDLE file = CreateFileW(WideFromUtf8(path).c_str(), access, kShareAll, attributes ? attributes->Get() : nullptr,
        disposition, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE)
        return GetLastError();
    handle_ = DescriptorOf(file);
    append_ = mode != Mode::kRead;
    return 0;
}

void File::Close()
{
    if (handle_ != -1)
        CloseHandle(HandleOf(handle_));
    handle_ = -1;
}

size_t File::Read(char* buffer, size_t size, uint32_t& error)
{
    error = 0;
    if (handle_ == -1) {
        error = ERROR_INVALID_HANDLE;
        return 0;
    }
    DWORD got = 0;
    // ReadFile counts in a DWORD, so one call reads at most 2^30 bytes. A 3 GiB request therefore
    // gets a count of at most 1 GiB.
    DWORD chunk = size > (1u << 30) ? (1u << 30) : static_cast<DWORD>(size);
    if (!ReadFile(HandleOf(handle_), buffer, chunk, &got, nullptr)) {
        error = GetLastError();
        return 0;
    }
    return got;
}

uint32_t File::Write(std::string_view bytes)
{
    if (handle_ == -1)
        return ERROR_INVALID_HANDLE;
    HANDLE file = HandleOf(handle_);
    // Every write goes to the end as it is when it happens.
    if (append_ && !SetFilePointerEx(file, LARGE_INTEGER{}, nullptr, FILE_END))
        return GetLastError();
    // Loops in chunks of at most 1 GiB, dropping what each WriteFile reports as written, until
    // nothing is left.
    while (!bytes.empty()) {
        DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(file, bytes.data(), chunk, &written, nullptr))
            return GetLastError();
        bytes.remove_prefix(written);
    }
    return 0;
}

uint32_t RemoveFile(const std::string& path)
{
    return DeleteFileW(WideFromUtf8(path).c_str()) ? 0 : GetLastError();
}

uint32_t RenameFile(const std::string& from, const std::string& to)
{
    // MOVEFILE_REPLACE_EXISTING lets the rename replace a file already at to.
    return MoveFileExW(WideFromUtf8(from).c_str(), WideFromUtf8(to).c_str(), MOVEFILE_REPLACE_EXISTING)
        ? 0 : GetLastError();
}

uint32_t FileSize(const std::string& path, uint64_t& size)
{
    WIN32_FILE_ATTRIBUTE_DATA data{};
    if (!GetFileAttributesExW(WideFromUtf8(path).c_str(), GetFileExInfoStandard, &data))
        return GetLastError();
    if (data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY)
        return ERROR_DIRECTORY;
    // The size arrives as two 32-bit halves. High 1 and low 16 give 4294967312 bytes.
    size = (static_cast<uint64_t>(data.nFileSizeHigh) << 32) | data.nFileSizeLow;
    return 0;
}

} // namespace platform
