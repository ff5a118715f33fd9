// zrlpack's payload writer: a payload folder packed into the 7z archive the
// installer carries, the same bytes for the same inputs.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "payload/folderencoder.h"
#include "payload/payloadscan.h"

#include <vector>

namespace zrlpack::payload {

struct PayloadOptions {
    uint64_t blockSize = 32u << 20;   // bytes of files per solid block (a larger file is a block of its own)
    LzmaSettings lzma;                // fast mode, 16 MB dictionary, binary tree, 64 fast bytes
    unsigned threads = 0;             // 0: the processor count, within the memory budget
    uint64_t memoryBudget = 0;        // 0: 1 GB in a 32-bit build, 8 GB in a 64-bit one
    uint64_t memoryPerBlock = 64u << 20;   // packed bytes a waiting block keeps in memory; the rest
                                           // waits in "<out>.tmp.<n>"
    // Stored as every entry's modification time (SOURCE_DATE_EPOCH); without
    // it the archive holds no times and files get the time of installation.
    std::optional<int64_t> fixedTimeUnix;
    // The installer's form of the archive: its first two bytes exchanged.
    bool exchangeFirstTwoBytes = false;
};

struct PayloadStats {
    size_t files = 0;          // with data, and empty ones
    size_t folders = 0;
    size_t blocks = 0;
    size_t executableBlocks = 0;
    uint64_t dataBytes = 0;    // the files' bytes together
    uint64_t archiveBytes = 0;
    unsigned threads = 0;
    double seconds = 0;        // wall time, scan to rename
};

// The threads a run with `options` uses for `blocks` blocks: the requested
// (or available) count, no more than the blocks, and as many as the memory
// budget holds (one encoder and two waiting blocks each).
unsigned WorkerThreads(const PayloadOptions& options, size_t blocks);

// Packs `payloadFolder` into `outPath` (both UTF-8) through "<outPath>.tmp".
// Throws PackError naming the file at fault; no partial output stays.
PayloadStats WritePayloadArchive(const std::string& payloadFolder, const std::string& outPath,
                                 const PayloadOptions& options);

// The same for entries already scanned (ScanPayload, AddRootFile).
PayloadStats WritePayloadEntries(const std::vector<PayloadEntry>& entries, const std::string& outPath,
                                 const PayloadOptions& options);

} // namespace zrlpack::payload
