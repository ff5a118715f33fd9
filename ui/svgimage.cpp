// SVG subset rendering on GDI+: the document is read into pixel-space shapes
// by svgparse.cpp (which also holds the drawing bounds), and GDI+ only fills
// and strokes them.
#include "svgimage.h"

#include "gdiplusapi.h"
#include "svgparse.h"

#include <vector>

namespace zui {
namespace {

// Draws shapes on a new image, which Begin makes at the document's size.
class GdipCanvas final : public SvgCanvas {
public:
    // Only a reference to the GDI+ function table is kept, so the table must outlive the canvas.
    explicit GdipCanvas(const GdiPlusApi& g) : g_(g) {}
    ~GdipCanvas() override {
        if (graphics_) g_.GdipDeleteGraphics(graphics_);
    }
    GdipCanvas(const GdipCanvas&) = delete;
    GdipCanvas& operator=(const GdipCanvas&) = delete;

    // The frame starts all zero, transparent black, so any pixel no shape covers stays
    // transparent. The byte count is computed in size_t, and ReadSvg has already bounded width x
    // height by the pixel limit before calling.
    bool Begin(int width, int height, std::string& why) override {
        image_ = std::make_shared<Image>(width, height);
        image_->Frames().push_back({std::vector<uint8_t>(size_t(width) * height * 4, 0), 0});
        Gdiplus::GpBitmap* bitmap = image_->Bitmap(0);
        if (!bitmap || g_.GdipGetImageGraphicsContext(bitmap, &graphics_) != Gdiplus::Ok) {
            graphics_ = nullptr;
            why = "GDI+ cannot draw on the canvas";
            return false;
        }
        // Antialiasing with half-pixel offset makes pixel centres sit at .5, so shapes on whole
        // coordinates cover whole pixels.
        g_.GdipSetSmoothingMode(graphics_, Gdiplus::SmoothingModeAntiAlias);
        g_.GdipSetPixelOffsetMode(graphics_, Gdiplus::PixelOffsetModeHalf);
        return true;
    }

    // A figure's numbers are its start followed by three points per cubic, so the loop takes the
    // previous segment's end (i - 2, i - 1) as each curve's start. A start and one line make 8
    // numbers and a single Bezier at i = 2. A path GDI+ cannot create drops the shape without a
    // trace.
    void Draw(const SvgShape& shape) override {
        Gdiplus::GpPath* path = nullptr;
        if (g_.GdipCreatePath(Gdiplus::FillModeWinding, &path) != Gdiplus::Ok) return;
        for (const SvgFigure& f : shape.figures) {
            g_.GdipStartPathFigure(path);
            const auto& p = f.pts;
            for (size_t i = 2; i + 5 < p.size(); i += 6) {
                g_.GdipAddPathBezier(path, float(p[i - 2]), float(p[i - 1]), float(p[i]), float(p[i + 1]),
                                     float(p[i + 2]), float(p[i + 3]), float(p[i + 4]), float(p[i + 5]));
            }
            if (f.closed) g_.GdipClosePathFigure(path);
        }
        // Winding mode fills overlapping figures once. The fill comes before the stroke so the
        // outline lies on top.
        if (Gdiplus::GpBrush* brush = MakeBrush(shape.fill)) {
            g_.GdipFillPath(graphics_, brush, path);
            g_.GdipDeleteBrush(brush);
        }
        if (shape.stroked) {
            Gdiplus::GpPen* pen = nullptr;
            if (g_.GdipCreatePen1(shape.strokeArgb, float(shape.pen), Gdiplus::UnitPixel, &pen) == Gdiplus::Ok) {
                g_.GdipDrawPath(graphics_, pen, path);
                g_.GdipDeletePen(pen);
            }
        }
        g_.GdipDeletePath(path);
    }

    ImagePtr TakeImage() { return std::move(image_); }

private:
    // A fill that is neither solid nor gradient gives no brush, and Draw then skips the fill.
    Gdiplus::GpBrush* MakeBrush(const SvgFill& fill) const {
        if (fill.kind == SvgFill::Kind::Solid) {
            Gdiplus::GpSolidFill* brush = nullptr;
            g_.GdipCreateSolidFill(fill.argb, &brush);
            return brush;
        }
        if (fill.kind != SvgFill::Kind::Gradient) return nullptr;
        Gdiplus::GpPointF a{float(fill.x1), float(fill.y1)}, b{float(fill.x2), float(fill.y2)};
        Gdiplus::GpLineGradient* brush = nullptr;
        // TileFlipXY mirrors the gradient beyond its two ends instead of leaving those areas
        // unpainted.
        if (g_.GdipCreateLineBrush(&a, &b, fill.colors.front(), fill.colors.back(), Gdiplus::WrapModeTileFlipXY,
                                   &brush) != Gdiplus::Ok) {
            return nullptr;
        }
        // With more than two colours, the preset blend replaces the two end colours. Its positions
        // run from 0 to 1, because MakeFill pads the stops to those offsets.
        if (fill.colors.size() > 2) {
            const std::vector<Gdiplus::ARGB> colors(fill.colors.begin(), fill.colors.end());
            g_.GdipSetLinePresetBlend(brush, colors.data(), fill.positions.data(), int(colors.size()));
        }
        return brush;
    }

    const GdiPlusApi& g_;
    ImagePtr image_;
    Gdiplus::GpGraphics* graphics_ = nullptr;
};

} // namespace

ImagePtr RenderSvg(const std::vector<uint8_t>& bytes, double factor, std::string* why) {
    const GdiPlusApi* g = Gdip();
    if (!g) {
        if (why) *why = "GDI+ is not available";
        return nullptr;
    }
    GdipCanvas canvas(*g);
    std::string reason;
    if (!ReadSvg(bytes, factor, canvas, reason)) {
        if (why) *why = std::move(reason);
        return nullptr;
    }
    return canvas.TakeImage();
}

} // namespace zui
