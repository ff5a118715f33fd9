/*
 * Reads the two deployed uninstall scripts and finds the HKLM uninstall entry whose
 * InstallLocation is the same folder. It accepts the scripts only when the SHA-256 of the bytes
 * just read equals both digests stored there. The bytes checked are the ones left in
 * DeployedRecipe for the caller.
 */
#include "deployedrecipe.h"

#include <windows.h>

#include <vector>

#include "zrlinstaller/uninstalldigests.h"
#include "zrlbase/protectedfolders.h"
#include "zrlbase/sha256.h"
#include "zrlbase/unique_handle.h"

namespace {

constexpr wchar_t kUninstallRoot[] = L"SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\Uninstall";
// This is 8 MiB; larger files are refused before any allocation.
constexpr DWORD kMaxChunkBytes = 8 * 1024 * 1024;
// Both programs are 32-bit: the entries live in the 32-bit view of HKLM.
constexpr REGSAM kRead = KEY_READ | KEY_WOW64_32KEY;

std::wstring ReadString(HKEY key, const wchar_t* name) {
    wchar_t buffer[1024] = {};
    // One wchar_t is held back so that a value stored without its null still ends in the zeroed
    // buffer. Values longer than the rest fail with ERROR_MORE_DATA and read as empty.
    DWORD type = 0, size = sizeof buffer - sizeof(wchar_t);
    if (::RegQueryValueExW(key, name, nullptr, &type, reinterpret_cast<BYTE*>(buffer), &size) != ERROR_SUCCESS ||
        (type != REG_SZ && type != REG_EXPAND_SZ)) {
        return {};
    }
    // Going through c_str() cuts the string at its first null, which drops the terminator the
    // registry usually stores.
    return std::wstring(buffer, size / sizeof(wchar_t)).c_str();
}

struct RecordedDigests {
    std::wstring config, recipe;
};

// The digests of the uninstall entry whose InstallLocation names `folder`.
bool FindRecordedDigests(const std::wstring& folder, RecordedDigests& digests) {
    zrl::UniqueRegKey root;
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, kUninstallRoot, 0, kRead, root.Put()) != ERROR_SUCCESS) return false;
    wchar_t name[256];
    for (DWORD index = 0;; ++index) {
        // This is reset on every pass because RegEnumKeyExW overwrites it with the name's length.
        // Names of 256 or more characters fail and are skipped.
        DWORD length = 256;
        const LONG status = ::RegEnumKeyExW(root.Get(), index, name, &length, nullptr, nullptr, nullptr, nullptr);
        if (status == ERROR_NO_MORE_ITEMS) return false;
        if (status != ERROR_SUCCESS) continue;
        zrl::UniqueRegKey entry;
        if (::RegOpenKeyExW(root.Get(), name, 0, kRead, entry.Put()) != ERROR_SUCCESS) continue;
        const std::wstring location = zrl::CanonicalFolderPath(ReadString(entry.Get(), L"InstallLocation"));
        if (location.empty() || !zrl::SamePath(location, folder)) continue;
        digests.config = ReadString(entry.Get(), kConfigDigestValue);
        digests.recipe = ReadString(entry.Get(), kRecipeDigestValue);
        // An entry for this folder without both digests does not end the search; a later entry may
        // hold them.
        if (!digests.config.empty() && !digests.recipe.empty()) return true;
    }
}

// The whole file, read with writes denied; false when missing or too large.
bool ReadWhole(const std::wstring& path, std::string& bytes) {
    // FILE_SHARE_READ keeps writers out while the file is read.
    const zrl::UniqueFileHandle file(::CreateFileW(path.c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr,
                                                   OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    LARGE_INTEGER size{};
    if (!file || !::GetFileSizeEx(file.Get(), &size) || size.QuadPart > kMaxChunkBytes) return false;
    bytes.resize(static_cast<size_t>(size.QuadPart));
    DWORD read = 0;
    // An empty file reads as success with no bytes, and it must still match its recorded digest.
    return bytes.empty() ||
           (::ReadFile(file.Get(), bytes.data(), static_cast<DWORD>(bytes.size()), &read, nullptr) &&
            read == bytes.size());
}

} // namespace

bool LoadDeployedRecipe(const std::wstring& installFolder, DeployedRecipe& recipe, std::wstring& why) {
    const std::wstring configPath = installFolder + L"\\Uninst.dar0";
    const std::wstring recipePath = installFolder + L"\\Uninst.dar1";
    if (!ReadWhole(configPath, recipe.config) || !ReadWhole(recipePath, recipe.recipe)) {
        why = L"the uninstall scripts Uninst.dar0 and Uninst.dar1 are missing or unreadable in " + installFolder;
        return false;
    }
    RecordedDigests recorded;
    if (!FindRecordedDigests(installFolder, recorded)) {
        why = L"no uninstall entry under HKLM records the uninstall scripts of " + installFolder;
        return false;
    }
    if (zrl::Sha256Hex(recipe.config.data(), recipe.config.size()) != recorded.config ||
        zrl::Sha256Hex(recipe.recipe.data(), recipe.recipe.size()) != recorded.recipe) {
        why = L"the uninstall scripts in " + installFolder + L" differ from the ones the installer wrote";
        return false;
    }
    return true;
}
