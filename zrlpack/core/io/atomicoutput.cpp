/*
 * Callers write through Stream() and call Commit once. Until Commit succeeds, only the temporary
 * exists, and the destructor closes and deletes it.
 */
#include "io/atomicoutput.h"

#include "io/fileio.h"
#include "packerror.h"

#include <system_error>

namespace zrlpack::io {

AtomicOutputFile::AtomicOutputFile(std::string utf8Path)
    : path_(std::move(utf8Path)), tempPath_(path_ + ".tmp"), stream_(OpenForWrite(tempPath_))
{
}

AtomicOutputFile::~AtomicOutputFile()
{
    if (committed_)
        return;
    stream_.close();
    std::error_code ignored;
    std::filesystem::remove(PathFromUtf8(tempPath_), ignored);
}

void AtomicOutputFile::Commit()
{
    stream_.flush();
    stream_.close();
    // Checking after close catches a failure from any earlier write, from the flush or from the
    // close itself.
    if (!stream_)
        throw PackError(tempPath_ + ": write failed (disk full?)");
    std::error_code error;
    std::filesystem::rename(PathFromUtf8(tempPath_), PathFromUtf8(path_), error);
    if (error) {
        // Some platforms refuse to rename over an existing file.
        std::error_code removeError;
        // The remove error is ignored, because the second rename reports the failure that matters.
        std::filesystem::remove(PathFromUtf8(path_), removeError);
        error.clear();
        std::filesystem::rename(PathFromUtf8(tempPath_), PathFromUtf8(path_), error);
    }
    if (error)
        throw PackError(path_ + ": cannot replace with the new file (" + error.message() + ")");
    // This is set last, so if Commit throws, the destructor still removes the temporary.
    committed_ = true;
}

} // namespace zrlpack::io
