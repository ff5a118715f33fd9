/*
 * Checks and secures the folder the install phase writes into, before that phase runs.
 * PrepareInstallFolder canonicalizes the path and refuses an empty result, a protected folder, a
 * reparse point or a file. A folder inside Program Files is left as it is. Any other folder is
 * either created with the protected DACL or, when it already exists, has that DACL applied again.
 * IsBelow and IsInProgramFiles decide the Program Files case, and each DACL step is logged with
 * its error code.
 */
#include "installfolder.h"

#include <windows.h>
#include <shlobj.h>

#include "zrlbase/folderacl.h"
#include "zrlbase/protectedfolders.h"
#include "zrlbase/textconv.h"
#include "jvbase/jvbaselog.h"

namespace {

void Log(const std::wstring& line) { LOG_INFO("{}", zrl::WideToUtf8(line)); }

// True only for a path strictly inside the shell folder. With root C:\Program Files, C:\Program
// Files\App passes, while the root itself or C:\Program FilesX fails the length and backslash
// checks. A folder the shell cannot report counts as not below.
bool IsBelow(const std::wstring& path, int csidl) {
    wchar_t folder[MAX_PATH] = {};
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, folder))) {
        return false;
    }
    const std::wstring root = zrl::CanonicalFolderPath(folder);
    return !root.empty() && path.size() > root.size() + 1 && path[root.size()] == L'\\' &&
           zrl::SamePath(path.substr(0, root.size()), root);
}

// Program Files already protects what it holds.
bool IsInProgramFiles(const std::wstring& path) {
    return IsBelow(path, CSIDL_PROGRAM_FILES) || IsBelow(path, CSIDL_PROGRAM_FILESX86);
}

} // namespace

bool PrepareInstallFolder(const std::wstring& folder, std::wstring& why) {
    const std::wstring path = zrl::CanonicalFolderPath(folder);
    if (path.empty() || zrl::IsProtectedFolder(path)) {
        why = L"the install folder \"" + folder + L"\" is a drive root, a system folder or no full path";
        return false;
    }
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
        why = L"the install folder " + path + L" is a link or junction to another place";
        return false;
    }
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        why = L"the install folder " + path + L" is a file";
        return false;
    }
    if (IsInProgramFiles(path)) {
        Log(L"install folder " + path + L" inherits the protection of Program Files");
        return true;
    }
    const std::wstring dacl = zrl::CanonicalDaclSddl(zrl::kProtectedFolderSddl);
    if (attributes == INVALID_FILE_ATTRIBUTES) {
        // Parents are created first with default security. A parent of two characters or fewer,
        // such as D: for D:\Tarnwick, is a drive and is skipped; a failure here shows up as the
        // create failure below.
        const std::wstring parent = path.substr(0, path.find_last_of(L'\\'));
        if (parent.size() > 2) ::SHCreateDirectoryExW(nullptr, parent.c_str(), nullptr);
        const bool created = zrl::CreateFolderWithDacl(path, zrl::kProtectedFolderSddl);
        // The error is taken before Log runs, since Log could change the thread's last error.
        const DWORD error = created ? 0 : ::GetLastError();
        Log(L"install folder " + path + L" created with " + dacl + L": " + std::to_wstring(error));
        if (!created) {
            why = L"the install folder " + path + L" cannot be created (error " + std::to_wstring(error) + L")";
            return false;
        }
        return true;
    }
    const unsigned long error = zrl::ApplyFolderDacl(path, zrl::kProtectedFolderSddl);
    Log(L"install folder " + path + L" given " + dacl + L": " + std::to_wstring(error));
    if (error != 0) {
        why = L"the install folder " + path + L" cannot be protected (error " + std::to_wstring(error) + L")";
        return false;
    }
    return true;
}
