// DPI variant choice.
#include "imagevariant.h"

namespace zui {

ImageChoice ChooseImageVariant(const std::string& file, int scale, const ZipArchive& archive) {
    ImageChoice choice{file, false};
    if (scale == 100) return choice;
    const size_t dot = file.find('.');
    if (dot == std::string::npos) return choice;
    std::string candidate = file.substr(0, dot) + "@" + std::to_string(scale) + file.substr(dot);
    if (file.find(".svg") != std::string::npos || archive.Contains(candidate)) {
        choice.name = candidate;
        choice.candidateTaken = true;
    }
    return choice;
}

} // namespace zui
