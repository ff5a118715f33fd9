// Skin toolkit units: the ZIP reader, DPI steps, image variant and descriptor
// rules, SVG rendering on GDI+, building layouts from the carried skin, and a
// live window on it (Wine's null display driver): the tree changed at run
// time, timers, keys, screen-reader names and DPI changes. Last, hostile skin
// packages, each loaded under a watchdog (run as unit.ui_test_hostile).
#include "ui/containers.h"
#include "ui/controls.h"
#include "ui/dpi.h"
#include "ui/imagedesc.h"
#include "ui/layoutbuilder.h"
#include "ui/paintmanager.h"
#include "ui/richedit.h"
#include "ui/skinapp.h"
#include "ui/skinwindow.h"
#include "ui/svgimage.h"
#include "ui/zipreader.h"

#include <gtest/gtest.h>
#include <oleacc.h>
#include <psapi.h>
#include <webp/encode.h>
#include <zlib.h>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace {

struct ZipEntry {
    std::string name;
    std::string data;
    bool deflate = false;
    uint16_t flags = 0;
    bool badCrc = false;
    int64_t declared = -1;   // the size the headers state, when not the data's own
};

void Put16(std::string& s, uint32_t v) { s += char(v & 255); s += char((v >> 8) & 255); }
void Put32(std::string& s, uint32_t v) { Put16(s, v & 0xFFFF); Put16(s, v >> 16); }

// A minimal ZIP writer for fixtures: local headers, central directory, end record.
std::string MakeZip(const std::vector<ZipEntry>& entries, const std::string& comment = "") {
    std::string out, central;
    for (const ZipEntry& e : entries) {
        std::string body = e.data;
        if (e.deflate) {
            std::vector<Bytef> buf(compressBound(uLong(e.data.size())) + 16);
            z_stream z{};
            deflateInit2(&z, 9, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
            z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(e.data.data()));
            z.avail_in = uInt(e.data.size());
            z.next_out = buf.data();
            z.avail_out = uInt(buf.size());
            deflate(&z, Z_FINISH);
            body.assign(reinterpret_cast<char*>(buf.data()), z.total_out);
            deflateEnd(&z);
        }
        uint32_t crc = crc32(0, reinterpret_cast<const Bytef*>(e.data.data()), uInt(e.data.size()));
        if (e.badCrc) crc ^= 1;
        const uint32_t offset = uint32_t(out.size());
        std::string header;
        Put16(header, 20); Put16(header, e.flags); Put16(header, e.deflate ? 8 : 0);
        Put16(header, 0); Put16(header, 0x5021);
        Put32(header, crc); Put32(header, uint32_t(body.size()));
        Put32(header, e.declared >= 0 ? uint32_t(e.declared) : uint32_t(e.data.size()));
        Put16(header, uint16_t(e.name.size())); Put16(header, 0);
        Put32(out, 0x04034b50);
        out += header + e.name + body;
        Put32(central, 0x02014b50);
        Put16(central, 20);
        central += header;
        Put16(central, 0); Put16(central, 0); Put16(central, 0); Put32(central, 0);
        Put32(central, offset);
        central += e.name;
    }
    const uint32_t dirOffset = uint32_t(out.size());
    out += central;
    Put32(out, 0x06054b50); Put16(out, 0); Put16(out, 0);
    Put16(out, uint16_t(entries.size())); Put16(out, uint16_t(entries.size()));
    Put32(out, uint32_t(central.size())); Put32(out, dirOffset);
    Put16(out, uint16_t(comment.size()));
    return out + comment;
}

std::string Read(const zui::ZipArchive& zip, const std::string& name) {
    std::vector<uint8_t> bytes;
    if (!zip.Read(name, bytes)) return "<missing>";
    return std::string(bytes.begin(), bytes.end());
}

std::string CarriedSkin() {
    std::ifstream in(ZRL_SKIN_ZIP, std::ios::binary);
    return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

std::string RectText(const RECT& r) {
    return std::to_string(r.left) + "," + std::to_string(r.top) + "," + std::to_string(r.right) + "," +
           std::to_string(r.bottom);
}

} // namespace

TEST(ZipReader, ReadsStoredAndDeflatedEntriesByPath) {
    const std::string text(5000, 'x');
    const std::string zip = MakeZip({{"Layout/", ""}, {"Layout/a.xml", "<Window/>"}, {"Image/big.txt", text, true},
                                     {"Image/empty.txt", "", true}},
                                    "trailing comment");
    zui::ZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.data(), zip.size())) << archive.Error();
    EXPECT_EQ(Read(archive, "Layout/a.xml"), "<Window/>");
    EXPECT_EQ(Read(archive, "Image/big.txt"), text);
    EXPECT_EQ(Read(archive, "Image/empty.txt"), "");   // a deflated entry of no bytes
    EXPECT_TRUE(archive.Contains("Layout/"));
    EXPECT_EQ(Read(archive, "Layout\\a.xml"), "<missing>");
    EXPECT_EQ(Read(archive, "layout/a.xml"), "<missing>");
}

TEST(ZipReader, RefusesWhatItCannotRead) {
    const std::string good = MakeZip({{"a", "1"}});
    const std::string encrypted = MakeZip({{"a", "1", false, 1}});
    const std::string corrupt = MakeZip({{"a", "hello", true, 0, true}});
    zui::ZipArchive archive;
    EXPECT_FALSE(archive.Open(good.data(), good.size(), "secret"));
    EXPECT_NE(archive.Error().find("password"), std::string::npos);
    EXPECT_FALSE(archive.Open(encrypted.data(), encrypted.size()));
    EXPECT_FALSE(archive.Open("not a zip at all, not a zip at all", 34));
    EXPECT_FALSE(archive.Open(good.data(), good.size() - 3));   // cut end record
    ASSERT_TRUE(archive.Open(corrupt.data(), corrupt.size()));
    EXPECT_EQ(Read(archive, "a"), "<missing>");                  // CRC mismatch
}

TEST(Dpi, StepsAndScales) {
    const struct { int dpi, stepped, scale; } cases[] = {
        {72, 72, 75}, {96, 96, 100}, {110, 96, 100}, {119, 96, 100}, {120, 120, 125}, {143, 120, 125},
        {144, 144, 150}, {168, 168, 175}, {191, 168, 175}, {192, 192, 200}, {240, 192, 200}};
    for (const auto& c : cases) {
        EXPECT_EQ(zui::StepDpi(c.dpi), c.stepped) << c.dpi;
        EXPECT_EQ(zui::ScaleForDpi(c.dpi), c.scale) << c.dpi;
    }
    EXPECT_EQ(RectText(zui::ScaleRect(RECT{42, 0, 56, 14}, 150)), "63,0,84,21");
    EXPECT_EQ(RectText(zui::ScaleRect(RECT{0, 1, 14, 15}, 125)), "0,1,18,19");
}

TEST(ImageVariants, CandidateRules) {
    const std::string zip = MakeZip({{"Image/a.png", "p"}, {"Image/a@150.png", "p"}, {"Image/b.svg", "s"}});
    zui::ZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.data(), zip.size()));
    const struct { const char* file; int scale; const char* name; bool taken; } cases[] = {
        {"Image/a.png", 100, "Image/a.png", false},
        {"Image/a.png", 125, "Image/a.png", false},       // no such variant: the 100 % file
        {"Image/a.png", 150, "Image/a@150.png", true},
        {"Image/b.svg", 100, "Image/b.svg", false},
        {"Image/b.svg", 175, "Image/b@175.svg", true},    // SVG candidates are always taken
        {"Image/missing.svg", 200, "Image/missing@200.svg", true},
    };
    for (const auto& c : cases) {
        const zui::ImageChoice choice = zui::ChooseImageVariant(c.file, c.scale, archive);
        EXPECT_EQ(choice.name, c.name) << c.file << " " << c.scale;
        EXPECT_EQ(choice.candidateTaken, c.taken) << c.file << " " << c.scale;
    }
}

TEST(ImageDescriptors, SourceAndDestFollowTheScaleRules) {
    const std::string zip = MakeZip({{"Image/c.svg", "s"}, {"Image/p.png", "p"}});
    zui::ZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.data(), zip.size()));
    const std::string check = "file='Image/c.svg' source='42,0,56,14' source125='54,0,72,18' "
                              "source175='75,0,100,25' dest='0,1,14,15'";
    const struct { std::string text; int scale; const char* name; const char* source; const char* dest; } cases[] = {
        {check, 100, "Image/c.svg", "42,0,56,14", "0,1,14,15"},
        {check, 125, "Image/c@125.svg", "54,0,72,18", "0,1,18,19"},
        {check, 150, "Image/c@150.svg", "63,0,84,21", "0,2,21,23"},
        {check, 175, "Image/c@175.svg", "75,0,100,25", "0,2,25,27"},
        {check, 200, "Image/c@200.svg", "84,0,112,28", "0,2,28,30"},
        // A PNG without a variant keeps its source in 100 % pixels; dest still scales.
        {"file='Image/p.png' source='10,0,20,10' dest='0,0,10,10'", 200, "Image/p.png", "10,0,20,10", "0,0,20,20"},
        // Keys apply in order: a later source replaces an earlier source125.
        {"file='Image/c.svg' source125='5,0,23,18' source='14,0,28,14'", 125, "Image/c@125.svg", "18,0,36,18", "-"},
        {"Image/p.png", 150, "Image/p.png", "-", "-"},
        // Coordinates beyond 2^20 (whose width would overflow when scaled) are refused like bad text.
        {"file='Image/p.png' dest='-2147483648,0,2147483647,0' source=' -1048576, 0,+1048576,7'", 100, "Image/p.png",
         "-1048576,0,1048576,7", "-"},
        {"file='Image/c.svg' source='0,0,1048577,1' dest='0,0,1,x'", 200, "Image/c@200.svg", "-", "-"},
    };
    for (const auto& c : cases) {
        zui::ImageDesc d;
        ASSERT_TRUE(zui::ParseImageDesc(c.text, c.scale, archive, d)) << c.text;
        EXPECT_EQ(d.name, c.name) << c.text << " @" << c.scale;
        EXPECT_EQ(d.hasSource ? RectText(d.source) : "-", c.source) << c.text << " @" << c.scale;
        EXPECT_EQ(d.hasDest ? RectText(d.dest) : "-", c.dest) << c.text << " @" << c.scale;
    }
}

TEST(Svg, RendersShapesColoursAndGradientsAtAFactor) {
    const std::string zip = CarriedSkin();
    zui::ZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.data(), zip.size()));
    std::vector<uint8_t> bytes;
    ASSERT_TRUE(archive.Read("Image/BtnInstall.svg", bytes));
    for (double factor : {1.0, 1.5}) {
        zui::ImagePtr strip = zui::RenderSvg(bytes, factor);
        ASSERT_TRUE(strip);
        EXPECT_EQ(strip->Width(), int(880 * factor));
        EXPECT_EQ(strip->Height(), int(44 * factor));
        const int y = int(22 * factor);
        EXPECT_EQ(strip->Pixel(int(110 * factor), y), 0xFF165DFFu);
        EXPECT_EQ(strip->Pixel(int(330 * factor), y), 0xFF4080FFu);
        EXPECT_EQ(strip->Pixel(int(550 * factor), y), 0xFF0E42D2u);
        EXPECT_EQ(strip->Pixel(int(770 * factor), y), 0xFFBEDAFFu);
        EXPECT_EQ(strip->Pixel(1, 1) >> 24, 0u) << "rounded corner";
    }
    ASSERT_TRUE(archive.Read("Image/ProgressFore.svg", bytes));
    zui::ImagePtr fill = zui::RenderSvg(bytes, 1.0);
    ASSERT_TRUE(fill);
    auto closeTo = [](uint32_t got, uint32_t want) {
        for (int shift : {0, 8, 16}) {
            if (std::abs(int((got >> shift) & 255) - int((want >> shift) & 255)) > 8) return false;
        }
        return true;
    };
    EXPECT_TRUE(closeTo(fill->Pixel(6, 5), 0xFFA1C0FF)) << std::hex << fill->Pixel(6, 5);
    EXPECT_TRUE(closeTo(fill->Pixel(508, 5), 0xFF165DFF)) << std::hex << fill->Pixel(508, 5);

    // Arcs, relative commands and stroke-only paths.
    const std::string circle = R"(<svg width="20" height="20"><path d="M0 10 a10 10 0 1 1 20 0 A10 10 0 1 1 0 10 Z" fill="#FF0000"/>
        <path d="M2 18 h16" stroke="#0000FF" stroke-width="2" fill="none"/></svg>)";
    zui::ImagePtr c = zui::RenderSvg(std::vector<uint8_t>(circle.begin(), circle.end()), 1.0);
    ASSERT_TRUE(c);
    EXPECT_EQ(c->Pixel(10, 10), 0xFFFF0000u);
    EXPECT_EQ(c->Pixel(0, 0) >> 24, 0u);
    EXPECT_EQ(c->Pixel(0, 18) >> 24, 0u);
    EXPECT_EQ(c->Pixel(10, 18) & 0xFF, 0xFFu) << std::hex << c->Pixel(10, 18);
    EXPECT_FALSE(zui::RenderSvg(std::vector<uint8_t>{'<', 'x', '/', '>'}, 1.0));
}

TEST(LayoutBuilder, BuildsTheCarriedLayoutWithFontsAndClasses) {
    const std::string zip = CarriedSkin();
    ASSERT_TRUE(zui::SkinApp::SetResourceZip(zip.data(), zip.size()));
    zui::SkinPaintManager pm;
    zui::LayoutBuilder builder(zui::SkinApp::Archive(), pm);
    std::unique_ptr<zui::Control> root = builder.Build("Layout/Layout.xml");
    ASSERT_TRUE(root) << builder.Error();
    pm.SetScale(150);
    pm.AttachRoot(std::move(root));
    EXPECT_EQ(pm.InitSize().cx, 600);
    EXPECT_EQ(pm.InitSize().cy, 460);
    for (int id : {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 14, 15, 16, 17, 18, 1000, 1001}) {
        EXPECT_TRUE(pm.Fonts().Has(id)) << id;
    }
    EXPECT_EQ(pm.Fonts().DefaultId(), 0);
    const struct { const wchar_t* name; const wchar_t* cls; } names[] = {
        {L"TabMain", L"TabLayout"}, {L"VertInitView", L"VerticalLayout"}, {L"HorizCaptionBtn", L"HorizontalLayout"},
        {L"BtnInstall", L"Button"}, {L"CheckLicence", L"Option"}, {L"EditInstallPath", L"RichEdit"},
        {L"ProgressInstall", L"Progress"}, {L"LabelInstallValue", L"Label"}, {L"BtnStart", L"Button"}};
    for (const auto& n : names) {
        zui::Control* c = pm.FindControl(n.name);
        ASSERT_TRUE(c) << n.name;
        EXPECT_TRUE(c->IsClass(n.cls)) << n.name;
    }
    EXPECT_FALSE(pm.FindControl(L"CheckLicence")->IsClass(L"Progress"));
    EXPECT_FALSE(pm.FindControl(L"VertUpdateView"));
    EXPECT_EQ(pm.FindControl(L"EditInstallPath")->UserData(), L"InstallPath");
    EXPECT_EQ(pm.FindControl(L"VertInstallView")->Tag(), 2000);
    EXPECT_TRUE(static_cast<zui::Option*>(pm.FindControl(L"CheckLicence"))->IsSelected());
    // Without a window the tree is laid out at the scale over the layout's size.
    EXPECT_EQ(RectText(pm.FindControl(L"BtnInstall")->Pos()), "285,363,615,429");
    zui::SkinApp::Term();
}

namespace {

// Paints the manager's tree into a 32-bit DIB and returns its pixels (0x00RRGGBB).
std::vector<uint32_t> PaintOffscreen(zui::SkinPaintManager& pm, int w, int h) {
    BITMAPINFO bi{};
    bi.bmiHeader.biSize = sizeof bi.bmiHeader;
    bi.bmiHeader.biWidth = w;
    bi.bmiHeader.biHeight = -h;
    bi.bmiHeader.biPlanes = 1;
    bi.bmiHeader.biBitCount = 32;
    void* bits = nullptr;
    HDC dc = ::CreateCompatibleDC(nullptr);
    HBITMAP dib = ::CreateDIBSection(dc, &bi, DIB_RGB_COLORS, &bits, nullptr, 0);
    HGDIOBJ old = ::SelectObject(dc, dib);
    pm.Paint(dc, RECT{0, 0, w, h});
    std::vector<uint32_t> pixels(static_cast<uint32_t*>(bits), static_cast<uint32_t*>(bits) + size_t(w) * h);
    ::SelectObject(dc, old);
    ::DeleteObject(dib);
    ::DeleteDC(dc);
    for (uint32_t& p : pixels) p &= 0xFFFFFF;
    return pixels;
}

bool Bluish(uint32_t rgb) { return (rgb & 0xFF) > 200 && ((rgb >> 16) & 0xFF) < 190; }
bool Pale(uint32_t rgb) { return ((rgb >> 16) & 0xFF) > 210 && ((rgb >> 8) & 0xFF) > 210 && (rgb & 0xFF) > 230; }

} // namespace

TEST(Painting, ProgressFillFollowsTheValueAtEveryScale) {
    const std::string zip = CarriedSkin();
    ASSERT_TRUE(zui::SkinApp::SetResourceZip(zip.data(), zip.size()));
    for (int scale : {100, 150, 200}) {
        zui::SkinPaintManager pm;
        zui::LayoutBuilder builder(zui::SkinApp::Archive(), pm);
        std::unique_ptr<zui::Control> root = builder.Build("Layout/Layout.xml");
        ASSERT_TRUE(root) << builder.Error();
        pm.SetScale(scale);
        pm.AttachRoot(std::move(root));
        static_cast<zui::TabLayout*>(pm.FindControl(L"TabMain"))->SelectItem(1, false);
        auto* bar = static_cast<zui::Progress*>(pm.FindControl(L"ProgressInstall"));
        const RECT r = bar->Pos();
        EXPECT_EQ(RectText(r), RectText(zui::ScaleRect(RECT{70, 380, 530, 396}, scale)));
        // The fill runs in the fore image's dest (3,3,457,13): its share is of that track, not of the bar.
        const int trackLeft = r.left + zui::ScaleLength(3, scale), trackWidth = zui::ScaleLength(454, scale);
        const int w = zui::ScaleLength(600, scale), h = zui::ScaleLength(460, scale);
        const int y = (r.top + r.bottom) / 2;
        for (int value : {0, 10, 50, 90, 100}) {
            bar->SetValue(value);
            const auto px = PaintOffscreen(pm, w, h);
            auto at = [&](int x) { return px[size_t(y) * w + x]; };
            int lastFilled = -1;
            for (int x = r.left; x < r.right; ++x) {
                if (Bluish(at(x))) lastFilled = x;
            }
            const int end = trackLeft + ::MulDiv(trackWidth, value, 100);   // first pixel past the fill
            if (value == 0) {
                EXPECT_EQ(lastFilled, -1) << scale << "% value 0";
            } else {
                EXPECT_NEAR(lastFilled + 1, end, 1) << scale << "% value " << value;
            }
            if (value < 100) {
                EXPECT_TRUE(Pale(at(end + 2))) << scale << "% value " << value << std::hex << " " << at(end + 2);
            }
        }
    }
    zui::SkinApp::Term();
}

namespace {

// The carried skin set up for the toolkit (torn down after each test) and its layout built.
class SkinTree : public ::testing::Test {
protected:
    void SetUp() override {
        zip_ = CarriedSkin();
        ASSERT_TRUE(zui::SkinApp::SetResourceZip(zip_.data(), zip_.size()));
    }
    void TearDown() override { zui::SkinApp::Term(); }

    // Builds Layout/Layout.xml into pm (without a window) at a scale.
    static void Build(zui::SkinPaintManager& pm, int scale = 100) {
        zui::LayoutBuilder builder(zui::SkinApp::Archive(), pm);
        std::unique_ptr<zui::Control> root = builder.Build("Layout/Layout.xml");
        ASSERT_TRUE(root) << builder.Error();
        pm.SetScale(scale);
        pm.AttachRoot(std::move(root));
    }
    static std::wstring Names(const std::vector<zui::Control*>& controls) {
        std::wstring out;
        for (const zui::Control* c : controls) out += (out.empty() ? L"" : L" ") + c->Name();
        return out;
    }

    std::string zip_;
};

} // namespace

TEST_F(SkinTree, FindAllListsAClassBelowAContainerInTreeOrder) {
    zui::SkinPaintManager pm;
    Build(pm);
    zui::Container* root = pm.Root()->AsContainer();
    zui::Container* tabs = pm.FindControl(L"TabMain")->AsContainer();
    zui::Container* start = pm.FindControl(L"VertInitView")->AsContainer();
    const struct { zui::Container* below; const wchar_t* cls; const wchar_t* names; } cases[] = {
        {root, L"Option", L"CheckLicence StartMenuShortcutChk ShouldStartWithWindowsChk"},
        // Derived classes count (an Option is a Button); the browse button inside the field is found;
        // the caption buttons outside TabMain are not.
        {tabs, L"Button", L"BtnInstall CheckLicence BtnLicenceLink BtnSelectPath StartMenuShortcutChk "
                          L"ShouldStartWithWindowsChk BtnStart"},
        {root, L"TabLayout", L"TabMain"},
        {tabs, L"TabLayout", L""},                       // not the container itself
        {start, L"Progress", L""},
        {root, L"Progress", L"ProgressInstall"},          // on a hidden page too
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Names(c.below->FindAll(c.cls)), c.names) << c.below->Name() << " " << c.cls;
    }
}

TEST_F(SkinTree, TabWalksShownEnabledControlsInLayoutOrder) {
    zui::SkinPaintManager pm;
    Build(pm);
    auto walk = [&pm](int steps, bool forward) {
        std::vector<zui::Control*> seen;
        for (int i = 0; i < steps && pm.MoveFocus(forward); ++i) seen.push_back(pm.Focused());
        return Names(seen);
    };
    auto* tabs = static_cast<zui::TabLayout*>(pm.FindControl(L"TabMain"));
    // The start page's buttons, options and field (the caption buttons have no Tab stop), then round again.
    EXPECT_EQ(walk(8, true), L"BtnInstall CheckLicence BtnLicenceLink EditInstallPath BtnSelectPath "
                             L"StartMenuShortcutChk ShouldStartWithWindowsChk BtnInstall");
    EXPECT_EQ(walk(2, false), L"ShouldStartWithWindowsChk StartMenuShortcutChk");
    // Disabled and hidden controls, and everything in a hidden container, are passed over.
    pm.FindControl(L"CheckLicence")->SetEnabled(false);
    pm.FindControl(L"BtnLicenceLink")->SetVisible(false);
    pm.FindControl(L"EditInstallPath")->Parent()->SetVisible(false);
    pm.SetFocus(nullptr);
    EXPECT_EQ(walk(4, true), L"BtnInstall StartMenuShortcutChk ShouldStartWithWindowsChk BtnInstall");
    // Other pages: only what they show.
    tabs->SelectItem(2, false);
    EXPECT_EQ(walk(2, true), L"BtnStart BtnStart");
    tabs->SelectItem(1, false);
    EXPECT_EQ(walk(1, true), L"");
    EXPECT_FALSE(pm.MoveFocus(true));
}

TEST(LayoutBuilder, ReportsLayoutsThatCannotBeBuilt) {
    const std::string zip = MakeZip({{"bad.xml", "<Window><VerticalLayout>"}, {"odd.xml", "<Window><Gizmo/></Window>"},
                                     {"inc.xml", "<Window><Include source=\"none.xml\"/><Control/></Window>"},
                                     {"empty.xml", "<Window size=\"10,10\"/>"}});
    zui::ZipArchive archive;
    ASSERT_TRUE(archive.Open(zip.data(), zip.size()));
    for (const char* file : {"missing.xml", "bad.xml", "odd.xml", "inc.xml", "empty.xml"}) {
        zui::SkinPaintManager pm;
        zui::LayoutBuilder builder(archive, pm);
        EXPECT_FALSE(builder.Build(file)) << file;
        EXPECT_FALSE(builder.Error().empty()) << file;
    }
}

namespace {

// A window on the carried skin that records its notifications as "<type> <sender>"
// ("timer <sender> <id>" for timers) and can act on them.
class RecordingWindow : public zui::SkinWindow {
public:
    const wchar_t* GetWindowClassName() const override { return L"ZuiUnitTestWindow"; }
    std::wstring GetSkinFile() override { return L"Layout/Layout.xml"; }
    void Notify(zui::Notification& msg) override {
        std::wstring line = msg.type + L" " + (msg.sender ? msg.sender->Name() : L"-");
        if (msg.type == L"timer") line += L" " + std::to_wstring(msg.wParam);
        events.push_back(line);
        if (onNotify) onNotify(msg);
        SkinWindow::Notify(msg);
    }
    bool OnKey(UINT vk) override {
        keys.push_back(vk);
        return true;
    }
    size_t Count(const std::wstring& line) const { return size_t(std::count(events.begin(), events.end(), line)); }

    std::vector<std::wstring> events;
    std::vector<UINT> keys;
    std::function<void(zui::Notification&)> onNotify;
};

// A button that counts its Init calls and says when it is destroyed.
class ProbeButton : public zui::Button {
public:
    ProbeButton(const std::wstring& name, bool* destroyed = nullptr) : destroyed_(destroyed) {
        SetName(name);
        SetAttribute(L"width", L"40");
        SetAttribute(L"TabSuppot", L"true");
    }
    ~ProbeButton() override { if (destroyed_) *destroyed_ = true; }
    void Init() override { ++inits; }
    int inits = 0;
private:
    bool* destroyed_;
};

class LiveWindow : public SkinTree {
protected:
    void SetUp() override {
        SkinTree::SetUp();
        ASSERT_TRUE(window_.Create(nullptr, L"ZuiUnitTest", WS_POPUP, 0)) << window_.BuildError();
        pm_ = &window_.PaintManager();
    }
    void TearDown() override {
        if (window_.GetHWND()) ::DestroyWindow(window_.GetHWND());
        SkinTree::TearDown();
    }
    zui::Control* Find(const wchar_t* name) const { return pm_->FindControl(name); }
    // Handles the thread's messages until done() or about five seconds have passed.
    static bool PumpUntil(const std::function<bool()>& done) {
        const DWORD start = ::GetTickCount();
        while (!done()) {
            if (::GetTickCount() - start > 5000) return false;
            ::MsgWaitForMultipleObjects(0, nullptr, FALSE, 20, QS_ALLINPUT);
            MSG msg;
            while (::PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE)) {
                ::TranslateMessage(&msg);
                ::DispatchMessageW(&msg);
            }
        }
        return true;
    }
    LPARAM Centre(const zui::Control* c) const {
        const RECT& r = c->Pos();
        return MAKELPARAM((r.left + r.right) / 2, (r.top + r.bottom) / 2);
    }
    std::wstring TabOrder() const { return Names(pm_->TabControls()); }

    RecordingWindow window_;
    zui::SkinPaintManager* pm_ = nullptr;
};

} // namespace

TEST_F(LiveWindow, RemoveAllForgetsFocusHotPushedTimersAndTabOrderOfRemovedControls) {
    HWND hwnd = window_.GetHWND();
    zui::Control* first = Find(L"StartMenuShortcutChk");
    zui::Container* row = first->Parent()->AsContainer();
    // Pressed (hot, pushed, captured), with a timer; its sibling focused; a timer on a control that stays.
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, Centre(first));
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Centre(first));
    pm_->SetFocus(Find(L"ShouldStartWithWindowsChk"));
    ASSERT_EQ(pm_->Hot(), first);
    ASSERT_EQ(pm_->Pushed(), first);
    ASSERT_EQ(::GetCapture(), hwnd);
    ASSERT_TRUE(pm_->SetTimer(first, 3, 10));
    ASSERT_TRUE(pm_->SetTimer(Find(L"BtnInstall"), 4, 10));
    window_.events.clear();

    row->RemoveAll();
    EXPECT_EQ(row->Count(), 0u);
    EXPECT_EQ(pm_->Focused(), nullptr);
    EXPECT_EQ(pm_->Hot(), nullptr);
    EXPECT_EQ(pm_->Pushed(), nullptr);
    EXPECT_NE(::GetCapture(), hwnd);
    EXPECT_EQ(window_.Count(L"killfocus ShouldStartWithWindowsChk"), 1u);
    EXPECT_EQ(TabOrder(), L"BtnInstall CheckLicence BtnLicenceLink EditInstallPath BtnSelectPath BtnStart");
    EXPECT_FALSE(pm_->FindControl(L"StartMenuShortcutChk"));
    // The surviving timer still runs; the removed control's never reaches the window.
    EXPECT_TRUE(PumpUntil([&] { return window_.Count(L"timer BtnInstall 4") >= 3; }));
    for (const std::wstring& e : window_.events) EXPECT_EQ(e.find(L"StartMenuShortcutChk"), std::wstring::npos) << e;
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, Centre(Find(L"BtnInstall")));   // the press ends on nothing
    EXPECT_EQ(window_.Count(L"click BtnInstall"), 0u);
}

TEST_F(LiveWindow, AddedControlsAreSetUpLaidOutRepaintedAndTakeTheirPlaceInTheTabOrder) {
    HWND hwnd = window_.GetHWND();
    zui::Container* row = Find(L"StartMenuShortcutChk")->Parent()->AsContainer();
    row->RemoveAll();
    window_.ShowWindow(true, false);   // a hidden window keeps no update region
    ::ValidateRect(hwnd, nullptr);
    auto digit = std::make_unique<ProbeButton>(L"Digit1");
    ProbeButton* one = digit.get();
    row->Add(std::move(digit));
    row->Add(std::make_unique<ProbeButton>(L"Digit2"));
    auto* two = static_cast<ProbeButton*>(Find(L"Digit2"));
    ASSERT_TRUE(two);
    EXPECT_EQ(one->inits, 1);
    EXPECT_EQ(two->inits, 1);
    EXPECT_EQ(one->Manager(), pm_);
    EXPECT_EQ(two->Parent(), row);
    // Laid out one after the other from the row's left edge, 40 wide at the window's scale.
    const RECT rowRect = row->Pos();
    const int width = zui::ScaleLength(40, pm_->Scale());
    EXPECT_EQ(RectText(one->Pos()), RectText(RECT{rowRect.left, rowRect.top, rowRect.left + width, rowRect.bottom}));
    EXPECT_EQ(two->Pos().left, one->Pos().right);
    EXPECT_TRUE(::GetUpdateRect(hwnd, nullptr, FALSE)) << "no repaint asked for";
    EXPECT_EQ(TabOrder(), L"BtnInstall CheckLicence BtnLicenceLink EditInstallPath BtnSelectPath Digit1 Digit2 BtnStart");
    pm_->SetFocus(Find(L"BtnSelectPath"));
    pm_->MoveFocus(true);
    EXPECT_EQ(pm_->Focused(), one);

    // A native field added at run time gets its window, shown with its page; removed, the window goes.
    auto field = std::make_unique<zui::RichEdit>();
    zui::RichEdit* edit = field.get();
    row->Add(std::move(field));
    HWND native = edit->NativeWindow();
    ASSERT_TRUE(native && ::IsWindow(native));
    EXPECT_EQ(::GetParent(native), hwnd);
    EXPECT_TRUE(::GetWindowLongW(native, GWL_STYLE) & WS_VISIBLE);
    row->RemoveAll();
    EXPECT_FALSE(::IsWindow(native));

    // A page added to a live tab layout stays hidden until it is selected.
    auto* tabs = static_cast<zui::TabLayout*>(Find(L"TabMain"));
    tabs->Add(std::make_unique<zui::VerticalLayout>());
    zui::Control* page = tabs->At(3);
    EXPECT_FALSE(page->IsVisible());
    EXPECT_TRUE(Find(L"VertInitView")->IsVisible());
    tabs->SelectItem(3);
    EXPECT_TRUE(page->IsVisible());
    EXPECT_FALSE(Find(L"VertInitView")->IsVisible());
}

TEST_F(LiveWindow, AControlRemovedByItsOwnClickLivesUntilTheClickIsHandled) {
    HWND hwnd = window_.GetHWND();
    zui::Container* row = Find(L"StartMenuShortcutChk")->Parent()->AsContainer();
    row->RemoveAll();
    bool destroyed = false, destroyedInHandler = true;
    row->Add(std::make_unique<ProbeButton>(L"Digit", &destroyed));
    zui::Control* digit = Find(L"Digit");
    window_.onNotify = [&](zui::Notification& msg) {
        if (msg.type != L"click" || msg.sender != digit) return;
        row->RemoveAll();
        destroyedInHandler = destroyed;
    };
    ::SendMessageW(hwnd, WM_MOUSEMOVE, 0, Centre(digit));
    ::SendMessageW(hwnd, WM_LBUTTONDOWN, MK_LBUTTON, Centre(digit));
    ::SendMessageW(hwnd, WM_LBUTTONUP, 0, Centre(digit));
    EXPECT_EQ(window_.Count(L"click Digit"), 1u);
    EXPECT_FALSE(destroyedInHandler);
    EXPECT_TRUE(destroyed);
    EXPECT_EQ(pm_->Hot(), nullptr);
    // Outside a message the removal destroys at once.
    destroyed = false;
    row->Add(std::make_unique<ProbeButton>(L"Digit", &destroyed));
    row->RemoveAll();
    EXPECT_TRUE(destroyed);
}

TEST_F(LiveWindow, ControlTimersReportSenderAndIdUntilKilled) {
    zui::Control* install = Find(L"BtnInstall");
    zui::Control* start = Find(L"BtnStart");
    ASSERT_TRUE(pm_->SetTimer(install, 7, 10));
    ASSERT_TRUE(pm_->SetTimer(install, 7, 10));   // set again: re-armed, not doubled
    ASSERT_TRUE(pm_->SetTimer(start, 9, 10));
    ASSERT_TRUE(pm_->SetTimer(start, 8, 10));
    EXPECT_TRUE(PumpUntil([&] {
        return window_.Count(L"timer BtnInstall 7") >= 2 && window_.Count(L"timer BtnStart 9") >= 2 &&
               window_.Count(L"timer BtnStart 8") >= 2;
    }));
    for (const std::wstring& e : window_.events) {
        EXPECT_TRUE(e == L"timer BtnInstall 7" || e == L"timer BtnStart 9" || e == L"timer BtnStart 8") << e;
    }
    EXPECT_TRUE(pm_->KillTimer(install, 7));
    EXPECT_FALSE(pm_->KillTimer(install, 7));
    EXPECT_TRUE(pm_->KillTimer(start, 8));
    EXPECT_FALSE(pm_->KillTimer(start, 7));       // an id of another control
    window_.events.clear();
    EXPECT_TRUE(PumpUntil([&] { return window_.Count(L"timer BtnStart 9") >= 4; }));
    EXPECT_EQ(window_.Count(L"timer BtnInstall 7"), 0u);
    EXPECT_EQ(window_.Count(L"timer BtnStart 8"), 0u);
    // A timer killed from its own notification does not come again.
    window_.onNotify = [&](zui::Notification& msg) {
        if (msg.type == L"timer" && msg.wParam == 9) pm_->KillTimer(msg.sender, 9);
    };
    window_.events.clear();
    ASSERT_TRUE(pm_->SetTimer(install, 5, 10));
    EXPECT_TRUE(PumpUntil([&] { return window_.Count(L"timer BtnInstall 5") >= 4; }));
    EXPECT_LE(window_.Count(L"timer BtnStart 9"), 1u);
}

TEST_F(LiveWindow, EscAndUnusedEnterGoToTheWindowsOnKey) {
    HWND hwnd = window_.GetHWND();
    auto key = [](HWND target, UINT vk) { ::SendMessageW(target, WM_KEYDOWN, vk, 1); };
    // Nothing focused: Enter and Esc reach OnKey, Space does nothing.
    key(hwnd, VK_RETURN);
    key(hwnd, VK_ESCAPE);
    key(hwnd, VK_SPACE);
    EXPECT_EQ(window_.keys, (std::vector<UINT>{VK_RETURN, VK_ESCAPE}));
    EXPECT_TRUE(window_.events.empty());
    // A focused button takes Enter (and Space); Esc still goes to the window.
    window_.keys.clear();
    pm_->SetFocus(Find(L"BtnInstall"));
    key(hwnd, VK_RETURN);
    key(hwnd, VK_SPACE);
    key(hwnd, VK_ESCAPE);
    EXPECT_EQ(window_.Count(L"click BtnInstall"), 2u);
    EXPECT_EQ(window_.keys, (std::vector<UINT>{VK_ESCAPE}));
    // A focused option toggles on Space and Enter.
    auto* licence = static_cast<zui::Option*>(Find(L"CheckLicence"));
    pm_->SetFocus(licence);
    key(hwnd, VK_SPACE);
    EXPECT_FALSE(licence->IsSelected());
    key(hwnd, VK_RETURN);
    EXPECT_TRUE(licence->IsSelected());
    // A focused control that cannot act leaves Enter to the window.
    window_.keys.clear();
    pm_->SetFocus(Find(L"BtnInstall"));
    Find(L"BtnInstall")->SetEnabled(false);
    key(hwnd, VK_RETURN);
    EXPECT_EQ(window_.keys, (std::vector<UINT>{VK_RETURN}));
    // In the path field, typing stays in the field; Enter and Esc go to the window.
    window_.keys.clear();
    auto* edit = static_cast<zui::RichEdit*>(Find(L"EditInstallPath"));
    pm_->SetFocus(edit);
    key(edit->NativeWindow(), 'A');
    key(edit->NativeWindow(), VK_RETURN);
    key(edit->NativeWindow(), VK_ESCAPE);
    EXPECT_EQ(window_.keys, (std::vector<UINT>{VK_RETURN, VK_ESCAPE}));
}

TEST_F(LiveWindow, AMultiLineFieldKeepsEnterAsALineBreakAndFillsItsTextRoom) {
    auto* page = static_cast<zui::Container*>(Find(L"VertInitView"));
    auto made = std::make_unique<zui::RichEdit>();
    made->SetName(L"Memo");
    for (const auto& [name, value] : {std::pair<const wchar_t*, const wchar_t*>{L"height", L"56"},
                                      {L"multiline", L"true"}, {L"wantreturn", L"true"},
                                      {L"textpadding", L"10,7,10,7"}, {L"RichEditDpiTextPadding", L"true"}}) {
        made->SetAttribute(name, value);
    }
    zui::RichEdit* memo = made.get();
    page->Add(std::move(made));
    HWND native = memo->NativeWindow();
    ASSERT_TRUE(native);
    EXPECT_TRUE(::GetWindowLongW(native, GWL_STYLE) & ES_MULTILINE);
    // The native window covers the whole text room, not one centred line.
    RECT box{};
    ::GetWindowRect(native, &box);
    const int pad = zui::ScaleLength(7, pm_->Scale());
    EXPECT_EQ(box.bottom - box.top, memo->Pos().bottom - memo->Pos().top - 2 * pad);

    // Enter breaks the line in the field and never reaches the window; Esc and Tab still go back to it.
    pm_->SetFocus(memo);
    for (const WPARAM c : {WPARAM('a'), WPARAM('\r'), WPARAM('b')}) {
        if (c == '\r') ::SendMessageW(native, WM_KEYDOWN, VK_RETURN, 1);
        ::SendMessageW(native, WM_CHAR, c, 1);
    }
    ::SendMessageW(native, WM_KEYDOWN, VK_ESCAPE, 1);
    EXPECT_EQ(memo->GetText(), L"a\r\nb");
    EXPECT_EQ(window_.keys, (std::vector<UINT>{VK_ESCAPE}));
    ::SendMessageW(native, WM_KEYDOWN, VK_TAB, 1);
    EXPECT_NE(pm_->Focused(), memo);

    // Without wantreturn a multi-line field leaves Enter to the window, as a single-line one does.
    window_.keys.clear();
    auto plain = std::make_unique<zui::RichEdit>();
    plain->SetAttribute(L"multiline", L"true");
    zui::RichEdit* field = plain.get();
    page->Add(std::move(plain));
    pm_->SetFocus(field);
    ::SendMessageW(field->NativeWindow(), WM_KEYDOWN, VK_RETURN, 1);
    ::SendMessageW(field->NativeWindow(), WM_CHAR, '\r', 1);
    EXPECT_EQ(field->GetText(), L"");
    EXPECT_EQ(window_.keys, (std::vector<UINT>{VK_RETURN}));
}

namespace {

struct AccessibleChild {
    std::wstring name, value;
    long role = 0;
};

// What a screen reader reads from the window: its children in order.
// Like any client it needs COM on its thread to take the object.
std::vector<AccessibleChild> ReadAccessible(HWND hwnd) {
    std::vector<AccessibleChild> out;
    using FromWindowFn = HRESULT(WINAPI*)(HWND, DWORD, REFIID, void**);
    HMODULE oleacc = ::LoadLibraryW(L"oleacc.dll");   // at run time: not in the test's imports
    auto fromWindow = oleacc ? reinterpret_cast<FromWindowFn>(
                                   reinterpret_cast<void*>(::GetProcAddress(oleacc, "AccessibleObjectFromWindow")))
                             : nullptr;
    const HRESULT com = ::CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    IAccessible* acc = nullptr;
    if (fromWindow && SUCCEEDED(fromWindow(hwnd, DWORD(OBJID_CLIENT), IID_IAccessible, reinterpret_cast<void**>(&acc)))) {
        long count = 0;
        acc->get_accChildCount(&count);
        for (long i = 1; i <= count; ++i) {
            VARIANT id;
            id.vt = VT_I4;
            id.lVal = i;
            BSTR name = nullptr, value = nullptr;
            VARIANT role;
            acc->get_accName(id, &name);
            acc->get_accValue(id, &value);
            acc->get_accRole(id, &role);
            out.push_back({name ? name : L"", value ? value : L"", role.lVal});
            ::SysFreeString(name);
            ::SysFreeString(value);
        }
        acc->Release();
    }
    if (SUCCEEDED(com)) ::CoUninitialize();
    return out;
}

// The child of that name and role, or null.
const AccessibleChild* FindChild(const std::vector<AccessibleChild>& children, const std::wstring& name, long role) {
    for (const AccessibleChild& c : children) {
        if (c.name == name && c.role == role) return &c;
    }
    return nullptr;
}

} // namespace

TEST_F(LiveWindow, ReachableControlsHaveScreenReaderNamesFromTheLayoutsTexts) {
    auto* bar = static_cast<zui::Progress*>(Find(L"ProgressInstall"));
    bar->SetValue(75);
    const auto seen = ReadAccessible(window_.GetHWND());
    ASSERT_FALSE(seen.empty()) << "no IAccessible";
    const struct { const wchar_t* control; const wchar_t* name; long role; const wchar_t* value; } cases[] = {
        {L"BtnInstall", L"快速安装", ROLE_SYSTEM_PUSHBUTTON, L""},                       // its text
        {L"CheckLicence", L"我已阅读并同意", ROLE_SYSTEM_CHECKBUTTON, L""},
        {L"BtnLicenceLink", L"《安装许可协议》", ROLE_SYSTEM_PUSHBUTTON, L""},
        {L"StartMenuShortcutChk", L"创建开始菜单快捷方式", ROLE_SYSTEM_CHECKBUTTON, L""},
        {L"ShouldStartWithWindowsChk", L"开机自动启动", ROLE_SYSTEM_CHECKBUTTON, L""},
        {L"BtnStart", L"立即体验", ROLE_SYSTEM_PUSHBUTTON, L""},
        {L"minbtn", L"最小化", ROLE_SYSTEM_PUSHBUTTON, L""},                             // its tooltip
        {L"BtnClose", L"关闭", ROLE_SYSTEM_PUSHBUTTON, L""},
        {L"ProgressInstall", L"安装中...  (75%)", ROLE_SYSTEM_PROGRESSBAR, L"75%"},      // its caption label
        {L"EditInstallPath", L"InstallPath", ROLE_SYSTEM_TEXT, L"$global_install_path$"},   // userdata; text is the value
        {L"BtnSelectPath", L"SelectDirBtn", ROLE_SYSTEM_PUSHBUTTON, L""},
    };
    for (const auto& c : cases) {
        const AccessibleChild* child = FindChild(seen, c.name, c.role);
        ASSERT_TRUE(child) << "no child for " << c.control;
        EXPECT_EQ(child->value, c.value) << c.control;
    }
    // No child goes by a control's internal name.
    for (zui::Control* c : static_cast<zui::Container*>(pm_->Root())->FindAll(L"Control")) {
        if (c->Name().empty()) continue;
        for (const AccessibleChild& child : seen) EXPECT_NE(child.name, c->Name());
    }
    // The value is the share of the bar's range.
    bar->SetAttribute(L"max", L"300");
    bar->SetAttribute(L"min", L"100");
    bar->SetValue(150);
    const AccessibleChild* progress =
        FindChild(ReadAccessible(window_.GetHWND()), L"安装中...  (75%)", ROLE_SYSTEM_PROGRESSBAR);
    ASSERT_TRUE(progress);
    EXPECT_EQ(progress->value, L"25%");
}

TEST_F(LiveWindow, DpiChangeRelaysOutAtTheNewScaleInTheSuggestedRectangle) {
    HWND hwnd = window_.GetHWND();
    ASSERT_EQ(pm_->Scale(), 100);
    auto* edit = static_cast<zui::RichEdit*>(Find(L"EditInstallPath"));
    auto windowRect = [hwnd] { RECT r; ::GetWindowRect(hwnd, &r); return RectText(r); };
    const struct { int dpi; RECT suggested; int scale; RECT expected; } cases[] = {
        {144, {100, 80, 1000, 770}, 150, {100, 80, 1000, 770}},
        {192, {40, 30, 1240, 950}, 200, {40, 30, 1240, 950}},
        // Between the steps the scale is the step's and the size the layout's at it; the position is taken.
        {110, {50, 60, 737, 587}, 100, {50, 60, 650, 520}},
    };
    for (const auto& c : cases) {
        RECT suggested = c.suggested;
        ::SendMessageW(hwnd, 0x02E0 /* WM_DPICHANGED */, MAKEWPARAM(c.dpi, c.dpi), reinterpret_cast<LPARAM>(&suggested));
        EXPECT_EQ(pm_->Scale(), c.scale) << c.dpi;
        EXPECT_EQ(windowRect(), RectText(c.expected)) << c.dpi;
        RECT client;
        ::GetClientRect(hwnd, &client);
        EXPECT_EQ(RectText(Find(L"VertInitView")->Pos()), RectText(client)) << c.dpi;
        EXPECT_EQ(RectText(Find(L"BtnInstall")->Pos()), RectText(zui::ScaleRect(RECT{190, 242, 410, 286}, c.scale)))
            << c.dpi;
        // The native field moved with its frame; the rounded region follows the size.
        RECT field;
        ::GetWindowRect(edit->NativeWindow(), &field);
        ::MapWindowPoints(nullptr, hwnd, reinterpret_cast<POINT*>(&field), 2);
        const RECT frame = edit->Pos();
        EXPECT_TRUE(field.left >= frame.left && field.right <= frame.right && field.top >= frame.top &&
                    field.bottom <= frame.bottom)
            << c.dpi << ": " << RectText(field) << " outside " << RectText(frame);
        EXPECT_GT(field.right - field.left, (frame.right - frame.left) / 2) << c.dpi;
        HRGN region = ::CreateRectRgn(0, 0, 0, 0);
        ASSERT_NE(::GetWindowRgn(hwnd, region), ERROR);
        RECT box;
        ::GetRgnBox(region, &box);
        ::DeleteObject(region);
        EXPECT_EQ(RectText(box), RectText(RECT{0, 0, c.expected.right - c.expected.left, c.expected.bottom - c.expected.top}))
            << c.dpi;
    }
}

TEST_F(LiveWindow, TheNativeFieldsColoursAndChangesReachItsControl) {
    HWND hwnd = window_.GetHWND();
    zui::Container* row = Find(L"StartMenuShortcutChk")->Parent()->AsContainer();
    auto made = std::make_unique<zui::RichEdit>();
    made->SetName(L"Field");
    made->SetAttribute(L"textcolor", L"#FF123456");
    made->SetAttribute(L"nativebkcolor", L"#FFEEDDCC");
    zui::RichEdit* field = made.get();
    row->Add(std::move(made));
    HWND native = field->NativeWindow();
    ASSERT_TRUE(native);

    HDC dc = ::CreateCompatibleDC(nullptr);
    const LRESULT brush = ::SendMessageW(hwnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(native));
    EXPECT_NE(brush, 0);
    EXPECT_EQ(::GetTextColor(dc), RGB(0x12, 0x34, 0x56));
    EXPECT_EQ(::GetBkColor(dc), RGB(0xEE, 0xDD, 0xCC));
    LOGBRUSH lb{};
    ASSERT_TRUE(::GetObjectW(reinterpret_cast<HBRUSH>(brush), sizeof lb, &lb));
    EXPECT_EQ(lb.lbColor, RGB(0xEE, 0xDD, 0xCC));
    // Another child of the window, whatever its user data, is left to the system.
    HWND other = ::CreateWindowExW(0, L"EDIT", L"", WS_CHILD, 0, 0, 10, 10, hwnd, nullptr, nullptr, nullptr);
    ::SetWindowLongPtrW(other, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(&lb));
    EXPECT_NE(::SendMessageW(hwnd, WM_CTLCOLOREDIT, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(other)), brush);
    EXPECT_NE(::GetTextColor(dc), RGB(0x12, 0x34, 0x56));
    ::SetWindowTextW(other, L"elsewhere");
    ::DestroyWindow(other);
    ::DeleteDC(dc);

    // A change in the native field updates the control's text and sends "textchanged".
    ::SetWindowTextW(native, L"D:\\Tarnwick");
    EXPECT_EQ(field->Text(), L"D:\\Tarnwick");
    EXPECT_EQ(window_.Count(L"textchanged Field"), 1u);
    EXPECT_EQ(window_.events.size(), 1u);
}

// Hostile skin packages. A product may ship a third party's skin, so each input
// below must end in a clear failure: a layout's window is not made and
// BuildError() gives the reason; an image is not loaded (so not drawn) and a
// trace line names it and the reason. Each case runs under a watchdog.

namespace {

// A case still loading after kCaseSeconds ends the process with a line naming it
// (a stuck thread cannot be stopped); a case may grow the process's private
// memory by at most kCaseMegabytes, well above what a refused input costs and
// well below what an unchecked one allocates.
constexpr int kCaseSeconds = 20;
constexpr size_t kCaseMegabytes = 100;

size_t PrivateBytes() {
    PROCESS_MEMORY_COUNTERS counters{};
    counters.cb = sizeof counters;
    return ::GetProcessMemoryInfo(::GetCurrentProcess(), &counters, sizeof counters) ? counters.PagefileUsage : 0;
}

// Watches one case from a thread of its own: its deadline and its peak of private memory.
class Watchdog {
public:
    explicit Watchdog(std::string name)
        : name_(std::move(name)), base_(PrivateBytes()), peak_(base_), thread_([this] { Watch(); }) {}
    ~Watchdog() { Stop(); }
    // Ends the watch; returns how far private memory grew above its start, in MiB.
    size_t Stop() {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            done_ = true;
        }
        wake_.notify_all();
        if (thread_.joinable()) thread_.join();
        return (peak_ - std::min(peak_, base_)) >> 20;
    }

private:
    void Watch() {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(kCaseSeconds);
        std::unique_lock<std::mutex> lock(mutex_);
        while (!done_) {
            peak_ = std::max(peak_, PrivateBytes());
            if (std::chrono::steady_clock::now() > deadline) {
                std::fprintf(stderr, "hostile input %s: still loading after %d s\n", name_.c_str(), kCaseSeconds);
                std::fflush(stderr);
                ::TerminateProcess(::GetCurrentProcess(), 3);
            }
            wake_.wait_for(lock, std::chrono::milliseconds(2));
        }
    }

    std::string name_;
    size_t base_, peak_;
    std::mutex mutex_;
    std::condition_variable wake_;
    bool done_ = false;
    std::thread thread_;
};

std::string Narrow(const std::wstring& w) {
    std::string out;
    for (wchar_t c : w) out += c < 128 ? char(c) : '?';
    return out;
}

// The trace file of this run (ZRLSETUP_TRACE_FILE) from an offset on.
std::string TraceFile() {
    const char* path = std::getenv("ZRLSETUP_TRACE_FILE");
    return path ? path : "";
}
std::string ReadFileFrom(const std::string& path, size_t offset) {
    std::ifstream in(path, std::ios::binary);
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return offset < all.size() ? all.substr(offset) : "";
}

class HostileWindow : public zui::SkinWindow {
public:
    const wchar_t* GetWindowClassName() const override { return L"ZuiHostileTest"; }
    std::wstring GetSkinFile() override { return L"Layout/Layout.xml"; }
};

enum class Loader { Layout, Image };

struct HostileInput {
    const char* name;
    Loader loader;
    const char* image;          // the name loaded, for Loader::Image
    std::string (*package)();   // the skin ZIP
    const char* reason;         // expected in BuildError() or in the image's trace line
};

const char kSmallLayout[] = "<Window size=\"100,100\"><VerticalLayout/></Window>";

// A package with Image/a.svg: the body on a canvas of that size.
std::string SvgPackage(const std::string& body, const char* width = "100", const char* height = "100") {
    return MakeZip({{"Image/a.svg",
                     std::string("<svg width=\"") + width + "\" height=\"" + height + "\">" + body + "</svg>", true}});
}

void PutBe32(std::string& s, uint32_t v) {
    for (int shift : {24, 16, 8, 0}) s += char((v >> shift) & 255);
}

// A PNG of w x h transparent RGBA pixels, its rows deflated as they are made.
std::string PngOfSize(uint32_t w, uint32_t h) {
    std::string idat;
    z_stream z{};
    deflateInit(&z, Z_BEST_SPEED);
    std::vector<Bytef> row(size_t(w) * 4 + 1, 0), out(1 << 16);
    for (uint32_t y = 0; y <= h; ++y) {
        z.next_in = row.data();
        z.avail_in = y < h ? uInt(row.size()) : 0;
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            deflate(&z, y < h ? Z_NO_FLUSH : Z_FINISH);
            idat.append(reinterpret_cast<char*>(out.data()), out.size() - z.avail_out);
        } while (z.avail_out == 0);
    }
    deflateEnd(&z);
    auto chunk = [](std::string& png, const char* type, const std::string& data) {
        const std::string body = type + data;
        PutBe32(png, uint32_t(data.size()));
        png += body;
        PutBe32(png, crc32(0, reinterpret_cast<const Bytef*>(body.data()), uInt(body.size())));
    };
    std::string header;
    PutBe32(header, w);
    PutBe32(header, h);
    header += std::string("\x08\x06\0\0\0", 5);   // 8 bits, RGBA
    std::string png = "\x89PNG\r\n\x1a\n";
    chunk(png, "IHDR", header);
    chunk(png, "IDAT", idat);
    chunk(png, "IEND", "");
    return png;
}

// A GIF of a w x h canvas with `frames` frames of one pixel each.
std::string GifOfFrames(int w, int h, int frames) {
    std::string gif = "GIF89a";
    Put16(gif, w);
    Put16(gif, h);
    gif += std::string("\x80\0\0" "\xFF\0\0" "\0\0\xFF", 9);    // a table of two colours
    for (int i = 0; i < frames; ++i) {
        gif += std::string("\x21\xF9\x04\0\x0A\0\0\0", 8);      // 100 ms
        gif += ',';
        Put16(gif, 0); Put16(gif, 0); Put16(gif, 1); Put16(gif, 1);
        gif += '\0';
        gif += std::string("\x02\x02\x44\x01\0", 5);               // LZW: clear, colour 0, end
    }
    return gif + ';';
}

// An animated WebP whose canvas is w x h, with one frame of one pixel.
std::string WebPOfCanvas(uint32_t w, uint32_t h) {
    const uint8_t pixel[4] = {255, 0, 0, 255};
    uint8_t* encoded = nullptr;
    const size_t size = WebPEncodeLosslessRGBA(pixel, 1, 1, 4, &encoded);
    const std::string vp8l = std::string(reinterpret_cast<char*>(encoded), size).substr(12);   // past RIFF....WEBP
    WebPFree(encoded);
    auto put24 = [](std::string& s, uint32_t v) { for (int shift : {0, 8, 16}) s += char((v >> shift) & 255); };
    auto chunk = [](const char* type, const std::string& data) {
        std::string c = type;
        Put32(c, uint32_t(data.size()));
        return c + data + (data.size() % 2 ? std::string(1, '\0') : "");
    };
    std::string vp8x("\x12\0\0\0", 4);   // alpha and animation
    put24(vp8x, w - 1);
    put24(vp8x, h - 1);
    std::string frame;
    for (uint32_t v : {0u, 0u, 0u, 0u, 100u}) put24(frame, v);   // x, y, width-1, height-1, duration
    frame += '\0';
    const std::string body = "WEBP" + chunk("VP8X", vp8x) + chunk("ANIM", std::string(6, '\0')) +
                             chunk("ANMF", frame + vp8l);
    std::string riff = "RIFF";
    Put32(riff, uint32_t(body.size()));
    return riff + body;
}

// Path data of n cubic segments that cross each other inside a box of 100 x 100 times scale.
std::string WildCurves(int n, int scale = 1) {
    auto at = [scale](int v) { return std::to_string(v * scale); };
    std::string d = "M0 0";
    for (int i = 0; i < n; ++i) {
        d += " C" + at(i % 100) + " " + at(i * 7 % 100) + " 0 " + at(100) + " " + at(i * 13 % 100) + " " + at(50);
    }
    return d;
}

// Path data of n straight segments that cross each other inside a box of 100 x 100 times scale.
std::string ZigZag(int n, int scale = 1) {
    std::string d = "M0 0";
    for (int i = 0; i < n; ++i) d += " L" + std::to_string(i % 100 * scale) + " " + std::to_string(i * 7 % 100 * scale);
    return d;
}

const HostileInput kHostileInputs[] = {
    // Archive entries whose declared size is checked before anything is allocated.
    {"LayoutEntryDeclaresTwoGigabytes", Loader::Layout, nullptr,
     [] { return MakeZip({{"Layout/Layout.xml", kSmallLayout, true, 0, false, 0x7FFFFFFF}}); },
     "declares 2147483647 bytes, over the 32 MiB entry limit"},
    {"ImageEntryDeclaresMoreThanDeflateCanProduce", Loader::Image, "Image/a.png",
     [] { return MakeZip({{"Image/a.png", "tiny", true, 0, false, 30 << 20}}); },
     "more than deflate can produce"},
    // Layouts: includes, nesting and control count are budgeted per build.
    {"IncludesThatFanOut", Loader::Layout, nullptr,
     [] {   // i0.xml includes i1.xml 40 times, and so on to i8.xml: 40^8 reads, none too deep
         std::vector<ZipEntry> files{{"Layout/Layout.xml", "<Window><Include source=\"i0.xml\"/><Control/></Window>"},
                                     {"i8.xml", "<Window/>"}};
         auto file = [](int level) { return std::string("i").append(std::to_string(level)).append(".xml"); };
         for (int level = 0; level < 8; ++level) {
             std::string fan = "<Window>";
             for (int i = 0; i < 40; ++i) fan += "<Include source=\"" + file(level + 1) + "\"/>";
             files.push_back({file(level), fan + "</Window>"});
         }
         return MakeZip(files);
     },
     "more than 64 includes"},
    {"IncludesOverTheLayoutByteLimit", Loader::Layout, nullptr,
     [] {
         const std::string padded = "<Window><!--" + std::string(3 << 19, 'x') + "--></Window>";   // 1.5 MiB
         return MakeZip({{"Layout/Layout.xml", "<Window><Include source=\"f.xml\"/><Include source=\"f.xml\"/>"
                                               "<Include source=\"f.xml\"/><Control/></Window>"},
                         {"f.xml", padded, true}});
     },
     "over the 4 MiB layout limit"},
    {"ControlsNestedTooDeep", Loader::Layout, nullptr,
     [] {
         std::string deep = "<Window>";
         for (int i = 0; i < 100000; ++i) deep += "<VerticalLayout>";
         for (int i = 0; i < 100000; ++i) deep += "</VerticalLayout>";
         return MakeZip({{"Layout/Layout.xml", deep + "</Window>", true}});
     },
     "nested more than 64 deep"},
    {"TooManyControls", Loader::Layout, nullptr,
     [] {
         std::string many = "<Window><VerticalLayout>";
         for (int i = 0; i < 5000; ++i) many += "<Control/>";
         return MakeZip({{"Layout/Layout.xml", many + "</VerticalLayout></Window>", true}});
     },
     "more than 4096 controls"},
    // SVG documents: path syntax, canvas size, nesting and drawing work.
    {"PathDataAfterClose", Loader::Image, "Image/a.svg",
     [] { return SvgPackage(R"(<path d="M0 0 L5 5 Z 3" fill="red"/>)"); },
     "bad path data"},
    {"CanvasThatWrapsThePixelCount", Loader::Image, "Image/a.svg",   // 32769 x 32768 x 4 bytes is 2^32 + 2^17
     [] { return SvgPackage(R"(<rect y="32000" width="10" height="10" fill="red"/>)", "32769", "32768"); },
     "over the 16777216-pixel limit"},
    {"ScaleFactorFromTheName", Loader::Image, "Image/a@100000.svg",
     [] { return SvgPackage(R"(<rect y="32" width="10" height="0.5" fill="red"/>)", "32.769", "32.768"); },
     "over the 16777216-pixel limit"},
    {"GroupsNestedWithoutEnd", Loader::Image, "Image/a.svg",
     [] {
         std::string deep;
         for (int i = 0; i < 100000; ++i) deep += "<g>";
         for (int i = 0; i < 100000; ++i) deep += "</g>";
         return SvgPackage(deep);
     },
     "groups nested more than 32 deep"},
    {"ShapeOfManyCrossingCurves", Loader::Image, "Image/a.svg",
     [] { return SvgPackage("<path fill=\"red\" d=\"" + WildCurves(10000) + "\"/>"); },
     "a shape of more than 4096 line edges"},
    {"ShapesOfFewCurvesBentFar", Loader::Image, "Image/a.svg",   // 1024 curves, but bent across 4000 pixels
     [] {
         std::string shapes;
         for (int i = 0; i < 4; ++i) shapes += "<path fill=\"red\" d=\"" + WildCurves(1024, 40) + "\"/>";
         return SvgPackage(shapes, "4096", "4096");
     },
     "a shape of more than 4096 line edges"},
    {"ShapesOfEdgesSpanningTooManyRows", Loader::Image, "Image/a.svg",   // 4000 crossing lines, 4000 high
     [] {
         std::string shapes;
         for (int i = 0; i < 8; ++i) shapes += "<path fill=\"red\" d=\"" + ZigZag(4000, 40) + "\"/>";
         return SvgPackage(shapes, "4096", "4096");
     },
     "a shape whose edges span more than 524288 pixel rows"},
    {"ShapesSpanningTooManyRowsInAll", Loader::Image, "Image/a.svg",
     [] {
         std::string shapes;
         for (int i = 0; i < 5; ++i) shapes += "<path fill=\"red\" d=\"" + ZigZag(1900, 20) + "\"/>";   // 496k rows each
         return SvgPackage(shapes, "2048", "2048");
     },
     "edges span more than 2097152 pixel rows in all"},
    {"ShapesFarOutsideTheCanvas", Loader::Image, "Image/a.svg",
     [] {
         std::string shapes;
         for (int i = 0; i < 20; ++i) shapes += R"(<path d="M0 0 L3e8 3e8 L-3e8 3e8 Z" stroke="red" fill="red"/>)";
         return SvgPackage(shapes);
     },
     "a shape whose edges span more than 524288 pixel rows"},
    // Only finite coordinates within float's whole pixels reach GDI+.
    {"PathDataNotANumber", Loader::Image, "Image/a.svg",
     [] { return SvgPackage(R"(<path d="M0 0 L5 5 M nan nan"/>)"); },
     "bad path data at offset 10"},
    {"GradientEndBeyondFloatRange", Loader::Image, "Image/a.svg",
     [] {
         return SvgPackage(R"svg(<linearGradient id="g" gradientUnits="userSpaceOnUse" x2="1e300"><stop offset="0"/>)svg"
                           R"svg(<stop offset="1"/></linearGradient><rect width="5" height="5" fill="url(#g)"/>)svg");
     },
     "a gradient's coordinates are out of range"},
    {"ArcWhoseRadiiOverflow", Loader::Image, "Image/a.svg",   // no centre: its chord, which a shape bound refuses
     [] { return SvgPackage(R"(<path d="M0 0 a1 1 0 0 1 -1e308 1e308"/>)"); },
     "not loaded: a shape "},
    {"PointBeyondFloatRange", Loader::Image, "Image/a.svg",
     [] { return SvgPackage(R"(<path d="M1e30 1e30 Z" stroke="red"/>)"); },
     "a shape's coordinates are out of range"},
    {"ShapesCoveringTooManyPixels", Loader::Image, "Image/a.svg",
     [] {
         std::string shapes;
         for (int i = 0; i < 20; ++i) shapes += R"(<rect x="-5e8" width="1e9" height="100" fill="red"/>)";
         return SvgPackage(shapes);
     },
     "the shapes cover more than 33554432 pixels"},
    // Raster images: the pixels (all frames) are counted from the headers before decoding.
    {"PngOverThePixelLimit", Loader::Image, "Image/a.png",
     [] { return MakeZip({{"Image/a.png", PngOfSize(5000, 4000)}}); },
     "5000x4000, over the 16777216-pixel limit"},
    {"GifFramesOverThePixelLimit", Loader::Image, "Image/a.gif",
     [] { return MakeZip({{"Image/a.gif", GifOfFrames(2048, 2048, 8)}}); },
     "2048x2048 x 8 frames, over the 16777216-pixel limit"},
    {"WebPCanvasOverThePixelLimit", Loader::Image, "Image/a.webp",
     [] { return MakeZip({{"Image/a.webp", WebPOfCanvas(8000, 8000)}}); },
     "8000x8000 x 1 frames, over the 16777216-pixel limit"},
};

void PrintTo(const HostileInput& input, std::ostream* os) { *os << input.name; }

class HostileSkin : public ::testing::TestWithParam<HostileInput> {};

} // namespace

// The fixtures' makers make real images, and the limits let through what is at them.
TEST(ImageLoader, ImagesAtThePixelLimitStillLoadWithAllFrames) {
    const std::string zip = MakeZip({{"Image/p.png", PngOfSize(4096, 4096)}, {"Image/g.gif", GifOfFrames(2048, 2048, 4)},
                                     {"Image/w.webp", WebPOfCanvas(64, 48)},
                                     {"Image/s.svg", "<svg width=\"2048\" height=\"2048\"/>"}});
    ASSERT_TRUE(zui::SkinApp::SetResourceZip(zip.data(), zip.size()));
    const struct { const char* name; int width, height; size_t frames; } cases[] = {
        {"Image/p.png", 4096, 4096, 1}, {"Image/g.gif", 2048, 2048, 4}, {"Image/w.webp", 64, 48, 1},
        {"Image/s@200.svg", 4096, 4096, 1}, {"Image/s@201.svg", 0, 0, 0},   // 4116 x 4116: one step over
    };
    for (const auto& c : cases) {
        zui::ImagePtr image = zui::SkinApp::Images().Load(c.name);
        if (!c.frames) {
            EXPECT_FALSE(image) << c.name;
            continue;
        }
        ASSERT_TRUE(image) << c.name;
        EXPECT_EQ(image->Width(), c.width) << c.name;
        EXPECT_EQ(image->Height(), c.height) << c.name;
        EXPECT_EQ(image->Frames().size(), c.frames) << c.name;
    }
    zui::SkinApp::Term();
}

TEST_P(HostileSkin, FailsClearlyInBoundedTimeAndMemory) {
    const HostileInput& input = GetParam();
    const std::string trace = TraceFile();
    ASSERT_FALSE(trace.empty()) << "ZRLSETUP_TRACE_FILE is not set";
    const std::string zip = input.package();
    const size_t traced = ReadFileFrom(trace, 0).size();
    std::string outcome;
    size_t grown = 0;
    {
        Watchdog watch(input.name);
        ASSERT_TRUE(zui::SkinApp::SetResourceZip(zip.data(), zip.size())) << zui::SkinApp::Archive().Error();
        if (input.loader == Loader::Layout) {
            HostileWindow window;
            EXPECT_FALSE(window.Create(nullptr, L"ZuiHostileTest", WS_POPUP, 0)) << "the window was made";
            outcome = Narrow(window.BuildError());
        } else {
            EXPECT_FALSE(zui::SkinApp::Images().Load(input.image)) << "the image was loaded";
            outcome = ReadFileFrom(trace, traced);
            EXPECT_NE(outcome.find(input.image), std::string::npos) << "no trace line names the image: " << outcome;
        }
        grown = watch.Stop();
        zui::SkinApp::Term();
    }
    EXPECT_NE(outcome.find(input.reason), std::string::npos) << outcome;
    EXPECT_LE(grown, kCaseMegabytes) << "private memory grew by " << grown << " MiB";
}

INSTANTIATE_TEST_SUITE_P(Inputs, HostileSkin, ::testing::ValuesIn(kHostileInputs),
                         [](const ::testing::TestParamInfo<HostileInput>& info) { return info.param.name; });
