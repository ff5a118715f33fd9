// Archive entry names turned into paths under the destination, the rule
// that keeps every entry inside it, and entries that share a place on disk.
#pragma once

#include "entryname.h"

#include <string>
#include <string_view>
#include <unordered_set>
#include <vector>

namespace zrl::payload {

// destDir, one '\', then the name with its '/' turned into '\'.
std::wstring EntryPath(const std::wstring& destDir, std::wstring_view name);

// Makes the folders on the way to entry paths below the destination, each
// looked at once per maker (one per thread). A folder that is there already
// and is a link (junction, symbolic link) is never entered.
class FolderMaker {
public:
    explicit FolderMaker(size_t nameStart) : nameStart_(nameStart) {}

    // Creates each folder on the way to `path` below its first nameStart
    // characters. False when one of them is a link, with its path in `link`.
    bool MakeParents(const std::wstring& path, std::wstring& link);

private:
    size_t nameStart_;
    std::wstring lastParent_;                  // entries of one folder in a row cost nothing
    std::unordered_set<std::wstring> known_;   // plain folders made or found
};

struct EntryName {
    std::wstring_view name;   // below the destination, components separated by '/' or '\'
    bool isDir;
};

// For each entry, whether an earlier entry uses the same place on disk: the
// same path (names compared without regard to case, as the file system does),
// or a file where the other entry needs a folder.
std::vector<bool> FindSharedPlaces(const std::vector<EntryName>& entries);

} // namespace zrl::payload
