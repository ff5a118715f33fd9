// Where system programs are started from. An installer runs from a folder
// anyone can write (Downloads), and a program started by bare name is looked
// for in the caller's folder and current directory before the system folder:
// system tools are named by full path and get the system folder as their
// current directory.
#pragma once

#include <string>

namespace zrl {

// The system folder (System32; SysWOW64 for a 32-bit process on 64-bit Windows) and the Windows folder.
std::wstring SystemFolder();
std::wstring WindowsFolder();

// A bare file name ("cmd.exe": no folder, no drive) that exists in the system
// folder, as that file's full path; anything else unchanged.
std::wstring SystemCopyOfBareName(const std::wstring& file);

} // namespace zrl
