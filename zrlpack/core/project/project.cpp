/*
 * Turns zrlpack.json into a Project in two passes. ParseJson builds the tree, then ProjectReader
 * checks every top-level member against kKeys and indexes the string values by key. ParseProject
 * reads each field from that index, applies defaults, resolves paths against the project folder,
 * and validates the version and the sign command. LoadProject only reads the file and passes its
 * bytes, folder and UTF-8 path on.
 */
#include "project/project.h"

#include "io/fileio.h"
#include "io/utf8path.h"
#include "packerror.h"
#include "project/jsonreader.h"

#include <charconv>
#include <map>

namespace zrlpack::project {
namespace {

struct KeyRule {
    std::string_view key;
    bool required;
    bool mayBeEmpty;
};

// Each entry states whether the key must appear and whether an empty string is allowed; keys not
// listed here are rejected. Because mayBeEmpty is false for statHost and sign, either of them is
// never empty when present.
constexpr KeyRule kKeys[] = {
    {"name", true, false},       {"version", true, false},    {"publisher", true, false},
    {"copyright", false, true},  {"description", false, true}, {"icon", false, false},
    {"output", false, false},     {"payload", false, false},   {"recipe", false, false},
    {"skin", false, false},      {"statHost", false, false},  {"sign", false, false},
};

// Joins the keys in table order with ", ", either all of them or only the required ones, for use
// in error messages.
std::string KnownKeys(bool requiredOnly) {
    std::string list;
    for (const KeyRule& rule : kKeys) {
        if (requiredOnly && !rule.required) continue;
        list += (list.empty() ? "" : ", ") + std::string(rule.key);
    }
    return list;
}

class ProjectReader {
public:
    ProjectReader(const JsonValue& root, const std::string& displayName) : displayName_(displayName) {
        if (root.kind != JsonValue::Kind::kObject) Fail(root, "the project must be a JSON object");
        // Members are checked in document order, so the first offending member is the one
        // reported.
        for (const JsonMember& member : root.members) {
            const KeyRule* rule = Rule(member.key);
            if (!rule) {
                throw PackError(JsonPosition(displayName_, member.line, member.column) + "unknown key \"" +
                                member.key + "\"; known keys: " + KnownKeys(false));
            }
            const JsonValue& value = member.value;
            if (value.kind != JsonValue::Kind::kString) Fail(value, "\"" + member.key + "\" must be a string");
            if (value.text.find('\0') != std::string::npos) Fail(value, "\"" + member.key + "\" holds a NUL character");
            if (value.text.empty() && !rule->mayBeEmpty) Fail(value, "\"" + member.key + "\" must not be empty");
            // Stores pointers into root, which must outlive the reader. ParseJson has already
            // rejected duplicate keys, so no entry is overwritten.
            values_[member.key] = &value;
        }
        // Missing keys are checked only after all members. The message carries no line or column
        // because there is no value to point at.
        for (const KeyRule& rule : kKeys) {
            if (rule.required && !values_.count(std::string(rule.key))) {
                throw PackError(displayName_ + ": missing \"" + std::string(rule.key) + "\"; required keys: " +
                                KnownKeys(true));
            }
        }
    }

    const JsonValue* Find(const std::string& key) const {
        const auto it = values_.find(key);
        return it == values_.end() ? nullptr : it->second;
    }
    // An absent key gives the fallback; Optional is the call that tells absence apart from a
    // value.
    std::string Text(const std::string& key, const std::string& fallback = "") const {
        const JsonValue* value = Find(key);
        return value ? value->text : fallback;
    }
    std::optional<std::string> Optional(const std::string& key) const {
        const JsonValue* value = Find(key);
        return value ? std::optional<std::string>(value->text) : std::nullopt;
    }

    [[noreturn]] void Fail(const JsonValue& at, const std::string& message) const {
        throw PackError(JsonPosition(displayName_, at.line, at.column) + message);
    }

private:
    static const KeyRule* Rule(std::string_view key) {
        for (const KeyRule& rule : kKeys)
            if (rule.key == key) return &rule;
        return nullptr;
    }

    const std::string& displayName_;
    std::map<std::string, const JsonValue*> values_;
};

// "2", "2.4", "2.4.0" or "2.4.0.17": what a VERSIONINFO's four 16-bit parts hold.
std::optional<std::array<uint16_t, 4>> VersionNumbers(std::string_view text) {
    // Each part goes through from_chars straight into uint16_t. A part above 65535, a sign, an
    // empty part or trailing characters therefore fail. "2.4" gives {2, 4, 0, 0}, and a fifth part
    // fails at the check on the next loop.
    std::array<uint16_t, 4> numbers{};
    size_t part = 0;
    for (;;) {
        if (part == numbers.size()) return std::nullopt;
        const size_t dot = text.find('.');
        const std::string_view digits = text.substr(0, dot);
        const auto [end, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), numbers[part]);
        if (digits.empty() || ec != std::errc() || end != digits.data() + digits.size()) {
            return std::nullopt;
        }
        ++part;
        if (dot == std::string_view::npos) return numbers;
        text.remove_prefix(dot + 1);
    }
}

} // namespace

Project ParseProject(std::string_view json, const std::filesystem::path& dir, const std::string& displayName) {
    const JsonValue root = ParseJson(json, displayName);
    const ProjectReader reader(root, displayName);
    // A key that is absent and has no default gives an empty path.
    const auto path = [&](const std::string& key, const std::string& fallback) {
        const std::string text = reader.Text(key, fallback);
        // Relative values are joined to dir and normalized lexically, so "art/../setup.ico"
        // becomes <dir>/setup.ico. An absolute value replaces dir, following path's operator/.
        return text.empty() ? std::filesystem::path() : (dir / io::PathFromUtf8(text)).lexically_normal();
    };

    Project project;
    project.dir = dir;
    project.name = reader.Text("name");
    project.version = reader.Text("version");
    const auto numbers = VersionNumbers(project.version);
    if (!numbers) {
        // Find cannot return null here, because the reader has already required version.
        reader.Fail(*reader.Find("version"), "version \"" + project.version +
                                                 "\" must be one to four numbers from 0 to 65535 joined by dots");
    }
    project.versionNumbers = *numbers;
    project.publisher = reader.Text("publisher");
    project.copyright = reader.Text("copyright");
    project.description = reader.Text("description");
    project.icon = path("icon", "");
    project.output = path("output", "");
    // These three default to a folder of the same name beside zrlpack.json.
    project.payload = path("payload", "payload");
    project.recipe = path("recipe", "recipe");
    project.skin = path("skin", "skin");
    project.statHost = reader.Optional("statHost");
    project.sign = reader.Optional("sign");
    // The placeholder is only checked here, not replaced.
    if (project.sign && project.sign->find("{file}") == std::string::npos) {
        reader.Fail(*reader.Find("sign"), "\"sign\" must hold {file} where the installer's path goes");
    }
    return project;
}

Project LoadProject(const std::string& dir) {
    const std::filesystem::path folder = io::PathFromUtf8(dir);
    const std::filesystem::path file = folder / "zrlpack.json";
    const std::string displayName = io::PathToUtf8(file);
    // The file's UTF-8 path also serves as the display name, so every message about the project
    // starts with it.
    const std::vector<uint8_t> bytes = io::ReadWholeFile(file, displayName);
    return ParseProject(std::string_view(reinterpret_cast<const char*>(bytes.data()), bytes.size()), folder,
                        displayName);
}

} // namespace zrlpack::project
