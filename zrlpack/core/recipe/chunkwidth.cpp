// Lua 5.2 dump layout (ldump.c): an 18-byte header, then the main function.
// A function is: linedefined, lastlinedefined (int); numparams, is_vararg,
// maxstacksize (byte); code (int count, 4-byte instructions); constants (int
// count, each a type byte and a value: nothing, a byte, an 8-byte number or a
// string); nested functions (int count, each a function); upvalues (int count,
// instack and idx bytes); debug information: source string, line info (int
// count, ints), local variables (int count, each a name string and two ints),
// upvalue names (int count, strings). A string is a size_t length counting its
// terminating zero, then that many bytes; length 0 stands for no string.
#include "recipe/chunkwidth.h"

#include "packerror.h"

#include <cstring>

namespace zrlpack::recipe {
namespace {

constexpr uint8_t kSignature[] = {0x1b, 'L', 'u', 'a', 0x52, 0x00};
constexpr uint8_t kTail[] = {0x19, 0x93, '\r', '\n', 0x1a, '\n'};
constexpr size_t kHeaderSize = 18;
constexpr size_t kSizeTOffset = 8;
constexpr uint8_t kTargetSizeT = 4;

// Lua's type tags as dumped (lua.h).
enum ConstantType : uint8_t { kNil = 0, kBoolean = 1, kNumber = 3, kString = 4 };

class ChunkRewriter {
public:
    ChunkRewriter(std::span<const uint8_t> dump, const std::string& displayPath)
        : in_(dump), displayPath_(displayPath) {}

    std::vector<uint8_t> Run() {
        out_.reserve(in_.size());
        CopyHeader();
        CopyFunction();
        if (pos_ != in_.size()) Corrupt("bytes after the main function");
        return std::move(out_);
    }

private:
    [[noreturn]] void Corrupt(const std::string& what) const {
        throw PackError(displayPath_ + ": the Lua compiler's output cannot be read (" + what + ")");
    }

    const uint8_t* Take(size_t n) {
        if (n > in_.size() - pos_) Corrupt("ends early");
        const uint8_t* p = in_.data() + pos_;
        pos_ += n;
        return p;
    }
    void Copy(size_t n) {
        const uint8_t* p = Take(n);
        out_.insert(out_.end(), p, p + n);
    }
    uint8_t CopyByte() {
        const uint8_t b = *Take(1);
        out_.push_back(b);
        return b;
    }
    // A count before a list; the header has checked that int is 4 bytes, little-endian.
    uint32_t CopyCount() {
        const uint8_t* p = Take(4);
        out_.insert(out_.end(), p, p + 4);
        const uint32_t n = p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24;
        if (n > 0x7fffffffu) Corrupt("negative count");
        return n;
    }
    void CopyList(uint32_t count, size_t itemBytes) {
        if (count > (in_.size() - pos_) / itemBytes) Corrupt("ends early");
        Copy(count * itemBytes);
    }

    void CopyString() {
        const uint8_t* p = Take(sizeTBytes_);
        uint64_t length = 0;
        for (size_t i = sizeTBytes_; i-- > 0;) length = length << 8 | p[i];
        if (length > 0xffffffffu) {
            throw PackError(displayPath_ + ": a string of " + std::to_string(length - 1) +
                            " bytes is too long for the 32-bit installer (at most 4 GiB)");
        }
        for (int shift = 0; shift < 32; shift += 8) out_.push_back(static_cast<uint8_t>(length >> shift));
        if (length > in_.size() - pos_) Corrupt("ends early");
        Copy(static_cast<size_t>(length));
    }

    void CopyHeader() {
        const uint8_t* h = Take(kHeaderSize);
        if (std::memcmp(h, kSignature, sizeof kSignature) != 0) Corrupt("not a Lua 5.2 chunk");
        if (std::memcmp(h + 12, kTail, sizeof kTail) != 0) Corrupt("bad header tail");
        // Endianness 1 (little), int 4, Instruction 4, lua_Number 8, not integral.
        if (h[6] != 1 || h[7] != 4 || h[9] != 4 || h[10] != 8 || h[11] != 0) {
            Corrupt("the build host's Lua does not have the installer's number and integer sizes");
        }
        sizeTBytes_ = h[kSizeTOffset];
        if (sizeTBytes_ != 4 && sizeTBytes_ != 8) Corrupt("size_t of " + std::to_string(sizeTBytes_) + " bytes");
        out_.assign(h, h + kHeaderSize);
        out_[kSizeTOffset] = kTargetSizeT;
    }

    void CopyFunction() {
        Copy(4 + 4 + 3);                   // linedefined, lastlinedefined, numparams, is_vararg, maxstacksize
        CopyList(CopyCount(), 4);          // code
        for (uint32_t n = CopyCount(); n > 0; --n) {
            switch (CopyByte()) {
            case kNil: break;
            case kBoolean: Copy(1); break;
            case kNumber: Copy(8); break;
            case kString: CopyString(); break;
            default: Corrupt("unknown constant type");
            }
        }
        for (uint32_t n = CopyCount(); n > 0; --n) CopyFunction();
        CopyList(CopyCount(), 2);          // upvalues: instack, idx
        CopyString();                      // source
        CopyList(CopyCount(), 4);          // line info
        for (uint32_t n = CopyCount(); n > 0; --n) {
            CopyString();                  // local variable name
            Copy(4 + 4);                   // startpc, endpc
        }
        for (uint32_t n = CopyCount(); n > 0; --n) CopyString();   // upvalue names
    }

    std::span<const uint8_t> in_;
    const std::string& displayPath_;
    size_t pos_ = 0;
    size_t sizeTBytes_ = 0;
    std::vector<uint8_t> out_;
};

} // namespace

std::vector<uint8_t> RewriteChunkFor32Bit(std::span<const uint8_t> dump, const std::string& displayPath) {
    return ChunkRewriter(dump, displayPath).Run();
}

} // namespace zrlpack::recipe
