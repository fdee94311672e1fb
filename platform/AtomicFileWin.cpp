#include "AtomicFile.h"

#include "Random.h"
#include "WinHandles.h"
#include "WinSecurity.h"
#include "WinText.h"

namespace platform {

namespace {

constexpr size_t kSaltBytes = 6;

// Whether name is the one a replacement gave its new file: stem ("<target>.tmp-") and the
// salt in hexadecimal.
bool IsReplacementName(std::wstring_view name, std::wstring_view stem)
{
    const size_t digits = 2 * kSaltBytes;
    if (name.size() != stem.size() + digits || name.substr(0, stem.size()) != stem)
        return false;
    for (wchar_t c : name.substr(stem.size()))
        if (!((c >= L'0' && c <= L'9') || (c >= L'a' && c <= L'f')))
            return false;
    return true;
}

} // namespace

void RemoveUnfinishedReplacements(const std::string& folder, const std::vector<std::string>& names)
{
    const std::wstring base = WideFromUtf8(folder) + L"\\";
    for (const std::string& target : names) {
        const std::wstring stem = WideFromUtf8(target) + L".tmp-";
        WIN32_FIND_DATAW found;
        HANDLE search = FindFirstFileW((base + stem + L"*").c_str(), &found);
        if (search == INVALID_HANDLE_VALUE)
            continue;
        do {
            // Files only: never a folder, never a link someone placed there. The pattern
            // also matches short names and other cases; the name itself must be the writer's.
            if (!(found.dwFileAttributes & (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT))
                && IsReplacementName(found.cFileName, stem))
                DeleteFileW((base + found.cFileName).c_str());
        } while (FindNextFileW(search, &found));
        FindClose(search);
    }
}

uint32_t ReplaceFileAtomically(const std::string& path, std::string_view content)
{
    AtomicFileWriter writer(path);
    writer.Write(content);
    return writer.Commit();
}

AtomicFileWriter::AtomicFileWriter(const std::string& path) : path_(path)
{
    unsigned char salt[kSaltBytes];
    if (!FillRandomBytes(salt, sizeof salt)) {
        error_ = ERROR_GEN_FAILURE;
        return;
    }
    temp_ = path + ".tmp-";
    for (unsigned char b : salt)
        temp_ += "0123456789abcdef"[b >> 4], temp_ += "0123456789abcdef"[b & 15];
    // A new file only (never one a racing process prepared, nor a link there followed),
    // not shared while it is written, and the user's alone whatever the folder passes on
    // (the rename keeps that).
    PrivateAttributes attributes(OwnerOnlySddl(false));
    if (!attributes.Get()) {
        error_ = attributes.Error();
        temp_.clear();
        return;
    }
    HANDLE file = CreateFileW(WideFromUtf8(temp_).c_str(), GENERIC_WRITE, 0, attributes.Get(), CREATE_NEW,
        FILE_ATTRIBUTE_NORMAL, nullptr);
    if (file == INVALID_HANDLE_VALUE) {
        error_ = GetLastError();
        temp_.clear();
        return;
    }
    fd_ = DescriptorOf(file);
}

AtomicFileWriter::~AtomicFileWriter()
{
    Discard();
}

void AtomicFileWriter::Write(std::string_view bytes)
{
    while (error_ == 0 && fd_ != -1 && !bytes.empty()) {
        DWORD chunk = bytes.size() > (1u << 30) ? (1u << 30) : static_cast<DWORD>(bytes.size());
        DWORD written = 0;
        if (!WriteFile(HandleOf(fd_), bytes.data(), chunk, &written, nullptr))
            error_ = GetLastError();
        else
            bytes.remove_prefix(written);
    }
}

uint32_t AtomicFileWriter::Commit()
{
    if (error_ == 0 && fd_ != -1) {
        HANDLE file = HandleOf(fd_);
        if (!FlushFileBuffers(file))
            error_ = GetLastError();
        CloseHandle(file);
        fd_ = -1;
        if (error_ == 0
            && !MoveFileExW(WideFromUtf8(temp_).c_str(), WideFromUtf8(path_).c_str(),
                MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH))
            error_ = GetLastError();
        if (error_ == 0)
            temp_.clear();
    }
    Discard();
    return error_;
}

void AtomicFileWriter::Discard()
{
    if (fd_ != -1) {
        CloseHandle(HandleOf(fd_));
        fd_ = -1;
    }
    if (!temp_.empty()) {
        DeleteFileW(WideFromUtf8(temp_).c_str());
        temp_.clear();
    }
}

} // namespace platform
