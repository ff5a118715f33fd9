// Archive byte sources and the decoder library's stream adaptor over them.
#include "bytesource.h"

#include <algorithm>
#include <cstring>

namespace zrl::payload {

// A null data pointer gives an empty source whatever size says; head_ keeps a private copy of the
// first two bytes, swapped when exchanged is set.
MemorySource::MemorySource(const void* data, size_t size, bool exchanged)
    : data_(static_cast<const uint8_t*>(data)), size_(data ? size : 0) {
    if (size_ >= 1) head_[0] = data_[0];
    if (size_ >= 2) {
        head_[1] = data_[1];
        if (exchanged) std::swap(head_[0], head_[1]);
    }
}

// For example, with exchanged set, a read of 4 bytes at offset 1 copies image bytes 1 to 4 and
// then overwrites the first of them with head_[1], which is the original byte 0.
bool MemorySource::ReadAt(uint64_t offset, void* buffer, size_t size, size_t* got) const {
    *got = 0;
    // Reading at or past the end succeeds with nothing read, which the stream sees as the end of
    // data.
    if (offset >= size_) return true;
    const size_t n = static_cast<size_t>(std::min<uint64_t>(size, size_ - offset));
    std::memcpy(buffer, data_ + offset, n);
    // The exchanged bytes come from the private copy, never from the image.
    for (uint64_t i = offset; i < 2 && i < offset + n; ++i)
        static_cast<uint8_t*>(buffer)[i - offset] = head_[i];
    *got = n;
    return true;
}

const uint8_t* MemorySource::View(uint64_t offset, size_t size) const {
    // Views that include offset 0 or 1 are refused, because those bytes in the image are not the
    // exchanged ones; offset is checked against size_ first, so size_ - offset cannot wrap, and
    // the size test cannot overflow.
    if (offset < 2 || offset > size_ || size > size_ - offset) return nullptr;
    return data_ + offset;
}

LookStream::LookStream(const ByteSource& source, size_t bufferSize) : buffer_(bufferSize) {
    seek_.vt.Read = &LookStream::Read;
    seek_.vt.Seek = &LookStream::Seek;
    seek_.source = &source;
    seek_.position = 0;
    LookToRead2_CreateVTable(&look_, False);   // exact-size looks, no read-ahead
    look_.buf = buffer_.data();
    look_.bufSize = buffer_.size();
    look_.realStream = &seek_.vt;
    LookToRead2_INIT(&look_);
}

SRes LookStream::Read(ISeekInStreamPtr p, void* buffer, size_t* size) {
    auto* self = reinterpret_cast<SeekStream*>(const_cast<ISeekInStream*>(p));
    size_t got = 0;
    if (!self->source->ReadAt(self->position, buffer, *size, &got)) {
        *size = 0;
        return SZ_ERROR_READ;
    }
    // The position advances by what was actually read, so a short read near the end leaves it
    // exactly at the end.
    self->position += got;
    *size = got;
    return SZ_OK;
}

SRes LookStream::Seek(ISeekInStreamPtr p, Int64* position, ESzSeek origin) {
    auto* self = reinterpret_cast<SeekStream*>(const_cast<ISeekInStream*>(p));
    Int64 base = 0;
    switch (origin) {
    case SZ_SEEK_SET: base = 0; break;
    case SZ_SEEK_CUR: base = static_cast<Int64>(self->position); break;
    case SZ_SEEK_END: base = static_cast<Int64>(self->source->Size()); break;
    default: return SZ_ERROR_PARAM;
    }
    const Int64 target = base + *position;
    // Targets before the start are refused, while targets past the end are accepted and later read
    // as empty.
    if (target < 0) return SZ_ERROR_PARAM;
    self->position = static_cast<uint64_t>(target);
    *position = target;
    return SZ_OK;
}

} // namespace zrl::payload
