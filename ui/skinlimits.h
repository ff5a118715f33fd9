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

// SVG documents: at most 1 MiB of text, groups nested at most 32 deep, at most
// 1024 path segments in one shape and 8192 in the document, and the pixel
// bounding boxes of the shapes drawn cover at most 64 Mi pixels in all. The
// fill work of GDI+ grows with a shape's extent and faster than linearly with
// its segments, so these bound the time a document takes to draw.
constexpr size_t kMaxSvgBytes = 1u << 20;
constexpr int kMaxSvgDepth = 32;
constexpr int kMaxSvgShapeSegments = 1024;
constexpr int kMaxSvgSegments = 8192;
constexpr double kMaxSvgCoverage = double(64u << 20);

} // namespace zui::limits
