/*
 * Writes the archive to "<out>.tmp" and moves it to "<out>" only in Commit. Until Commit succeeds,
 * the destructor removes the temp file, so a run that throws leaves no partial archive under the
 * output name. Write appends and counts bytes for Size. WriteAt overwrites bytes already written,
 * then returns to the end so later Writes keep appending.
 */
#include "payload/archivefile.h"

#include <cerrno>
#include <cstring>
#include <system_error>

#include "io/utf8path.h"
#include "packerror.h"

namespace zrlpack::payload {

ArchiveFile::ArchiveFile(std::string outPath)
    : outPath_(std::move(outPath)), target_(io::PathFromUtf8(outPath_)), temp_(io::PathFromUtf8(outPath_ + ".tmp")) {
    // errno is cleared so that Fail only reports a value set during this open. Streams need not
    // set errno, so a message may carry no reason.
    errno = 0;
    file_.open(temp_, std::ios::binary | std::ios::trunc);
    if (!file_) Fail("cannot be created");
}

ArchiveFile::~ArchiveFile() {
    // After Commit the temp file has already been renamed, and there is nothing to remove.
    if (committed_) return;
    file_.close();
    std::error_code ignored;
    std::filesystem::remove(temp_, ignored);
}

void ArchiveFile::Write(const uint8_t* data, size_t size) {
    errno = 0;
    file_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file_) Fail("cannot be written");
    // Only appended bytes count; WriteAt does not change Size.
    size_ += size;
}

void ArchiveFile::WriteAt(uint64_t offset, const uint8_t* data, size_t size) {
    errno = 0;
    file_.seekp(static_cast<std::streamoff>(offset));
    file_.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    if (!file_) Fail("cannot be written");
    // Without this the next Write would overwrite the bytes that follow the patched range instead
    // of appending.
    file_.seekp(0, std::ios::end);
}

void ArchiveFile::Commit() {
    errno = 0;
    // close flushes the buffered bytes, so a full disk can show up here as a write failure.
    file_.close();
    if (!file_) Fail("cannot be written");
    std::error_code ec;
    std::filesystem::rename(temp_, target_, ec);
    if (ec) {
        // Some platforms' rename does not replace an existing file.
        std::error_code removed;
        std::filesystem::remove(target_, removed);
        ec.clear();
        std::filesystem::rename(temp_, target_, ec);
    }
    if (ec) throw PackError(outPath_ + ": cannot be replaced: " + ec.message());
    // This is set only after the rename, so a failed Commit still lets the destructor remove the
    // temp file.
    committed_ = true;
}

void ArchiveFile::Fail(const std::string& what) const {
    // errno is saved first, because building the message string could change it.
    const int error = errno;
    throw PackError(outPath_ + ".tmp: " + what + (error != 0 ? std::string(": ") + std::strerror(error) : std::string()));
}

} // namespace zrlpack::payload
