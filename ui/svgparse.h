// Reads the SVG subset skins use into shapes in canvas pixels: rect (rounded),
// circle, ellipse, line, path (M L H V C S Q T A Z, absolute and relative),
// groups with translate/scale/matrix, fill and stroke with solid colours or
// linear gradients, opacity. Every shape is checked against the drawing
// bounds of skinlimits.h before it is handed on. Plain portable code: the
// GDI+ side (svgimage.cpp) only fills and strokes what it gets.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zui {

// One figure of a shape: x0,y0 then triples of cubic control points, in pixels.
struct SvgFigure {
    std::vector<double> pts;
    bool closed = false;
};

// How a shape is filled: nothing, one colour, or a linear gradient between
// two pixel points whose colours (opacity applied) sit at positions in [0, 1].
struct SvgFill {
    enum class Kind { None, Solid, Gradient } kind = Kind::None;
    uint32_t argb = 0;
    double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
    std::vector<uint32_t> colors;
    std::vector<float> positions;
};

struct SvgShape {
    std::vector<SvgFigure> figures;
    SvgFill fill;
    bool stroked = false;
    double pen = 0;            // stroke width in pixels
    uint32_t strokeArgb = 0;   // opacity applied
};

// Where a document goes as it is read.
class SvgCanvas {
public:
    virtual ~SvgCanvas() = default;
    // The canvas size in pixels, before any shape; false (with why) stops the read.
    virtual bool Begin(int width, int height, std::string& why) = 0;
    virtual void Draw(const SvgShape& shape) = 0;
};

// Reads the document at factor (1.0 = its own width and height in pixels)
// into canvas. False, with the reason in why, when the text is not an SVG
// document of the subset or is over a bound of ui/skinlimits.h (size, canvas,
// nesting, edges, rows, coverage).
bool ReadSvg(const std::vector<uint8_t>& bytes, double factor, SvgCanvas& canvas, std::string& why);

} // namespace zui
