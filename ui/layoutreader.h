// Reads an XML layout from the skin archive into a LayoutTarget: the window
// element's attributes, Include, Font and the control elements, within the
// build's budgets (skinlimits.h). Plain portable code on UTF-8 text; the
// toolkit's LayoutBuilder is the target that makes controls.
#pragma once

#include "zipreader.h"

#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace zui {

// A Font element.
struct LayoutFont {
    int id = -1;
    std::optional<std::string> face;   // none when the element names no face
    int size = 12;
    bool bold = false, underline = false, italic = false, shared = false;
    bool isDefault = false;
};

// Receives a layout as it is read. Texts are UTF-8.
class LayoutTarget {
public:
    virtual ~LayoutTarget() = default;
    virtual void SetWindowAttribute(std::string_view name, std::string_view value) = 0;
    virtual void AddFont(const LayoutFont& font) = 0;
    // A control begins inside the one begun last and not yet ended (none: it is
    // the root). False refuses the class, and the read fails.
    virtual bool BeginControl(std::string_view className) = 0;
    // An attribute of the control begun last.
    virtual void SetAttribute(std::string_view name, std::string_view value) = 0;
    // Whether the control begun last holds child controls.
    virtual bool TakesChildren() const = 0;
    virtual void EndControl() = 0;
};

class LayoutReader {
public:
    LayoutReader(const ZipArchive& archive, LayoutTarget& target) : archive_(archive), target_(target) {}
    // Reads the layout file and what it includes into the target; false with
    // Error() telling why. The root control is the window's first control element.
    bool Read(const std::string& skinFile);
    const std::string& Error() const { return error_; }

private:
    // Reads an XML file of the layout, charged to the build's byte budget.
    bool ReadXml(const std::string& file, std::vector<uint8_t>& bytes);
    bool Include(const std::string& file, int depth);
    bool ReadControl(const void* node, int depth);

    const ZipArchive& archive_;
    LayoutTarget& target_;
    std::string error_;
    // What this build has spent of its budgets (ui/skinlimits.h).
    size_t xmlBytes_ = 0;
    int includes_ = 0;
    int controls_ = 0;
};

} // namespace zui
