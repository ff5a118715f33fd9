// Writes a ZIP archive in memory with the fields Python's zipfile gives the
// entries of scripts/pack_skin.py, so both make the same bytes: one fixed time
// (2020-01-01 00:00), made by Unix (3) version 2.0, needs version 2.0, Unix
// modes in the external attributes, no extra fields or comments, UTF-8 flag
// only on names that are not ASCII. Folders are stored, files deflated.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zrlpack::skin {

class ZipWriter {
public:
    // name ends with '/': drwxr-xr-x plus the MS-DOS directory bit.
    void AddDirectory(const std::string& name);
    // -rw-r--r--, deflated at the given level.
    void AddFile(const std::string& name, std::span<const uint8_t> data, int level);
    // The archive with its central directory; the writer is empty afterwards.
    std::vector<uint8_t> Finish();

private:
    struct Entry {
        std::string name;
        uint16_t method;
        uint32_t crc, compressedSize, size, externalAttributes, localOffset;
    };
    void Add(Entry entry, std::span<const uint8_t> stored);

    std::vector<uint8_t> bytes_;
    std::vector<Entry> entries_;
};

} // namespace zrlpack::skin
