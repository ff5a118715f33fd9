/*
 * Keeps a resource's bytes as an ordered list of parts, each either an owned byte vector or a
 * region of a file that is read lazily. Size adds up the part sizes without touching any file,
 * Stream feeds the parts to a sink in order and opens a file only when its region comes up, and
 * ReadAll collects that stream into one vector.
 */
#include "pe/resourcedata.h"

#include "io/fileio.h"
#include "packerror.h"

#include <algorithm>

namespace zrlpack::pe {
namespace {

constexpr size_t kChunkSize = 1 << 20;

void StreamFileRegion(const FileRegion& region, const ResourceData::ChunkSink& sink)
{
    std::ifstream in = io::OpenForRead(region.path);
    in.seekg(static_cast<std::streamoff>(region.offset));
    // The buffer is at most 1 MiB but never larger than the region, so a 300-byte region allocates
    // 300 bytes and an empty region allocates nothing and skips the loop.
    std::vector<char> buffer(static_cast<size_t>(std::min<uint64_t>(region.size, kChunkSize)));
    uint64_t left = region.size;
    while (left > 0) {
        const size_t want = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
        // For a short read, such as a 3 MiB region starting at offset 0 in a file that now holds
        // 2.5 MiB, the error comes on the third chunk, after the first two chunks have already
        // reached the sink.
        if (!in.read(buffer.data(), static_cast<std::streamsize>(want)))
            throw PackError(region.path + ": file ended before byte " + std::to_string(region.offset + region.size) +
                            " (did it change while packing?)");
        sink(reinterpret_cast<const uint8_t*>(buffer.data()), want);
        left -= want;
    }
}

} // namespace

ResourceData ResourceData::FromBytes(std::vector<uint8_t> bytes)
{
    ResourceData data;
    data.parts_.emplace_back(std::move(bytes));
    return data;
}

ResourceData ResourceData::FromFileRegion(std::string path, uint64_t offset, uint64_t size)
{
    ResourceData data;
    data.parts_.emplace_back(FileRegion{std::move(path), offset, size});
    return data;
}

ResourceData& ResourceData::Append(ResourceData more)
{
    for (Part& part : more.parts_)
        parts_.push_back(std::move(part));
    return *this;
}

uint64_t ResourceData::Size() const
{
    uint64_t size = 0;
    for (const Part& part : parts_) {
        if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&part))
            size += bytes->size();
        else
            size += std::get<FileRegion>(part).size;
    }
    return size;
}

void ResourceData::Stream(const ChunkSink& sink) const
{
    for (const Part& part : parts_) {
        if (const auto* bytes = std::get_if<std::vector<uint8_t>>(&part)) {
            // Empty byte parts are skipped, so the sink never gets a zero-length chunk from a
            // memory part.
            if (!bytes->empty())
                sink(bytes->data(), bytes->size());
        } else {
            StreamFileRegion(std::get<FileRegion>(part), sink);
        }
    }
}

std::vector<uint8_t> ResourceData::ReadAll() const
{
    std::vector<uint8_t> all;
    all.reserve(static_cast<size_t>(Size()));
    Stream([&all](const uint8_t* data, size_t size) { all.insert(all.end(), data, data + size); });
    return all;
}

} // namespace zrlpack::pe
