#include "skin/skinpacker.h"

#include "io/fileio.h"
#include "io/utf8path.h"
#include "packerror.h"
#include "skin/skinentries.h"
#include "skin/zipwriter.h"

// The bounds of the installer's skin reader; a header of constants only.
#include "../../../ui/skinlimits.h"

namespace zrlpack::skin {
namespace {

constexpr int kLevel = 9;
constexpr size_t kMaxEntries = 0xffff;   // the reader takes the 16-bit entry count

std::string MiB(size_t bytes) { return std::to_string(bytes >> 20) + " MiB"; }

// The reader refuses an entry over its size limit, and the SVG renderer (which
// takes any entry whose name contains ".svg") a larger document.
void CheckFileSize(const std::string& inside, const std::string& display, size_t size) {
    if (size > zui::limits::kMaxEntryBytes) {
        throw PackError(display + ": " + std::to_string(size) + " bytes; the installer reads skin files of at most " +
                        MiB(zui::limits::kMaxEntryBytes));
    }
    if (inside.find(".svg") != std::string::npos && size > zui::limits::kMaxSvgBytes) {
        throw PackError(display + ": an SVG of " + std::to_string(size) + " bytes; the installer draws SVGs of at most " +
                        MiB(zui::limits::kMaxSvgBytes));
    }
}

} // namespace

std::vector<uint8_t> PackSkin(const std::vector<std::string>& folders, const std::vector<std::string>& excludes) {
    const SkinEntries entries = CollectSkinEntries(folders, excludes);
    if (entries.size() > kMaxEntries) {
        throw PackError("skin: " + std::to_string(entries.size()) + " files and folders; the installer reads at most " +
                        std::to_string(kMaxEntries));
    }
    ZipWriter zip;
    for (const auto& [inside, file] : entries) {
        if (!file) {
            zip.AddDirectory(inside);
            continue;
        }
        const std::string display = io::PathToUtf8(*file);
        std::error_code ec;
        const auto size = std::filesystem::file_size(*file, ec);
        if (!ec) CheckFileSize(inside, display, size);   // before reading a file that is far too big
        const std::vector<uint8_t> data = io::ReadWholeFile(*file, display);
        CheckFileSize(inside, display, data.size());
        zip.AddFile(inside, data, kLevel);
    }
    return zip.Finish();
}

} // namespace zrlpack::skin
