// SHA-256 through the system's CryptoAPI provider (advapi32), as lower-case hex:
// how the installer recognises files it wrote or shipped.
#pragma once

#include <windows.h>
#include <string>

namespace zrl {

// The digest of a memory block; empty when the provider fails.
std::wstring Sha256Hex(const void* data, size_t size);

// The digest of everything readable through an open file handle, from its
// current position on; empty on a read or provider failure.
std::wstring Sha256HexOfHandle(HANDLE file);

// The digest of a file, opened for reading with writes denied while it is read;
// empty when it cannot be opened or read.
std::wstring Sha256HexOfFile(const std::wstring& path);

} // namespace zrl
