// The folders no recursive delete may take, in the spellings a registry value
// or a script can produce, against folders a product may own.
#include <gtest/gtest.h>

#include <windows.h>
#include <shlobj.h>

#include <string>

#include "zrlbase/protectedfolders.h"

namespace {

std::wstring Folder(int csidl) {
    wchar_t path[MAX_PATH] = {};
    ::SHGetFolderPathW(nullptr, csidl | CSIDL_FLAG_CREATE, nullptr, SHGFP_TYPE_CURRENT, path);
    return path;
}

std::wstring ShortName(const std::wstring& path) {
    wchar_t buffer[MAX_PATH] = {};
    const DWORD n = ::GetShortPathNameW(path.c_str(), buffer, MAX_PATH);
    // Falls back to the long form when the call fails (0) or needs a buffer larger than MAX_PATH.
    return n > 0 && n < MAX_PATH ? buffer : path;
}

TEST(ProtectedFolders, SystemPlacesInEverySpelling) {
    const std::wstring windows = Folder(CSIDL_WINDOWS);
    const std::wstring programs = Folder(CSIDL_PROGRAM_FILESX86);
    const std::wstring profile = Folder(CSIDL_PROFILE);
    // The parent of this user's profile, which holds every user's profile.
    const std::wstring profiles = profile.substr(0, profile.find_last_of(L'\\'));
    ASSERT_FALSE(programs.empty());
    // Empty, relative, drive-relative and share-root paths are expected to be protected as well as
    // system folders, so any input that cannot be resolved to a deeper absolute folder is refused.
    const std::wstring cases[] = {
        L"C:\\", L"C:", L"c:/", L"C:\\\\", L"\\\\?\\C:\\", L"C:\\.", L"C:\\Windows\\..",
        L"", L"\\", L"relative\\folder", L"C:relative",
        L"\\\\server\\share", L"\\\\server\\share\\",
        windows, windows + L"\\System32", windows + L"\\Temp\\Product", ShortName(programs), programs + L"\\",
        programs + L"/", L"\\\\?\\" + programs, Folder(CSIDL_PROGRAM_FILES), Folder(CSIDL_COMMON_APPDATA),
        profile, profiles, profiles + L"\\SomeoneElse", Folder(CSIDL_LOCAL_APPDATA), Folder(CSIDL_APPDATA),
    };
    for (const std::wstring& path : cases) {
        EXPECT_TRUE(zrl::IsProtectedFolder(path)) << std::string(path.begin(), path.end());
    }
}

TEST(ProtectedFolders, ProductFoldersAreNot) {
    // Folders one level below protected places, in long, short and trailing-separator spellings,
    // must not be protected.
    const std::wstring cases[] = {
        Folder(CSIDL_PROGRAM_FILESX86) + L"\\Tarnwick",
        ShortName(Folder(CSIDL_PROGRAM_FILESX86)) + L"\\Tarnwick\\",
        L"C:\\Tarnwick",
        L"D:\\Apps\\Tarnwick",
        Folder(CSIDL_LOCAL_APPDATA) + L"\\Tarnwick",
        Folder(CSIDL_PROFILE) + L"\\Tools",
    };
    for (const std::wstring& path : cases) {
        EXPECT_FALSE(zrl::IsProtectedFolder(path)) << std::string(path.begin(), path.end());
    }
}

TEST(ProtectedFolders, CanonicalFormAndComparison) {
    EXPECT_EQ(zrl::CanonicalFolderPath(L"\\\\?\\C:\\Tarnwick\\\\"), L"C:\\Tarnwick");
    EXPECT_EQ(zrl::CanonicalFolderPath(L"C:/Tarnwick/sub/../"), L"C:\\Tarnwick");
    EXPECT_EQ(zrl::CanonicalFolderPath(L"C:relative"), L"");
    EXPECT_TRUE(zrl::SamePath(L"C:\\TARNWICK", L"c:\\tarnwick"));
    // Comparison covers the whole path, so a shared prefix is not a match.
    EXPECT_FALSE(zrl::SamePath(L"C:\\Tarnwick", L"C:\\Tarnwick2"));
}

} // namespace
