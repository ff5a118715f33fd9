// A PE image (PE32 or PE32+) read into memory and validated: DOS header, NT
// headers, section table and data directories. Every offset is checked against
// the file's size, so a wrong file ends in a PackError naming it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <vector>

namespace zrlpack::pe {

struct SectionHeader {
    std::string name; // up to 8 bytes, as stored
    uint32_t virtualSize = 0;
    uint32_t virtualAddress = 0;
    uint32_t sizeOfRawData = 0;
    uint32_t pointerToRawData = 0;
    uint32_t characteristics = 0;

    // Bytes the section occupies in memory (the loader uses the raw size when
    // the virtual size is zero).
    uint32_t MappedSize() const { return virtualSize != 0 ? virtualSize : sizeOfRawData; }
};

struct DataDirectory {
    uint32_t virtualAddress = 0; // a file offset for the security directory
    uint32_t size = 0;
};

enum DirectoryIndex : size_t {
    kExportDirectory = 0,
    kImportDirectory = 1,
    kResourceDirectory = 2,
    kExceptionDirectory = 3,
    kSecurityDirectory = 4,
    kBaseRelocDirectory = 5,
    kDirectorySlots = 16,
};

constexpr uint32_t kSectionContainsCode = 0x00000020;
constexpr uint32_t kSectionInitializedData = 0x00000040;
constexpr uint32_t kSectionDiscardable = 0x02000000;
constexpr uint32_t kSectionExecute = 0x20000000;
constexpr uint32_t kSectionRead = 0x40000000;

// Offsets of header fields, relative to the optional header.
constexpr size_t kOptSizeOfInitializedData = 8;
constexpr size_t kOptSectionAlignment = 32;
constexpr size_t kOptFileAlignment = 36;
constexpr size_t kOptSizeOfImage = 56;
constexpr size_t kOptSizeOfHeaders = 60;
constexpr size_t kOptCheckSum = 64;
constexpr size_t kSectionHeaderSize = 40;

class PeImage {
public:
    // Reads and validates the file; `path` is UTF-8 and names the file in errors.
    static PeImage Load(const std::string& path);
    // The same from bytes already in memory; `name` is used in error messages.
    static PeImage FromBytes(std::vector<uint8_t> bytes, std::string name);

    const std::string& Name() const { return name_; }
    std::span<const uint8_t> Bytes() const { return bytes_; }
    bool IsPe32Plus() const { return pe32Plus_; }

    size_t FileHeaderOffset() const { return fileHeaderOffset_; }
    size_t OptionalHeaderOffset() const { return optionalHeaderOffset_; }
    size_t SectionTableOffset() const { return sectionTableOffset_; }
    // Offset of data directory `index` in the file (valid for index < DirectoryCount()).
    size_t DirectoryOffset(size_t index) const { return directoryTableOffset_ + 8 * index; }

    uint32_t FileAlignment() const { return fileAlignment_; }
    uint32_t SectionAlignment() const { return sectionAlignment_; }
    uint32_t SizeOfHeaders() const { return sizeOfHeaders_; }

    const std::vector<SectionHeader>& Sections() const { return sections_; }
    size_t DirectoryCount() const { return directories_.size(); }
    // A zero directory when the image has fewer slots than `index`.
    DataDirectory Directory(size_t index) const;

    // Index of the section whose memory range holds `rva`, or -1.
    int SectionIndexForRva(uint32_t rva) const;
    // The file bytes of [rva, rva + size), which must lie in one section's raw
    // data; otherwise PackError mentioning `what`.
    std::span<const uint8_t> BytesAtRva(uint32_t rva, uint32_t size, const std::string& what) const;
    // End of the last section's raw data (or of the headers): where overlay data starts.
    uint64_t EndOfSectionData() const;

private:
    PeImage() = default;
    void Parse();
    [[noreturn]] void Fail(const std::string& what) const;

    std::string name_;
    std::vector<uint8_t> bytes_;
    bool pe32Plus_ = false;
    size_t fileHeaderOffset_ = 0;
    size_t optionalHeaderOffset_ = 0;
    size_t directoryTableOffset_ = 0;
    size_t sectionTableOffset_ = 0;
    uint32_t fileAlignment_ = 0;
    uint32_t sectionAlignment_ = 0;
    uint32_t sizeOfHeaders_ = 0;
    std::vector<SectionHeader> sections_;
    std::vector<DataDirectory> directories_;
};

} // namespace zrlpack::pe
