/*
 * Streams a block's files as one byte sequence. The buffer has three marks: bytes before ready_
 * are final and are handed out by Read, and bytes from ready_ to filled_ are held back until the
 * x86 filter sees what follows them. ReadFiles fills the buffer by opening files in turn through
 * OpenNext and reading each for exactly its scanned size. FinishFile checks that nothing is left
 * over and records that file's CRC.
 */
#include "payload/blockreader.h"

#include <Bra.h>
#include <7zCrc.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "io/utf8path.h"
#include "packerror.h"

namespace zrlpack::payload {
namespace {

// One slice is read per Refill, and the buffer has kFilterTail extra bytes so the held-back tail
// fits in front of a full slice.
constexpr size_t kSlice = 1 << 20;
constexpr size_t kFilterTail = 4;   // bytes the x86 filter may hold back for the next slice

} // namespace

BlockReader::BlockReader(std::vector<const PayloadEntry*> files, bool x86Filter)
    : files_(std::move(files)), x86Filter_(x86Filter), buffer_(kSlice + kFilterTail) {
    crcs_.reserve(files_.size());
}

size_t BlockReader::Read(uint8_t* out, size_t size) {
    // This loops because a Refill with the filter may make no new bytes ready.
    while (start_ == ready_) {
        if (filesDone_) {
            // The last bytes the filter could not decide stay as they are,
            // as the decoder leaves them.
            ready_ = filled_;
            if (start_ == ready_) return 0;
            break;
        }
        Refill();
    }
    const size_t n = std::min(size, ready_ - start_);
    std::memcpy(out, buffer_.data() + start_, n);
    start_ += n;
    return n;
}

void BlockReader::Refill() {
    const size_t held = filled_ - ready_;
    // The held-back tail moves to the front. Example: with filled_ 1048580 and ready_ 1048576, 4
    // bytes move.
    std::memmove(buffer_.data(), buffer_.data() + ready_, held);
    start_ = ready_ = 0;
    filled_ = held;
    const size_t got = ReadFiles(buffer_.data() + filled_, buffer_.size() - filled_);
    filled_ += got;
    if (got == 0) filesDone_ = true;
    if (!x86Filter_) {
        ready_ = filled_;
        return;
    }
    // The filter returns a pointer to the first byte it left unconverted. filterPos_ advances by
    // the converted count, so the next call sees the stream position of the new buffer_[0], and
    // filterState_ carries across calls.
    const uint8_t* end = z7_BranchConvSt_X86_Enc(buffer_.data(), filled_, filterPos_, &filterState_);
    ready_ = static_cast<size_t>(end - buffer_.data());
    filterPos_ += static_cast<uint32_t>(ready_);
}

size_t BlockReader::ReadFiles(uint8_t* out, size_t size) {
    size_t done = 0;
    while (done < size) {
        if (!open_ && !OpenNext()) break;
        // Reading no more than the current file's remaining bytes keeps file boundaries, and so
        // each file's CRC, exact.
        const size_t want = static_cast<size_t>(std::min<uint64_t>(size - done, left_));
        errno = 0;
        file_.read(reinterpret_cast<char*>(out + done), static_cast<std::streamsize>(want));
        const size_t got = static_cast<size_t>(file_.gcount());
        if (file_.bad()) Fail(std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "read error"));
        // A short read without a stream failure means the file shrank after the scan.
        if (got < want) Fail("changed while being packed (it is shorter now); pack again");
        crc_ = CrcUpdate(crc_, out + done, got);
        done += got;
        left_ -= got;
        total_ += got;
        if (left_ == 0) FinishFile();
    }
    return done;
}

bool BlockReader::OpenNext() {
    if (current_ == files_.size()) return false;
    errno = 0;
    file_.open(files_[current_]->source, std::ios::binary);
    if (!file_) Fail(std::string("cannot be read: ") + (errno != 0 ? std::strerror(errno) : "open failed"));
    open_ = true;
    left_ = files_[current_]->size;
    crc_ = CRC_INIT_VAL;
    return true;
}

void BlockReader::FinishFile() {
    // After exactly the scanned size, any further byte means the file grew.
    if (file_.peek() != std::char_traits<char>::eof()) Fail("changed while being packed (it is longer now); pack again");
    file_.close();
    open_ = false;
    crcs_.push_back(CRC_GET_DIGEST(crc_));
    ++current_;
}

void BlockReader::Fail(const std::string& what) const {
    // current_ still names the file being opened or read, including in FinishFile, which only
    // advances it after its checks.
    throw PackError(io::PathToUtf8(files_[current_]->source) + ": " + what);
}

} // namespace zrlpack::payload
