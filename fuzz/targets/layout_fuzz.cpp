// Layout XML as the toolkit reads it: the window's attributes, Include (with
// its budgets), Font and the control tree, from a package made of the input's
// files (storedzip.h: "Layout/Layout.xml" first, more after "#@file NAME" lines).
// The target takes every class as a container, so the reader's depth and
// count budgets are what stops a tree; attribute values go through the
// rectangle rule the controls use.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "layoutreader.h"
#include "rectvalue.h"
#include "skinlimits.h"
#include "storedzip.h"

namespace {

class CheckingTarget final : public zui::LayoutTarget {
public:
    void SetWindowAttribute(std::string_view, std::string_view) override {}
    void AddFont(const zui::LayoutFont&) override { ++fonts_; }
    bool BeginControl(std::string_view className) override {
        if (className == "Refused") return false;
        ++open_;
        ++controls_;
        if (open_ > zui::limits::kMaxControlDepth + 1 || controls_ > zui::limits::kMaxControls) std::abort();
        return true;
    }
    void SetAttribute(std::string_view, std::string_view value) override {
        if (open_ <= 0) std::abort();
        RECT r{};
        const std::string text(value);
        zui::ParseLtrb(text.c_str(), r);
    }
    bool TakesChildren() const override { return true; }
    void EndControl() override {
        if (--open_ < 0) std::abort();
    }
    int Open() const { return open_; }
    int Controls() const { return controls_; }

private:
    int open_ = 0;
    int controls_ = 0;
    int fonts_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::vector<uint8_t> zip = fuzz::StoredZip(fuzz::SplitFiles(data, size, "Layout/Layout.xml"));
    zui::ZipArchive archive;
    if (!archive.Open(zip.data(), zip.size())) return 0;
    CheckingTarget target;
    zui::LayoutReader reader(archive, target);
    const bool read = reader.Read("Layout/Layout.xml");
    if (read && (target.Open() != 0 || target.Controls() == 0)) std::abort();   // a read tree is whole
    if (!read && reader.Error().empty()) std::abort();                          // a failure says why
    return 0;
}
