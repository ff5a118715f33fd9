// One solid block (a 7z folder) compressed with LZMA, through the x86 branch
// filter first for executables.
#pragma once

#include <array>
#include <atomic>
#include <cstdint>
#include <optional>
#include <vector>

#include "payload/packeddata.h"
#include "payload/payloadscan.h"

namespace zrlpack::payload {

enum class MatchFinder { BinaryTree4, HashChain4 };

// The defaults: the encoder's fast mode (level below 5) with a binary-tree match
// finder and 64 fast bytes. On a mixed payload it packed in about two thirds of
// level 7's CPU time for an archive about 3 % larger (bench/pack_bench.py
// compares whole runs with other packers).
struct LzmaSettings {
    int level = 3;                        // 0..9; fills in what is left 0 below, as the LZMA SDK does
    uint32_t dictionarySize = 16u << 20;  // 4 KB .. 128 MB (a block never gets more than its size)
    int fastBytes = 64;                   // 5..273; 0: 32 below level 7, 64 from it
    MatchFinder matchFinder = MatchFinder::BinaryTree4;
    uint32_t matchCycles = 0;             // 0: from fast bytes
};

// Throws PackError when a setting is out of its range.
void CheckLzmaSettings(const LzmaSettings& settings);

// What one encoder holds while it works on a block of `blockSize` bytes.
uint64_t EncoderMemory(const LzmaSettings& settings, uint64_t blockSize);

struct EncodedFolder {
    PackedData packed;                    // the LZMA stream
    std::array<uint8_t, 5> lzmaProps{};
    bool x86Filter = false;
    uint64_t unpackSize = 0;
    std::vector<uint32_t> crcs;           // one per file, in block order
};

// Packed bytes beyond `memoryLimit` go to a temp file at `spillPath`. Nothing
// when `stop` turned true before the end. Throws PackError when a file cannot
// be read or changed since the scan.
std::optional<EncodedFolder> EncodeFolder(const std::vector<const PayloadEntry*>& files, bool x86Filter,
                                          const LzmaSettings& settings, PackedData packed,
                                          const std::atomic<bool>& stop);

} // namespace zrlpack::payload
