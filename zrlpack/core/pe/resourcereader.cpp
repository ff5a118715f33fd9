/*
 * Parses an image's resource directory into a ResourceTable. ReadResources finds the section that
 * holds the directory and takes the bytes from the directory's start to the end of that section's
 * data. DirectoryWalker then recurses from offset 0 through the type, name and language tables and
 * copies each data entry's bytes out of the image. Every offset read from the directory is
 * range-checked against that span before use.
 */
#include "pe/resourcereader.h"

#include "packerror.h"
#include "pe/bytes.h"

#include <algorithm>
#include <set>

namespace zrlpack::pe {
namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr size_t kMaxEntries = 1 << 20;

// Walks the three directory levels (type, name, language). Offsets are
// relative to the start of the directory; each directory may be visited once,
// which rules out loops and the exponential blow-up of shared subdirectories.
class DirectoryWalker {
public:
    DirectoryWalker(const PeImage& image, std::span<const uint8_t> directory) : image_(image), section_(directory)
    {
    }

    ResourceTable Walk()
    {
        WalkDirectory(0, 0, {});
        return std::move(table_);
    }

private:
    struct Path {
        std::vector<ResourceId> ids; // type, then name
    };

    [[noreturn]] void Fail(const std::string& what) const
    {
        throw PackError(image_.Name() + ": broken resource directory (" + what + ")");
    }

    void Need(uint64_t offset, uint64_t length, const char* what) const
    {
        if (!InRange(section_.size(), offset, length))
            Fail(std::string(what) + " out of bounds");
    }

    // With the high bit clear, the field is the numeric id itself and must fit in 16 bits. With it
    // set, the low 31 bits are an offset from the directory start to a 16-bit length followed by
    // that many UTF-16 units.
    ResourceId ReadId(uint32_t nameField) const
    {
        if ((nameField & kHighBit) == 0) {
            if (nameField > 0xffff)
                Fail("numeric id above 65535");
            return ResourceId(static_cast<uint16_t>(nameField));
        }
        const uint32_t offset = nameField & ~kHighBit;
        Need(offset, 2, "name string");
        const uint16_t length = LoadU16(section_.data() + offset);
        Need(offset + 2ull, 2ull * length, "name string");
        if (length == 0)
            Fail("empty name string");
        std::u16string name(length, u'\0');
        for (uint16_t i = 0; i < length; ++i)
            name[i] = static_cast<char16_t>(LoadU16(section_.data() + offset + 2 + 2 * i));
        return ResourceId(std::move(name));
    }

    void WalkDirectory(uint32_t offset, int level, const Path& path)
    {
        if (!visited_.insert(offset).second)
            Fail("a directory is reached twice (loop)");
        Need(offset, 16, "directory table");
        const uint8_t* table = section_.data() + offset;
        // The count is the named entries at +12 plus the numeric ones at +14. Both kinds share one
        // array of 8-byte entries, each holding a name field and then a target.
        const uint32_t count = uint32_t{LoadU16(table + 12)} + LoadU16(table + 14);
        Need(offset + 16ull, 8ull * count, "directory entries");
        for (uint32_t i = 0; i < count; ++i) {
            const uint8_t* entry = table + 16 + 8 * i;
            const ResourceId id = ReadId(LoadU32(entry));
            const uint32_t target = LoadU32(entry + 4);
            const bool isDirectory = (target & kHighBit) != 0;
            // Levels 0 and 1 (type, name) must point at subdirectories, which have the high bit
            // set. Level 2 (language) must point at a data entry. By level 2, path.ids holds
            // exactly the type and the name, so indexes 0 and 1 are valid.
            if (level < 2) {
                if (!isDirectory)
                    Fail("data entry where a subdirectory belongs");
                Path deeper = path;
                deeper.ids.push_back(id);
                WalkDirectory(target & ~kHighBit, level + 1, deeper);
            } else {
                if (isDirectory)
                    Fail("directory nested deeper than type/name/language");
                if (id.IsName())
                    Fail("language given as a string");
                AddEntry(ResourceKey{path.ids[0], path.ids[1], id.Id()}, target);
            }
        }
    }

    void AddEntry(const ResourceKey& key, uint32_t dataEntryOffset)
    {
        if (++entryCount_ > kMaxEntries)
            Fail("too many entries");
        // Only the RVA at +0 and the size at +4 are read. That RVA is image-wide rather than
        // relative to the directory, so BytesAtRva resolves it. If two language entries under one
        // name share an id, Set keeps the later one.
        Need(dataEntryOffset, 16, "data entry");
        const uint8_t* entry = section_.data() + dataEntryOffset;
        const uint32_t rva = LoadU32(entry);
        const uint32_t size = LoadU32(entry + 4);
        const std::span<const uint8_t> bytes = image_.BytesAtRva(rva, size, "resource " + key.ToString());
        table_.Set(key, ResourceData::FromBytes(std::vector<uint8_t>(bytes.begin(), bytes.end())));
    }

    const PeImage& image_;
    std::span<const uint8_t> section_;
    std::set<uint32_t> visited_;
    size_t entryCount_ = 0;
    ResourceTable table_;
};

} // namespace

ResourceTable ReadResources(const PeImage& image)
{
    const DataDirectory directory = image.Directory(kResourceDirectory);
    if (directory.virtualAddress == 0 || directory.size == 0)
        return {};
    const int index = image.SectionIndexForRva(directory.virtualAddress);
    if (index < 0)
        throw PackError(image.Name() + ": resource directory lies outside every section");
    const SectionHeader& section = image.Sections()[static_cast<size_t>(index)];
    const uint32_t offset = directory.virtualAddress - section.virtualAddress;
    // A byte counts only if it is both stored in the file and inside the section's mapped size.
    // Example: a section at VA 0x3000 with raw size 0x800 and virtual size 0x600, and the
    // directory at 0x3100, gives offset 0x100, available 0x600, and a span of 0x500 bytes.
    const uint32_t available = std::min(section.sizeOfRawData, section.MappedSize());
    if (offset >= available)
        throw PackError(image.Name() + ": resource directory lies past its section's data");
    const std::span<const uint8_t> bytes = image.BytesAtRva(directory.virtualAddress, available - offset, "resource directory");
    return DirectoryWalker(image, bytes).Walk();
}

} // namespace zrlpack::pe
