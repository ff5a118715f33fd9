// Entry names to destination paths, and the places they take on disk.
#include "entrypath.h"

#include <windows.h>

namespace zrl::payload {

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
