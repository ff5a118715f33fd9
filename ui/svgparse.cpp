// SVG subset reading: XML (pugixml), styles, transforms and path data into
// pixel-space cubic figures, with the drawing bounds charged as it goes.
#include "svgparse.h"

#include "skinlimits.h"

#include <pugixml.hpp>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>

namespace zui {
namespace {

constexpr double kPi = 3.14159265358979323846;

// An affine map held as the six values of an SVG matrix().
struct Matrix {
    double a = 1, b = 0, c = 0, d = 1, e = 0, f = 0;   // x' = a x + c y + e; y' = b x + d y + f
    void Apply(double x, double y, double& ox, double& oy) const {
        ox = a * x + c * y + e;
        oy = b * x + d * y + f;
    }
    // Example: translate(10, 0).Then(scale(2)) gives e = 20, so (0, 0) maps to (20, 0).
    Matrix Then(const Matrix& m) const {   // this first, then m
        Matrix r;
        r.a = m.a * a + m.c * b; r.b = m.b * a + m.d * b;
        r.c = m.a * c + m.c * d; r.d = m.b * c + m.d * d;
        r.e = m.a * e + m.c * f + m.e; r.f = m.b * e + m.d * f + m.f;
        return r;
    }
    // The square root of the determinant's magnitude, the average stretch of lengths: scale(2, 8)
    // gives 4. Fill uses it to scale stroke widths.
    double Scale() const { return std::sqrt(std::fabs(a * d - b * c)); }
};

struct Stop { double offset; uint32_t argb; };
struct Gradient {
    double x1 = 0, y1 = 0, x2 = 1, y2 = 0;
    bool userSpace = false;
    std::vector<Stop> stops;
};

// none starts true, so an unset stroke draws nothing, while Style's fill starts as opaque black.
struct Paint {
    bool none = true;
    uint32_t argb = 0xFF000000;
    std::string gradient;   // id of a linear gradient, when not empty
};

struct Style {
    Paint fill{false, 0xFF000000, {}};
    Paint stroke;
    double strokeWidth = 1;
    double opacity = 1, fillOpacity = 1, strokeOpacity = 1;
};

// Spaces are trimmed, and #abc expands to #aabbcc. Text that matches no accepted form returns
// false and leaves argb unchanged, so callers keep their current colour.
bool ParseColor(std::string v, uint32_t& argb) {
    while (!v.empty() && v.back() == ' ') v.pop_back();
    while (!v.empty() && v.front() == ' ') v.erase(v.begin());
    if (v.empty()) return false;
    if (v[0] == '#') {
        std::string hex = v.substr(1);
        if (hex.size() == 3) hex = {hex[0], hex[0], hex[1], hex[1], hex[2], hex[2]};
        if (hex.size() != 6) return false;
        argb = 0xFF000000u | static_cast<uint32_t>(std::strtoul(hex.c_str(), nullptr, 16));
        return true;
    }
    if (v.rfind("rgb(", 0) == 0) {
        int r = 0, g = 0, b = 0;
        if (std::sscanf(v.c_str(), "rgb(%d,%d,%d)", &r, &g, &b) != 3) return false;
        argb = 0xFF000000u | (r & 255) << 16 | (g & 255) << 8 | (b & 255);
        return true;
    }
    static const std::map<std::string, uint32_t> named = {
        {"black", 0xFF000000}, {"white", 0xFFFFFFFF}, {"red", 0xFFFF0000}, {"green", 0xFF008000},
        {"blue", 0xFF0000FF}, {"gray", 0xFF808080}, {"grey", 0xFF808080}, {"transparent", 0}};
    auto it = named.find(v);
    if (it == named.end()) return false;
    argb = it->second;
    return true;
}

// Only "none", url(#id) and readable colours change the paint, so an unreadable colour keeps the
// inherited one. A url without ')' takes the rest of the text as the id. A colour clears any
// gradient id.
void ParsePaint(const std::string& v, Paint& p) {
    if (v == "none") { p.none = true; return; }
    if (v.rfind("url(#", 0) == 0) {
        p.none = false;
        p.gradient = v.substr(5, v.find(')') - 5);
        return;
    }
    uint32_t c;
    if (ParseColor(v, c)) { p.none = false; p.argb = c; p.gradient.clear(); }
}

// A number attribute; text that is no number, or not a finite one ("nan",
// "1e999"), gives the fallback.
double Number(const char* s, double fallback = 0) {
    // A unit suffix is ignored ("12px" gives 12), and a trailing '%' divides by 100 ("50%" gives
    // 0.5).
    if (!s || !*s) return fallback;
    char* end = nullptr;
    double v = std::strtod(s, &end);
    if (end && *end == '%') v /= 100;
    return end == s || !std::isfinite(v) ? fallback : v;
}

// Whether a pixel coordinate is one GDI+ can take as a float exactly enough:
// finite and within the drawing bound.
bool InRange(double v) { return std::fabs(v) <= limits::kMaxSvgCoordinate; }

// Presentation attributes and the style attribute, applied over the inherited style.
Style ReadStyle(const pugi::xml_node& node, Style s) {
    // opacity multiplies into the inherited value, so a group at 0.5 holding a shape at 0.5 gives
    // 0.25. fill-opacity and stroke-opacity replace theirs instead.
    auto apply = [&s](const std::string& key, const std::string& value) {
        if (key == "fill") ParsePaint(value, s.fill);
        else if (key == "stroke") ParsePaint(value, s.stroke);
        else if (key == "stroke-width") s.strokeWidth = Number(value.c_str(), 1);
        else if (key == "opacity") s.opacity *= Number(value.c_str(), 1);
        else if (key == "fill-opacity") s.fillOpacity = Number(value.c_str(), 1);
        else if (key == "stroke-opacity") s.strokeOpacity = Number(value.c_str(), 1);
    };
    // Attributes go first and style entries after, so a style entry wins over the attribute of the
    // same name.
    for (const char* key : {"fill", "stroke", "stroke-width", "opacity", "fill-opacity", "stroke-opacity"}) {
        if (auto a = node.attribute(key)) apply(key, a.value());
    }
    std::string style = node.attribute("style").value();
    size_t pos = 0;
    // Entries without a colon are skipped. pos always moves past the next semicolon, so the loop
    // ends.
    while (pos < style.size()) {
        size_t semi = style.find(';', pos);
        if (semi == std::string::npos) semi = style.size();
        std::string item = style.substr(pos, semi - pos);
        size_t colon = item.find(':');
        if (colon != std::string::npos) {
            auto trim = [](std::string t) {
                while (!t.empty() && t.front() == ' ') t.erase(t.begin());
                while (!t.empty() && t.back() == ' ') t.pop_back();
                return t;
            };
            apply(trim(item.substr(0, colon)), trim(item.substr(colon + 1)));
        }
        pos = semi + 1;
    }
    return s;
}

// Only translate, scale, and matrix with all six values change the map. Any other name, such as
// rotate, is read and skipped as the identity. Missing numbers are 0, except that scale's y
// repeats x. close is found at or after pos, so pos always advances.
Matrix ReadTransform(const char* text) {
    Matrix m;
    std::string t = text ? text : "";
    size_t pos = 0;
    while ((pos = t.find_first_not_of(" ,", pos)) != std::string::npos) {
        size_t open = t.find('(', pos), close = t.find(')', pos);
        if (open == std::string::npos || close == std::string::npos) break;
        std::string name = t.substr(pos, open - pos);
        double v[6] = {0, 0, 0, 0, 0, 0};
        int n = 0;
        const char* p = t.c_str() + open + 1;
        while (n < 6) {
            while (*p == ' ' || *p == ',') ++p;
            char* end;
            double x = std::strtod(p, &end);
            if (end == p || !std::isfinite(x)) break;
            v[n++] = x;
            p = end;
        }
        Matrix step;
        if (name == "translate") { step.e = v[0]; step.f = n > 1 ? v[1] : 0; }
        else if (name == "scale") { step.a = v[0]; step.d = n > 1 ? v[1] : v[0]; }
        else if (name == "matrix" && n == 6) { step = {v[0], v[1], v[2], v[3], v[4], v[5]}; }
        // Example: "translate(10) scale(2)" maps x = 1 to 2 by the scale, then to 12 by the
        // translate.
        m = step.Then(m);   // later transforms apply first
        pos = close + 1;
    }
    return m;
}

// What GDI+ will make of a cubic (the last four points of pts, in pixels) when it
// fills: the line edges it flattens the curve into (pieces are halved until the
// control points lie within a quarter pixel of the chord, so a curve bent d
// pixels makes about sqrt(d / 0.25) of them; a straight segment makes one), and
// the pixel rows those edges span, at most the control polygon's vertical travel.
struct FillCost {
    double edges, rows;
};
// bend is the control points' largest distance from the chord, or from the start when the chord is
// a point. Example: control points 4 px off the chord give 1 + ceil(sqrt(16)) = 5 edges; a
// straight segment gives 1. A non-finite result becomes HUGE_VAL, so every limit test fails on it.
FillCost CubicCost(const std::vector<double>& p) {
    const size_t n = p.size();
    const double x0 = p[n - 8], y0 = p[n - 7], x3 = p[n - 2], y3 = p[n - 1];
    const double cx = x3 - x0, cy = y3 - y0, chord = std::hypot(cx, cy);
    auto away = [&](double x, double y) {
        return chord > 1e-9 ? std::fabs((x - x0) * cy - (y - y0) * cx) / chord : std::hypot(x - x0, y - y0);
    };
    const double bend = std::max(away(p[n - 6], p[n - 5]), away(p[n - 4], p[n - 3]));
    const double edges = 1 + std::ceil(std::sqrt(bend / 0.25));
    const double rows = std::fabs(p[n - 5] - y0) + std::fabs(p[n - 3] - p[n - 5]) + std::fabs(y3 - p[n - 3]) + edges;
    if (!std::isfinite(edges) || !std::isfinite(rows)) return {HUGE_VAL, HUGE_VAL};
    return {edges, rows};
}

// Points are turned into pixels as they are added. The current point and the subpath start stay in
// user space, because relative commands and H and V work there. Every segment, lines included, is
// stored as a cubic, and its cost is charged at once.
class PathBuilder {
public:
    explicit PathBuilder(const Matrix& m) : m_(m) {}
    void Move(double x, double y) { figures_.push_back({}); Add(x, y); cx_ = sx_ = x; cy_ = sy_ = y; }
    // Both control points sit on the end point, which CubicCost counts as one edge.
    void Line(double x, double y) { Cubic(cx_, cy_, x, y, x, y); }
    void Cubic(double x1, double y1, double x2, double y2, double x, double y) {
        // A drawing command before any move starts a figure at the current point, which is (0, 0)
        // at first.
        if (figures_.empty()) Move(cx_, cy_);
        Add(x1, y1); Add(x2, y2); Add(x, y);
        cx_ = x; cy_ = y;
        const FillCost cost = CubicCost(figures_.back().pts);
        edges_ += cost.edges;
        rows_ += cost.rows;
    }
    // The current point returns to the subpath's start. The figure stays the last one, so a
    // segment drawn after Z without a new move continues it.
    void Close() {
        if (figures_.empty()) return;
        figures_.back().closed = true;
        cx_ = sx_; cy_ = sy_;
    }
    // SVG elliptical arc from the current point to (x, y), as cubic segments.
    void Arc(double rx, double ry, double rotDeg, bool large, bool sweep, double x, double y) {
        double x0 = cx_, y0 = cy_;
        // A zero radius makes the arc a straight line; negative radii are used by their magnitude.
        if (rx == 0 || ry == 0) { Line(x, y); return; }
        rx = std::fabs(rx); ry = std::fabs(ry);
        const double phi = rotDeg * kPi / 180, cp = std::cos(phi), sp = std::sin(phi);
        const double dx = (x0 - x) / 2, dy = (y0 - y) / 2;
        const double x1p = cp * dx + sp * dy, y1p = -sp * dx + cp * dy;
        double lambda = x1p * x1p / (rx * rx) + y1p * y1p / (ry * ry);
        // Radii too small to join the ends are scaled up until they just do. Example: rx = ry = 1
        // from (0, 0) to (4, 0) gives x1p = -2, lambda = 4, radii 2, centre (2, 0) and dt = pi,
        // drawn as two quarter-turn cubics.
        if (lambda > 1) { rx *= std::sqrt(lambda); ry *= std::sqrt(lambda); }
        double num = rx * rx * ry * ry - rx * rx * y1p * y1p - ry * ry * x1p * x1p;
        double den = rx * rx * y1p * y1p + ry * ry * x1p * x1p;
        double coef = den == 0 ? 0 : std::sqrt(std::max(0.0, num / den));
        // Two centres fit the ends and radii; the sign picks one from the large-arc and sweep
        // flags.
        if (large == sweep) coef = -coef;
        const double cxp = coef * rx * y1p / ry, cyp = -coef * ry * x1p / rx;
        const double ccx = cp * cxp - sp * cyp + (x0 + x) / 2, ccy = sp * cxp + cp * cyp + (y0 + y) / 2;
        auto angle = [](double ux, double uy, double vx, double vy) {
            return std::atan2(ux * vy - uy * vx, ux * vx + uy * vy);
        };
        // t1 is the start angle on the unit circle. dt is the signed sweep, which is then made to
        // turn the way the sweep flag asks.
        double t1 = angle(1, 0, (x1p - cxp) / rx, (y1p - cyp) / ry);
        double dt = angle((x1p - cxp) / rx, (y1p - cyp) / ry, (-x1p - cxp) / rx, (-y1p - cyp) / ry);
        if (!sweep && dt > 0) dt -= 2 * kPi;
        if (sweep && dt < 0) dt += 2 * kPi;
        // Ends so far apart that the radii overflow leave no centre or angle: the
        // arc becomes its chord, which the shape's bounds then judge.
        if (!std::isfinite(dt) || !std::isfinite(t1) || !std::isfinite(ccx) || !std::isfinite(ccy)) {
            Line(x, y);
            return;
        }
        // Each cubic covers at most a quarter turn, and k is the handle length that makes such a
        // piece follow the ellipse. Equal ends give dt = 0 and no segment at all.
        const int segs = static_cast<int>(std::ceil(std::fabs(dt) / (kPi / 2) - 1e-9));
        const double step = dt / std::max(segs, 1);
        const double k = 4.0 / 3 * std::tan(step / 4);
        auto point = [&](double t, double& px, double& py) {
            px = ccx + rx * std::cos(t) * cp - ry * std::sin(t) * sp;
            py = ccy + rx * std::cos(t) * sp + ry * std::sin(t) * cp;
        };
        auto deriv = [&](double t, double& px, double& py) {
            px = -rx * std::sin(t) * cp - ry * std::cos(t) * sp;
            py = -rx * std::sin(t) * sp + ry * std::cos(t) * cp;
        };
        for (int i = 0; i < segs; ++i) {
            double a = t1 + i * step, b = a + step;
            double ax, ay, bx, by, dax, day, dbx, dby;
            point(a, ax, ay); point(b, bx, by); deriv(a, dax, day); deriv(b, dbx, dby);
            // The last piece ends exactly on the requested point, so rounding in cos and sin
            // leaves no gap before the next command.
            if (i == segs - 1) { bx = x; by = y; }
            Cubic(ax + k * dax, ay + k * day, bx - k * dbx, by - k * dby, bx, by);
        }
    }
    double X() const { return cx_; }
    double Y() const { return cy_; }
    // The line edges the shape flattens to and the pixel rows they span, estimated as it is built.
    double Edges() const { return edges_; }
    double Rows() const { return rows_; }
    const std::vector<SvgFigure>& Figures() const { return figures_; }
    std::vector<SvgFigure> TakeFigures() { return std::move(figures_); }

private:
    void Add(double x, double y) {
        double px, py;
        m_.Apply(x, y, px, py);
        figures_.back().pts.push_back(px);
        figures_.back().pts.push_back(py);
    }
    Matrix m_;
    std::vector<SvgFigure> figures_;
    double cx_ = 0, cy_ = 0, sx_ = 0, sy_ = 0;
    double edges_ = 0, rows_ = 0;
};

// Path data into pb. Every command must consume what follows it: data the parser
// cannot take (a number after Z, a stray letter, a missing argument) fails the
// document with the offset, so no input can keep the loop from moving on. The
// parse stops early once the shape is over its edge or row limit.
bool ParsePathData(const std::string& d, PathBuilder& pb, std::string& error) {
    const char* p = d.c_str();
    char cmd = 0;
    double lastCx = 0, lastCy = 0;   // reflected control point for S and T
    char lastCmd = 0;
    auto skip = [&p] { while (*p == ' ' || *p == ',' || *p == '\n' || *p == '\r' || *p == '\t') ++p; };
    // Non-numbers and non-finite values are refused, so an overflowing coordinate is a parse error
    // rather than an infinity.
    auto num = [&](double& v) {
        skip();
        char* end;
        v = std::strtod(p, &end);
        if (end == p || !std::isfinite(v)) return false;
        p = end;
        return true;
    };
    // A flag is a single character, so "1 0" may also be written "10".
    auto flag = [&](bool& v) {
        skip();
        if (*p != '0' && *p != '1') return false;
        v = *p++ == '1';
        return true;
    };
    // cmd survives from one pass to the next, so numbers after a command repeat it.
    for (;;) {
        skip();
        if (!*p) return true;
        const char* start = p;
        bool ok = true;
        if (std::isalpha(static_cast<unsigned char>(*p))) cmd = *p++;
        else if (!cmd || cmd == 'Z' || cmd == 'z') ok = false;   // numbers need a command that takes them
        const bool rel = std::islower(static_cast<unsigned char>(cmd));
        // Relative offsets come from the current point as each command starts, in user space.
        const double ox = rel ? pb.X() : 0, oy = rel ? pb.Y() : 0;
        const char up = static_cast<char>(std::toupper(cmd));
        double v[7];
        switch (ok ? up : '\0') {
        case 'M':
            ok = num(v[0]) && num(v[1]);
            // Pairs after a move repeat as lines, relative after m.
            if (ok) { pb.Move(ox + v[0], oy + v[1]); cmd = rel ? 'l' : 'L'; }
            break;
        case 'L': ok = num(v[0]) && num(v[1]); if (ok) pb.Line(ox + v[0], oy + v[1]); break;
        // H keeps the current y, and V keeps the current x.
        case 'H': ok = num(v[0]); if (ok) pb.Line(ox + v[0], pb.Y()); break;
        case 'V': ok = num(v[0]); if (ok) pb.Line(pb.X(), oy + v[0]); break;
        case 'C':
            ok = num(v[0]) && num(v[1]) && num(v[2]) && num(v[3]) && num(v[4]) && num(v[5]);
            if (ok) {
                pb.Cubic(ox + v[0], oy + v[1], ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
                lastCx = ox + v[2]; lastCy = oy + v[3];
            }
            break;
        case 'S': {
            ok = num(v[2]) && num(v[3]) && num(v[4]) && num(v[5]);
            if (!ok) break;
            double x1 = pb.X(), y1 = pb.Y();
            // The first control point reflects the last one through the current point only after C
            // or S; otherwise it is the current point itself.
            if (lastCmd == 'C' || lastCmd == 'S') { x1 = 2 * pb.X() - lastCx; y1 = 2 * pb.Y() - lastCy; }
            pb.Cubic(x1, y1, ox + v[2], oy + v[3], ox + v[4], oy + v[5]);
            lastCx = ox + v[2]; lastCy = oy + v[3];
            break;
        }
        // A quadratic becomes a cubic whose control points lie two thirds of the way from each end
        // toward q. From (0, 0) to (3, 0) with q at (0, 3), they are (0, 2) and (1, 2).
        case 'Q': case 'T': {
            double qx, qy;
            if (up == 'Q') {
                ok = num(v[0]) && num(v[1]) && num(v[2]) && num(v[3]);
                qx = ox + v[0]; qy = oy + v[1];
            } else {
                ok = num(v[2]) && num(v[3]);
                qx = pb.X(); qy = pb.Y();
                // T reflects the last quadratic control point only after Q or T. Without one, q is
                // the current point and the curve is straight.
                if (lastCmd == 'Q' || lastCmd == 'T') { qx = 2 * pb.X() - lastCx; qy = 2 * pb.Y() - lastCy; }
            }
            if (!ok) break;
            const double x0 = pb.X(), y0 = pb.Y(), x = ox + v[2], y = oy + v[3];
            pb.Cubic(x0 + 2.0 / 3 * (qx - x0), y0 + 2.0 / 3 * (qy - y0),
                     x + 2.0 / 3 * (qx - x), y + 2.0 / 3 * (qy - y), x, y);
            lastCx = qx; lastCy = qy;
            break;
        }
        case 'A': {
            bool large, sweep;
            ok = num(v[0]) && num(v[1]) && num(v[2]) && flag(large) && flag(sweep) && num(v[3]) && num(v[4]);
            if (ok) pb.Arc(v[0], v[1], v[2], large, sweep, ox + v[3], oy + v[4]);
            break;
        }
        // Z reads no numbers and leaves cmd at Z, so a number after it fails.
        case 'Z': pb.Close(); break;
        default: ok = false;
        }
        if (!ok) {
            error = "bad path data at offset " + std::to_string(start - d.c_str());
            return false;
        }
        // Once the shape is over a limit, the rest of the data is not read. Draw's own tests then
        // refuse the shape with their message.
        if (!(pb.Edges() <= limits::kMaxSvgShapeEdges && pb.Rows() <= limits::kMaxSvgShapeRows)) {
            return true;   // enough read: the caller refuses the shape
        }
        // lastCmd is set only after a successful command, for the reflection in S and T.
        lastCmd = up;
    }
}

// Radii are capped at half the sides. A radius of zero or less, or a width or height of zero or
// less, gives four straight sides. The corners are quarter arcs with sweep 1, clockwise in y-down
// space.
void RoundedRect(PathBuilder& pb, double x, double y, double w, double h, double rx, double ry) {
    rx = std::min(rx, w / 2);
    ry = std::min(ry, h / 2);
    if (rx <= 0 || ry <= 0) {
        pb.Move(x, y); pb.Line(x + w, y); pb.Line(x + w, y + h); pb.Line(x, y + h); pb.Close();
        return;
    }
    pb.Move(x + rx, y);
    pb.Line(x + w - rx, y);
    pb.Arc(rx, ry, 0, false, true, x + w, y + ry);
    pb.Line(x + w, y + h - ry);
    pb.Arc(rx, ry, 0, false, true, x + w - rx, y + h);
    pb.Line(x + rx, y + h);
    pb.Arc(rx, ry, 0, false, true, x, y + h - ry);
    pb.Line(x, y + ry);
    pb.Arc(rx, ry, 0, false, true, x + rx, y);
    pb.Close();
}

// The ellipse is drawn as two half arcs, because an arc whose ends coincide draws nothing. A zero
// radius turns both halves into lines.
void Ellipse(PathBuilder& pb, double cx, double cy, double rx, double ry) {
    pb.Move(cx + rx, cy);
    pb.Arc(rx, ry, 0, false, true, cx - rx, cy);
    pb.Arc(rx, ry, 0, false, true, cx + rx, cy);
    pb.Close();
}

// Example: alpha 255 at opacity 0.5 is 127.5, which rounds to 128.
uint32_t WithOpacity(uint32_t argb, double opacity) {
    const double clamped = opacity > 0 ? std::min(opacity, 1.0) : 0.0;   // NaN (inf times 0) as 0
    const double a = ((argb >> 24) & 255) * clamped;
    return static_cast<uint32_t>(std::lround(a)) << 24 | (argb & 0xFFFFFF);
}

class Reader {
public:
    explicit Reader(SvgCanvas& canvas) : canvas_(canvas) {}

    // //linearGradient finds gradients anywhere in the document, so every id is known before any
    // shape is drawn. A repeated id keeps the last one.
    void CollectGradients(const pugi::xml_node& root) {
        for (auto node : root.select_nodes("//linearGradient")) {
            pugi::xml_node n = node.node();
            Gradient gr;
            gr.x1 = Number(n.attribute("x1").value(), 0);
            gr.y1 = Number(n.attribute("y1").value(), 0);
            gr.x2 = Number(n.attribute("x2").value(), 1);
            gr.y2 = Number(n.attribute("y2").value(), 0);
            gr.userSpace = std::strcmp(n.attribute("gradientUnits").value(), "userSpaceOnUse") == 0;
            // A stop is opaque black unless it says otherwise. Style entries override its
            // attributes.
            for (auto s : n.children("stop")) {
                Style st;
                st.fill.none = true;
                uint32_t color = 0xFF000000;
                ParseColor(s.attribute("stop-color").value(), color);
                double opacity = Number(s.attribute("stop-opacity").value(), 1);
                std::string style = s.attribute("style").value();
                size_t c = style.find("stop-color:");
                // The colour in style runs to the next semicolon, or to the end when there is
                // none.
                if (c != std::string::npos) ParseColor(style.substr(c + 11, style.find(';', c) - c - 11), color);
                size_t o = style.find("stop-opacity:");
                if (o != std::string::npos) opacity = Number(style.c_str() + o + 13, 1);
                gr.stops.push_back({Number(s.attribute("offset").value(), 0), WithOpacity(color, opacity)});
            }
            gradients_[n.attribute("id").value()] = gr;
        }
    }

    // Draws a node and what it holds; false stops the document, with Error() saying why.
    bool Draw(const pugi::xml_node& node, const Matrix& m, const Style& inherited, int depth) {
        const std::string name = node.name();
        // These elements and everything inside them are never drawn; gradients are read beforehand
        // by CollectGradients.
        if (name == "defs" || name == "linearGradient" || name == "title" || name == "desc") return true;
        Style s = ReadStyle(node, inherited);
        // The node's own transform applies before its parent's.
        Matrix local = ReadTransform(node.attribute("transform").value()).Then(m);
        if (name == "g" || name == "svg") {
            // depth counts group levels, so the recursion stops at kMaxSvgDepth.
            if (depth >= limits::kMaxSvgDepth) {
                return Fail(std::string("groups nested more than ") + std::to_string(limits::kMaxSvgDepth) + " deep");
            }
            for (auto child : node.children()) {
                if (!Draw(child, local, s, depth + 1)) return false;
            }
            return true;
        }
        PathBuilder pb(local);
        auto a = [&node](const char* key) { return Number(node.attribute(key).value(), 0); };
        if (name == "rect") {
            double rx = a("rx"), ry = a("ry");
            // A rect with one radius given uses it for both.
            if (!node.attribute("ry")) ry = rx;
            if (!node.attribute("rx")) rx = ry;
            RoundedRect(pb, a("x"), a("y"), a("width"), a("height"), rx, ry);
        } else if (name == "circle") {
            Ellipse(pb, a("cx"), a("cy"), a("r"), a("r"));
        } else if (name == "ellipse") {
            Ellipse(pb, a("cx"), a("cy"), a("rx"), a("ry"));
        } else if (name == "line") {
            pb.Move(a("x1"), a("y1"));
            pb.Line(a("x2"), a("y2"));
            // A line has no inside, so only its stroke is drawn.
            s.fill.none = true;
        } else if (name == "path") {
            std::string why;
            if (!ParsePathData(node.attribute("d").value(), pb, why)) return Fail(why);
        } else {
            return true;
        }
        // The negated tests also refuse NaN costs.
        if (!(pb.Edges() <= limits::kMaxSvgShapeEdges)) {
            return Fail(std::string("a shape of more than ") + std::to_string(limits::kMaxSvgShapeEdges) +
                        " line edges");
        }
        if (!(pb.Rows() <= limits::kMaxSvgShapeRows)) {
            return Fail("a shape whose edges span more than " + std::to_string(uint64_t(limits::kMaxSvgShapeRows)) +
                        " pixel rows");
        }
        return Fill(pb, s, local);
    }

    const std::string& Error() const { return error_; }

private:
    bool Fail(std::string why) {
        error_ = std::move(why);
        return false;
    }

    // Charges a shape's edge rows and its pixel bounding box (its control points,
    // widened by the stroke) to the document's budgets, then hands it to the canvas.
    bool Fill(PathBuilder& pb, const Style& s, const Matrix& m) {
        // A transform that shrinks the shape to nothing takes its stroke too: a pen of
        // width 0 would still draw a hairline.
        const double pen = !s.stroke.none && s.strokeWidth > 0 ? s.strokeWidth * m.Scale() : 0;
        const bool stroked = pen > 0;
        // A shape with no fill and no visible stroke costs nothing and is not drawn.
        if (s.fill.none && !stroked) return true;
        // The box includes control points, so it can exceed the drawn curve but never falls short
        // of it.
        double minX = HUGE_VAL, minY = HUGE_VAL, maxX = -HUGE_VAL, maxY = -HUGE_VAL;
        for (const SvgFigure& f : pb.Figures()) {
            const auto& p = f.pts;
            for (size_t i = 0; i + 1 < p.size(); i += 2) {
                minX = std::min(minX, p[i]); maxX = std::max(maxX, p[i]);
                minY = std::min(minY, p[i + 1]); maxY = std::max(maxY, p[i + 1]);
            }
        }
        // An empty box means the shape has no points.
        if (minX > maxX) return true;   // no points
        // A fill scans the edges once; a stroke scans the outline GDI+ widens them into.
        rows_ += pb.Rows() * ((s.fill.none ? 0 : 1) + (stroked ? 1 : 0));
        // The negated test also catches NaN.
        if (!(rows_ <= limits::kMaxSvgRows)) {
            return Fail("the shapes' edges span more than " + std::to_string(uint64_t(limits::kMaxSvgRows)) +
                        " pixel rows in all");
        }
        // Example: a 10 x 10 box with a pen of 2 counts (10 + 2 + 1) x (10 + 2 + 1) = 169 pixels.
        const double area = (maxX - minX + pen + 1) * (maxY - minY + pen + 1);
        if (!std::isfinite(area)) return Fail("a shape's coordinates are not finite");
        coverage_ += area;
        if (coverage_ > limits::kMaxSvgCoverage) {
            return Fail("the shapes cover more than " + std::to_string(uint64_t(limits::kMaxSvgCoverage)) +
                        " pixels");
        }
        // Every coordinate is checked against the GDI+ range only after the budgets are charged.
        for (const SvgFigure& f : pb.Figures()) {
            for (double v : f.pts) {
                if (!InRange(v)) return Fail("a shape's coordinates are out of range");
            }
        }

        SvgShape shape;
        if (!s.fill.none) shape.fill = MakeFill(s.fill, s.opacity * s.fillOpacity, m, minX, minY, maxX, maxY);
        const SvgFill& f = shape.fill;
        if (f.kind == SvgFill::Kind::Gradient && !(InRange(f.x1) && InRange(f.y1) && InRange(f.x2) && InRange(f.y2))) {
            return Fail("a gradient's coordinates are out of range");
        }
        if (stroked) {
            shape.stroked = true;
            shape.pen = pen;
            shape.strokeArgb = WithOpacity(s.stroke.argb, s.opacity * s.strokeOpacity);
        }
        // The figures move out, so pb is empty afterwards.
        shape.figures = pb.TakeFigures();
        canvas_.Draw(shape);
        return true;
    }

    // A solid fill, a gradient, or none when the paint names a gradient that is missing or has no stops.
    SvgFill MakeFill(const Paint& p, double opacity, const Matrix& m,
                     double minX, double minY, double maxX, double maxY) const {
        SvgFill fill;
        auto it = p.gradient.empty() ? gradients_.end() : gradients_.find(p.gradient);
        // A named gradient that is missing or has no stops gives the default fill. Only a paint
        // without a gradient id becomes solid.
        if (it == gradients_.end() || it->second.stops.empty()) {
            if (!p.gradient.empty()) return fill;
            fill.kind = SvgFill::Kind::Solid;
            fill.argb = WithOpacity(p.argb, opacity);
            return fill;
        }
        const Gradient& gr = it->second;
        double x1, y1, x2, y2;
        // With userSpaceOnUse the ends go through the shape's matrix. Otherwise they are fractions
        // of the pixel box: x1 = 0 and x2 = 1 over a box from x 10 to 30 run from 10 to 30.
        if (gr.userSpace) {
            m.Apply(gr.x1, gr.y1, x1, y1);
            m.Apply(gr.x2, gr.y2, x2, y2);
        } else {
            x1 = minX + gr.x1 * (maxX - minX); y1 = minY + gr.y1 * (maxY - minY);
            x2 = minX + gr.x2 * (maxX - minX); y2 = minY + gr.y2 * (maxY - minY);
        }
        // Equal ends are nudged apart so the line brush has a direction.
        if (x1 == x2 && y1 == y2) x2 += 0.01;
        std::vector<Stop> stops = gr.stops;
        // Example: a single stop at 0.5 becomes stops at 0, 0.5 and 1, all in its colour, so the
        // colours span the whole line.
        if (stops.front().offset > 0) stops.insert(stops.begin(), {0, stops.front().argb});
        if (stops.back().offset < 1) stops.push_back({1, stops.back().argb});
        fill.kind = SvgFill::Kind::Gradient;
        fill.x1 = x1; fill.y1 = y1; fill.x2 = x2; fill.y2 = y2;
        for (const Stop& s : stops) {
            fill.colors.push_back(WithOpacity(s.argb, opacity));
            // Offsets outside 0..1 are clamped, because the brush's positions cover only that
            // range.
            fill.positions.push_back(float(std::clamp(s.offset, 0.0, 1.0)));
        }
        return fill;
    }

    SvgCanvas& canvas_;
    std::map<std::string, Gradient> gradients_;
    // What the document has spent of its drawing budgets (ui/skinlimits.h).
    double rows_ = 0;
    double coverage_ = 0;
    std::string error_;
};

} // namespace

bool ReadSvg(const std::vector<uint8_t>& bytes, double factor, SvgCanvas& canvas, std::string& why) {
    auto fail = [&why](std::string reason) {
        why = std::move(reason);
        return false;
    };
    // The negated test also refuses NaN.
    if (!(factor > 0) || !std::isfinite(factor)) return fail("bad scale factor");
    // The size is checked before the XML is parsed, so an oversized document costs no parsing.
    if (bytes.size() > limits::kMaxSvgBytes) {
        return fail("document of " + std::to_string(bytes.size()) + " bytes, over the " +
                    std::to_string(limits::kMaxSvgBytes >> 20) + " MiB SVG limit");
    }
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) return fail("not an XML document");
    // The document element must be named svg.
    pugi::xml_node svg = doc.child("svg");
    if (!svg) return fail("no svg element");
    // Number ignores units, so width "100px" is 100. A missing size is 0 and is then taken from
    // the viewBox.
    double w = Number(svg.attribute("width").value(), 0), h = Number(svg.attribute("height").value(), 0);
    double vx = 0, vy = 0, vw = w, vh = h;
    if (auto vb = svg.attribute("viewBox")) {
        // The four numbers may be separated by spaces or commas. Any number sscanf cannot read
        // keeps its default, the origin or the size.
        std::sscanf(vb.value(), "%lf%*[ ,]%lf%*[ ,]%lf%*[ ,]%lf", &vx, &vy, &vw, &vh);
        if (w <= 0) w = vw;
        if (h <= 0) h = vh;
    }
    for (double v : {w, h, vw, vh}) {
        if (!(v > 0) || !std::isfinite(v)) return fail("no usable width, height or viewBox");
    }
    // The canvas is checked in floating point before any integer holds its size:
    // width x height x 4 wraps in 32 bits long before an allocation would fail.
    const double dw = std::max(1.0, std::round(w * factor)), dh = std::max(1.0, std::round(h * factor));
    // Example: width 24 at factor 1.5 is 36 pixels; a canvas that rounds below one pixel is raised
    // to 1.
    if (!(dw * dh <= double(limits::kMaxImagePixels))) {
        char size[64];
        std::snprintf(size, sizeof size, "%.0fx%.0f", dw, dh);
        return fail(std::string("canvas of ") + size + " pixels, over the " + std::to_string(limits::kMaxImagePixels) +
                    "-pixel limit");
    }
    const int pw = static_cast<int>(dw), ph = static_cast<int>(dh);

    // A failing Begin leaves its reason in why.
    if (!canvas.Begin(pw, ph, why)) return false;

    // Example: viewBox 0 0 24 24 on a 48-pixel canvas gives a = d = 2, so (12, 12) lands at (24,
    // 24).
    Matrix m;   // viewBox to pixels
    m.a = pw / vw; m.d = ph / vh;
    m.e = -vx * m.a; m.f = -vy * m.d;
    Reader r(canvas);
    // Gradients are collected before drawing. The root's style is inherited by its children, which
    // start at depth 0.
    r.CollectGradients(svg);
    const Style style = ReadStyle(svg, Style{});
    for (auto child : svg.children()) {
        if (!r.Draw(child, m, style, 0)) return fail(r.Error());
    }
    return true;
}

} // namespace zui
