// Removing a build's intermediate files.
#include "build/scratchfiles.h"

#include "io/utf8path.h"

#include <filesystem>

namespace zrlpack {

ScratchFiles::~ScratchFiles() {
    for (const std::string& path : paths_) {
        // Errors are ignored, so a path that was never created, or was already renamed away as the
        // signed output is, is skipped silently.
        std::error_code ignored;
        std::filesystem::remove(io::PathFromUtf8(path), ignored);
    }
}

std::string ScratchFiles::Path(const std::string& suffix) {
    // For example, "dist/setup.exe" with suffix "payload.7z" gives "dist/setup.exe.payload.7z".
    // Asking for the same suffix twice records the same path twice.
    paths_.push_back(output_ + "." + suffix);
    return paths_.back();
}

} // namespace zrlpack
