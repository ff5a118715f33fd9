// Entry names to destination paths, and the places they take on disk.
#include "entrypath.h"

#include <unordered_map>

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

// Places form a tree: each component of an upper-cased name is looked up under
// the place before it, so a name costs time in its length, however deep it is.
std::vector<bool> FindSharedPlaces(const std::vector<EntryName>& entries) {
    struct Place {
        bool file = false, folder = false;
    };
    std::vector<Place> places(1);                     // 0: the destination
    std::unordered_map<std::wstring, size_t> index;   // "<parent place>:<COMPONENT>" -> place
    std::vector<bool> shared(entries.size(), false);
    std::wstring name, key;
    for (size_t i = 0; i < entries.size(); ++i) {
        UpperCaseInvariant(entries[i].name, name);
        bool clash = false;
        size_t place = 0, start = 0;
        for (;;) {
            size_t end = start;
            while (end < name.size() && name[end] != L'/' && name[end] != L'\\') ++end;
            key.assign(std::to_wstring(place));
            key += L':';
            key.append(name, start, end - start);
            auto [found, added] = index.try_emplace(key, places.size());
            if (added) places.emplace_back();
            place = found->second;
            if (end == name.size()) break;
            clash = clash || places[place].file;   // a folder on the way where a file is
            places[place].folder = true;
            start = end + 1;
        }
        Place& last = places[place];
        clash = clash || last.file || (!entries[i].isDir && last.folder);
        (entries[i].isDir ? last.folder : last.file) = true;
        shared[i] = clash;
    }
    return shared;
}

} // namespace zrl::payload
