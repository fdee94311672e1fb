/*
 * Wraps one file named by path_: Open creates it owner-only if missing and opens it for reading
 * and appending. Reads go through a 4096-byte buffer one byte at a time, and GetChar folds CR LF
 * into LF. WriteLine converts back to CR LF, and Close drops any buffered input.
 */
#include "FileHelper.h"

#include <system_error>

#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace {
constexpr size_t kReadChunk = 4096;
}

CFileHelper::~CFileHelper()
{
    Close();
}

bool CFileHelper::Open()
{
    // Closing first discards bytes buffered from the previously opened file.
    Close();
    // A missing file is made owner-only: the settings it holds are the user's alone.
    if (platform::CreateOwnerOnlyFile(path_, false) != 0)
        return false;
    return file_.Open(path_, platform::File::Mode::kReadAppend) == 0;
}

bool CFileHelper::Open(std::string path)
{
    path_ = std::move(path);
    return Open();
}

void CFileHelper::Close()
{
    file_.Close();
    readBuffer_.clear();
    readAt_ = 0;
}

bool CFileHelper::Create()
{
    return platform::CreateOwnerOnlyFile(path_, true) == 0;
}

bool CFileHelper::Remove()
{
    return platform::RemoveFile(path_) == 0;
}

bool CFileHelper::Exists() const
{
    bool isDirectory = false;
    uint32_t error = platform::PathStatus(path_, isDirectory);
    // Only the not-found kinds give false, and a directory at the path counts as existing; other
    // errors throw.
    switch (error) {
    case 0: return true;
    case winerr::kFileNotFound:
    case winerr::kPathNotFound:
    case winerr::kBadNetPath:
    case winerr::kInvalidName: return false;
    default:
        throw std::system_error(static_cast<int>(error), std::system_category(), "cannot look up the file " + path_);
    }
}

bool CFileHelper::Rename(const std::string& newName)
{
    // The new name is joined to the file's own directory, so the file stays in its folder; path_
    // still holds the old name afterwards.
    return platform::RenameFile(path_, Directory() + newName) == 0;
}

std::string CFileHelper::FileName() const
{
    // Only '/' separates; "a/b/c.txt" gives "c.txt" and "a/b/", and a path without '/' gives the
    // whole path and an empty directory.
    size_t slash = path_.rfind('/');
    return slash == std::string::npos ? path_ : path_.substr(slash + 1);
}

std::string CFileHelper::Directory() const
{
    size_t slash = path_.rfind('/');
    return slash == std::string::npos ? std::string() : path_.substr(0, slash + 1);
}

int32_t CFileHelper::Size() const
{
    uint64_t size = 0;
    if (platform::FileSize(path_, size) != 0)
        return 0;
    // A failed size query gives 0; sizes above INT32_MAX are clamped.
    return size > INT32_MAX ? INT32_MAX : static_cast<int32_t>(size);
}

int CFileHelper::NextByte(bool take)
{
    // Refills when the buffer is used up, sized to the bytes actually read, so a short last chunk
    // is exact and zero bytes means end (-1).
    if (readAt_ == readBuffer_.size()) {
        readBuffer_.resize(kReadChunk);
        uint32_t error = 0;
        readBuffer_.resize(file_.IsOpen() ? file_.Read(readBuffer_.data(), kReadChunk, error) : 0);
        readAt_ = 0;
        if (readBuffer_.empty())
            return -1;
    }
    const auto byte = static_cast<unsigned char>(readBuffer_[readAt_]);
    // With take false this only peeks: the next call returns the same byte.
    readAt_ += take;
    return byte;
}

bool CFileHelper::GetChar(char& c)
{
    int ch = NextByte(true);
    if (ch < 0)
        return false;
    // "a\r\nb" yields 'a', '\n', 'b'; a CR not followed by LF is passed through as it is.
    if (ch == '\r' && NextByte(false) == '\n')
        ch = NextByte(true);
    c = static_cast<char>(ch);
    return true;
}

bool CFileHelper::AtEnd()
{
    char c;
    // Finding out reads one character, so a false result has consumed it.
    return !GetChar(c);
}

void CFileHelper::Read(std::string& buffer, size_t count)
{
    // The buffer starts zero-filled; reading stops early at the end of the file.
    buffer.assign(count, '\0');
    for (size_t i = 0; i < count; ++i) {
        if (!GetChar(buffer[i]))
            break;
    }
}

std::string CFileHelper::ReadLine()
{
    std::string line;
    char c;
    // The newline is dropped; a last line without one is returned too, and at the end of the file
    // the result is empty.
    while (GetChar(c) && c != '\n')
        line += c;
    return line;
}

std::string CFileHelper::ReadAll()
{
    // The file's size on disk; the text-mode read yields fewer characters for every CR LF,
    // and the rest stays zero bytes.
    std::string all;
    Read(all, static_cast<size_t>(Size()));
    return all;
}

void CFileHelper::WriteLine(const std::string& text)
{
    // When the file is closed, nothing is written and nothing is reported.
    if (file_.IsOpen())
        file_.Write(TextModeLine(text));
}

std::string CFileHelper::TextModeLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        // "a\nb" becomes "a\r\nb\r\n".
        if (c == '\n')
            out += '\r';
        out += c;
    }
    out += "\r\n";
    return out;
}
