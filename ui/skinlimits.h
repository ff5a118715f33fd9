// What the toolkit accepts from a skin package. A product may ship a third
// party's skin, so every size, count and depth read from the package is
// checked against these bounds before memory or time is spent on it; an input
// over a bound fails with a message that names it.
#pragma once

#include <cstddef>
#include <cstdint>

namespace zui::limits {

// Archive entries: an entry's declared size is at most what its compressed
// bytes can inflate to (deflate expands at most 1032:1) and at most 32 MiB.
constexpr uint32_t kMaxEntryBytes = 32u << 20;
constexpr uint32_t kMaxDeflateRatio = 1032;

// Rectangles in layouts and image descriptors: each coordinate at most 2^20
// in magnitude (far beyond any window or image), so widths, heights and their
// scaling to 200 % stay well inside 32 bits.
constexpr long long kMaxCoordinate = 1 << 20;

// Layouts: one build reads at most 4 MiB of XML (the layout and its includes),
// follows at most 64 Include elements, 8 deep, and makes at most 4096 controls
// nested at most 64 deep.
constexpr size_t kMaxLayoutBytes = 4u << 20;
constexpr int kMaxIncludes = 64;
constexpr int kMaxIncludeDepth = 8;
constexpr int kMaxControls = 4096;
constexpr int kMaxControlDepth = 64;

// Images: a decoded image holds at most 16 Mi pixels (width x height x frames,
// 64 MiB of BGRA); an SVG canvas as well, whatever its scale factor.
constexpr uint64_t kMaxImagePixels = 16u << 20;

// SVG documents: at most 1 MiB of text and groups nested at most 32 deep. GDI+
// flattens every curve into line edges and scans them row by row; its work
// grows faster than linearly with a shape's edges and with the pixel rows they
// span, and with the area it paints. So a shape may flatten to at most 4096
// edges spanning at most 512 Ki pixel rows, the shapes' edges may span at most
// 2 Mi rows in all (a fill and a stroke each count), and the shapes' pixel
// bounding boxes may cover at most 32 Mi pixels in all. Edges and rows are
// estimated from each curve's bend and control points (CubicCost in svgimage.cpp).
constexpr size_t kMaxSvgBytes = 1u << 20;
constexpr int kMaxSvgDepth = 32;
constexpr int kMaxSvgShapeEdges = 4096;
constexpr double kMaxSvgShapeRows = double(512u << 10);
constexpr double kMaxSvgRows = double(2u << 20);
constexpr double kMaxSvgCoverage = double(32u << 20);
// Every coordinate handed to GDI+ (shape points, gradient ends, in pixels) is
// finite and at most 2^24 in magnitude, where floats still hold whole pixels;
// the document's numbers must be finite ("nan" and "1e999" are not numbers).
constexpr double kMaxSvgCoordinate = double(1u << 24);

} // namespace zui::limits
