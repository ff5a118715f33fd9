// A block's packed bytes while they wait for their turn in the archive: in
// memory up to a limit, the rest in a temp file that goes away with them.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <memory>
#include <vector>

namespace zrlpack::payload {

class ArchiveFile;

class PackedData {
public:
    PackedData(std::filesystem::path spillPath, uint64_t memoryLimit);
    PackedData(PackedData&&) noexcept = default;
    PackedData& operator=(PackedData&&) noexcept = default;
    ~PackedData() = default;

    void Append(const uint8_t* data, size_t size);
    uint64_t Size() const { return memory_.size() + spilled_; }
    bool Spilled() const { return spill_ != nullptr; }

    // Appends every byte to `out`, in order.
    void CopyTo(ArchiveFile& out);

private:
    struct SpillFile {
        explicit SpillFile(std::filesystem::path where);
        ~SpillFile();
        std::filesystem::path path;
        std::fstream stream;
    };

    std::filesystem::path spillPath_;
    uint64_t memoryLimit_;
    std::vector<uint8_t> memory_;
    std::unique_ptr<SpillFile> spill_;
    uint64_t spilled_ = 0;
};

} // namespace zrlpack::payload
