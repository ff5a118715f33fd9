// Scan, plan, encode in parallel, then the header: the archive is the
// signature header, each block's packed stream in block order, and the header.
#include "payload/payloadarchive.h"

#include <7zCrc.h>

#include <algorithm>
#include <chrono>
#include <thread>

#include "io/utf8path.h"
#include "packerror.h"
#include "payload/archivefile.h"
#include "payload/blockpipeline.h"
#include "payload/blockplan.h"
#include "payload/payloadscan.h"
#include "payload/sevenzipheader.h"

namespace zrlpack::payload {
namespace {

// The table is generated once through a function-local static, whose initialization C++ makes
// thread-safe; it must exist before SignatureHeader calls CrcCalc.
void PrepareCrcTable() {
    static const bool ready = (CrcGenerateTable(), true);
    (void)ready;
}

void CheckOptions(const PayloadOptions& options) {
    if (options.blockSize == 0) throw PackError("block size must be at least 1 byte");
    CheckLzmaSettings(options.lzma);
}

// Entries follow plan.order, and only files with a nonzero size get a stream. Each block's folder
// gets one size per file in block.files order; packSize, lzmaProps and crcs are filled in later,
// when each block is encoded.
HeaderContent DescribeArchive(const std::vector<PayloadEntry>& entries, const ArchivePlan& plan,
                              const PayloadOptions& options) {
    HeaderContent content;
    for (size_t index : plan.order) {
        const PayloadEntry& entry = entries[index];
        content.entries.push_back({entry.archiveName, entry.isFolder, !entry.isFolder && entry.size > 0});
    }
    for (const PlannedBlock& block : plan.blocks) {
        FolderRecord folder;
        folder.x86Filter = block.executable;
        for (size_t index : block.files) folder.sizes.push_back(entries[index].size);
        content.folders.push_back(std::move(folder));
    }
    if (options.fixedTimeUnix) content.modified = FileTimeFromUnixSeconds(*options.fixedTimeUnix);
    return content;
}

} // namespace

// Example: 16 hardware threads, an 8 GB budget and 1 GB per thread allow 8; with 3 blocks the
// result is 3, and with 0 blocks it is still 1.
unsigned WorkerThreads(const PayloadOptions& options, size_t blocks) {
    unsigned threads = options.threads != 0 ? options.threads : std::max(1u, std::thread::hardware_concurrency());
    const uint64_t budget = options.memoryBudget != 0 ? options.memoryBudget
                                                      : (sizeof(void*) == 4 ? (1ull << 30) : (8ull << 30));
    // One encoder plus two waiting blocks, each kept in memory up to memoryPerBlock.
    const uint64_t perThread = EncoderMemory(options.lzma, options.blockSize) +
                               2 * std::min(options.blockSize, options.memoryPerBlock);
    threads = static_cast<unsigned>(std::min<uint64_t>(threads, std::max<uint64_t>(1, budget / perThread)));
    return std::max(1u, std::min<unsigned>(threads, static_cast<unsigned>(std::max<size_t>(blocks, 1))));
}

PayloadStats WritePayloadArchive(const std::string& payloadFolder, const std::string& outPath,
                                 const PayloadOptions& options) {
    CheckOptions(options);
    return WritePayloadEntries(ScanPayload(payloadFolder), outPath, options);
}

PayloadStats WritePayloadEntries(const std::vector<PayloadEntry>& entries, const std::string& outPath,
                                 const PayloadOptions& options) {
    const auto started = std::chrono::steady_clock::now();
    CheckOptions(options);
    PrepareCrcTable();

    const ArchivePlan plan = PlanArchive(entries, options.blockSize);
    HeaderContent content = DescribeArchive(entries, plan, options);

    PayloadStats stats;
    for (const PayloadEntry& entry : entries) {
        (entry.isFolder ? stats.folders : stats.files) += 1;
        stats.dataBytes += entry.size;
    }
    stats.blocks = plan.blocks.size();
    for (const PlannedBlock& block : plan.blocks) stats.executableBlocks += block.executable ? 1 : 0;
    stats.threads = WorkerThreads(options, plan.blocks.size());

    ArchiveFile archive(outPath);
    // Zeros reserve the 32-byte signature header; it is overwritten at the end, once the header's
    // offset and CRC are known.
    const std::array<uint8_t, 32> placeholder{};
    archive.Write(placeholder.data(), placeholder.size());

    PipelineSettings pipeline;
    pipeline.lzma = options.lzma;
    pipeline.threads = stats.threads;
    pipeline.window = 2 * stats.threads;
    pipeline.memoryPerBlock = options.memoryPerBlock;
    pipeline.spillPrefix = io::PathFromUtf8(outPath + ".tmp.");
    // The callback runs once per block, with k in block order, so each packed stream lands right
    // after the previous one and matches content.folders[k].
    EncodeBlocksInOrder(entries, plan.blocks, pipeline, [&](size_t k, EncodedFolder& folder) {
        FolderRecord& record = content.folders[k];
        record.packSize = folder.packed.Size();
        record.lzmaProps = folder.lzmaProps;
        record.crcs = std::move(folder.crcs);
        folder.packed.CopyTo(archive);
    });

    const std::vector<uint8_t> header = Write7zHeader(content);
    // The offset is counted from the end of the signature header, as the signature header stores
    // it.
    const uint64_t headerOffset = archive.Size() - placeholder.size();
    archive.Write(header.data(), header.size());
    std::array<uint8_t, 32> signature = SignatureHeader(headerOffset, header);
    // The signature's CRC covers only bytes 12 to 31, so exchanging bytes 0 and 1 leaves it valid.
    if (options.exchangeFirstTwoBytes) std::swap(signature[0], signature[1]);
    archive.WriteAt(0, signature.data(), signature.size());
    // Size is read before Commit, while the archive is still open.
    stats.archiveBytes = archive.Size();
    archive.Commit();

    stats.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count();
    return stats;
}

} // namespace zrlpack::payload
