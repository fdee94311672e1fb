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

// An explicit, protected access list (nothing inherited from the folder above): full access
// for the user, the system and the administrators only; a folder's entries are inherited by
// what it will hold.
std::wstring OwnerOnlySddl(bool folder);

// Security attributes with that access list; freed with LocalFree(lpSecurityDescriptor).
// False when they cannot be made (the caller then makes nothing open to others).
bool OwnerOnlyAttributes(SECURITY_ATTRIBUTES& attributes, bool folder);

} // namespace platform
