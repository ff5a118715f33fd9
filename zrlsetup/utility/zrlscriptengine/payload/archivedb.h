// A 7z archive's database (entries, blocks, sizes, CRCs) read from a source
// by the decoder library, and its entries' names. Plain portable code: the
// fuzz targets build it too.
#pragma once

#include <cstdint>
#include <string>

#include <7z.h>

#include "bytesource.h"

namespace zrl::payload {

// The database of an opened archive, freed with the object.
class ArchiveDb {
public:
    ArchiveDb();
    ~ArchiveDb();
    ArchiveDb(const ArchiveDb&) = delete;
    ArchiveDb& operator=(const ArchiveDb&) = delete;

    // Reads the archive's headers from `source`: SZ_OK or the library's error code.
    SRes Open(const ByteSource& source);
    const CSzArEx& Get() const { return db_; }

private:
    CSzArEx db_;
};

// The entry's name as the archive stores it, UTF-16 code units, one per
// wchar_t: on Windows that is the host's own text; on a host with a 32-bit
// wchar_t each unit (surrogates included) still takes one wchar_t, so the
// name rules see the same units.
std::wstring EntryNameUnits(const CSzArEx& db, uint32_t entry);

} // namespace zrl::payload
