#pragma once

#include <cstdint>
#include <string>

#include "platform/File.h"

// A path (UTF-8) paired with a stream for reading and appending, in text mode: a line feed
// is written as CR LF and CR LF reads back as a line feed, whatever the system. Files it
// creates are readable and writable by their owner only.
class CFileHelper final {
public:
    CFileHelper() = default;
    explicit CFileHelper(std::string path) : path_(std::move(path)) {}
    ~CFileHelper();
    CFileHelper(const CFileHelper&) = delete;
    CFileHelper& operator=(const CFileHelper&) = delete;

    bool Open();
    bool Open(std::string path);
    void Close();
    bool Create();
    bool Remove();
    bool Exists() const;
    bool Rename(const std::string& newName);
    std::string FileName() const;
    std::string Directory() const;
    int32_t Size() const;
    bool AtEnd();
    void Read(std::string& buffer, size_t count);
    std::string ReadLine();
    std::string ReadAll();
    void WriteLine(const std::string& text);
    // The bytes WriteLine puts on disk for the text.
    static std::string TextModeLine(const std::string& text);

    const std::string& Path() const { return path_; }

private:
    // One character through the text-mode translation; false at the end.
    bool GetChar(char& c);
    // The next byte of the file, taken or only looked at; -1 at the end or after a failure.
    int NextByte(bool take);

    std::string path_;
    platform::File file_;
    std::string readBuffer_;
    size_t readAt_ = 0;
};
