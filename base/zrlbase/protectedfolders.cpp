#include "zrlbase/protectedfolders.h"

#include <windows.h>
#include <shlobj.h>
#include <shlwapi.h>

#include <vector>

namespace zrl {
namespace {

bool IsSeparator(wchar_t c) { return c == L'\\' || c == L'/'; }

// "X:\..." or "\\server\share...": anything else depends on a current directory.
bool IsFullyQualified(const std::wstring& path) {
    if (path.size() >= 3 && iswalpha(path[0]) && path[1] == L':' && IsSeparator(path[2])) return true;
    return path.size() >= 3 && IsSeparator(path[0]) && IsSeparator(path[1]) && !IsSeparator(path[2]);
}

std::wstring FullPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        // On success n is the length without the terminator. When the buffer is short, n is the
        // size needed including it, so the buffer grows once and a second shortfall gives empty.
        const DWORD n = ::GetFullPathNameW(path.c_str(), static_cast<DWORD>(buffer.size()), buffer.data(), nullptr);
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
    return {};
}

// Expands 8.3 names ("PROGRA~1") where the path exists; otherwise unchanged.
std::wstring LongPath(const std::wstring& path) {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (int attempt = 0; attempt < 2; ++attempt) {
        const DWORD n = ::GetLongPathNameW(path.c_str(), buffer.data(), static_cast<DWORD>(buffer.size()));
        // Zero, as for a path that does not exist, keeps the input.
        if (n == 0) return path;
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        buffer.resize(n + 1);
    }
    return path;
}

std::wstring KnownFolder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    // CSIDL_FLAG_DONT_VERIFY returns the path even when the folder is missing. The result is
    // canonicalised so it compares with canonical inputs, and a failure gives empty, which never
    // matches in IsWithin.
    if (FAILED(::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_DONT_VERIFY, nullptr, SHGFP_TYPE_CURRENT, path))) return {};
    return CanonicalFolderPath(path);
}

std::wstring EnvironmentFolder(const wchar_t* name) {
    wchar_t path[MAX_PATH] = {};
    const DWORD n = ::GetEnvironmentVariableW(name, path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? CanonicalFolderPath(path) : std::wstring();
}

// `inner` is `outer` or lies below it.
bool IsWithin(const std::wstring& inner, const std::wstring& outer) {
    if (outer.empty() || inner.size() < outer.size()) return false;
    if (::CompareStringOrdinal(inner.c_str(), static_cast<int>(outer.size()), outer.c_str(),
                               static_cast<int>(outer.size()), TRUE) != CSTR_EQUAL) {
        return false;
    }
    return inner.size() == outer.size() || IsSeparator(outer.back()) || IsSeparator(inner[outer.size()]);
}

} // namespace

std::wstring CanonicalFolderPath(const std::wstring& given) {
    std::wstring path = given;
    if (path.rfind(L"\\\\?\\UNC\\", 0) == 0) {
        // \\?\UNC\srv\share becomes \\srv\share; the other two prefixes just lose their four
        // characters.
        path = L"\\\\" + path.substr(8);
    } else if (path.rfind(L"\\\\?\\", 0) == 0 || path.rfind(L"\\??\\", 0) == 0) {
        path = path.substr(4);
    }
    if (!IsFullyQualified(path)) return {};
    path = LongPath(FullPath(path));
    if (path.empty()) return {};
    while (path.size() > 3 && IsSeparator(path.back())) path.pop_back();
    for (wchar_t& c : path) {
        if (c == L'/') c = L'\\';
    }
    return path;
}

bool SamePath(const std::wstring& a, const std::wstring& b) {
    return ::CompareStringOrdinal(a.c_str(), static_cast<int>(a.size()), b.c_str(), static_cast<int>(b.size()),
                                  TRUE) == CSTR_EQUAL;
}

bool IsProtectedFolder(const std::wstring& given) {
    const std::wstring path = CanonicalFolderPath(given);
    if (path.empty()) return true;
    // A drive root ("X:\") or a share root ("\\server\share").
    if (path.size() <= 3 || ::PathIsRootW(path.c_str())) return true;
    if (path[0] == L'\\') {
        const size_t share = path.find(L'\\', 2);
        // \\srv\data has no separator after the share name, so it is a share root; \\srv\data\x
        // passes on.
        if (share == std::wstring::npos || path.find(L'\\', share + 1) == std::wstring::npos) return true;
    }

    const std::wstring windows = KnownFolder(CSIDL_WINDOWS);
    if (IsWithin(path, windows)) return true;

    // The profiles folder is the one holding this user's profile; each folder
    // directly in it is some user's profile root (or Public, Default).
    const std::wstring profile = KnownFolder(CSIDL_PROFILE);
    // With a profile C:\Users\x the profiles folder is C:\Users, and any path whose parent is
    // C:\Users, such as C:\Users\Public, counts as a profile root.
    std::wstring profilesFolder;
    if (!profile.empty()) profilesFolder = profile.substr(0, profile.find_last_of(L'\\'));
    if (!profilesFolder.empty() && SamePath(path.substr(0, path.find_last_of(L'\\')), profilesFolder)) return true;

    const std::wstring guarded[] = {
        windows,
        KnownFolder(CSIDL_SYSTEM),
        KnownFolder(CSIDL_PROGRAM_FILES),
        KnownFolder(CSIDL_PROGRAM_FILESX86),
        KnownFolder(CSIDL_PROGRAM_FILES_COMMON),
        KnownFolder(CSIDL_PROGRAM_FILES_COMMONX86),
        EnvironmentFolder(L"ProgramW6432"),
        KnownFolder(CSIDL_COMMON_APPDATA),
        KnownFolder(CSIDL_COMMON_PROGRAMS),
        KnownFolder(CSIDL_PROGRAMS),
        KnownFolder(CSIDL_APPDATA),
        KnownFolder(CSIDL_LOCAL_APPDATA),
        KnownFolder(CSIDL_DESKTOPDIRECTORY),
        KnownFolder(CSIDL_PERSONAL),
        profile,
        profilesFolder,
    };
    // Here the candidate is the outer path, so a guarded folder or any ancestor of it is refused.
    // A folder inside Program Files, for example, passes this loop, and empty entries never match.
    for (const std::wstring& folder : guarded) {
        // The folder itself, or a folder that holds it.
        if (IsWithin(folder, path)) return true;
    }
    return false;
}

} // namespace zrl
