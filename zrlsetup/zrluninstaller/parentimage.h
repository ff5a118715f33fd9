// The first uninstaller process runs from the install folder until the copy's
// work is done, so its image cannot be deleted: the recipe moves it aside and
// schedules it for the next restart like any file in use. That file is ours
// and goes as soon as the first process has ended, so it must not turn a
// complete uninstall into "restart needed". This recognises it by file
// identity (volume and file index), wherever the recipe moved it.
#pragma once

#include <windows.h>
#include <string>
#include <vector>

class ParentImage {
public:
    // image: the first process's executable; empty when unknown.
    explicit ParentImage(const std::wstring& image);

    const std::wstring& Path() const { return path_; }

    // `path` is the image, or a folder holding nothing but it (at any depth).
    bool IsOnlyParentImage(const std::wstring& path) const;

    // Of the paths scheduled for the next restart, those that still exist and are not only the image.
    std::vector<std::wstring> RealLeftovers(const std::vector<std::wstring>& scheduled) const;

    // Once the first process has ended: deletes the scheduled paths that held
    // only its image (the image, then the emptied folders), and the image at
    // its start path when the recipe left it there.
    void RemoveAfterParentEnded(const std::vector<std::wstring>& scheduled) const;

private:
    bool IsImage(const std::wstring& file) const;

    std::wstring path_;
    bool known_ = false;
    DWORD volume_ = 0;
    ULONGLONG index_ = 0;
};
