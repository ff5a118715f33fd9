// The payload folder as the archive lists it: every file and folder below it,
// checked against the rules the installer applies when it extracts.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zrlpack::payload {

struct PayloadEntry {
    std::string name;              // relative, '/' between components, UTF-8
    std::u16string archiveName;    // the same name in UTF-16, as the archive stores it
    std::filesystem::path source;  // the file or folder on disk
    bool isFolder = false;
    uint64_t size = 0;             // 0 for folders
    bool executable = false;       // x86 code: packed through the branch filter
};

// Scans `folder` (UTF-8) and returns its entries sorted by name, byte by byte
// with '/' before every other byte, so a folder's entries follow it together.
// Throws PackError naming the first entry the installer would refuse (its own
// name rule, characters Windows does not allow in names, names that differ only
// in case), a symbolic link, anything that is not a plain file or folder, and a
// file or folder that cannot be read. Hidden files are packed like any other.
std::vector<PayloadEntry> ScanPayload(std::string_view folder);

// Adds the file at `source` (UTF-8) to scanned entries as `name`, a file at
// the root, in the order ScanPayload keeps. PackError when it cannot be read
// or the name is taken (compared without regard to case).
void AddRootFile(std::vector<PayloadEntry>& entries, const std::string& name, const std::string& source);

// Executables by name (.exe .dll .sys .ocx .cpl .scr .com) or by their first
// two bytes ("MZ").
bool LooksExecutable(std::string_view name, std::string_view firstBytes);

} // namespace zrlpack::payload
