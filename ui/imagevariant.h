// The DPI variant rules: which archive entry an image name loads at a scale.
// Plain portable code.
#pragma once

#include "zipreader.h"

#include <string>

namespace zui {

// The name actually loaded for `file` at scale s, and whether a scaled
// candidate was taken. SVG candidates are always taken; PNG (and other
// raster) candidates only when the archive holds them; none at 100.
struct ImageChoice {
    std::string name;
    bool candidateTaken = false;
};
ImageChoice ChooseImageVariant(const std::string& file, int scale, const ZipArchive& archive);

} // namespace zui
