// Image names to images: a cache of decoded images (the DPI variant rules are in imagevariant.h).
#pragma once

#include "image.h"
#include "imagevariant.h"
#include "zipreader.h"

#include <map>
#include <string>

namespace zui {

class ImageCache {
public:
    explicit ImageCache(const ZipArchive& archive) : archive_(archive) {}
    // Loads a chosen name: "x@150.svg" renders x.svg at 1.5; raster names are decoded as they are.
    ImagePtr Load(const std::string& chosenName);
    void Clear() { images_.clear(); }

private:
    const ZipArchive& archive_;
    std::map<std::string, ImagePtr> images_;
};

} // namespace zui
