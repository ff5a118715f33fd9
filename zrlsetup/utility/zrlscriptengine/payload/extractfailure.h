// What went wrong in an extraction, in words for the install log: which part
// of the archive is damaged (signature header, header database, a block's
// packed stream) or which file could not be written, and why.
#pragma once

#include <windows.h>
#include <string>

#include "bytesource.h"

namespace zrl::payload {

// The archive did not open with library code `code`: the signature header is
// read again to tell its damage from the header database's.
std::wstring DescribeOpenFailure(const ByteSource& source, int code);

// The entry `name` (its path inside the archive) failed with library code
// `code`; `systemError` is the Win32 error of a failed create or write, else 0.
std::wstring DescribeEntryFailure(const std::wstring& name, int code, DWORD systemError);

} // namespace zrl::payload
