// Folders that an elevated installer writes into must not be writable by
// ordinary users: a user who can write there can plant a DLL or a link that
// the installer, or a service it registers, then uses with higher rights.
#pragma once

#include <string>

namespace zrl {

// SYSTEM and Administrators full control, Users read and execute; protected
// (nothing inherited from the parent), inherited by everything below.
extern const wchar_t kProtectedFolderSddl[];

// Creates a new folder (not an existing one) with the DACL of `sddl`; false
// when it exists already or cannot be made (GetLastError says why).
bool CreateFolderWithDacl(const std::wstring& path, const std::wstring& sddl);

// Gives an existing folder the DACL of `sddl` (protected), which the system
// then propagates to everything below it. Returns the Win32 error (0: done).
unsigned long ApplyFolderDacl(const std::wstring& path, const std::wstring& sddl);

// The DACL of `sddl` as the system writes it back (its canonical SDDL), for logs.
std::wstring CanonicalDaclSddl(const std::wstring& sddl);

} // namespace zrl
