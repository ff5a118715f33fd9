// The folders on the way to entry paths below the destination.
#pragma once

#include <string>
#include <unordered_set>

namespace zrl::payload {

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

} // namespace zrl::payload
