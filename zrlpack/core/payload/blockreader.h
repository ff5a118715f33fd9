// A block's input: its files read one after another in slices, each file's
// CRC taken on the way, and for executables the x86 branch filter applied.
#pragma once

#include <cstdint>
#include <fstream>
#include <string>
#include <vector>

#include "payload/payloadscan.h"

namespace zrlpack::payload {

class BlockReader {
public:
    BlockReader(std::vector<const PayloadEntry*> files, bool x86Filter);

    // Up to `size` bytes of the block; 0 at its end. Throws PackError when a
    // file cannot be read or its size differs from the scan's.
    size_t Read(uint8_t* out, size_t size);

    // One CRC-32 per file, complete once Read has returned 0.
    const std::vector<uint32_t>& Crcs() const { return crcs_; }
    uint64_t BytesRead() const { return total_; }

private:
    void Refill();
    size_t ReadFiles(uint8_t* out, size_t size);
    bool OpenNext();
    void FinishFile();
    [[noreturn]] void Fail(const std::string& what) const;

    std::vector<const PayloadEntry*> files_;
    bool x86Filter_;
    std::vector<uint8_t> buffer_;
    size_t start_ = 0;    // next byte to hand out
    size_t ready_ = 0;    // end of the bytes ready (filtered)
    size_t filled_ = 0;   // end of the bytes read
    bool filesDone_ = false;
    uint32_t filterPos_ = 0;     // stream position of buffer_[0] for the filter
    uint32_t filterState_ = 0;

    size_t current_ = 0;         // file being read
    std::ifstream file_;
    bool open_ = false;
    uint64_t left_ = 0;          // bytes of the current file still to read
    uint32_t crc_ = 0;
    std::vector<uint32_t> crcs_;
    uint64_t total_ = 0;
};

} // namespace zrlpack::payload
