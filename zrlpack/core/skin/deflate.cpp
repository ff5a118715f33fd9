/*
 * Compresses a whole buffer into one raw deflate stream. DeflateRaw makes a Deflater, feeds it all
 * the data, then finishes it. The Deflater owns a single zlib stream for its lifetime, so it
 * cannot be copied. Feed hands zlib the input in slices that fit zlib's counters, and Run drains
 * the output into the caller's growing vector 64 KiB at a time.
 */
#include "skin/deflate.h"

#include "packerror.h"

#include <algorithm>
#include <new>
#include <zlib.h>

namespace zrlpack::skin {
namespace {

class Deflater {
public:
    explicit Deflater(int level) {
        // Negative window bits ask zlib for a raw stream, with no zlib header and no trailing
        // checksum.
        if (deflateInit2(&z_, level, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY) != Z_OK) throw std::bad_alloc();
    }
    ~Deflater() { deflateEnd(&z_); }
    Deflater(const Deflater&) = delete;
    Deflater& operator=(const Deflater&) = delete;

    void Feed(std::span<const uint8_t> data, std::vector<uint8_t>& out) {
        // zlib counts input in uInt: a larger buffer goes in parts.
        while (!data.empty()) {
            const size_t part = std::min<size_t>(data.size(), 1u << 30);
            z_.next_in = const_cast<Bytef*>(data.data());
            z_.avail_in = static_cast<uInt>(part);
            Run(out, Z_NO_FLUSH);
            data = data.subspan(part);
        }
    }
    void Finish(std::vector<uint8_t>& out) { Run(out, Z_FINISH); }

private:
    // Runs deflate until it has taken all input (Z_NO_FLUSH) or ended the
    // stream (Z_FINISH), growing the output as it goes.
    void Run(std::vector<uint8_t>& out, int flush) {
        for (;;) {
            const size_t done = out.size();
            out.resize(done + 64 * 1024);
            z_.next_out = out.data() + done;
            z_.avail_out = static_cast<uInt>(out.size() - done);
            const int rc = deflate(&z_, flush);
            out.resize(out.size() - z_.avail_out);
            // Under Z_NO_FLUSH the loop stops once all input is taken and deflate left output room
            // unused, so it has nothing more to write yet; under Z_FINISH only the stream end
            // stops it. Z_BUF_ERROR means no progress this round, so another round with fresh room
            // follows.
            if (rc == Z_STREAM_END || (flush == Z_NO_FLUSH && z_.avail_in == 0 && z_.avail_out != 0)) return;
            if (rc != Z_OK && rc != Z_BUF_ERROR) throw PackError("zlib: deflate failed (" + std::to_string(rc) + ")");
        }
    }

    z_stream z_{};
};

} // namespace

std::vector<uint8_t> DeflateRaw(std::span<const uint8_t> data, int level) {
    Deflater deflater(level);
    std::vector<uint8_t> out;
    deflater.Feed(data, out);
    deflater.Finish(out);
    return out;
}

} // namespace zrlpack::skin
