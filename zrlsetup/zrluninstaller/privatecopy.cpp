/*
 * Moves the uninstall out of the install folder. In the first process, RunPrivateCopy copies the
 * running executable into a freshly created temporary folder with a restricted DACL, starts the
 * copy with switches from PrivateCopyArguments, and blocks on a pipe for its exit code. In the
 * copy, ParentLink opens the first process by the id on its command line, keeps the inherited
 * write end of that pipe, writes the code once, and waits a bounded time for the first process to
 * end. RemovePrivateCopy then clears the copy's folder, leaving the running image and the folder
 * to a delete delayed until restart.
 */
#include "privatecopy.h"

#include <wincrypt.h>
#include <sddl.h>
#include <shlwapi.h>

#include <memory>
#include <vector>

#include "zrlinstaller/exitcodes.h"
#include "zrlbase/folderacl.h"
#include "jvbase/jvbaselog.h"
#include "jvbase/trace.h"
#include "zrlbase/textconv.h"

namespace {

// Each attempt draws a new random name, so up to 8 names are tried before giving up.
constexpr int kFolderAttempts = 8;
// 60 seconds; after that WaitForParentToEnd reports false.
constexpr DWORD kParentEndWaitMs = 60000;

void Log(const std::wstring& line) {
    TRACE(L"%s\r\n", line.c_str());
    LOG_INFO("{}", zrl::WideToUtf8(line));
}

struct ProviderTraits {
    using Value = HCRYPTPROV;
    static Value Invalid() noexcept { return 0; }
    static void Close(Value h) noexcept { ::CryptReleaseContext(h, 0); }
};

// Random bytes from the system's CryptoAPI provider, as hex.
std::wstring RandomHex(size_t bytes) {
    // CRYPT_VERIFYCONTEXT needs no key container; the handle goes to CryptReleaseContext when
    // provider leaves scope.
    zrl::UniqueResource<ProviderTraits> provider;
    std::vector<BYTE> random(bytes);
    if (!::CryptAcquireContextW(provider.Put(), nullptr, nullptr, PROV_RSA_AES, CRYPT_VERIFYCONTEXT) ||
        !::CryptGenRandom(provider.Get(), static_cast<DWORD>(random.size()), random.data())) {
        // The empty string tells the caller that no random name could be made.
        return {};
    }
    return zrl::ToHex(random.data(), random.size());
}

// "S-1-5-21-..." of the user this process runs as.
std::wstring CurrentUserSid() {
    HANDLE rawToken = nullptr;
    if (!::OpenProcessToken(::GetCurrentProcess(), TOKEN_QUERY, &rawToken)) return {};
    const zrl::UniqueHandle token(rawToken);
    DWORD size = 0;
    ::GetTokenInformation(token.Get(), TokenUser, nullptr, 0, &size);
    std::vector<BYTE> buffer(size);
    if (size == 0 || !::GetTokenInformation(token.Get(), TokenUser, buffer.data(), size, &size)) return {};
    wchar_t* text = nullptr;
    if (!::ConvertSidToStringSidW(reinterpret_cast<TOKEN_USER*>(buffer.data())->User.Sid, &text)) return {};
    std::wstring sid(text);
    ::LocalFree(text);
    return sid;
}

// A new folder with a random name in the temporary folder, writable only by
// SYSTEM, Administrators and this user (protected: nothing inherited).
std::wstring CreatePrivateFolder() {
    const std::wstring sid = CurrentUserSid();
    if (sid.empty()) return {};
    // P keeps the DACL from inheriting anything, and OICI passes each full-access entry on to
    // files and subfolders made inside. The three principals are SY (SYSTEM), BA (built-in
    // Administrators) and this user's SID.
    const std::wstring sddl = L"D:P(A;OICI;FA;;;SY)(A;OICI;FA;;;BA)(A;OICI;FA;;;" + sid + L")";
    wchar_t temp[MAX_PATH] = {};
    const DWORD n = ::GetTempPathW(MAX_PATH, temp);
    // A result of 0 means failure; a result at or above MAX_PATH is the size that would have been
    // needed, so the path did not fit.
    if (n == 0 || n >= MAX_PATH) return {};
    for (int attempt = 0; attempt < kFolderAttempts; ++attempt) {
        const std::wstring name = RandomHex(12);
        if (name.empty()) return {};
        // GetTempPathW's result ends in a backslash, so the prefix and name are appended directly.
        std::wstring folder = std::wstring(temp) + L"zrlu-" + name;
        // Fails when the name exists: a folder found there is never used.
        if (zrl::CreateFolderWithDacl(folder, sddl)) return folder;
        TRACE_LAST_ERROR(L"CreateDirectory of a private folder failed");
    }
    return {};
}

// With no backslash both functions return the whole path, since npos and npos + 1 (which wraps to
// 0) cover everything. For C:\a\b.exe they give C:\a and b.exe.
std::wstring FolderOf(const std::wstring& path) { return path.substr(0, path.find_last_of(L'\\')); }
std::wstring NameOf(const std::wstring& path) { return path.substr(path.find_last_of(L'\\') + 1); }

} // namespace

std::wstring OwnImagePath() {
    std::vector<wchar_t> buffer(MAX_PATH);
    for (;;) {
        // GetModuleFileNameW returns the buffer size when it truncates, so only a count below the
        // size is a complete path.
        const DWORD n = ::GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
        if (n == 0) return {};
        if (n < buffer.size()) return std::wstring(buffer.data(), n);
        // The buffer doubles from 260 through 520, 1040 and so on up to 33280 characters; a path
        // still truncated at that size yields an empty string.
        if (buffer.size() >= 32768) return {};
        buffer.resize(buffer.size() * 2);
    }
}

int RunPrivateCopy(const UninstallOptions& options) {
    const std::wstring image = OwnImagePath();
    const std::wstring folder = CreatePrivateFolder();
    if (image.empty() || folder.empty()) {
        Log(L"no private folder for the uninstaller could be made in the temporary folder");
        return zrl::exitcode::kFatalError;
    }
    const std::wstring copy = folder + L"\\" + NameOf(image);
    // TRUE makes the copy fail rather than overwrite an existing file.
    if (!::CopyFileW(image.c_str(), copy.c_str(), TRUE)) {
        TRACE_LAST_ERROR(L"CopyFile of the uninstaller failed");
        Log(L"the uninstaller could not be copied to " + folder);
        ::RemoveDirectoryW(folder.c_str());
        return zrl::exitcode::kFatalError;
    }
    // Scheduled at once: a copy killed together with this process still goes at
    // the next restart (a copy that ends normally schedules itself again).
    ::MoveFileExW(copy.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    ::MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);

    // The copy writes its exit code into this pipe; only the write end is inherited.
    HANDLE readEnd = nullptr, writeEnd = nullptr;
    // Both ends are made inheritable here, then the read end is marked non-inheritable, so the
    // copy receives only the write end.
    SECURITY_ATTRIBUTES inheritable{sizeof inheritable, nullptr, TRUE};
    if (!::CreatePipe(&readEnd, &writeEnd, &inheritable, 0)) {
        TRACE_LAST_ERROR(L"CreatePipe failed");
        return zrl::exitcode::kFatalError;
    }
    const zrl::UniqueHandle reader(readEnd);
    zrl::UniqueHandle writer(writeEnd);
    ::SetHandleInformation(reader.Get(), HANDLE_FLAG_INHERIT, 0);

    // The copy gets the image's folder as its install folder, this process's id for ParentLink,
    // and the write end's handle value, which is valid in the child because handles are inherited.
    std::wstring commandLine = L"\"" + copy + L"\"" +
                               PrivateCopyArguments(options, FolderOf(image), ::GetCurrentProcessId(), writer.Get());
    STARTUPINFOW startup{};
    startup.cb = sizeof startup;
    PROCESS_INFORMATION started{};
    // The copy's working folder is the private folder, not the install folder.
    if (!::CreateProcessW(copy.c_str(), commandLine.data(), nullptr, nullptr, TRUE, 0, nullptr, folder.c_str(),
                          &startup, &started)) {
        TRACE_LAST_ERROR(L"CreateProcess of the private copy failed");
        Log(L"the private copy of the uninstaller could not be started");
        ::DeleteFileW(copy.c_str());
        ::RemoveDirectoryW(folder.c_str());
        return zrl::exitcode::kFatalError;
    }
    const zrl::UniqueHandle process(started.hProcess);
    const zrl::UniqueHandle thread(started.hThread);
    writer.Reset();   // the copy holds the only write end: a copy that dies breaks the pipe
    Log(L"uninstalling from the private copy " + copy);

    int result = 0;
    DWORD read = 0;
    // This blocks until the copy writes four bytes or the last write end closes; an error or a
    // short read counts as no report.
    if (::ReadFile(reader.Get(), &result, sizeof result, &read, nullptr) && read == sizeof result) return result;
    // No report: the copy ended early (it crashed or was killed).
    ::WaitForSingleObject(process.Get(), INFINITE);
    DWORD code = 0;
    ::GetExitCodeProcess(process.Get(), &code);
    Log(L"the private copy ended without a result (exit code " + std::to_wstring(code) + L")");
    return zrl::exitcode::kFatalError;
}

ParentLink::ParentLink(const UninstallOptions& options)
    : parent_(::OpenProcess(SYNCHRONIZE | PROCESS_QUERY_LIMITED_INFORMATION, FALSE, options.parentProcessId)),
      resultPipe_(options.resultPipe) {
    // Without the handle, parentImage_ stays empty and WaitForParentToEnd returns true at once.
    if (!parent_) {
        TRACE_LAST_ERROR(L"OpenProcess of the first uninstaller process failed");
        return;
    }
    std::vector<wchar_t> buffer(32768);
    DWORD size = static_cast<DWORD>(buffer.size());
    // size goes in as the buffer's capacity and comes back as the path's length without the
    // terminator.
    if (::QueryFullProcessImageNameW(parent_.Get(), 0, buffer.data(), &size)) parentImage_.assign(buffer.data(), size);
}

void ParentLink::ReportResult(int exitCode) {
    // resultPipe_ is null when no /ZrlResult was given, or after the first report has closed it,
    // so any later call does nothing.
    if (!resultPipe_) return;
    DWORD written = 0;
    ::WriteFile(resultPipe_.Get(), &exitCode, sizeof exitCode, &written, nullptr);
    resultPipe_.Reset();
}

bool ParentLink::WaitForParentToEnd() {
    // This is also true when the first process could not be opened; it is false only on a timeout
    // or a failed wait.
    return !parent_ || ::WaitForSingleObject(parent_.Get(), kParentEndWaitMs) == WAIT_OBJECT_0;
}

void RemovePrivateCopy() {
    const std::wstring image = OwnImagePath();
    if (image.empty()) return;
    const std::wstring folder = FolderOf(image);
    WIN32_FIND_DATAW entry{};
    const zrl::UniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    for (BOOL more = find.Valid(); more; more = ::FindNextFileW(find.Get(), &entry)) {
        // Subfolders are skipped; only the folder's files are removed here.
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) continue;
        const std::wstring path = folder + L"\\" + entry.cFileName;
        // lstrcmpiW ignores case, so the running image is spared however its name is cased.
        if (::lstrcmpiW(path.c_str(), image.c_str()) != 0) ::DeleteFileW(path.c_str());
    }
    // A running image cannot be deleted: it and its folder go at the next restart.
    if (!::DeleteFileW(image.c_str())) ::MoveFileExW(image.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
    // If deleting the image failed, the folder still holds it, so the folder's removal also waits
    // for the restart.
    if (!::RemoveDirectoryW(folder.c_str())) ::MoveFileExW(folder.c_str(), nullptr, MOVEFILE_DELAY_UNTIL_REBOOT);
}
