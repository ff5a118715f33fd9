// Image loading from the archive.
#include "imageloader.h"

#include "svgimage.h"
#include "jvbase/trace.h"
#include "zrlbase/textconv.h"

#include <new>

namespace zui {

namespace {

// Reads and decodes a chosen name; null with the reason in why.
ImagePtr Decode(const ZipArchive& archive, const std::string& chosenName, std::string& why) {
    std::vector<uint8_t> bytes;
    std::string entry = chosenName;
    double factor = 1.0;
    const bool svg = chosenName.find(".svg") != std::string::npos;
    if (svg) {
        // "@n" between the first "@" and the first "." gives the factor n/100 of the base SVG.
        const size_t at = chosenName.find('@'), dot = chosenName.find('.');
        if (at != std::string::npos && dot != std::string::npos && at < dot) {
            const std::string digits = chosenName.substr(at + 1, dot - at - 1);
            if (digits.empty() || digits.size() > 9 || digits.find_first_not_of("0123456789") != std::string::npos ||
                std::stoi(digits) == 0) {
                why = "bad scale \"" + digits + "\" in the name";
                return nullptr;
            }
            factor = std::stoi(digits) / 100.0;   // the canvas limit bounds what it can ask for
            entry = chosenName.substr(0, at) + chosenName.substr(dot);
        }
    }
    std::string readWhy;
    if (!archive.Read(entry, bytes, &readWhy)) {
        why = "cannot read " + entry + ": " + readWhy;
        return nullptr;
    }
    return svg ? RenderSvg(bytes, factor, &why) : DecodeRaster(bytes, &why);
}

} // namespace

ImagePtr ImageCache::Load(const std::string& chosenName) {
    auto it = images_.find(chosenName);
    if (it != images_.end()) return it->second;

    ImagePtr image;
    std::string why;
    try {
        image = Decode(archive_, chosenName, why);
    } catch (const std::bad_alloc&) {
        image.reset();
        why = "out of memory";
    }
    if (!image) {
        TRACE(L"skin image %s not loaded: %s\r\n", zrl::Utf8ToWide(chosenName).c_str(), zrl::Utf8ToWide(why).c_str());
    }
    images_[chosenName] = image;   // failures are remembered too, and traced once
    return image;
}

} // namespace zui
