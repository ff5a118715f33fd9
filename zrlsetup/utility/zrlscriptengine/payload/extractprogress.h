// How far a payload extraction has come, for a window that shows progress on
// another thread: plain atomics, so the reader never waits for the extractor
// and never enters the script engine.
#pragma once

#include <atomic>
#include <algorithm>
#include <cstdint>

namespace zrl::payload {

struct ExtractProgress {
    std::atomic<uint64_t> done{0};    // bytes of file data written (or skipped) so far
    std::atomic<uint64_t> total{0};   // bytes of file data the archive holds

    // The fraction done, in percent (0 when nothing is known yet).
    int Percent() const {
        const uint64_t all = total.load(std::memory_order_relaxed);
        const uint64_t part = done.load(std::memory_order_relaxed);
        return all == 0 ? 0 : static_cast<int>(std::min<uint64_t>(part, all) * 100 / all);
    }
};

} // namespace zrl::payload
