// XML layout reading with pugixml.
#include "layoutreader.h"

#include "skinlimits.h"

#include <pugixml.hpp>

namespace zui {
namespace {

// A missing id gives -1, a missing size 12, and missing flags false. The face is set whenever a
// name attribute exists, even an empty one.
LayoutFont ReadFont(const pugi::xml_node& node) {
    LayoutFont font;
    font.id = node.attribute("id").as_int(-1);
    if (auto face = node.attribute("name")) font.face = face.value();
    font.size = node.attribute("size").as_int(12);
    font.bold = node.attribute("bold").as_bool();
    font.underline = node.attribute("underline").as_bool();
    font.italic = node.attribute("italic").as_bool();
    font.shared = node.attribute("shared").as_bool();
    font.isDefault = node.attribute("default").as_bool();
    return font;
}

} // namespace

// Bytes add up over every file of one Read. The check comes after reading, so the file that
// crosses the limit is read and then refused. The limit is shown in MiB by shifting right by 20.
bool LayoutReader::ReadXml(const std::string& file, std::vector<uint8_t>& bytes) {
    std::string why;
    if (!archive_.Read(file, bytes, &why)) {
        error_ = "cannot read " + file + ": " + why;
        return false;
    }
    xmlBytes_ += bytes.size();
    if (xmlBytes_ > limits::kMaxLayoutBytes) {
        error_ = file + " brings the layout's XML over the " + std::to_string(limits::kMaxLayoutBytes >> 20) +
                 " MiB layout limit";
        return false;
    }
    return true;
}

// Font elements and window attributes of an included file; controls there are not taken.
bool LayoutReader::Include(const std::string& file, int depth) {
    // Includes fan out (a file may include another many times), so their
    // number is budgeted per build as well as their depth.
    if (++includes_ > limits::kMaxIncludes) {
        // The count goes up before the depth check, so an include refused for depth still uses up
        // budget.
        error_ = std::string("more than ") + std::to_string(limits::kMaxIncludes) + " includes (at " + file + ")";
        return false;
    }
    // Includes listed directly under Window are depth 0, and each nested Include adds one.
    if (depth > limits::kMaxIncludeDepth) {
        error_ = std::string("includes nested more than ") + std::to_string(limits::kMaxIncludeDepth) + " deep (at " +
                 file + ")";
        return false;
    }
    std::vector<uint8_t> bytes;
    if (!ReadXml(file, bytes)) return false;
    pugi::xml_document doc;
    if (!doc.load_buffer(bytes.data(), bytes.size())) {
        error_ = "bad XML in " + file;
        return false;
    }
    // Only direct children of the included file's root element are looked at. Elements other than
    // Font and Include are ignored, which is why controls there have no effect.
    for (pugi::xml_node node : doc.document_element().children()) {
        const std::string name = node.name();
        if (name == "Font") {
            target_.AddFont(ReadFont(node));
        } else if (name == "Include") {
            if (!Include(node.attribute("source").value(), depth + 1)) return false;
        }
    }
    return true;
}

bool LayoutReader::ReadControl(const void* raw, int depth) {
    // raw points at a pugi::xml_node owned by the caller's loop.
    const pugi::xml_node& node = *static_cast<const pugi::xml_node*>(raw);
    // The root control is depth 0, and depth is checked before the control counts toward the
    // total.
    if (depth > limits::kMaxControlDepth) {
        error_ = std::string("controls nested more than ") + std::to_string(limits::kMaxControlDepth) + " deep";
        return false;
    }
    // The control count runs across the whole read, not per subtree.
    if (++controls_ > limits::kMaxControls) {
        error_ = std::string("more than ") + std::to_string(limits::kMaxControls) + " controls";
        return false;
    }
    if (!target_.BeginControl(node.name())) {
        error_ = "unknown control class " + std::string(node.name());
        return false;
    }
    // All attributes reach the control in document order, before any of its children are begun.
    for (pugi::xml_attribute a : node.attributes()) target_.SetAttribute(a.name(), a.value());
    // Child elements of a control that is not a container are skipped unread and not counted.
    if (target_.TakesChildren()) {
        for (pugi::xml_node child : node.children()) {
            if (child.type() != pugi::node_element) continue;
            if (!ReadControl(&child, depth + 1)) return false;
        }
    }
    // EndControl is skipped on failure. The controls still open are then the builder's to discard.
    target_.EndControl();
    return true;
}

bool LayoutReader::Read(const std::string& skinFile) {
    // Budgets and the error reset on every Read, so one reader can be reused.
    xmlBytes_ = 0;
    includes_ = 0;
    controls_ = 0;
    error_.clear();
    std::vector<uint8_t> bytes;
    if (!ReadXml(skinFile, bytes)) return false;
    pugi::xml_document doc;
    pugi::xml_parse_result parsed = doc.load_buffer(bytes.data(), bytes.size());
    if (!parsed) {
        error_ = std::string("bad XML: ") + parsed.description();
        return false;
    }
    // Only a top-level element named Window is accepted.
    pugi::xml_node window = doc.child("Window");
    if (!window) {
        error_ = "no Window element";
        return false;
    }

    // Window attributes reach the target before any include, font or control.
    for (pugi::xml_attribute a : window.attributes()) target_.SetWindowAttribute(a.name(), a.value());
    bool haveRoot = false;
    for (pugi::xml_node node : window.children()) {
        if (node.type() != pugi::node_element) continue;
        const std::string name = node.name();
        if (name == "Include") {
            if (!Include(node.attribute("source").value(), 0)) return false;
        } else if (name == "Font") {
            target_.AddFont(ReadFont(node));
        } else if (!haveRoot) {
            if (!ReadControl(&node, 0)) return false;
            haveRoot = true;
        }
    }
    if (!haveRoot) {
        error_ = "the layout has no control";
        return false;
    }
    return true;
}

} // namespace zui
