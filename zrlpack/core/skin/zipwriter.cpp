/*
 * Builds a ZIP archive in memory. Each AddFile or AddDirectory call goes through Add, which at
 * once appends a local header, the name and the stored bytes to bytes_, and keeps the entry's
 * fields in entries_. Finish then writes one central directory record per entry, in the order they
 * were added, followed by the end record, and hands the buffer back. All multi-byte fields are
 * little-endian, and every size and offset must fit in 32 bits.
 */
#include "skin/zipwriter.h"

#include "packerror.h"
#include "skin/deflate.h"

#include <algorithm>
#include <zlib.h>

namespace zrlpack::skin {
namespace {

constexpr uint32_t kLocalSignature = 0x04034b50;
constexpr uint32_t kCentralSignature = 0x02014b50;
constexpr uint32_t kEndSignature = 0x06054b50;
constexpr uint16_t kVersion20 = 20;
constexpr uint8_t kMadeByUnix = 3;
constexpr uint16_t kStored = 0, kDeflated = 8;
constexpr uint16_t kUtf8NameFlag = 0x800;
constexpr uint16_t kDosTime = 0;                                   // 00:00:00
// A DOS date packs years since 1980 into bits 9 to 15, the month into bits 5 to 8 and the day into
// bits 0 to 4: 40<<9 | 1<<5 | 1 = 0x5021.
constexpr uint16_t kDosDate = (2020 - 1980) << 9 | 1 << 5 | 1;     // 2020-01-01
constexpr uint32_t kDirectoryAttributes = 040755u << 16 | 0x10;
constexpr uint32_t kFileAttributes = 0100644u << 16;

void Put16(std::vector<uint8_t>& out, uint32_t v) {
    out.push_back(static_cast<uint8_t>(v));
    out.push_back(static_cast<uint8_t>(v >> 8));
}
void Put32(std::vector<uint8_t>& out, uint32_t v) {
    Put16(out, v & 0xffff);
    Put16(out, v >> 16);
}

uint16_t NameFlags(const std::string& name) {
    for (const char c : name)
        if (static_cast<unsigned char>(c) >= 0x80) return kUtf8NameFlag;
    return 0;
}

// Offsets and sizes are 32-bit without ZIP64 extensions, which the installer's
// reader does not take.
uint32_t Fit32(size_t value, const std::string& what) {
    if (value > 0xffffffffu) throw PackError("skin package: " + what + " over 4 GiB");
    return static_cast<uint32_t>(value);
}

uint32_t Crc32(std::span<const uint8_t> data) {
    // crc32(0, nullptr, 0) gives zlib's starting value; the data goes in slices of at most 1 GiB
    // because zlib takes the length as a uInt.
    uLong crc = crc32(0, nullptr, 0);
    while (!data.empty()) {
        const size_t part = std::min<size_t>(data.size(), 1u << 30);
        crc = crc32(crc, data.data(), static_cast<uInt>(part));
        data = data.subspan(part);
    }
    return static_cast<uint32_t>(crc);
}

} // namespace

void ZipWriter::AddDirectory(const std::string& name) {
    Add({name, kStored, 0, 0, 0, kDirectoryAttributes, 0}, {});
}

void ZipWriter::AddFile(const std::string& name, std::span<const uint8_t> data, int level) {
    const std::vector<uint8_t> packed = DeflateRaw(data, level);
    // The CRC is taken over the original data, and both sizes are checked before Add, so a file of
    // 4 GiB or more throws with its path in the message.
    Add({name, kDeflated, Crc32(data), Fit32(packed.size(), name), Fit32(data.size(), name), kFileAttributes, 0},
        packed);
}

void ZipWriter::Add(Entry entry, std::span<const uint8_t> stored) {
    if (entry.name.size() > 0xffff) throw PackError("skin package: a path of " + std::to_string(entry.name.size()) +
                                                    " bytes is too long for a ZIP entry");
    // The local header's offset is recorded before the header is written, because the central
    // directory record points back to it.
    entry.localOffset = Fit32(bytes_.size(), "the package");
    Put32(bytes_, kLocalSignature);
    Put16(bytes_, kVersion20);
    Put16(bytes_, NameFlags(entry.name));
    Put16(bytes_, entry.method);
    Put16(bytes_, kDosTime);
    Put16(bytes_, kDosDate);
    Put32(bytes_, entry.crc);
    Put32(bytes_, entry.compressedSize);
    Put32(bytes_, entry.size);
    // The name length was checked against 0xffff above, so the cast fits the 16-bit field.
    Put16(bytes_, static_cast<uint32_t>(entry.name.size()));
    Put16(bytes_, 0);                                   // extra field length
    bytes_.insert(bytes_.end(), entry.name.begin(), entry.name.end());
    // Sizes and CRC are known up front and flag bit 3 is never set, so no data descriptor follows
    // the bytes.
    bytes_.insert(bytes_.end(), stored.begin(), stored.end());
    entries_.push_back(std::move(entry));
}

std::vector<uint8_t> ZipWriter::Finish() {
    // The end record keeps the entry count in 16-bit fields, which is why the count is checked
    // here.
    if (entries_.size() > 0xffff) {
        throw PackError("skin package: " + std::to_string(entries_.size()) +
                        " entries, over the 65535 a ZIP without extensions holds");
    }
    const uint32_t directoryOffset = Fit32(bytes_.size(), "the package");
    for (const Entry& e : entries_) {
        Put32(bytes_, kCentralSignature);
        // Version made by is two bytes: 20 (version 2.0) in the low byte, then host 3 (Unix) in
        // the high byte.
        bytes_.push_back(kVersion20);
        bytes_.push_back(kMadeByUnix);
        Put16(bytes_, kVersion20);
        Put16(bytes_, NameFlags(e.name));
        Put16(bytes_, e.method);
        Put16(bytes_, kDosTime);
        Put16(bytes_, kDosDate);
        Put32(bytes_, e.crc);
        Put32(bytes_, e.compressedSize);
        Put32(bytes_, e.size);
        Put16(bytes_, static_cast<uint32_t>(e.name.size()));
        Put16(bytes_, 0);                               // extra field length
        Put16(bytes_, 0);                               // comment length
        Put16(bytes_, 0);                               // disk number
        Put16(bytes_, 0);                               // internal attributes
        Put32(bytes_, e.externalAttributes);
        Put32(bytes_, e.localOffset);
        bytes_.insert(bytes_.end(), e.name.begin(), e.name.end());
    }
    // The directory size is everything written since directoryOffset, which means all the central
    // records.
    const uint32_t directorySize = Fit32(bytes_.size() - directoryOffset, "the central directory");
    Put32(bytes_, kEndSignature);
    Put16(bytes_, 0);                                   // this disk
    Put16(bytes_, 0);                                   // disk with the directory
    // Entries on this disk and entries in total are equal, because the archive is a single disk.
    Put16(bytes_, static_cast<uint32_t>(entries_.size()));
    Put16(bytes_, static_cast<uint32_t>(entries_.size()));
    Put32(bytes_, directorySize);
    Put32(bytes_, directoryOffset);
    Put16(bytes_, 0);                                   // comment length
    // Clearing and swapping leave the writer empty, so the same object can start a new archive.
    entries_.clear();
    std::vector<uint8_t> archive;
    archive.swap(bytes_);
    return archive;
}

} // namespace zrlpack::skin
