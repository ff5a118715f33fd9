// Folders made on the way to entry paths, never through a link.
#include "foldermaker.h"

#include <windows.h>

namespace zrl::payload {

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

} // namespace zrl::payload
