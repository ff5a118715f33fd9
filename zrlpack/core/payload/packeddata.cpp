/*
 * Keeps a growing byte stream in a vector until an append would pass the memory limit, then sends
 * that append and every later one to a spill file. CopyTo replays the vector and then the file.
 * Once the spill file exists nothing more goes to the vector, so every in-memory byte comes before
 * every spilled byte. The spill file is opened read/write and truncated, and it is removed when
 * its owner is destroyed. Failures throw PackError with the path and, when errno is set, its text.
 */
#include "payload/packeddata.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <string>
#include <system_error>

#include "io/utf8path.h"
#include "packerror.h"
#include "payload/archivefile.h"

namespace zrlpack::payload {
namespace {

[[noreturn]] void FailSpill(const std::filesystem::path& path, const char* what) {
    // errno is read first, before string building can change it; callers zero it before each
    // stream call, so 0 means no system error and the message ends at `what`.
    const int error = errno;
    throw PackError(io::PathToUtf8(path) + ": " + what + (error != 0 ? std::string(": ") + std::strerror(error) : ""));
}

} // namespace

PackedData::SpillFile::SpillFile(std::filesystem::path where) : path(std::move(where)) {
    errno = 0;
    stream.open(path, std::ios::binary | std::ios::in | std::ios::out | std::ios::trunc);
    if (!stream) FailSpill(path, "cannot be created");
}

PackedData::SpillFile::~SpillFile() {
    stream.close();
    std::error_code ignored;
    // The error_code overload keeps the destructor from throwing if removal fails.
    std::filesystem::remove(path, ignored);
}

PackedData::PackedData(std::filesystem::path spillPath, uint64_t memoryLimit)
    : spillPath_(std::move(spillPath)), memoryLimit_(memoryLimit) {}

void PackedData::Append(const uint8_t* data, size_t size) {
    // With a limit of 100 and 90 bytes held, a 20-byte append goes to the file and the vector
    // stays at 90.
    if (!spill_ && memory_.size() + size <= memoryLimit_) {
        if (memory_.capacity() < memory_.size() + size)   // grow without passing the limit
            memory_.reserve(static_cast<size_t>(std::min<uint64_t>(
                std::max<uint64_t>(memory_.capacity() * 2, memory_.size() + size), memoryLimit_)));
        memory_.insert(memory_.end(), data, data + size);
        return;
    }
    if (!spill_) spill_ = std::make_unique<SpillFile>(spillPath_);
    errno = 0;
    spill_->stream.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!spill_->stream) FailSpill(spill_->path, "cannot be written");
    spilled_ += size;
}

void PackedData::CopyTo(ArchiveFile& out) {
    out.Write(memory_.data(), memory_.size());
    if (!spill_) return;
    std::fstream& stream = spill_->stream;
    errno = 0;
    // Flush so buffered writes are in the file before reading back from the start.
    stream.flush();
    stream.seekg(0);
    std::vector<uint8_t> slice(1 << 20);
    for (uint64_t left = spilled_; left > 0;) {
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left, slice.size()));
        stream.read(reinterpret_cast<char*>(slice.data()), static_cast<std::streamsize>(n));
        // A short read means the file lost bytes, so stop rather than write a truncated block.
        if (static_cast<size_t>(stream.gcount()) != n) FailSpill(spill_->path, "cannot be read back");
        out.Write(slice.data(), n);
        left -= n;
    }
}

} // namespace zrlpack::payload
