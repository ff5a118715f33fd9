// Entry names to destination paths, and the places they take on disk.
#include "entrypath.h"

#include <windows.h>
#include <cwctype>

namespace zrl::payload {
namespace {

bool IsSeparator(wchar_t c) { return c == L'/' || c == L'\\'; }

bool EqualsNoCase(std::wstring_view a, const wchar_t* b) {
    size_t i = 0;
    for (; i < a.size() && b[i]; ++i)
        if (std::towupper(a[i]) != std::towupper(b[i])) return false;
    return i == a.size() && !b[i];
}

// Windows reserves these names in every folder, with any extension.
bool IsDeviceName(std::wstring_view component) {
    std::wstring_view base = component.substr(0, component.find(L'.'));
    while (!base.empty() && base.back() == L' ') base.remove_suffix(1);
    static const wchar_t* const kDevices[] = {L"CON", L"PRN", L"AUX", L"NUL", L"CONIN$", L"CONOUT$", L"CLOCK$"};
    for (const wchar_t* device : kDevices)
        if (EqualsNoCase(base, device)) return true;
    if (base.size() == 4 && (EqualsNoCase(base.substr(0, 3), L"COM") || EqualsNoCase(base.substr(0, 3), L"LPT"))) {
        const wchar_t digit = base[3];
        // COM0..COM9, and the superscript digits Windows also maps to ports.
        return (digit >= L'0' && digit <= L'9') || digit == L'\x00B9' || digit == L'\x00B2' || digit == L'\x00B3';
    }
    return false;
}

bool IsSafeComponent(std::wstring_view component) {
    if (component.empty()) return false;
    if (component.back() == L'.' || component.back() == L' ') return false;
    for (wchar_t c : component)
        if (c < 0x20 || c == L':') return false;
    return !IsDeviceName(component);
}

} // namespace

bool IsSafeEntryName(std::wstring_view name) {
    if (name.empty()) return false;
    size_t start = 0;
    for (;;) {
        size_t end = start;
        while (end < name.size() && !IsSeparator(name[end])) ++end;
        if (!IsSafeComponent(name.substr(start, end - start))) return false;
        if (end == name.size()) return true;
        start = end + 1;
    }
}

std::wstring EntryPath(const std::wstring& destDir, std::wstring_view name) {
    std::wstring path;
    path.reserve(destDir.size() + 1 + name.size());
    path += destDir;
    path += L'\\';
    for (wchar_t c : name) path += (c == L'/') ? L'\\' : c;
    return path;
}

bool FolderMaker::MakeParents(const std::wstring& path, std::wstring& link) {
    const size_t end = path.rfind(L'\\');
    if (end == std::wstring::npos || end < nameStart_) return true;
    if (lastParent_.size() == end && path.compare(0, end, lastParent_) == 0) return true;
    std::wstring folder;
    for (size_t i = nameStart_; i <= end; ++i) {
        if (path[i] != L'\\') continue;
        folder.assign(path, 0, i);
        if (known_.count(folder) != 0) continue;
        if (!::CreateDirectoryW(folder.c_str(), nullptr)) {
            const DWORD attributes = ::GetFileAttributesW(folder.c_str());
            if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT)) {
                link = folder;
                return false;
            }
            // Not a folder: creating the entry below it fails and says so.
            if (attributes == INVALID_FILE_ATTRIBUTES || !(attributes & FILE_ATTRIBUTE_DIRECTORY)) continue;
        }
        known_.insert(folder);
    }
    lastParent_.assign(path, 0, end);
    return true;
}

std::vector<bool> FindSharedPlaces(const std::vector<EntryName>& entries) {
    std::vector<bool> shared(entries.size(), false);
    std::unordered_set<std::wstring> files, folders;   // upper-case keys of the places taken so far
    std::wstring key;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring_view name = entries[i].name;
        key.assign(name);
        if (!key.empty()) {
            ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, name.data(), static_cast<int>(name.size()),
                            key.data(), static_cast<int>(key.size()), nullptr, nullptr, 0);
        }
        for (wchar_t& c : key)
            if (c == L'/') c = L'\\';
        bool clash = false;
        for (size_t p = key.find(L'\\'); p != std::wstring::npos; p = key.find(L'\\', p + 1)) {
            std::wstring folder = key.substr(0, p);
            clash = clash || files.count(folder) != 0;
            folders.insert(std::move(folder));
        }
        if (entries[i].isDir) {
            clash = clash || files.count(key) != 0;
            folders.insert(key);
        } else {
            clash = clash || files.count(key) != 0 || folders.count(key) != 0;
            files.insert(key);
        }
        shared[i] = clash;
    }
    return shared;
}

} // namespace zrl::payload
