// Builds a control tree from an XML layout in the skin archive: the layout is
// read by LayoutReader (layoutreader.h); this side makes the controls, the
// window's attributes and its fonts.
#pragma once

#include "control.h"
#include "layoutreader.h"
#include "zipreader.h"

#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace zui {

class SkinPaintManager;

// Makes a control for a class name the toolkit does not know; null to refuse.
using CustomControlFactory = std::function<std::unique_ptr<Control>(const std::wstring& className)>;

// Makes a control of a known class name, or null.
std::unique_ptr<Control> CreateControl(const std::wstring& className);

class LayoutBuilder : private LayoutTarget {
public:
    LayoutBuilder(const ZipArchive& archive, SkinPaintManager& pm) : archive_(archive), pm_(pm) {}
    void SetCustomFactory(CustomControlFactory f) { custom_ = std::move(f); }
    // The root control of the layout, or null with Error() telling why.
    std::unique_ptr<Control> Build(const std::string& skinFile);
    const std::string& Error() const { return error_; }

private:
    void SetWindowAttribute(std::string_view name, std::string_view value) override;
    void AddFont(const LayoutFont& font) override;
    bool BeginControl(std::string_view className) override;
    void SetAttribute(std::string_view name, std::string_view value) override;
    bool TakesChildren() const override;
    void EndControl() override;

    const ZipArchive& archive_;
    SkinPaintManager& pm_;
    CustomControlFactory custom_;
    std::string error_;
    std::vector<std::unique_ptr<Control>> open_;   // controls begun and not yet ended, outermost first
    std::unique_ptr<Control> root_;
};

} // namespace zui
