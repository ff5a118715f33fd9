// Entry names to destination paths, and the places they take on disk.
#include "entrypath.h"

#include <unordered_set>

#include "casefold.h"

namespace zrl::payload {

std::wstring EntryPath(const std::wstring& destDir, std::wstring_view name) {
    std::wstring path;
    path.reserve(destDir.size() + 1 + name.size());
    path += destDir;
    path += L'\\';
    for (wchar_t c : name) path += (c == L'/') ? L'\\' : c;
    return path;
}

std::vector<bool> FindSharedPlaces(const std::vector<EntryName>& entries) {
    std::vector<bool> shared(entries.size(), false);
    std::unordered_set<std::wstring> files, folders;   // upper-case keys of the places taken so far
    std::wstring key;
    for (size_t i = 0; i < entries.size(); ++i) {
        const std::wstring_view name = entries[i].name;
        UpperCaseInvariant(name, key);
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
