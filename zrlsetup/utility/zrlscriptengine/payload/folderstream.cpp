// LZMA / LZMA2 (+BCJ x86) blocks decoded as a stream.
#include "folderstream.h"

#include <algorithm>
#include <cstring>
#include <memory>
#include <vector>

#include <7zAlloc.h>
#include <7zCrc.h>
#include <Bra.h>
#include <Lzma2Dec.h>
#include <LzmaDec.h>

namespace zrl::payload {
namespace {

// Coder method identifiers compared against the archive's coder records in MakePlan.
constexpr UInt32 kMethodLzma = 0x30101;
constexpr UInt32 kMethodLzma2 = 0x21;
constexpr UInt32 kMethodBcj = 0x3030103;
constexpr size_t kOutSlice = 1 << 20;   // output handed on per step
constexpr size_t kInChunk = 1 << 20;    // input read per step when the source has no view

const ISzAlloc kAlloc = {SzAlloc, SzFree};
const ISzAlloc kAllocTemp = {SzAllocTemp, SzFreeTemp};
// The FileToFolder value of entries that have no data in any block.
constexpr UInt32 kNoFolder = static_cast<UInt32>(-1);

// What MakePlan accepts of one block: props points into the archive's coder data, so a Plan is
// only valid while that database lives.
struct Plan {
    bool lzma2 = false;
    bool bcj = false;
    const Byte* props = nullptr;
    unsigned propsSize = 0;
    uint64_t packOffset = 0;
    uint64_t packSize = 0;
    uint64_t coderOutSize = 0;   // what the LZMA coder produces (= block size)
    size_t dictionary = 0;       // the window actually allocated
};

// LZMA2 keeps the dictionary in one byte: prop 16 gives (2|0) << 19 = 1 MiB, prop 17 gives 3 << 19
// = 1.5 MiB, and 40 or more means the largest size. LZMA keeps it little-endian in bytes 1 to 4 of
// its five-byte properties.
uint64_t DictionaryOf(const Plan& plan) {
    if (plan.lzma2) {
        const unsigned prop = plan.props[0];
        if (prop >= 40) return 0xFFFFFFFFull;
        return static_cast<uint64_t>(2 | (prop & 1)) << (prop / 2 + 11);
    }
    const Byte* p = plan.props + 1;
    return p[0] | (static_cast<uint64_t>(p[1]) << 8) | (static_cast<uint64_t>(p[2]) << 16) | (static_cast<uint64_t>(p[3]) << 24);
}

// Any block shape other than one pack stream into LZMA or LZMA2, optionally filtered by BCJ,
// returns false so the caller uses the whole-block path.
bool MakePlan(const CSzArEx& db, uint32_t folderIndex, Plan* plan) {
    const CSzAr& ar = db.db;
    CSzData sd;
    sd.Data = ar.CodersData + ar.FoCodersOffsets[folderIndex];
    sd.Size = ar.FoCodersOffsets[folderIndex + 1] - ar.FoCodersOffsets[folderIndex];
    CSzFolder folder;
    // sd.Size must reach 0: the coder record is parsed exactly, with no bytes left over.
    if (SzGetNextFolderItem(&folder, &sd) != SZ_OK || sd.Size != 0) return false;
    if (folder.UnpackStream != ar.FoToMainUnpackSizeIndex[folderIndex]) return false;
    if (folder.NumPackStreams != 1 || folder.PackStreams[0] != 0) return false;

    const CSzCoderInfo& main = folder.Coders[0];
    if (main.NumStreams != 1) return false;
    if (main.MethodID == kMethodLzma2 && main.PropsSize == 1) plan->lzma2 = true;
    else if (main.MethodID == kMethodLzma && main.PropsSize == LZMA_PROPS_SIZE) plan->lzma2 = false;
    else return false;

    // Only two chains pass: the main coder alone, or BCJ fed by the main coder's output through
    // the single bond.
    if (folder.NumCoders == 1) {
        if (folder.NumBonds != 0) return false;
    } else if (folder.NumCoders == 2) {
        const CSzCoderInfo& filter = folder.Coders[1];
        if (filter.MethodID != kMethodBcj || filter.NumStreams != 1 || filter.PropsSize != 0 ||
            folder.NumBonds != 1 || folder.Bonds[0].InIndex != 1 || folder.Bonds[0].OutIndex != 0)
            return false;
        plan->bcj = true;
    } else {
        return false;
    }

    plan->props = ar.CodersData + ar.FoCodersOffsets[folderIndex] + main.PropsOffset;
    plan->propsSize = main.PropsSize;
    const UInt32 pack = ar.FoStartPackStreamIndex[folderIndex];
    plan->packOffset = db.dataPos + ar.PackPositions[pack];
    plan->packSize = ar.PackPositions[pack + 1] - ar.PackPositions[pack];
    plan->coderOutSize = ar.CoderUnpackSizes[ar.FoToCoderUnpackSizes[folderIndex]];
    // BCJ does not change the length, so the main coder's output must equal the block's unpacked
    // size.
    if (plan->coderOutSize != SzAr_GetFolderUnpackSize(&ar, folderIndex)) return false;

    // The window never needs to be larger than the block it decodes.
    const uint64_t window = std::max<uint64_t>(std::min(DictionaryOf(*plan), plan->coderOutSize), 1 << 12);
    // Example: a 64 MiB dictionary on a 300 KiB block allocates 300 KiB; a 100-byte block still
    // gets 4096. Windows above 2 GiB are refused.
    if (window > (1ull << 31)) return false;
    plan->dictionary = static_cast<size_t>(window);
    return true;
}

// The x86 branch filter applied across slices: bytes it cannot decide yet
// (at most four) wait for the next slice.
class BcjStage {
public:
    // The buffer holds a full slice plus the few undecided bytes carried over.
    explicit BcjStage(FolderSink& next) : next_(next), buffer_(kOutSlice + 16) {}

    bool Consume(const uint8_t* data, size_t size) {
        while (size > 0) {
            const size_t take = std::min(size, buffer_.size() - carry_);
            std::memcpy(buffer_.data() + carry_, data, take);
            data += take;
            size -= take;
            const size_t total = carry_ + take;
            // The converter returns where its decided output ends; the tail after it is kept back
            // and moved to the front of the buffer for the next round.
            Byte* end = z7_BranchConvSt_X86_Dec(buffer_.data(), total, pc_, &state_);
            const size_t done = static_cast<size_t>(end - buffer_.data());
            if (done > 0 && !next_.Consume(buffer_.data(), done)) return false;
            // pc_ counts the bytes already handed on, so branch addresses are converted relative
            // to their position in the whole block.
            pc_ += static_cast<UInt32>(done);
            carry_ = total - done;
            std::memmove(buffer_.data(), buffer_.data() + done, carry_);
        }
        return true;
    }

    // The last bytes stay as they are, as in a single pass over the block.
    bool Finish() { return carry_ == 0 || next_.Consume(buffer_.data(), carry_); }

private:
    FolderSink& next_;
    std::vector<Byte> buffer_;
    size_t carry_ = 0;
    UInt32 pc_ = 0;
    UInt32 state_ = Z7_BRANCH_CONV_ST_X86_STATE_INIT_VAL;
};

// Owns the LZMA or LZMA2 decoder state over a window of our own size.
class Decoder {
public:
    // Both decoder states are constructed so the destructor can free either one even after an
    // early return on a failed allocation.
    explicit Decoder(const Plan& plan) : lzma2_(plan.lzma2) {
        LzmaDec_CONSTRUCT(&lzma_);
        Lzma2Dec_CONSTRUCT(&lzma2State_);
        // A failed allocation is reported as SZ_ERROR_MEM through Status().
        window_.reset(new (std::nothrow) Byte[plan.dictionary]);
        if (!window_) { status_ = SZ_ERROR_MEM; return; }
        status_ = lzma2_ ? Lzma2Dec_AllocateProbs(&lzma2State_, plan.props[0], &kAlloc)
                         : LzmaDec_AllocateProbs(&lzma_, plan.props, plan.propsSize, &kAlloc);
        if (status_ != SZ_OK) return;
        CLzmaDec& core = Core();
        // The window is installed after AllocateProbs and before Init, so the decoder writes into
        // our buffer of plan.dictionary bytes.
        core.dic = window_.get();
        core.dicBufSize = plan.dictionary;
        if (lzma2_) Lzma2Dec_Init(&lzma2State_); else LzmaDec_Init(&lzma_);
    }
    ~Decoder() {
        // The window is ours: detach it before the library frees its own parts.
        Core().dic = nullptr;
        if (lzma2_) Lzma2Dec_FreeProbs(&lzma2State_, &kAlloc); else LzmaDec_FreeProbs(&lzma_, &kAlloc);
    }
    Decoder(const Decoder&) = delete;
    Decoder& operator=(const Decoder&) = delete;

    SRes Status() const { return status_; }
    // The LZMA2 decoder wraps an LZMA core; the window fields (dic, dicPos, dicBufSize) always
    // live in that core.
    CLzmaDec& Core() { return lzma2_ ? lzma2State_.decoder : lzma_; }
    bool Lzma2() const { return lzma2_; }

    // limit is an absolute position in the window, not a count of bytes.
    SRes Decode(SizeT limit, const Byte* in, SizeT* inSize, ELzmaFinishMode mode, ELzmaStatus* status) {
        return lzma2_ ? Lzma2Dec_DecodeToDic(&lzma2State_, limit, in, inSize, mode, status)
                      : LzmaDec_DecodeToDic(&lzma_, limit, in, inSize, mode, status);
    }

private:
    bool lzma2_;
    CLzmaDec lzma_;
    CLzma2Dec lzma2State_;
    std::unique_ptr<Byte[]> window_;
    SRes status_ = SZ_OK;
};

// Compressed input, in place when the source allows, else through a buffer.
class Input {
public:
    Input(const ByteSource& source, uint64_t offset, uint64_t size)
        : source_(source), offset_(offset), left_(size) {}

    // Makes input available; false on a read error. Empty at the end.
    bool Refill() {
        // A new chunk is fetched only when the previous one is fully consumed.
        if (avail_ > 0 || left_ == 0) return true;
        const size_t n = static_cast<size_t>(std::min<uint64_t>(left_, kInChunk));
        // A view avoids the copy; otherwise the bytes are read into the buffer.
        if (const uint8_t* view = source_.View(offset_, n)) {
            data_ = view;
            avail_ = n;
        } else {
            if (buffer_.empty()) buffer_.resize(kInChunk);
            size_t got = 0;
            if (!source_.ReadAt(offset_, buffer_.data(), n, &got)) return false;
            data_ = buffer_.data();
            avail_ = got;
            // With left_ forced to 0 the input is exhausted, the decoder makes no progress, and
            // StreamFolder reports SZ_ERROR_DATA.
            if (got == 0) left_ = 0;   // the source ends early: truncated
        }
        offset_ += avail_;
        left_ -= std::min<uint64_t>(left_, avail_);
        return true;
    }
    const Byte* Data() const { return data_; }
    size_t Avail() const { return avail_; }
    void Advance(size_t n) { data_ += n; avail_ -= n; }
    bool Exhausted() const { return avail_ == 0 && left_ == 0; }

private:
    const ByteSource& source_;
    uint64_t offset_;
    uint64_t left_;
    const Byte* data_ = nullptr;
    size_t avail_ = 0;
    std::vector<Byte> buffer_;
};

// Checks the block CRC on the way to the real sink.
class CrcStage final : public FolderSink {
public:
    explicit CrcStage(FolderSink& next) : next_(next) {}
    bool Consume(const uint8_t* data, size_t size) override {
        crc_ = CrcUpdate(crc_, data, size);
        return next_.Consume(data, size);
    }
    UInt32 Digest() const { return CRC_GET_DIGEST(crc_); }
private:
    FolderSink& next_;
    UInt32 crc_ = CRC_INIT_VAL;
};

} // namespace

// Example: an 8 MiB window with BCJ needs 8 MiB + 1 MiB input + 1 MiB slice = 10 MiB.
bool CanStreamFolder(const CSzArEx& db, uint32_t folder, uint64_t* memory) {
    Plan plan;
    if (!MakePlan(db, folder, &plan)) return false;
    if (memory) *memory = plan.dictionary + kInChunk + (plan.bcj ? kOutSlice : 0);
    return true;
}

SRes StreamFolder(const CSzArEx& db, uint32_t folderIndex, const ByteSource& source, FolderSink& sink) {
    Plan plan;
    if (!MakePlan(db, folderIndex, &plan)) return SZ_ERROR_UNSUPPORTED;
    Decoder decoder(plan);
    if (decoder.Status() != SZ_OK) return decoder.Status();

    // The chain runs decoder, then BCJ, then CRC, then the sink, so the CRC covers the filtered
    // bytes the caller receives.
    CrcStage crc(sink);
    FolderSink& out = crc;
    std::unique_ptr<BcjStage> bcj(plan.bcj ? new BcjStage(out) : nullptr);
    auto emit = [&](const uint8_t* data, size_t size) {
        return bcj ? bcj->Consume(data, size) : out.Consume(data, size);
    };

    Input input(source, plan.packOffset, plan.packSize);
    CLzmaDec& core = decoder.Core();
    uint64_t remaining = plan.coderOutSize;
    while (remaining > 0) {
        if (!input.Refill()) return SZ_ERROR_READ;
        // The window is circular: once full it restarts at 0, which is fine because everything
        // before has been handed on.
        if (core.dicPos == core.dicBufSize) core.dicPos = 0;
        const SizeT start = core.dicPos;
        // Each step stops at the window's end, the block's end, or one slice: with 300 KiB
        // remaining and 2 MiB of room, the limit is start + 300 KiB.
        const SizeT limit = start + static_cast<SizeT>(std::min<uint64_t>(
            {static_cast<uint64_t>(core.dicBufSize - start), remaining, kOutSlice}));
        SizeT used = input.Avail();
        ELzmaStatus status;
        const SRes res = decoder.Decode(limit, input.Data(), &used, LZMA_FINISH_ANY, &status);
        input.Advance(used);
        // Every decoder error is reported as corrupt data.
        if (res != SZ_OK) return SZ_ERROR_DATA;
        const SizeT produced = core.dicPos - start;
        if (produced > 0) {
            remaining -= produced;
            // The new bytes are read straight from the window before a later step can overwrite
            // them.
            if (!emit(core.dic + start, produced)) return kStoppedBySink;
        } else if (used == 0) {
            // No progress: the input ended, or the stream ended before the block did.
            return SZ_ERROR_DATA;
        }
    }
    // The bytes BCJ held back go out only after the whole block is decoded.
    if (bcj && !bcj->Finish()) return kStoppedBySink;

    // Plain LZMA is accepted once the block's size is reached; only LZMA2 is checked for its end
    // mark.
    if (decoder.Lzma2()) {
        // LZMA2 ends with its own end mark, which must follow the last byte.
        for (;;) {
            if (!input.Refill()) return SZ_ERROR_READ;
            SizeT used = input.Avail();
            ELzmaStatus status;
            // A limit equal to dicPos allows no further output, so any data left before the mark
            // fails.
            const SRes res = decoder.Decode(core.dicPos, input.Data(), &used, LZMA_FINISH_END, &status);
            input.Advance(used);
            if (res != SZ_OK) return SZ_ERROR_DATA;
            if (status == LZMA_STATUS_FINISHED_WITH_MARK) break;
            if (used == 0) return SZ_ERROR_DATA;
        }
    }

    // The check applies only when the archive stores a CRC for this block.
    if (SzBitWithVals_Check(&db.db.FolderCRCs, folderIndex) && crc.Digest() != db.db.FolderCRCs.Vals[folderIndex])
        return SZ_ERROR_CRC;
    return SZ_OK;
}

// SzArEx_Extract decodes the whole block into buffer on its first call and records it in
// blockIndex; later calls for entries of the same block only return their offset and size.
SRes DecodeWholeFolder(const CSzArEx& db, uint32_t folder, const ByteSource& source, FolderSink& sink) {
    LookStream look(source);
    UInt32 blockIndex = 0xFFFFFFFF;   // the library's cache: which block `buffer` holds
    Byte* buffer = nullptr;
    size_t bufferSize = 0;
    struct Release {
        Byte*& buffer;
        ~Release() { ISzAlloc_Free(&kAlloc, buffer); }
    } release{buffer};
    SRes result = SZ_OK;
    // Entries of a block follow its first entry in archive order; entries with no data are passed
    // over, and the first entry of another block ends the walk.
    for (uint32_t i = db.FolderToFile[folder]; i < db.NumFiles && result == SZ_OK; ++i) {
        if (db.FileToFolder[i] != folder) {
            if (db.FileToFolder[i] != kNoFolder) break;
            continue;
        }
        size_t offset = 0, size = 0;
        result = SzArEx_Extract(&db, look.Stream(), i, &blockIndex, &buffer, &bufferSize, &offset, &size, &kAlloc,
                                &kAllocTemp);
        // A sink that refuses the bytes ends the walk with kStoppedBySink.
        if (result == SZ_OK && !sink.Consume(buffer + offset, size)) result = kStoppedBySink;
    }
    return result;
}

} // namespace zrl::payload
