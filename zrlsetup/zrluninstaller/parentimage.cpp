/*
 * Recognises the first uninstaller process's executable by volume serial number and file index, so
 * restart operations that hold only that file are neither counted as leftovers nor left behind.
 * The constructor records the identity once, IsImage compares any path against it, and
 * IsOnlyParentImage extends that test to folders by walking them deepest first and accepting only
 * when every file in them matches. RealLeftovers filters the restart list through this test.
 * RemoveAfterParentEnded, meant to run after the first process has ended, deletes the same paths
 * and the image at its recorded path.
 */
#include "parentimage.h"

#include "zrlbase/unique_handle.h"

namespace {

bool Identity(const std::wstring& path, DWORD& volume, ULONGLONG& index) {
    // FILE_READ_ATTRIBUTES with every share mode lets the open succeed while others hold the file
    // open, and FILE_FLAG_OPEN_REPARSE_POINT makes a link report its own identity rather than its
    // target's.
    const zrl::UniqueFileHandle file(::CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                                                   FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                                                   OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!file || !::GetFileInformationByHandle(file.Get(), &info)) return false;
    volume = info.dwVolumeSerialNumber;
    // The two halves form one 64-bit index: high 0x1 and low 0x2 give 0x100000002. Together with
    // the volume serial number it does not change when the file is renamed or moved within the
    // volume.
    index = (static_cast<ULONGLONG>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
    return true;
}

bool IsFolder(const std::wstring& path) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) &&
           !(attributes & FILE_ATTRIBUTE_REPARSE_POINT);
}

bool Exists(const std::wstring& path) { return ::GetFileAttributesW(path.c_str()) != INVALID_FILE_ATTRIBUTES; }

// Calls visit(path, isFolder) for everything below `folder`, deepest first.
template <typename Visit>
void ForEachBelow(const std::wstring& folder, const Visit& visit) {
    WIN32_FIND_DATAW entry{};
    const zrl::UniqueFindHandle find(::FindFirstFileW((folder + L"\\*").c_str(), &entry));
    for (BOOL more = find.Valid(); more; more = ::FindNextFileW(find.Get(), &entry)) {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        const std::wstring path = folder + L"\\" + name;
        // Reparse points such as junctions and symbolic links count as plain entries, so the walk
        // never follows them out of the folder.
        const bool folderEntry = (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) &&
                                 !(entry.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT);
        // Recursing before visit gives the deepest-first order: a folder's contents are removed
        // before RemoveDirectoryW is tried on the folder itself.
        if (folderEntry) ForEachBelow(path, visit);
        visit(path, folderEntry);
    }
}

} // namespace

ParentImage::ParentImage(const std::wstring& image) : path_(image) {
    // known_ stays false for an empty path or one that cannot be opened; every later check then
    // answers false, so nothing is treated as the image.
    known_ = !image.empty() && Identity(image, volume_, index_);
}

bool ParentImage::IsImage(const std::wstring& file) const {
    DWORD volume = 0;
    ULONGLONG index = 0;
    return known_ && Identity(file, volume, index) && volume == volume_ && index == index_;
}

bool ParentImage::IsOnlyParentImage(const std::wstring& path) const {
    if (!known_) return false;
    if (!IsFolder(path)) return IsImage(path);
    bool onlyImage = true;
    ForEachBelow(path, [&](const std::wstring& entry, bool folder) {
        // Only files decide the answer, so a folder that is empty, or holds only empty folders,
        // also counts as holding only the image.
        if (!folder && !IsImage(entry)) onlyImage = false;
    });
    return onlyImage;
}

std::vector<std::wstring> ParentImage::RealLeftovers(const std::vector<std::wstring>& scheduled) const {
    std::vector<std::wstring> left;
    for (const std::wstring& path : scheduled) {
        if (Exists(path) && !IsOnlyParentImage(path)) left.push_back(path);
    }
    return left;
}

void ParentImage::RemoveAfterParentEnded(const std::vector<std::wstring>& scheduled) const {
    for (const std::wstring& path : scheduled) {
        // This is the test RealLeftovers uses, so the paths it left out are the ones removed here.
        if (!Exists(path) || !IsOnlyParentImage(path)) continue;
        if (!IsFolder(path)) {
            ::DeleteFileW(path.c_str());
            continue;
        }
        ForEachBelow(path, [](const std::wstring& entry, bool folder) {
            if (folder) {
                ::RemoveDirectoryW(entry.c_str());
            } else {
                ::DeleteFileW(entry.c_str());
            }
        });
        ::RemoveDirectoryW(path.c_str());
    }
    // The image at its start path is deleted only while that path is still the same file, which is
    // the case when the recipe did not move it.
    if (IsImage(path_)) ::DeleteFileW(path_.c_str());
}
