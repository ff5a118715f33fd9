// File-system script functions: directories, shell copies, moves and deletes,
// renames, scratch and unique names, environment expansion and shell-folder
// variables. The recursive deletes live in scriptfiletree.cpp.
#include "scriptfiles.h"

#include <windows.h>
#include <shellapi.h>
#include <shlobj.h>
#include <shlwapi.h>

#include "scriptargs.h"
#include "scriptfilehelpers.h"
#include "zrlscriptengine.h"
#include "zrlbase/folderacl.h"
#include "zrlbase/protectedfolders.h"
#include "jvbase/trace.h"

namespace zrl::script {
namespace {

constexpr FILEOP_FLAGS kCopyFlags = FOF_SILENT | FOF_NOCONFIRMATION | FOF_NOCONFIRMMKDIR;
constexpr FILEOP_FLAGS kMoveFlags = kCopyFlags | FOF_NOERRORUI;
constexpr FILEOP_FLAGS kDeleteFlags = FOF_SILENT | FOF_NOCONFIRMATION;
constexpr FILEOP_FLAGS kQuietDeleteFlags = kCopyFlags | FOF_NOERRORUI;

int ShellFileOperation(UINT operation, const std::wstring& from, const std::wstring* to, FILEOP_FLAGS flags) {
    // Nobody would see the shell's own error box in an unattended run: it would only wait.
    if (ZRLScriptEngine::Instance().Host().Unattended()) flags |= FOF_NOERRORUI;
    const std::wstring fromList = DoubleZeroTerminated(from);
    const std::wstring toList = to ? DoubleZeroTerminated(*to) : std::wstring();
    SHFILEOPSTRUCTW op{};
    op.hwnd = nullptr;
    op.wFunc = operation;
    op.pFrom = fromList.c_str();
    op.pTo = to ? toList.c_str() : nullptr;
    op.fFlags = flags;
    return ::SHFileOperationW(&op);
}

// Copy and move share everything but the operation, the flags and the wording.
int CopyOrMove(lua_State* L, const wchar_t* function, UINT operation, FILEOP_FLAGS flags, const wchar_t* verb) {
    std::wstring source, destination;
    if (!ExpandPath(function, ArgText(L, 1), source)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (!::PathFileExistsW(source.c_str())) {
        TraceNotExists(function, source);
        lua_pushboolean(L, 0);
        return 1;
    }
    if (!ExpandPath(function, ArgText(L, 2), destination)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    const int result = ShellFileOperation(operation, source, &destination, flags);
    if (result != 0) {
        TRACE(L"%s %s to %s failed!", verb, source.c_str(), destination.c_str());
        TRACE(L"SHFileOperation error code : %#x\r\n", result);
        lua_pushboolean(L, 0);
        return 1;
    }
    TRACE(L"%s %s to %s !", verb, source.c_str(), destination.c_str());
    lua_pushboolean(L, 1);
    return 1;
}

// The shell deletes folders with all they hold: never a drive root or a system
// folder, and never a folder named by a path that depends on the current directory.
bool RefusedTree(const wchar_t* function, const std::wstring& path) {
    if (!::PathIsDirectoryW(path.c_str()) || !zrl::IsProtectedFolder(path)) return false;
    TRACE(L"Fun:%s, Description:\"%s\" is a drive root, a system folder or not a full path, refused\r\n",
          function, path.c_str());
    return true;
}

// The shell's deletion of a file or tree; when it fails, the engine's host
// decides: Abort stops the run, Retry starts again, Ignore goes on.
// Returns the script result.
bool DeleteAsking(const std::wstring& argument) {
    for (int attempt = 1;; ++attempt) {
        std::wstring path;
        if (!ExpandPath(L"Lua_DeleteFile", argument, path)) return false;
        if (!::PathFileExistsW(path.c_str())) return true;
        if (RefusedTree(L"Lua_DeleteFile", path)) return false;
        const int result = ShellFileOperation(FO_DELETE, path, nullptr, kDeleteFlags);
        if (result == 0) return true;

        const int answer = ZRLScriptEngine::Instance().Host().AskDeleteFailed(path, attempt);
        if (answer == IDRETRY) continue;
        TRACE(L"Delete %s failed!\r\n", path.c_str());
        TRACE(L"SHFileOperation error code : %#x\r\n", result);
        if (answer == IDABORT) {
            ScriptStop stop;
            stop.kind = ScriptStop::Kind::Cancel;
            stop.report = L"Abort chosen: " + path + L" could not be deleted";
            ZRLScriptEngine::Instance().StopRun(std::move(stop));
            return false;
        }
        return answer == IDIGNORE;
    }
}

} // namespace

// Lua_CreateDirectory(path, private): with `private` true, a new folder for the
// installer alone: created now (a folder that exists is not ours: false), with
// the protected DACL (SYSTEM and Administrators full control, Users read and
// execute), so nobody else can plant files or links in what the elevated
// installer writes into and later deletes.
int CreatePrivateDirectory(lua_State* L, const std::wstring& path) {
    const std::wstring parent = path.substr(0, path.find_last_of(L'\\'));
    if (parent.size() > 3 && !::PathFileExistsW(parent.c_str())) ::SHCreateDirectory(nullptr, parent.c_str());
    const bool created = zrl::CreateFolderWithDacl(path, zrl::kProtectedFolderSddl);
    if (created) {
        TRACE(L"Create Directory %s!\r\n", path.c_str());
    } else {
        TRACE(L"Fun:%s, Description:%s exists or cannot be created (%u), not used\r\n", L"Lua_CreateDirectory",
              path.c_str(), static_cast<unsigned>(::GetLastError()));
    }
    lua_pushboolean(L, created ? 1 : 0);
    return 1;
}

int Lua_CreateDirectory(lua_State* L) {
    std::wstring path;
    if (!ExpandPath(L"Lua_CreateDirectory", ArgText(L, 1), path)) {
        lua_pushboolean(L, 0);
        return 1;
    }
    if (lua_toboolean(L, 2)) return CreatePrivateDirectory(L, path);
    if (::PathFileExistsW(path.c_str())) {
        lua_pushboolean(L, 1);
        return 1;
    }
    ::SHCreateDirectory(nullptr, path.c_str());
    if (::PathFileExistsW(path.c_str())) {
        TRACE(L"Create Directory %s!\r\n", path.c_str());
        lua_pushboolean(L, 1);
    } else {
        TraceNotExists(L"Lua_CreateDirectory", path);
        lua_pushboolean(L, 0);
    }
    return 1;
}

int Lua_CopyFile(lua_State* L) { return CopyOrMove(L, L"Lua_CopyFile", FO_COPY, kCopyFlags, L"Copy"); }

int Lua_MoveFile(lua_State* L) { return CopyOrMove(L, L"Lua_MoveFile", FO_MOVE, kMoveFlags, L"Move"); }

int Lua_RenameFile(lua_State* L) {
    std::wstring source, destination;
    bool ok = ExpandPath(L"Lua_RenameFile", ArgText(L, 1), source);
    if (ok && !::PathFileExistsW(source.c_str())) {
        TraceNotExists(L"Lua_RenameFile", source);
        ok = false;
    }
    if (ok) ok = ExpandPath(L"Lua_RenameFile", ArgText(L, 2), destination);
    if (ok) {
        ok = ::MoveFileExW(source.c_str(), destination.c_str(), MOVEFILE_REPLACE_EXISTING) != FALSE;
        TRACE(ok ? L"MoveFile %s to %s !" : L"MoveFile %s to %s failed!", source.c_str(), destination.c_str());
    }
    lua_pushboolean(L, ok ? 1 : 0);
    return 1;
}

int Lua_DeleteFile(lua_State* L) {
    lua_pushboolean(L, DeleteAsking(ArgText(L, 1)) ? 1 : 0);
    return 1;
}

int Lua_DeleteFileEx(lua_State* L) {
    std::wstring path;
    bool ok = ExpandPath(L"Lua_DeleteFileEx", ArgText(L, 1), path);
    if (ok && ::PathFileExistsW(path.c_str())) {
        if (RefusedTree(L"Lua_DeleteFileEx", path)) {
            lua_pushboolean(L, 0);
            return 1;
        }
        ok = ShellFileOperation(FO_DELETE, path, nullptr, kQuietDeleteFlags) == 0;
    }
    lua_pushboolean(L, ok ? 1 : 0);
    return 1;
}

int Lua_RegVarByCSIDL(lua_State* L) {
    const int csidl = static_cast<int>(ArgInteger(L, 2));
    wchar_t folder[kPathUnits] = {};
    if (!::SHGetSpecialFolderPathW(nullptr, folder, csidl, FALSE)) {
        TRACE(L"SHGetSpecialFolderPathW csidl=%d failed!\r\n", csidl);
        TRACE_LAST_ERROR(L"");
        lua_pushboolean(L, 0);
        return 1;
    }
    const std::wstring name = ArgText(L, 1);
    const bool set = ::SetEnvironmentVariableW(name.c_str(), folder) != FALSE;
    if (!set) TRACE_LAST_ERROR(L"SetEnvironmentVariableW failed!");
    lua_pushboolean(L, set ? 1 : 0);
    return 1;
}

int Lua_DeleteFileAfterReboot(lua_State* L) {
    TRACE(L"Lua_DeleteFileAfterReboot");
    std::wstring path;
    bool ok = ExpandPath(L"Lua_DeleteFileAfterReboot", ArgText(L, 1), path);
    if (ok && ::PathFileExistsW(path.c_str())) {
        ok = ::MoveFileExW(path.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT) != FALSE;
        // Still there when the run ends: the install completes only at the restart.
        if (ok) ZRLScriptEngine::Instance().NoteRestartOperation(path);
    }
    lua_pushboolean(L, ok ? 1 : 0);
    return 1;
}

int Lua_GetTempFileName(lua_State* L) {
    std::wstring directory;
    if (!ExpandPath(L"Lua_GetTempFileName", ArgText(L, 1), directory)) {
        lua_pushnil(L);
        return 1;
    }
    const std::wstring prefix = ArgText(L, 2);
    wchar_t name[kPathUnits] = {};
    if (::GetTempFileNameW(directory.c_str(), prefix.c_str(), 0, name) == 0) {
        lua_pushnil(L);
        return 1;
    }
    PushText(L, name);
    return 1;
}

int Lua_GetTempPath(lua_State* L) {
    wchar_t buffer[kPathUnits + 1] = {};
    if (::GetTempPathW(kPathUnits, buffer) == 0) {
        TRACE(L"GetTempPath Failed!");
        PushText(L, L"");
        return 1;
    }
    if (!::SHGetSpecialFolderPathW(nullptr, buffer, CSIDL_LOCAL_APPDATA, FALSE)) {
        TRACE(L"Get Local AppData Failed!");
    }
    PushText(L, buffer);
    return 1;
}

int Lua_ExpandEnv(lua_State* L) {
    std::wstring expanded;
    if (!ExpandPath(L"Lua_ExpandEnv", LastArgText(L), expanded)) expanded.clear();
    PushText(L, expanded);
    return 1;
}

int Lua_PathFileExists(lua_State* L) {
    const std::wstring path = ArgText(L, 1);
    lua_pushboolean(L, ::PathFileExistsW(path.c_str()) ? 1 : 0);
    return 1;
}

int Lua_PathYetAnotherMakeUniqueName(lua_State* L) {
    const std::wstring path = ArgText(L, 1);
    wchar_t unique[kPathUnits + 1] = {};
    // The system writes up to 260 units; a longer input cannot give a result that fits.
    if (path.size() >= kPathUnits) {
        TRACE(L"Fun:%s, Description:path too long (%u units), refused\r\n", L"Lua_PathYetAnotherMakeUniqueName",
              static_cast<unsigned>(path.size()));
    } else {
        // The system wants the folder and the file name apart: given the whole path as the
        // folder and no name, some shells append a garbage extension to the variant.
        const size_t cut = path.find_last_of(L"\\/");
        const std::wstring folder = cut == std::wstring::npos ? std::wstring() : path.substr(0, cut);
        const std::wstring name = cut == std::wstring::npos ? path : path.substr(cut + 1);
        if (!::PathYetAnotherMakeUniqueName(unique, folder.c_str(), nullptr, name.c_str())) unique[0] = L'\0';
    }
    PushText(L, unique);
    return 1;
}

} // namespace zrl::script
