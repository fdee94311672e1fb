#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>

#include "LaunchNames.h"

// What a program and its core host share: a block of named shared memory and a named
// auto-reset event, both named after a launch's GUID and private to the user.
namespace platform {

// The user's private runtime folder, without a trailing "/": the one a parent program
// gave in kRuntimeDirVariable, else $XDG_RUNTIME_DIR, else /tmp/velmor-<uid>; each only
// when it is a real folder of ours with mode 0700 whose path leaves room for the program's
// socket names in a socket's address. When none is, a private folder of ours
// /tmp/velmor-<uid>-XXXXXX (one another instance made, else a fresh one, removed at the
// exit of the process that made it when empty), the same for the whole process. Empty
// only when not even that can be made.
std::string PrivateRuntimeDir();

// Through this variable a program gives its core host its private runtime folder.
inline constexpr char kRuntimeDirVariable[] = "VELMOR_RUNTIME_DIR";

class SharedBlock final {
public:
    // Creates the block; kAlreadyExists when the name is taken. Readable by the user only.
    static uint32_t Create(const std::string& name, size_t size, std::unique_ptr<SharedBlock>& out);
    static uint32_t Open(const std::string& name, std::unique_ptr<SharedBlock>& out);
    ~SharedBlock();
    SharedBlock(const SharedBlock&) = delete;
    SharedBlock& operator=(const SharedBlock&) = delete;

    unsigned char* Data() const { return static_cast<unsigned char*>(data_); }
    size_t Size() const { return size_; }
    // Removes the name; whoever mapped the block keeps it.
    void Unlink();

private:
    SharedBlock(std::string name, void* data, size_t size) : name_(std::move(name)), data_(data), size_(size) {}
    std::string name_;
    void* data_;
    size_t size_;
};

// An auto-reset event: every Signal lets exactly one wait through. A FIFO in the private
// runtime folder; Descriptor() becomes readable while a signal is pending.
class NamedEvent final {
public:
    static uint32_t Create(const std::string& name, std::unique_ptr<NamedEvent>& out);
    static uint32_t Open(const std::string& name, std::unique_ptr<NamedEvent>& out);
    ~NamedEvent();
    NamedEvent(const NamedEvent&) = delete;
    NamedEvent& operator=(const NamedEvent&) = delete;

    bool Signal();
    // Takes one pending signal; false when none was pending.
    bool TryConsume();
    // Signals not yet taken by anyone.
    int Pending() const;
    int Descriptor() const { return fd_; }
    void Unlink();

private:
    NamedEvent(std::string path, int fd) : path_(std::move(path)), fd_(fd) {}
    std::string path_;
    int fd_;
};

// Removes what launches of earlier runs left in the private runtime folder and the shared
// memory (a run that was killed, or whose core host was): console channels nobody listens
// on, events nobody holds open, blocks whose event is gone. What a live run uses stays.
void RemoveLeftoversOfEndedRuns();

// A launch's GUID of fresh random bytes (kLaunchGuidLength characters); empty on failure.
std::string NewGuidText();

} // namespace platform
