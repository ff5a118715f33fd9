// Failure descriptions of an extraction for the install log.
#include "extractfailure.h"

#include <7zCrc.h>
#include <7zTypes.h>

namespace zrl::payload {
namespace {

// The start header holds the signature, a CRC at offset 8, and the 20 bytes from offset 12 that
// this CRC covers.
constexpr size_t kStartHeaderSize = 32;
constexpr uint8_t kSignature[6] = {'7', 'z', 0xBC, 0xAF, 0x27, 0x1C};

// Little-endian: the bytes 01 02 03 04 give 0x04030201.
UInt32 ReadUInt32(const uint8_t* p) {
    return static_cast<UInt32>(p[0]) | (static_cast<UInt32>(p[1]) << 8) | (static_cast<UInt32>(p[2]) << 16) |
           (static_cast<UInt32>(p[3]) << 24);
}

} // namespace

std::wstring DescribeOpenFailure(const ByteSource& source, int code) {
    uint8_t header[kStartHeaderSize] = {};
    size_t got = 0;
    // A read error and a read shorter than the 32-byte start header both count as truncation.
    if (!source.ReadAt(0, header, sizeof header, &got) || got < sizeof header)
        return L"the archive is shorter than its signature header (truncated)";
    for (size_t i = 0; i < sizeof kSignature; ++i) {
        if (header[i] != kSignature[i]) return L"the signature header is damaged: no 7z signature";
    }
    if (CrcCalc(header + 12, 20) != ReadUInt32(header + 8))
        return L"the signature header is damaged: its CRC does not match";
    // The start header is intact here, so each library code points past it: at an archive ending
    // early or at the header database.
    switch (code) {
    case SZ_ERROR_INPUT_EOF:
        return L"the archive is shorter than its signature header says (truncated)";
    case SZ_ERROR_MEM:
        return L"out of memory reading the header database";
    case SZ_ERROR_UNSUPPORTED:
        return L"the archive uses a version or method this installer does not read";
    default:
        return L"the header database is damaged: its CRC does not match or it does not parse (code " +
               std::to_wstring(code) + L")";
    }
}

std::wstring DescribeEntryFailure(const std::wstring& name, int code, DWORD systemError) {
    std::wstring why;
    // Decode codes describe the entry's block; any other code is read as a create or write failure
    // when `systemError` is set.
    switch (code) {
    case SZ_ERROR_CRC:
        why = L"its CRC does not match the recorded one: its block's packed stream or the record is damaged";
        break;
    case SZ_ERROR_DATA:
        why = L"the packed stream of its block is damaged: it does not decode";
        break;
    case SZ_ERROR_READ:
    case SZ_ERROR_INPUT_EOF:
        why = L"the packed stream of its block is cut short";
        break;
    case SZ_ERROR_MEM:
        why = L"out of memory decoding its block";
        break;
    default:
        why = systemError == 0 ? L"not extracted, code " + std::to_wstring(code)
                               : L"could not be written, system error " + std::to_wstring(systemError);
        // Both Win32 disk-full errors get a plain hint added to the text.
        if (systemError == ERROR_DISK_FULL || systemError == ERROR_HANDLE_DISK_FULL) why += L" (the disk is full)";
        break;
    }
    // The result reads, for example, as "dir/a.txt: the packed stream of its block is cut short".
    return name + L": " + why;
}

} // namespace zrl::payload
