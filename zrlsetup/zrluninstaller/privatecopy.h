// The uninstaller never runs its uninstall from the install folder it deletes.
// Started there (the first process), it copies itself into a new private
// folder under the temporary folder, starts that copy with the install folder
// on its command line and waits for the copy's exit code, which becomes its
// own: a caller (Add/Remove Programs, winget, Intune) sees the real outcome.
// The copy reports its code through an inherited pipe, waits for the first
// process to end (its image in the install folder is then free), finishes the
// clean-up and removes itself.
//
// The private folder has a random name, is created new (never reused) and
// carries a DACL that lets only SYSTEM, Administrators and the current user
// write, so nobody else can plant or swap files the elevated copy loads.
#pragma once

#include <windows.h>
#include <string>

#include "uninstalloptions.h"
#include "zrlbase/unique_handle.h"

// The first process: runs the private copy and returns its exit code (1603
// when the copy cannot be made or ends without reporting).
int RunPrivateCopy(const UninstallOptions& options);

// The copy's side of the link to the first process.
class ParentLink {
public:
    explicit ParentLink(const UninstallOptions& options);
    ParentLink(const ParentLink&) = delete;
    ParentLink& operator=(const ParentLink&) = delete;

    // The first process's executable (its path at start), empty when unknown.
    const std::wstring& ParentImage() const { return parentImage_; }

    // Hands the exit code to the first process, once.
    void ReportResult(int exitCode);
    // Waits (bounded) until the first process has ended; true when it has.
    bool WaitForParentToEnd();

private:
    zrl::UniqueHandle parent_;
    zrl::UniqueHandle resultPipe_;
    std::wstring parentImage_;
};

// Removes the copy's folder: every other file now, the running image and the
// folder at the next restart.
void RemovePrivateCopy();

// The full path of this process's executable.
std::wstring OwnImagePath();
