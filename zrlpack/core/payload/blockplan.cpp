/*
 * Splits the files that have data into solid blocks, all blocks of other files first, then the
 * executables' blocks, and derives the archive's entry order from them: folders and empty files
 * first, then each block's files. Both passes keep the entries' own order.
 */
#include "payload/blockplan.h"

namespace zrlpack::payload {
namespace {

void PlanKind(const std::vector<PayloadEntry>& entries, bool executable, uint64_t blockSize,
              std::vector<PlannedBlock>& blocks) {
    PlannedBlock current;
    current.executable = executable;
    for (size_t i = 0; i < entries.size(); ++i) {
        const PayloadEntry& entry = entries[i];
        // Folders and empty files go into no block, and files of the other kind are handled by the
        // other pass.
        if (entry.isFolder || entry.size == 0 || entry.executable != executable) continue;
        // Example with blockSize 10 and files of 4, 5 and 3 bytes: 4+5 = 9 fits, 9+3 exceeds 10,
        // so the blocks are [4,5] and [3]. A 15-byte file still joins an empty block, so it forms
        // a block alone.
        if (!current.files.empty() && current.size + entry.size > blockSize) {
            blocks.push_back(std::move(current));
            current = PlannedBlock();
            current.executable = executable;
        }
        current.files.push_back(i);
        current.size += entry.size;
    }
    if (!current.files.empty()) blocks.push_back(std::move(current));
}

} // namespace

ArchivePlan PlanArchive(const std::vector<PayloadEntry>& entries, uint64_t blockSize) {
    ArchivePlan plan;
    for (size_t i = 0; i < entries.size(); ++i)
        if (entries[i].isFolder || entries[i].size == 0) plan.order.push_back(i);
    PlanKind(entries, false, blockSize, plan.blocks);
    PlanKind(entries, true, blockSize, plan.blocks);
    for (const PlannedBlock& block : plan.blocks)
        plan.order.insert(plan.order.end(), block.files.begin(), block.files.end());
    return plan;
}

} // namespace zrlpack::payload
