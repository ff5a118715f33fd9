// The bytes of one resource: held in memory, or a region of a file that is
// read in chunks only when the image is written (payloads of hundreds of MB
// are never loaded whole). Data may be made of several parts in a row, e.g. a
// few patched bytes followed by the rest of a file.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <variant>
#include <vector>

namespace zrlpack::pe {

struct FileRegion {
    std::string path; // UTF-8
    uint64_t offset = 0;
    uint64_t size = 0;
};

class ResourceData {
public:
    using Part = std::variant<std::vector<uint8_t>, FileRegion>;
    using ChunkSink = std::function<void(const uint8_t* data, size_t size)>;

    ResourceData() = default;
    static ResourceData FromBytes(std::vector<uint8_t> bytes);
    static ResourceData FromFileRegion(std::string path, uint64_t offset, uint64_t size);

    // Appends `more`'s parts after this data's.
    ResourceData& Append(ResourceData more);

    uint64_t Size() const;
    const std::vector<Part>& Parts() const { return parts_; }

    // Hands the bytes to `sink` in order, file regions in chunks of at most
    // 1 MiB. PackError when a file cannot be opened or is shorter than its region.
    void Stream(const ChunkSink& sink) const;
    // All bytes in memory: for small resources (icons, strings, versions).
    std::vector<uint8_t> ReadAll() const;

private:
    std::vector<Part> parts_;
};

} // namespace zrlpack::pe
