// Image descriptors of a layout ("Image/a.png", "file='..' source='..' dest='..'")
// at every scale step, against a package holding a few scaled variants.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "imagedesc.h"
#include "storedzip.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::vector<uint8_t> zip = fuzz::StoredZip(
        {{"Image/a.png", "x"}, {"Image/a@150.png", "x"}, {"Image/a@200.png", "x"}, {"Image/b.svg", "<svg/>"}});
    static zui::ZipArchive archive;
    static const bool opened = archive.Open(zip.data(), zip.size());
    if (!opened) std::abort();

    const std::string text(reinterpret_cast<const char*>(data), size);
    for (int scale : {100, 125, 150, 175, 200}) {
        zui::ImageDesc desc;
        if (zui::ParseImageDesc(text, scale, archive, desc) && desc.name.empty()) std::abort();
    }
    return 0;
}
