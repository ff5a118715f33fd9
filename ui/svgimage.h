// Renders the SVG subset skins use (svgparse.h) on GDI+.
#pragma once

#include "image.h"

#include <string>
#include <vector>

namespace zui {

// Renders the document at factor (1.0 = its own width and height in pixels).
// Returns null, with the reason in *why when given, when the text is not an SVG
// document this renderer draws, when it is over a limit of ui/skinlimits.h
// (size, canvas, nesting, segments, coverage), or when GDI+ is missing.
ImagePtr RenderSvg(const std::vector<uint8_t>& bytes, double factor, std::string* why = nullptr);

} // namespace zui
