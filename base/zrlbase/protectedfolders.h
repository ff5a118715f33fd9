// The folders no recursive delete may ever take, however a path spells them:
// a deleting installer runs as administrator, and a path it deletes may come
// from the registry or a script, where a wrong or hostile value must not
// reach a drive root or the system.
#pragma once

#include <string>

namespace zrl {

// The full, long-name form of a path, without a "\\?\" prefix and without
// trailing separators (a drive root keeps its "X:\"); empty when the path is
// not fully qualified (relative, drive-relative "C:x" or rooted "\x").
std::wstring CanonicalFolderPath(const std::wstring& path);

// True for a path that is not fully qualified, a drive or share root, the
// Windows folder or anything inside it, a Program Files folder, ProgramData,
// the profiles folder, a user's profile root, or any folder holding one of them.
bool IsProtectedFolder(const std::wstring& path);

// Case-insensitive comparison of two canonical paths.
bool SamePath(const std::wstring& a, const std::wstring& b);

} // namespace zrl
