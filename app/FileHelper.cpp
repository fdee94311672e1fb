#include "FileHelper.h"

#include <filesystem>
#include <system_error>

#include "platform/FileSystem.h"
#include "platform/WinError.h"

namespace fs = std::filesystem;

CFileHelper::~CFileHelper()
{
    Close();
}

bool CFileHelper::Open()
{
    if (stream_.is_open())
        stream_.close();
    stream_.clear();
    // A missing file is made owner-only: the settings it holds are the user's alone.
    if (platform::CreateOwnerOnlyFile(path_, false) != 0)
        return false;
    stream_.open(path_, std::ios::in | std::ios::out | std::ios::app | std::ios::binary);
    return stream_.is_open();
}

bool CFileHelper::Open(std::string path)
{
    path_ = std::move(path);
    return Open();
}

void CFileHelper::Close()
{
    if (stream_.is_open())
        stream_.close();
}

bool CFileHelper::Create()
{
    return platform::CreateOwnerOnlyFile(path_, true) == 0;
}

bool CFileHelper::Remove()
{
    std::error_code ec;
    return fs::remove(path_, ec) && !ec;
}

bool CFileHelper::Exists() const
{
    bool isDirectory = false;
    uint32_t error = platform::PathStatus(path_, isDirectory);
    switch (error) {
    case 0: return true;
    case winerr::kFileNotFound:
    case winerr::kPathNotFound:
    case winerr::kBadNetPath:
    case winerr::kInvalidName: return false;
    default:
        throw fs::filesystem_error("cannot look up the file", path_,
            std::error_code(static_cast<int>(error), std::system_category()));
    }
}

bool CFileHelper::Rename(const std::string& newName)
{
    std::error_code ec;
    fs::rename(path_, Directory() + newName, ec);
    return !ec;
}

std::string CFileHelper::FileName() const
{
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
    std::error_code ec;
    uintmax_t size = fs::file_size(path_, ec);
    if (ec || size > INT32_MAX)
        return ec ? 0 : INT32_MAX;
    return static_cast<int32_t>(size);
}

bool CFileHelper::GetChar(char& c)
{
    int ch = stream_.get();
    if (ch == std::char_traits<char>::eof())
        return false;
    if (ch == '\r' && stream_.peek() == '\n')
        ch = stream_.get();
    c = static_cast<char>(ch);
    return true;
}

bool CFileHelper::AtEnd()
{
    char c;
    return !GetChar(c);
}

void CFileHelper::Read(std::string& buffer, size_t count)
{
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
    const std::string out = TextModeLine(text);
    stream_.write(out.data(), static_cast<std::streamsize>(out.size()));
}

std::string CFileHelper::TextModeLine(const std::string& text)
{
    std::string out;
    out.reserve(text.size() + 2);
    for (char c : text) {
        if (c == '\n')
            out += '\r';
        out += c;
    }
    out += "\r\n";
    return out;
}
