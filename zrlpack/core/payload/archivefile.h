// The archive being written: "<out>.tmp", renamed to "<out>" when complete
// and removed when anything fails before that.
#pragma once

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>

namespace zrlpack::payload {

class ArchiveFile {
public:
    explicit ArchiveFile(std::string outPath);   // UTF-8
    ~ArchiveFile();
    ArchiveFile(const ArchiveFile&) = delete;
    ArchiveFile& operator=(const ArchiveFile&) = delete;

    void Write(const uint8_t* data, size_t size);
    void WriteAt(uint64_t offset, const uint8_t* data, size_t size);
    uint64_t Size() const { return size_; }

    // Closes the file and puts it in place of "<out>".
    void Commit();

private:
    [[noreturn]] void Fail(const std::string& what) const;

    std::string outPath_;
    std::filesystem::path target_;
    std::filesystem::path temp_;
    std::ofstream file_;
    uint64_t size_ = 0;
    bool committed_ = false;
};

} // namespace zrlpack::payload
