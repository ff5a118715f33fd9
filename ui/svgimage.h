// Renders the SVG subset skins use, on GDI+: rect (rounded), circle, ellipse,
// line, path (M L H V C S Q T A Z, absolute and relative), groups with
// translate/scale, fill and stroke with solid colours or linear gradients, opacity.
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
