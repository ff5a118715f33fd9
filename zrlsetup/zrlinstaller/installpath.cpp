// The start view's install path: the path token filled in from the scripts,
// the folder picker, the checks of the install click and what the click
// hands to the scripts before the install starts.
#include "dlginstall.h"

#include <objbase.h>
#include <shlobj.h>
#include <shlwapi.h>
#include <shobjidl.h>

#include <cwchar>
#include <functional>

#include "installmgr.h"
#include "zrlbase/textconv.h"
#include "zrlbase/unique_handle.h"
#include "zrlscriptengine/zrlscriptengine.h"
#include "jvbase/jvstatmodule.h"
#include "jvbase/trace.h"

namespace {

// The four texts below are the warning boxes of the install click: one for a path that
// IsValidInstallDir refuses, one for a backup path it refuses and one for too little free space,
// all shown under the same caption.
constexpr wchar_t kInvalidPath[] = L"安装路径非法，请重新修改！";
constexpr wchar_t kInvalidBackupPath[] = L"备份路径非法，请重新修改！";
constexpr wchar_t kNoDiskSpace[] = L"磁盘空间不足，请选择其他安装路径！";
constexpr wchar_t kErrorCaption[] = L"错误";

// Releases a COM interface on every way out.
template <class T>
struct ComPtr {
    T* p = nullptr;
    ~ComPtr() { if (p) p->Release(); }
    // Taking the address hands the bare slot to a creating call such as IID_PPV_ARGS or GetResult;
    // an interface already held is not released first, and each ComPtr here is filled once.
    T** operator&() { return &p; }
    T* operator->() const { return p; }
    explicit operator bool() const { return p != nullptr; }
};

// Frees the item id list that SHParseDisplayName allocates, on every way out of the folder picker.
struct ItemIdList {
    PIDLIST_ABSOLUTE p = nullptr;
    ~ItemIdList() { if (p) ::CoTaskMemFree(p); }
};

// Every Option below `control`, at any depth, in tree order.
void ForEachOption(zui::Control* control, const std::function<void(zui::Option&)>& visit) {
    if (!control) return;
    // A control that is both an Option and a container is visited before its children, which keeps
    // the tree order.
    if (control->IsClass(L"Option")) visit(static_cast<zui::Option&>(*control));
    if (zui::Container* box = control->AsContainer()) {
        for (size_t i = 0; i < box->Count(); ++i) ForEachOption(box->At(i), visit);
    }
}

// Free bytes on the drive of `path`; false when the figure cannot be read.
bool FreeBytesOnDrive(const std::wstring& path, unsigned long long& free) {
    // Takes the drive part as the root to ask about: "D:\Games\App" gives "D:\".
    const std::wstring root = path.substr(0, 2) + L"\\";
    ULARGE_INTEGER available{}, total{}, totalFree{};
    if (!::GetDiskFreeSpaceExW(root.c_str(), &available, &total, &totalFree)) return false;
    free = totalFree.QuadPart;
    return true;
}

} // namespace

void CDlgInstall::SubstitutePathToken() {
    if (!editInstallPath_) return;
    std::wstring text = editInstallPath_->GetText();
    TRACE(L"%s", text.c_str());
    // Only the first $name$ pair is looked at: for "$global_install_path$\App" the script global
    // global_install_path is read, and every copy of that token is replaced by its value; an empty
    // value leaves the box as it was.
    const size_t first = text.find(L'$');
    if (first == std::wstring::npos) return;
    const size_t second = text.find(L'$', first + 1);
    if (second == std::wstring::npos) return;
    const std::wstring token = text.substr(first, second - first + 1);
    const std::wstring name = token.substr(1, token.size() - 2);
    TRACE(L"%s", name.c_str());
    const std::wstring value = ZRLScriptEngine::Instance().GetGlobalString(zrl::WideToUtf8(name).c_str());
    if (value.empty()) return;
    // The search resumes after the inserted value, so a value that itself holds the token is not
    // replaced again and the loop ends.
    for (size_t at = text.find(token); at != std::wstring::npos; at = text.find(token, at + value.size())) {
        text.replace(at, token.size(), value);
    }
    editInstallPath_->SetText(text);
    TRACE(L"-----------------------------");
    TRACE(L"%s", text.c_str());
    TRACE(L"-----------------------------");
}

// Compares only the part after the last backslash or slash with base, and case matters:
// "C:\Programs\App" against "App" is true, against "app" false, and a path that ends in a
// separator has an empty last part.
bool CDlgInstall::CheckDir(const std::wstring& path, const std::wstring& base) {
    TRACE(L"CheckDir %s, %s", path.c_str(), base.c_str());
    const size_t cut = path.find_last_of(L"\\/");
    const std::wstring last = cut == std::wstring::npos ? path : path.substr(cut + 1);
    return last == base;
}

bool CDlgInstall::IsValidInstallDir(const std::wstring& path) {
    // PathGetDriveNumberW gives -1 for a path without a drive letter, so relative and UNC paths
    // are refused here.
    if (::PathGetDriveNumberW(path.c_str()) == -1) return false;
    // A path that does not fit is refused rather than cut: the product would go elsewhere.
    if (path.size() >= MAX_PATH) return false;
    // A file of that name cannot become the install folder.
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY)) return false;
    // SHCreateDirectory makes every missing folder of the path, and a folder that is already there
    // also passes, so a path that passes this check exists on disk afterwards.
    const int created = ::SHCreateDirectory(nullptr, path.c_str());
    return created == ERROR_SUCCESS || created == ERROR_FILE_EXISTS || created == ERROR_ALREADY_EXISTS;
}

void CDlgInstall::OnSelectPathClick() {
    if (!editInstallPath_) return;
    std::wstring start = editInstallPath_->GetText();
    if (start.empty()) start = L"$global_install_path$";
    // A start that does not exist is cut back to its parent, and if that is missing too, the
    // Program Files folder is used.
    if (!::PathFileExistsW(start.c_str())) {
        wchar_t buffer[MAX_PATH] = {};
        // The copy stops at MAX_PATH - 1 characters, so the buffer stays terminated for
        // PathRemoveFileSpecW.
        wcsncpy(buffer, start.c_str(), MAX_PATH - 1);
        ::PathRemoveFileSpecW(buffer);
        start = buffer;
    }
    if (!::PathFileExistsW(start.c_str())) {
        wchar_t programs[MAX_PATH] = {};
        ::SHGetSpecialFolderPathW(nullptr, programs, CSIDL_PROGRAM_FILES, FALSE);
        start = programs;
    }
    TRACE(L"%s", start.c_str());

    ComPtr<IFileDialog> dialog;
    if (FAILED(::CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(&dialog)))) return;
    ItemIdList list;
    ComPtr<IShellItem> folder;
    // When the start folder cannot be turned into a shell item, the dialog opens at its own
    // default place.
    if (SUCCEEDED(::SHParseDisplayName(start.c_str(), nullptr, &list.p, 0, nullptr)) &&
        SUCCEEDED(::SHCreateItemFromIDList(list.p, IID_PPV_ARGS(&folder)))) {
        dialog->SetDefaultFolder(folder.p);
        dialog->SetFolder(folder.p);
    }
    dialog->SetOptions(FOS_PICKFOLDERS);
    // Show also fails when the person cancels, and then the box is left unchanged.
    if (FAILED(dialog->Show(GetHWND()))) return;
    ComPtr<IShellItem> result;
    if (FAILED(dialog->GetResult(&result))) return;
    PWSTR chosenText = nullptr;
    // Only file-system folders have such a path, so a virtual folder ends the click here.
    if (FAILED(result->GetDisplayName(SIGDN_FILESYSPATH, &chosenText)) || !chosenText) return;
    std::wstring chosen = chosenText;
    ::CoTaskMemFree(chosenText);

    const std::wstring base = ZRLScriptEngine::Instance().GetGlobalString("global_install_basepath");
    // The recipe's base folder name is appended unless the picked folder already ends in it:
    // picking "D:\Apps" with base "App" gives "D:\Apps\App", while picking "D:\App" keeps that
    // path.
    if (!CheckDir(chosen, base)) {
        if (chosen.empty() || (chosen.back() != L'\\' && chosen.back() != L'/')) chosen += L'\\';
        chosen += base;
    }
    editInstallPath_->SetText(chosen);
    TRACE(L"install folder picked: %s\r\n", chosen.c_str());
}

void CDlgInstall::OnInstallClick() {
    // Only the start view reacts, so a second click during the install is ignored.
    if (!editInstallPath_ || state_ != State::Start) return;
    std::wstring path = editInstallPath_->GetText();
    if (!IsValidInstallDir(path)) {
        ::MessageBoxW(GetHWND(), kInvalidPath, kErrorCaption, MB_ICONWARNING);
        return;
    }
    wchar_t buffer[MAX_PATH] = {};
    // The trailing backslash is dropped so the scripts get "D:\App" and not "D:\App\"; the path
    // fits the buffer because IsValidInstallDir refused anything of MAX_PATH or longer.
    wcsncpy(buffer, path.c_str(), MAX_PATH - 1);
    ::PathRemoveBackslashW(buffer);
    path = buffer;

    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    // Too little room is refused before anything is handed to the scripts; a free-space
    // figure that cannot be read never blocks an install.
    unsigned long long free = 0;
    // The recipe's need is a decimal byte count; an empty or non-numeric text gives 0, which any
    // free space that can be read passes.
    const unsigned long long needed = std::wcstoull(engine.GetGlobalString("global_need_disk_space").c_str(), nullptr, 10);
    if (!FreeBytesOnDrive(path, free)) {
        TRACE_LAST_ERROR(L"GetDiskFreeSpaceEx failed, the install goes on");
    } else if (free < needed) {
        TRACE(L"free %llu bytes on %s, %llu needed\r\n", free, path.c_str(), needed);
        ::MessageBoxW(GetHWND(), kNoDiskSpace, kErrorCaption, MB_ICONWARNING);
        return;
    }

    // The path goes to the script global that the edit box names in its user data; each Option
    // with user data then sets the global it names to its checked state.
    engine.SetGlobalString(zrl::WideToUtf8(editInstallPath_->UserData()).c_str(), path);
    ForEachOption(vertInitView_, [&](zui::Option& option) {
        if (option.UserData().empty()) return;
        engine.SetGlobalBoolean(zrl::WideToUtf8(option.UserData()).c_str(), option.IsSelected());
    });
    // BackUpPath is checked, and created, only when the scripts hold a value for it; the globals
    // above are already set when it is refused.
    const std::wstring backup = engine.GetGlobalString("BackUpPath");
    if (!backup.empty()) {
        TRACE(L"backpath = %s", backup.c_str());
        if (!IsValidInstallDir(backup)) {
            ::MessageBoxW(GetHWND(), kInvalidBackupPath, kErrorCaption, MB_ICONWARNING);
            return;
        }
    }

    // BeforeInstall runs on the window's thread before the worker exists; when it stops the run,
    // EndStoppedRun ends it and no worker starts.
    if (!CInstallMgr::Instance().BeforeInstall()) {
        EndStoppedRun();
        return;
    }
    StartInstall();
    auto stat = JVStatModule::Instance();
    // Each checkbox is reported as one of two action codes, one for checked and one for not
    // checked; a checkbox that is missing counts as not checked.
    stat->ReportAction(checkDesktopLaunch_ && checkDesktopLaunch_->IsSelected() ? 25103 : 25104);
    stat->ReportAction(checkAutoStartup_ && checkAutoStartup_->IsSelected() ? 25105 : 25106);
}
