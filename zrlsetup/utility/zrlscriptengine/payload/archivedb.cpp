// Opening an archive's database and reading its names.
#include "archivedb.h"

#include <vector>

#include <7zAlloc.h>
#include <7zCrc.h>

namespace zrl::payload {
namespace {

const ISzAlloc kAlloc = {SzAlloc, SzFree};
const ISzAlloc kAllocTemp = {SzAllocTemp, SzFreeTemp};

} // namespace

// Initialized empty so that the destructor's SzArEx_Free is valid even if Open was never called.
ArchiveDb::ArchiveDb() { SzArEx_Init(&db_); }

ArchiveDb::~ArchiveDb() { SzArEx_Free(&db_, &kAlloc); }

SRes ArchiveDb::Open(const ByteSource& source) {
    // The CRC table must exist before SzArEx_Open checks header CRCs; the free before it lets Open
    // be called again on the same object.
    CrcGenerateTable();
    SzArEx_Free(&db_, &kAlloc);
    LookStream look(source);
    return SzArEx_Open(&db_, look.Stream(), &kAlloc, &kAllocTemp);
}

std::wstring EntryNameUnits(const CSzArEx& db, uint32_t entry) {
    // The first call, with no buffer, returns the length in units including the terminating zero;
    // the second call fills the buffer.
    std::vector<UInt16> units(SzArEx_GetFileNameUtf16(&db, entry, nullptr));
    SzArEx_GetFileNameUtf16(&db, entry, units.data());
    if (!units.empty()) units.pop_back();   // the terminating zero
    return std::wstring(units.begin(), units.end());
}

} // namespace zrl::payload
