#pragma once

// Windows only: who the program trusts with the user's files, and the access lists it gives
// what it makes.
#include <string>

#include <windows.h>

namespace platform {

// The current user's SID as text ("S-1-5-21-…"); empty when the token cannot be read.
std::wstring CurrentUserSidText();

// The user, the owner the process's new objects get (the administrators, when elevated),
// the administrators, the system and the installer service: none of them is a stranger to
// the user's files.
bool IsTrustedSid(PSID sid);

// The access lists of what the program makes, explicit and protected (nothing inherited
// from above); empty when the user's SID cannot be read.
// The objects a launch shares with its core host (shared block, event, console pipe): the
// user alone.
std::wstring UserOnlySddl();
// Files and folders: full access for the user, the system and the administrators only; a
// folder's entries are inherited by what it will hold.
std::wstring OwnerOnlySddl(bool folder);

// Security attributes with one of those access lists, for what is made while the object
// lives. Without them (Get() null, Error() why) the caller makes nothing: never anything
// open to others.
class PrivateAttributes final {
public:
    explicit PrivateAttributes(const std::wstring& sddl);
    ~PrivateAttributes();
    PrivateAttributes(const PrivateAttributes&) = delete;
    PrivateAttributes& operator=(const PrivateAttributes&) = delete;

    SECURITY_ATTRIBUTES* Get() { return attributes_.lpSecurityDescriptor ? &attributes_ : nullptr; }
    DWORD Error() const { return error_; }
    // The access list itself, for an object that exists already.
    PACL Dacl() const;

private:
    SECURITY_ATTRIBUTES attributes_{};
    DWORD error_ = 0;
};

} // namespace platform
