/*
 * Reads the system and Windows folders and maps a bare file name to its copy in the system folder
 * when one exists there.
 */
#include "zrlbase/systempaths.h"

#include <windows.h>

namespace zrl {

std::wstring SystemFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT n = ::GetSystemDirectoryW(path, MAX_PATH);
    // A result of MAX_PATH or more is the size needed rather than a path, and gives empty.
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

std::wstring WindowsFolder() {
    wchar_t path[MAX_PATH] = {};
    const UINT n = ::GetSystemWindowsDirectoryW(path, MAX_PATH);
    return n > 0 && n < MAX_PATH ? std::wstring(path, n) : std::wstring();
}

std::wstring SystemCopyOfBareName(const std::wstring& file) {
    if (file.empty() || file.find_first_of(L"\\/:") != std::wstring::npos || file == L"." || file == L"..") {
        return file;
    }
    const std::wstring folder = SystemFolder();
    if (folder.empty()) return file;
    const std::wstring candidate = folder + L"\\" + file;
    const DWORD attributes = ::GetFileAttributesW(candidate.c_str());
    // A missing name or a directory keeps the bare name.
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) return file;
    return candidate;
}

} // namespace zrl
