// Blocks encoded on worker threads and handed on in block order, so the
// archive comes out the same whatever the number of threads.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <vector>

#include "payload/blockplan.h"
#include "payload/folderencoder.h"

namespace zrlpack::payload {

struct PipelineSettings {
    LzmaSettings lzma;
    unsigned threads = 1;
    // Blocks being encoded or waiting for their turn: at most this many.
    unsigned window = 2;
    uint64_t memoryPerBlock = 64u << 20;       // packed bytes kept in memory per block
    std::filesystem::path spillPrefix;         // temp files: prefix + block number
};

// Encodes every block and calls `deliver` on the calling thread for block 0,
// 1, 2... as each one's turn comes. The first error (a worker's or
// `deliver`'s) stops the workers and is thrown once they have ended.
void EncodeBlocksInOrder(const std::vector<PayloadEntry>& entries, const std::vector<PlannedBlock>& blocks,
                         const PipelineSettings& settings,
                         const std::function<void(size_t, EncodedFolder&)>& deliver);

} // namespace zrlpack::payload
