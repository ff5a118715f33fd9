// SVG documents as the toolkit reads them, at the factors the DPI steps use.
// The canvas checks what the GDI+ side relies on: a canvas within the pixel
// bound, figures of whole cubics, and only finite coordinates (within the
// coordinate bound), pens and gradient stops.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "skinlimits.h"
#include "svgparse.h"

namespace {

// What GDI+ gets as floats: finite and within the drawing bound.
void CheckFinite(double v) {
    if (!(std::fabs(v) <= zui::limits::kMaxSvgCoordinate)) std::abort();
}

class CheckingCanvas final : public zui::SvgCanvas {
public:
    bool Begin(int width, int height, std::string&) override {
        if (width < 1 || height < 1 || uint64_t(width) * uint64_t(height) > zui::limits::kMaxImagePixels) std::abort();
        return true;
    }
    void Draw(const zui::SvgShape& shape) override {
        for (const zui::SvgFigure& f : shape.figures) {
            if (f.pts.size() < 2 || (f.pts.size() - 2) % 6 != 0) std::abort();
            for (double v : f.pts) CheckFinite(v);
        }
        if (shape.stroked && !(shape.pen > 0 && std::isfinite(shape.pen))) std::abort();
        const zui::SvgFill& fill = shape.fill;
        if (fill.kind == zui::SvgFill::Kind::Gradient) {
            for (double v : {fill.x1, fill.y1, fill.x2, fill.y2}) CheckFinite(v);
            if (fill.colors.size() < 2 || fill.colors.size() != fill.positions.size()) std::abort();
            for (float p : fill.positions)
                if (!(p >= 0 && p <= 1)) std::abort();
        }
    }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const double kFactors[] = {1.0, 1.25, 1.5, 1.75, 2.0, 0.01, 40.0, 1e-9};
    const double factor = kFactors[data[0] % 8];
    const std::vector<uint8_t> bytes(data + 1, data + size);
    CheckingCanvas canvas;
    std::string why;
    if (!zui::ReadSvg(bytes, factor, canvas, why) && why.empty()) std::abort();   // a failure says why
    return 0;
}
