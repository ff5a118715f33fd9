// The LZMA SDK's single-threaded encoder, fed by a BlockReader and writing to
// memory; C callbacks never let a C++ exception through.
#include "payload/folderencoder.h"

#include <Alloc.h>
#include <LzmaEnc.h>

#include <exception>
#include <memory>
#include <new>
#include <string>

#include "packerror.h"
#include "payload/blockreader.h"

namespace zrlpack::payload {
namespace {

// vt comes first, so the pointer the SDK passes back can be cast to the whole struct. `error`
// keeps an exception, since one must not cross the C encoder.
struct InStream {
    ISeqInStream vt;
    BlockReader* reader;
    std::exception_ptr error;
};

struct OutStream {
    ISeqOutStream vt;
    PackedData* out;
    std::exception_ptr error;
};

struct Progress {
    ICompressProgress vt;
    const std::atomic<bool>* stop;
};

// An exception is stored and reported as SZ_ERROR_READ, which ends the encode; EncodeFolder
// rethrows it afterwards.
SRes ReadInput(ISeqInStreamPtr p, void* buf, size_t* size) {
    auto* self = const_cast<InStream*>(reinterpret_cast<const InStream*>(p));
    try {
        *size = self->reader->Read(static_cast<uint8_t*>(buf), *size);
        return SZ_OK;
    } catch (...) {
        self->error = std::current_exception();
        *size = 0;
        return SZ_ERROR_READ;
    }
}

// Returning fewer bytes than given tells the encoder the write failed.
size_t WriteOutput(ISeqOutStreamPtr p, const void* buf, size_t size) {
    auto* self = const_cast<OutStream*>(reinterpret_cast<const OutStream*>(p));
    try {
        self->out->Append(static_cast<const uint8_t*>(buf), size);
        return size;
    } catch (...) {
        self->error = std::current_exception();
        return 0;
    }
}

// The encoder calls this from time to time. SZ_ERROR_PROGRESS ends the encode, and EncodeFolder
// turns it into an empty result. A relaxed load is enough for a plain flag.
SRes CheckStop(ICompressProgressPtr p, UInt64, UInt64) {
    return reinterpret_cast<const Progress*>(p)->stop->load(std::memory_order_relaxed) ? SZ_ERROR_PROGRESS : SZ_OK;
}

struct EncoderDeleter {
    void operator()(CLzmaEnc* encoder) const { LzmaEnc_Destroy(encoder, &g_Alloc, &g_BigAlloc); }
};

// reduceSize lets Normalize shrink the dictionary to the block's size. fastBytes 0 keeps the value
// set by Init. One encoder thread is used because the pipeline already runs blocks in parallel.
CLzmaEncProps MakeProps(const LzmaSettings& settings, uint64_t size) {
    CLzmaEncProps props;
    LzmaEncProps_Init(&props);
    props.level = settings.level;
    props.dictSize = settings.dictionarySize;
    props.reduceSize = size;   // a small block gets a window of its own size
    if (settings.fastBytes != 0) props.fb = settings.fastBytes;
    props.btMode = settings.matchFinder == MatchFinder::BinaryTree4 ? 1 : 0;
    props.numHashBytes = 4;
    props.mc = settings.matchCycles;
    props.numThreads = 1;
    LzmaEncProps_Normalize(&props);
    return props;
}

} // namespace

void CheckLzmaSettings(const LzmaSettings& settings) {
    if (settings.level < 0 || settings.level > 9)
        throw PackError("compression level " + std::to_string(settings.level) + " is out of range (0..9)");
    // On 32-bit builds the limit is 128 MB. On 64-bit builds it is 3<<29, i.e. 1536 MB, which the
    // message shows as maxDictionary>>20.
    const uint32_t maxDictionary = sizeof(size_t) == 4 ? (1u << 27) : (3u << 29);
    if (settings.dictionarySize < (1u << 12) || settings.dictionarySize > maxDictionary)
        throw PackError("dictionary size " + std::to_string(settings.dictionarySize) + " is out of range (4 KB.." +
                        std::to_string(maxDictionary >> 20) + " MB)");
    // Zero is allowed and keeps the encoder's default.
    if (settings.fastBytes != 0 && (settings.fastBytes < 5 || settings.fastBytes > 273))
        throw PackError("fast bytes " + std::to_string(settings.fastBytes) + " is out of range (5..273)");
    if (settings.matchCycles > (1u << 30))
        throw PackError("match cycles " + std::to_string(settings.matchCycles) + " is out of range (1..2^30)");
}

uint64_t EncoderMemory(const LzmaSettings& settings, uint64_t blockSize) {
    // Example: a 2 MB block with a 16 MB dictionary and a binary tree gives a window of 2 MB, so 2
    // MB*23/2 + 8 MB = 31 MB.
    const uint64_t window = std::min<uint64_t>(settings.dictionarySize, std::max<uint64_t>(blockSize, 1 << 12));
    // Per position: the window with its look-ahead reserve (1.5 bytes), the
    // hash table (about 2), and two links (binary tree) or one (hash chain)
    // of 4 bytes; plus the coder's own tables and buffers.
    const uint64_t halves = settings.matchFinder == MatchFinder::BinaryTree4 ? 23 : 15;
    return window * halves / 2 + (8u << 20);
}

std::optional<EncodedFolder> EncodeFolder(const std::vector<const PayloadEntry*>& files, bool x86Filter,
                                          const LzmaSettings& settings, PackedData packed,
                                          const std::atomic<bool>& stop) {
    uint64_t size = 0;
    for (const PayloadEntry* file : files) size += file->size;

    // The encoder is created with g_Alloc, and the deleter destroys it with the same allocators
    // passed to Encode.
    std::unique_ptr<CLzmaEnc, EncoderDeleter> encoder(LzmaEnc_Create(&g_Alloc));
    if (!encoder) throw std::bad_alloc();
    const CLzmaEncProps props = MakeProps(settings, size);
    if (LzmaEnc_SetProps(encoder.get(), &props) != SZ_OK) throw PackError("LZMA settings refused by the encoder");
    LzmaEnc_SetDataSize(encoder.get(), size);

    // packed is moved in, and WriteOutput appends to folder.packed through out.
    EncodedFolder folder{std::move(packed), {}, x86Filter, 0, {}};
    SizeT propsSize = folder.lzmaProps.size();
    // propsSize starts at the array's 5 bytes and tells the SDK how much room it has.
    LzmaEnc_WriteProperties(encoder.get(), folder.lzmaProps.data(), &propsSize);

    BlockReader reader(files, x86Filter);
    InStream in{{ReadInput}, &reader, nullptr};
    OutStream out{{WriteOutput}, &folder.packed, nullptr};
    Progress progress{{CheckStop}, &stop};
    const SRes result = LzmaEnc_Encode(encoder.get(), &out.vt, &in.vt, &progress.vt, &g_Alloc, &g_BigAlloc);
    // Callback exceptions are rethrown before the result is checked, so an error such as a file's
    // PackError wins over the SDK's generic code.
    if (in.error) std::rethrow_exception(in.error);
    if (out.error) std::rethrow_exception(out.error);
    if (result == SZ_ERROR_PROGRESS) return std::nullopt;
    if (result == SZ_ERROR_MEM) throw std::bad_alloc();
    if (result != SZ_OK) throw PackError("LZMA encoder failed with code " + std::to_string(result));
    // The reader's byte count must equal the sum of the scanned sizes that were given to the
    // encoder.
    if (reader.BytesRead() != size) throw PackError("internal: a block's size differs from its files'");
    folder.unpackSize = size;
    folder.crcs = reader.Crcs();
    return folder;
}

} // namespace zrlpack::payload
