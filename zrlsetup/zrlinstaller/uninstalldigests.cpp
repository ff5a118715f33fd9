/*
 * Hashes the LUA resources GLOBAL_VAR.LUAC and UNINSTSCRIPT.LUAC. When the files deployed in the
 * install folder hash the same, it stores both digests in the uninstall entry named by the script
 * engine's globals. Each reason to skip returns true; only a failed registry write returns false.
 */
#include "uninstalldigests.h"

#include <windows.h>

#include <string>

#include "zrlbase/sha256.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/jvbaselog.h"

namespace {

std::wstring ResourceDigest(const wchar_t* name) {
    HMODULE self = ::GetModuleHandleW(nullptr);
    HRSRC info = ::FindResourceW(self, name, L"LUA");
    // An empty result means no digest, and the caller then records nothing.
    if (!info) return {};
    const void* data = ::LockResource(::LoadResource(self, info));
    return data ? zrl::Sha256Hex(data, ::SizeofResource(self, info)) : std::wstring();
}

bool SetString(HKEY key, const wchar_t* name, const std::wstring& value) {
    // The byte count includes the terminating null: a 64-character hex digest is (64 + 1) * 2 =
    // 130 bytes.
    return ::RegSetValueExW(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(value.c_str()),
                            static_cast<DWORD>((value.size() + 1) * sizeof(wchar_t))) == ERROR_SUCCESS;
}

void Log(const std::wstring& line) { LOG_INFO("{}", zrl::WideToUtf8(line)); }

} // namespace

bool RecordUninstallDigests() {
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    const std::wstring entry = engine.GetGlobalString("global_uninst_sub_key");
    const std::wstring folder = engine.GetGlobalString("global_install_path");
    // Without an uninstall entry or folder set by the recipe there is nothing to protect, which is
    // not a failure.
    if (entry.empty() || folder.empty()) return true;

    const std::wstring config = ResourceDigest(L"GLOBAL_VAR.LUAC");
    const std::wstring recipe = ResourceDigest(L"UNINSTSCRIPT.LUAC");
    if (config.empty() || recipe.empty()) return true;
    if (zrl::Sha256HexOfFile(folder + L"\\Uninst.dar0") != config ||
        zrl::Sha256HexOfFile(folder + L"\\Uninst.dar1") != recipe) {
        Log(L"the uninstall scripts in " + folder + L" are not the carried ones: no digests recorded");
        return true;
    }
    zrl::UniqueRegKey key;
    // The 32-bit view is opened because that is where the uninstaller looks the entry up.
    if (::RegOpenKeyExW(HKEY_LOCAL_MACHINE, entry.c_str(), 0, KEY_SET_VALUE | KEY_WOW64_32KEY, key.Put()) !=
        ERROR_SUCCESS) {
        Log(L"no uninstall entry HKLM\\" + entry + L": no digests recorded");
        return true;
    }
    // If only the first write lands, the uninstaller treats the entry as having no record, since
    // it needs both values.
    if (!SetString(key.Get(), kConfigDigestValue, config) || !SetString(key.Get(), kRecipeDigestValue, recipe)) {
        Log(L"the uninstall script digests could not be written to HKLM\\" + entry);
        return false;
    }
    Log(L"uninstall script digests recorded in HKLM\\" + entry);
    return true;
}
