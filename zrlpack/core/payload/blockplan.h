// Which files go into which solid block, and the order of the archive's
// entries that follows from it.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "payload/payloadscan.h"

namespace zrlpack::payload {

struct PlannedBlock {
    std::vector<size_t> files;   // indices into the scanned entries, in block order
    uint64_t size = 0;           // their bytes together
    bool executable = false;     // packed through the x86 branch filter
};

struct ArchivePlan {
    // Indices into the scanned entries in archive order: folders and empty
    // files first (in name order), then each block's files, block by block.
    std::vector<size_t> order;
    std::vector<PlannedBlock> blocks;
};

// Files with data, executables and others apart, each in name order, fill
// blocks of at most `blockSize` bytes; a file larger than that is a block of
// its own. Blocks of other files come first, then the executables' blocks.
ArchivePlan PlanArchive(const std::vector<PayloadEntry>& entries, uint64_t blockSize);

} // namespace zrlpack::payload
