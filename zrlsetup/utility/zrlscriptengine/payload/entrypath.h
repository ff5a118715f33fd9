// Archive entry names turned into paths under the destination, the rule
// that keeps every entry inside it, and entries that share a place on disk.
// Portable: the one host call, upper-casing, goes through casefold.h.
#pragma once

#include "entryname.h"

#include <string>
#include <string_view>
#include <vector>

namespace zrl::payload {

// destDir, one '\', then the name with its '/' turned into '\'.
std::wstring EntryPath(const std::wstring& destDir, std::wstring_view name);

struct EntryName {
    std::wstring_view name;   // below the destination, components separated by '/' or '\'
    bool isDir;
};

// For each entry, whether an earlier entry uses the same place on disk: the
// same path (names compared without regard to case, as the file system does),
// or a file where the other entry needs a folder.
std::vector<bool> FindSharedPlaces(const std::vector<EntryName>& entries);

} // namespace zrl::payload
