#include "pe/imagewriter.h"

#include "io/atomicoutput.h"
#include "packerror.h"
#include "pe/bytes.h"
#include "pe/imagelayout.h"
#include "pe/pechecksum.h"
#include "pe/resourcesection.h"

#include <algorithm>
#include <cstring>

namespace zrlpack::pe {
namespace {

// The output stream, keeping the position and the checksum of what was written.
class ImageSink {
public:
    explicit ImageSink(std::ofstream& out) : out_(out) {}

    void Write(const uint8_t* data, size_t size)
    {
        if (!out_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size)))
            throw PackError("write failed (disk full?)");
        checksum_.Add(data, size);
        position_ += size;
    }
    void Write(std::span<const uint8_t> bytes) { Write(bytes.data(), bytes.size()); }

    void ZerosUpTo(uint64_t offset)
    {
        if (position_ > offset)
            throw PackError("internal error: image layout overlaps at file offset " + std::to_string(offset));
        static const uint8_t zeros[4096] = {};
        while (position_ < offset) {
            const size_t count = static_cast<size_t>(std::min<uint64_t>(offset - position_, sizeof zeros));
            Write(zeros, count);
        }
    }

    uint64_t Position() const { return position_; }
    uint32_t Checksum() const { return checksum_.Finish(); }

private:
    std::ofstream& out_;
    PeChecksum checksum_;
    uint64_t position_ = 0;
};

void StoreDirectory(std::vector<uint8_t>& headers, const PeImage& image, size_t index, DataDirectory value)
{
    uint8_t* slot = headers.data() + image.DirectoryOffset(index);
    StoreU32(slot, value.virtualAddress);
    StoreU32(slot + 4, value.size);
}

void StoreSectionHeader(uint8_t* entry, const SectionHeader& section)
{
    std::memset(entry, 0, 8);
    std::memcpy(entry, section.name.data(), std::min<size_t>(section.name.size(), 8));
    StoreU32(entry + 8, section.virtualSize);
    StoreU32(entry + 12, section.virtualAddress);
    StoreU32(entry + 16, section.sizeOfRawData);
    StoreU32(entry + 20, section.pointerToRawData);
    StoreU32(entry + 36, section.characteristics);
}

std::vector<uint8_t> BuildHeaders(const PeImage& image, const ImageLayout& layout, const ResourceSectionLayout& resources,
                                  const WriteOptions& options)
{
    const std::span<const uint8_t> stub = image.Bytes();
    std::vector<uint8_t> headers(stub.begin(), stub.begin() + image.SizeOfHeaders());
    uint8_t* fileHeader = headers.data() + image.FileHeaderOffset();
    StoreU16(fileHeader + 2, static_cast<uint16_t>(layout.sections.size()));
    StoreU32(fileHeader + 4, options.timestamp);
    uint8_t* optional = headers.data() + image.OptionalHeaderOffset();
    StoreU32(optional + kOptSizeOfInitializedData, layout.sizeOfInitializedData);
    StoreU32(optional + kOptSizeOfImage, layout.sizeOfImage);
    StoreU32(optional + kOptCheckSum, 0); // the checksum is computed with this field zero
    const uint32_t resourceRva = layout.sections[layout.resourceSection].virtualAddress;
    StoreDirectory(headers, image, kResourceDirectory, {resourceRva, resources.size});
    StoreDirectory(headers, image, kSecurityDirectory, {});
    StoreDirectory(headers, image, kBaseRelocDirectory, layout.baseRelocations);
    for (size_t i = 0; i < layout.sections.size(); ++i) {
        uint8_t* entry = headers.data() + image.SectionTableOffset() + i * kSectionHeaderSize;
        if (i >= image.Sections().size())
            std::memset(entry, 0, kSectionHeaderSize); // an added section: no stub fields to keep
        StoreSectionHeader(entry, layout.sections[i]);
    }
    return headers;
}

void WriteResourceSection(ImageSink& sink, const ResourceSectionLayout& resources)
{
    const uint64_t start = sink.Position();
    sink.Write(resources.directory);
    for (const ResourceSectionLayout::Placement& placement : resources.placements) {
        sink.ZerosUpTo(start + placement.offset);
        placement.data->Stream([&sink](const uint8_t* data, size_t size) { sink.Write(data, size); });
        if (sink.Position() != start + placement.offset + placement.data->Size())
            throw PackError("resource data changed size while being written");
    }
}

void WriteImage(std::ofstream& out, const PeImage& image, const ImageLayout& layout,
                const ResourceSectionLayout& resources, const WriteOptions& options)
{
    const std::span<const uint8_t> stub = image.Bytes();
    ImageSink sink(out);
    sink.Write(BuildHeaders(image, layout, resources, options));
    const uint64_t prefixEnd = std::min<uint64_t>(layout.copiedPrefixEnd, stub.size());
    if (prefixEnd > sink.Position())
        sink.Write(stub.subspan(sink.Position(), prefixEnd - sink.Position()));

    const SectionHeader& resourceSection = layout.sections[layout.resourceSection];
    sink.ZerosUpTo(resourceSection.pointerToRawData);
    WriteResourceSection(sink, resources);
    sink.ZerosUpTo(uint64_t{resourceSection.pointerToRawData} + resourceSection.sizeOfRawData);

    for (size_t i = 0; i < layout.movedFrom.size(); ++i) {
        const SectionHeader& section = layout.sections[layout.resourceSection + 1 + i];
        if (section.sizeOfRawData == 0)
            continue;
        sink.ZerosUpTo(section.pointerToRawData);
        sink.Write(stub.subspan(layout.movedFrom[i], section.sizeOfRawData));
    }
    sink.ZerosUpTo(AlignUp(sink.Position(), image.FileAlignment()));

    uint8_t checksum[4];
    StoreU32(checksum, sink.Checksum());
    out.seekp(static_cast<std::streamoff>(image.OptionalHeaderOffset() + kOptCheckSum));
    out.write(reinterpret_cast<const char*>(checksum), sizeof checksum);
}

} // namespace

void WriteImageWithResources(const PeImage& image, const ResourceTable& resources, const WriteOptions& options,
                             const std::string& outPath)
{
    // The resource section's address is known before its size: it stays where
    // it was, or follows the last section when the stub has none.
    const ImageLayout probe = PlanImage(image, 0);
    const uint32_t resourceRva = probe.sections[probe.resourceSection].virtualAddress;
    const ResourceSectionLayout section = LayOutResourceSection(resources, resourceRva);
    const ImageLayout layout = PlanImage(image, section.size);

    io::AtomicOutputFile output(outPath);
    WriteImage(output.Stream(), image, layout, section, options);
    if (!output.Stream())
        throw PackError(output.TempPath() + ": write failed (disk full?)");
    output.Commit();
}

} // namespace zrlpack::pe
