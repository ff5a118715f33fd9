// Property ids and layout as DOC/7zFormat.txt describes them. The folder of an
// executable lists LZMA as coder 0 and the x86 filter as coder 1, bound
// (in 1 <- out 0): the order the C decoder supports.
#include "payload/sevenzipheader.h"

#include <7zCrc.h>

#include <algorithm>
#include <cstdint>
#include <string>

#include "packerror.h"

namespace zrlpack::payload {
namespace {

// Property ids from the 7z format, written as single bytes.
enum Id : uint8_t {
    kEnd = 0x00, kHeader = 0x01, kMainStreamsInfo = 0x04, kFilesInfo = 0x05, kPackInfo = 0x06,
    kUnpackInfo = 0x07, kSubStreamsInfo = 0x08, kSize = 0x09, kCrc = 0x0A, kFolder = 0x0B,
    kCodersUnpackSize = 0x0C, kNumUnpackStream = 0x0D, kEmptyStream = 0x0E, kEmptyFile = 0x0F,
    kName = 0x11, kMTime = 0x14, kWinAttributes = 0x15,
};

// Coder ids written byte for byte into each folder's coder record.
constexpr uint8_t kLzmaId[] = {0x03, 0x01, 0x01};
constexpr uint8_t kX86Id[] = {0x03, 0x03, 0x01, 0x03};
// The attribute value written for each folder entry.
constexpr uint32_t kFolderAttribute = 0x10;

class Writer {
public:
    void Byte(uint8_t value) { out_.push_back(value); }
    void Bytes(const uint8_t* data, size_t size) { out_.insert(out_.end(), data, data + size); }
    // Fixed-width fields are little-endian.
    void UInt32(uint32_t value) {
        for (int i = 0; i < 4; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
    }
    void UInt64(uint64_t value) {
        for (int i = 0; i < 8; ++i) Byte(static_cast<uint8_t>(value >> (8 * i)));
    }
    // 7z's variable-length number: leading 1 bits in the first byte count
    // the little-endian bytes that follow.
    void Number(uint64_t value) {
        // Example: 100 fits in 7 bits, so it is the single byte 100. 300 does not; the first byte
        // gets 0x80, then 300 fits in 14 bits, so the first byte becomes 0x80 | (300 >> 8) = 0x81,
        // followed by 0x2C. Values needing more than 56 bits give 0xFF and 8 bytes.
        uint8_t first = 0;
        uint8_t mask = 0x80;
        int extra = 0;
        for (; extra < 8; ++extra) {
            if (value < (uint64_t{1} << (7 * (extra + 1)))) {
                first |= static_cast<uint8_t>(value >> (8 * extra));
                break;
            }
            first |= mask;
            mask >>= 1;
        }
        Byte(first);
        for (; extra > 0; --extra) {
            Byte(static_cast<uint8_t>(value));
            value >>= 8;
        }
    }
    void Bits(const std::vector<bool>& bits) {
        // Bits go in most significant first, and the last byte is padded with zeros: 10 bits take
        // 2 bytes.
        for (size_t i = 0; i < bits.size(); i += 8) {
            uint8_t packed = 0;
            for (size_t k = 0; k < 8 && i + k < bits.size(); ++k)
                if (bits[i + k]) packed |= static_cast<uint8_t>(0x80 >> k);
            Byte(packed);
        }
    }
    // A files property: id, size of what follows, then the bytes.
    void Property(uint8_t id, const Writer& body) {
        // The size lets a reader skip a property it does not handle.
        Byte(id);
        Number(body.out_.size());
        Bytes(body.out_.data(), body.out_.size());
    }
    std::vector<uint8_t>& Out() { return out_; }

private:
    std::vector<uint8_t> out_;
};

void WriteFolder(Writer& w, const FolderRecord& folder) {
    // One coder for LZMA alone, two with the filter; the single packed stream feeds LZMA.
    w.Number(folder.x86Filter ? 2 : 1);
    // Flags and id length share one byte: 0x20 marks properties, and the low bits hold the id's
    // length of 3.
    w.Byte(0x20 | sizeof kLzmaId);   // simple coder with properties
    w.Bytes(kLzmaId, sizeof kLzmaId);
    w.Number(folder.lzmaProps.size());
    w.Bytes(folder.lzmaProps.data(), folder.lzmaProps.size());
    if (folder.x86Filter) {
        w.Byte(sizeof kX86Id);       // simple coder, no properties
        w.Bytes(kX86Id, sizeof kX86Id);
        w.Number(1);                 // the filter's input ...
        w.Number(0);                 // ... is LZMA's output; LZMA's input is the packed stream
    }
}

void WriteStreams(Writer& w, const std::vector<FolderRecord>& folders) {
    w.Byte(kPackInfo);
    // Pack position 0: the first packed stream starts right after the signature header.
    w.Number(0);
    w.Number(folders.size());
    w.Byte(kSize);
    for (const FolderRecord& folder : folders) w.Number(folder.packSize);
    w.Byte(kEnd);

    w.Byte(kUnpackInfo);
    w.Byte(kFolder);
    w.Number(folders.size());
    w.Byte(0);   // not external
    for (const FolderRecord& folder : folders) WriteFolder(w, folder);
    // One size per coder output; the x86 filter does not change the length, so its output size
    // repeats LZMA's.
    w.Byte(kCodersUnpackSize);
    for (const FolderRecord& folder : folders) {
        uint64_t size = 0;
        for (uint64_t s : folder.sizes) size += s;
        w.Number(size);                        // LZMA's output
        if (folder.x86Filter) w.Number(size);  // the filter's output
    }
    w.Byte(kEnd);

    w.Byte(kSubStreamsInfo);
    w.Byte(kNumUnpackStream);
    bool anyShared = false;
    for (const FolderRecord& folder : folders) {
        // Only the folders' last files have no listed size; a reader derives each from the folder
        // total. Example: sizes {10, 20, 5} write 10 and 20. When every folder holds one file, the
        // kSize section is omitted.
        w.Number(folder.sizes.size());
        anyShared = anyShared || folder.sizes.size() > 1;
    }
    if (anyShared) {
        w.Byte(kSize);   // every file's size but each folder's last
        for (const FolderRecord& folder : folders)
            for (size_t i = 0; i + 1 < folder.sizes.size(); ++i) w.Number(folder.sizes[i]);
    }
    w.Byte(kCrc);
    // A 1 means every file has a CRC, so no bit vector follows; CRCs come in folder order, file
    // order within each folder.
    w.Byte(1);   // all defined
    for (const FolderRecord& folder : folders)
        for (uint32_t crc : folder.crcs) w.UInt32(crc);
    w.Byte(kEnd);
    // The first end closes SubStreamsInfo, the second the streams info that Write7zHeader opened.
    w.Byte(kEnd);
}

void WriteFiles(Writer& w, const HeaderContent& content) {
    const std::vector<EntryRecord>& entries = content.entries;
    w.Byte(kFilesInfo);
    w.Number(entries.size());

    std::vector<bool> emptyStream, emptyFile, folder;
    for (const EntryRecord& entry : entries) {
        emptyStream.push_back(!entry.hasData);
        // The empty-file vector is indexed among entries without data only, so it is shorter than
        // the entry list.
        if (!entry.hasData) emptyFile.push_back(!entry.isFolder);
        folder.push_back(entry.isFolder);
    }
    // emptyFile gets one bit per entry without data, so it is non-empty exactly when some entry
    // has no data.
    if (!emptyFile.empty()) {   // some entry has no data
        Writer body;
        body.Bits(emptyStream);
        w.Property(kEmptyStream, body);
    }
    // kEmptyFile is needed only when some entry without data is a file rather than a folder.
    if (std::find(emptyFile.begin(), emptyFile.end(), true) != emptyFile.end()) {
        Writer body;
        body.Bits(emptyFile);
        w.Property(kEmptyFile, body);
    }

    Writer names;
    names.Byte(0);   // not external
    for (const EntryRecord& entry : entries) {
        // UTF-16LE, each name ending with a zero unit.
        for (char16_t c : entry.name) {
            names.Byte(static_cast<uint8_t>(c));
            names.Byte(static_cast<uint8_t>(c >> 8));
        }
        names.Byte(0);
        names.Byte(0);
    }
    w.Property(kName, names);

    if (content.modified) {
        Writer times;
        times.Byte(1);   // all defined
        times.Byte(0);   // not external
        // Every entry gets the same time.
        for (size_t i = 0; i < entries.size(); ++i) times.UInt64(*content.modified);
        w.Property(kMTime, times);
    }

    if (std::find(folder.begin(), folder.end(), true) != folder.end()) {
        Writer attributes;
        const bool allFolders = std::find(folder.begin(), folder.end(), false) == folder.end();
        // 1 means every entry is a folder and no bit vector follows. Otherwise the bits mark which
        // entries have attributes, and only those get a value.
        attributes.Byte(allFolders ? 1 : 0);
        if (!allFolders) attributes.Bits(folder);
        attributes.Byte(0);   // not external
        for (const EntryRecord& entry : entries)
            if (entry.isFolder) attributes.UInt32(kFolderAttribute);
        w.Property(kWinAttributes, attributes);
    }
    w.Byte(kEnd);
}

// These rules let WriteStreams and WriteFiles run without checks. Each folder has at least one
// file and one CRC per file, and the number of files with data equals the number of sizes across
// folders.
void CheckContent(const HeaderContent& content) {
    size_t withData = 0;
    for (const EntryRecord& entry : content.entries) {
        if (entry.hasData && entry.isFolder) throw PackError("internal: a folder entry with data");
        withData += entry.hasData ? 1 : 0;
    }
    size_t inFolders = 0;
    for (const FolderRecord& folder : content.folders) {
        if (folder.sizes.empty() || folder.sizes.size() != folder.crcs.size())
            throw PackError("internal: a block without files or without their CRCs");
        inFolders += folder.sizes.size();
    }
    if (withData != inFolders) throw PackError("internal: files with data and blocks do not match");
}

} // namespace

std::vector<uint8_t> Write7zHeader(const HeaderContent& content) {
    CheckContent(content);
    Writer w;
    w.Byte(kHeader);
    // An empty payload writes neither section, leaving just kHeader and kEnd.
    if (!content.folders.empty()) {
        w.Byte(kMainStreamsInfo);
        WriteStreams(w, content.folders);
    }
    if (!content.entries.empty()) WriteFiles(w, content);
    w.Byte(kEnd);
    return std::move(w.Out());
}

std::array<uint8_t, 32> SignatureHeader(uint64_t headerOffset, const std::vector<uint8_t>& header) {
    // The fixed leading bytes come first. Bytes 8 to 11 hold the CRC of the 20-byte start header
    // at 12: header offset, header size and header CRC.
    std::array<uint8_t, 32> out{'7', 'z', 0xBC, 0xAF, 0x27, 0x1C, 0, 4};
    Writer start;
    start.UInt64(headerOffset);
    start.UInt64(header.size());
    start.UInt32(CrcCalc(header.data(), header.size()));
    const uint32_t startCrc = CrcCalc(start.Out().data(), start.Out().size());
    for (int i = 0; i < 4; ++i) out[8 + i] = static_cast<uint8_t>(startCrc >> (8 * i));
    std::copy(start.Out().begin(), start.Out().end(), out.begin() + 12);
    return out;
}

uint64_t FileTimeFromUnixSeconds(int64_t seconds) {
    constexpr int64_t kEpochDifference = 11644473600;   // seconds from 1601 to 1970
    constexpr int64_t kLast = INT64_MAX / 10000000 - kEpochDifference;
    // The lower bound keeps the sum nonnegative; kLast keeps the product within INT64_MAX.
    if (seconds < -kEpochDifference || seconds > kLast)
        throw PackError("the fixed time " + std::to_string(seconds) + " cannot be stored as a file time");
    // Example: 0 seconds gives 11644473600 * 10000000 = 116444736000000000.
    return static_cast<uint64_t>(seconds + kEpochDifference) * 10000000u;
}

} // namespace zrlpack::payload
