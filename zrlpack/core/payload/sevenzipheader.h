// The 7z archive's plain (not encoded) header and its signature header, in
// the form the LZMA SDK's C reader (7zArcIn.c) and 7-Zip accept.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zrlpack::payload {

// One folder (solid block): one packed stream, LZMA alone or x86 filter ->
// LZMA, holding the data of `sizes.size()` consecutive files with data.
struct FolderRecord {
    uint64_t packSize = 0;
    std::array<uint8_t, 5> lzmaProps{};
    bool x86Filter = false;
    std::vector<uint64_t> sizes;   // per file, in archive order
    std::vector<uint32_t> crcs;    // per file
};

struct EntryRecord {
    std::u16string name;   // '/' between components
    bool isFolder = false;
    bool hasData = false;  // false: a folder or an empty file
};

struct HeaderContent {
    std::vector<EntryRecord> entries;   // archive order; files with data in folder order
    std::vector<FolderRecord> folders;  // their packed streams follow the signature header in this order
    std::optional<uint64_t> modified;   // Windows FILETIME stored for every entry, or no times at all
};

// The header that follows the packed streams. Folders carry the folder
// attribute; files carry no attributes.
std::vector<uint8_t> Write7zHeader(const HeaderContent& content);

// The 32 bytes at the start of the archive, for a header of `header` bytes
// written `headerOffset` bytes after them.
std::array<uint8_t, 32> SignatureHeader(uint64_t headerOffset, const std::vector<uint8_t>& header);

// Seconds since 1970-01-01 UTC as a Windows FILETIME (100 ns since 1601).
uint64_t FileTimeFromUnixSeconds(int64_t seconds);

} // namespace zrlpack::payload
