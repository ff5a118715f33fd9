// zrlpack.json: the JSON reader's values and error positions, and the project
// model's keys, defaults, paths and messages.
#include "packerror.h"
#include "project/jsonreader.h"
#include "project/project.h"
#include "tempfolder.h"

#include "packerrortext.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using zrlpack::PackError;
using zrlpack::project::JsonValue;
using zrlpack::project::LoadProject;
using zrlpack::project::ParseJson;
using zrlpack::project::ParseProject;

namespace {

// Returns the text of the error ParseJson throws, so the cases compare whole messages, file name
// prefix included.
std::string JsonError(std::string_view text) {
    return zrlpack::test_support::ErrorOf([&] { ParseJson(text, "zrlpack.json"); });
}

} // namespace

TEST(JsonReader, ReadsValuesWithTheirPositions) {
    const JsonValue doc = ParseJson("\xEF\xBB\xBF{\"s\": \"a\\u00e9\\ud83d\\ude00\\n\\\"\\/\\\\\",\n"
                                    " \"n\": [-0.5e2, 0, 1E+3, 12.25],\n"
                                    " \"k\": [true, false, null, {}, []]}",
                                    "x.json");
    ASSERT_EQ(doc.kind, JsonValue::Kind::kObject);
    ASSERT_EQ(doc.members.size(), 3u);
    EXPECT_EQ(doc.members[0].key, "s");
    EXPECT_EQ(doc.members[0].value.text, "a\xC3\xA9\xF0\x9F\x98\x80\n\"/\\");
    const JsonValue& numbers = doc.members[1].value;
    ASSERT_EQ(numbers.items.size(), 4u);
    EXPECT_EQ(numbers.items[0].number, -50);
    EXPECT_EQ(numbers.items[2].number, 1000);
    EXPECT_EQ(numbers.items[3].number, 12.25);
    EXPECT_EQ(numbers.items[3].line, 2);
    EXPECT_EQ(numbers.items[3].column, 25);
    // A member's position is that of its key: column 2 is the quote of "k" after the leading
    // space.
    EXPECT_EQ(doc.members[2].line, 3);
    EXPECT_EQ(doc.members[2].column, 2);
    const JsonValue& kinds = doc.members[2].value;
    ASSERT_EQ(kinds.items.size(), 5u);
    EXPECT_TRUE(kinds.items[0].boolean);
    EXPECT_EQ(kinds.items[1].kind, JsonValue::Kind::kBool);
    EXPECT_FALSE(kinds.items[1].boolean);
    EXPECT_EQ(kinds.items[2].kind, JsonValue::Kind::kNull);
    EXPECT_EQ(kinds.items[3].kind, JsonValue::Kind::kObject);
    EXPECT_EQ(kinds.items[4].kind, JsonValue::Kind::kArray);
}

TEST(JsonReader, ErrorsNameLineAndColumn) {
    const struct {
        std::string text;
        const char* expected;
    } cases[] = {
        {"", "1:1: expected a value, found the end of the document"},
        {"{\n  \"a\": 1\n  \"b\": 2}", "3:3: expected ',' or '}'"},
        {"{\"\xC3\xA9\": 1 x}", "1:9: expected ',' or '}'"},    // columns count characters
        {"{\"a\": 1,}", "1:9: expected a key in double quotes"},
        {"{\"a\" 1}", "1:6: expected ':'"},
        {"[1 2]", "1:4: expected ',' or ']'"},
        {"[1,]", "1:4: expected a value"},
        {"[] x", "1:4: expected the end of the document"},
        {"tru", "1:1: expected a value"},
        {"01", "1:2: a number may not start with 0"},
        {"-", "1:2: expected a digit"},
        {"1.", "1:3: expected a digit after '.'"},
        {"1e+", "1:4: expected a digit in the exponent"},
        {"[1e999]", "1:2: number out of range"},
        {"\"abc", "1:5: unterminated string"},
        {"\"a\tb\"", "1:3: control character in a string (write it as an escape)"},
        {"\"\\x\"", "1:2: invalid escape in a string"},
        {"\"\\u12G4\"", "1:6: expected four hex digits after \\u"},
        {"\"\\ud800\"", "1:2: unpaired surrogate in \\u escape"},
        {"\"\\udc00\"", "1:2: unpaired surrogate in \\u escape"},
        {"\"\\ud800\\u0041\"", "1:2: unpaired surrogate in \\u escape"},
        {"\"\xFF\"", "1:2: invalid UTF-8"},
        {"\"\xED\xA0\x80\"", "1:2: invalid UTF-8"},              // a surrogate written as UTF-8
        {"\"\xC0\xAF\"", "1:2: invalid UTF-8"},                  // overlong
        {"{\"a\": 1,\n \"a\": 2}", "2:2: duplicate key \"a\" (first at line 1)"},
        {std::string(65, '['), "1:65: nested deeper than 64 levels"},
    };
    // Each message is the file name, then line:column, then the text. Missing-key errors in the
    // project model carry no position.
    for (const auto& c : cases) EXPECT_EQ(JsonError(c.text), std::string("zrlpack.json:") + c.expected) << c.text;
    // Exactly 64 nested arrays parse, while 65 fail at the 65th '[', so the depth limit is
    // inclusive.
    EXPECT_NO_THROW(ParseJson(std::string(64, '[') + std::string(64, ']'), "zrlpack.json"));
}

namespace {

const char* const kMinimal = R"({"name": "Tarnwick", "version": "2.4", "publisher": "Tarnwick Ltd",
 "copyright": "", "description": "Tarnwick Setup", "icon": "art/setup.ico", "output": "out/Setup.exe")";

// "/p" is the project folder that relative paths are resolved against.
std::string ProjectError(const std::string& json) {
    return zrlpack::test_support::ErrorOf([&] { ParseProject(json, "/p", "zrlpack.json"); });
}

} // namespace

TEST(ProjectFile, ReadsFieldsDefaultsAndPaths) {
    // Relative icon and output paths join "/p". Payload, recipe and skin, not given, default to
    // folders of those names under "/p", and "2.4" is padded with zeros to four numbers.
    const auto minimal = ParseProject(std::string(kMinimal) + "}", "/p", "zrlpack.json");
    EXPECT_EQ(minimal.name, "Tarnwick");
    EXPECT_EQ(minimal.version, "2.4");
    EXPECT_EQ(minimal.versionNumbers, (std::array<uint16_t, 4>{2, 4, 0, 0}));
    EXPECT_EQ(minimal.copyright, "");
    EXPECT_EQ(minimal.icon, fs::path("/p/art/setup.ico"));
    EXPECT_EQ(minimal.output, fs::path("/p/out/Setup.exe"));
    EXPECT_EQ(minimal.payload, fs::path("/p/payload"));
    EXPECT_EQ(minimal.recipe, fs::path("/p/recipe"));
    EXPECT_EQ(minimal.skin, fs::path("/p/skin"));
    EXPECT_FALSE(minimal.statHost);
    EXPECT_FALSE(minimal.sign);

    const auto full = ParseProject(R"({"name": "Tarnwick", "version": "65535.0.1.17", "publisher": "Tarnwick Ltd",
        "copyright": "(c) Tarnwick Ltd", "description": "Tarnwick Setup", "icon": "/art/setup.ico",
        "output": "out/Setup.exe", "payload": "../build/stage", "recipe": "/abs/recipe", "skin": "skins/./blue",
        "statHost": "stats.example.com:8080", "sign": "sign-tool --in {file}"})", "/p", "zrlpack.json");
    // Absolute paths are kept as given.
    EXPECT_EQ(full.icon, fs::path("/art/setup.ico"));
    EXPECT_EQ(full.payload, fs::path("/build/stage"));
    EXPECT_EQ(full.recipe, fs::path("/abs/recipe"));
    EXPECT_EQ(full.skin, fs::path("/p/skins/blue"));
    EXPECT_EQ(full.statHost, "stats.example.com:8080");
    EXPECT_EQ(full.sign, "sign-tool --in {file}");
    // 65535 is the largest part accepted, since each part is a uint16_t.
    EXPECT_EQ(full.versionNumbers, (std::array<uint16_t, 4>{65535, 0, 1, 17}));
}

TEST(ProjectFile, ErrorsPointAtTheKeyOrValue) {
    const std::string known = "name, version, publisher, copyright, description, icon, output, payload, recipe, "
                              "skin, statHost, sign";
    const struct {
        std::string json;
        std::string expected;
    } cases[] = {
        {"[]", "zrlpack.json:1:1: the project must be a JSON object"},
        {std::string(kMinimal) + ",\n \"nmae\": \"x\"}", "zrlpack.json:3:2: unknown key \"nmae\"; known keys: " + known},
        {std::string(kMinimal) + ", \"skin\": 3}", "zrlpack.json:2:112: \"skin\" must be a string"},
        {std::string(kMinimal) + ", \"skin\": \"\"}", "zrlpack.json:2:112: \"skin\" must not be empty"},
        {std::string(kMinimal) + ", \"skin\": \"a\\u0000b\"}", "zrlpack.json:2:112: \"skin\" holds a NUL character"},
        {std::string(kMinimal) + ", \"sign\": \"sign-tool\"}",
         "zrlpack.json:2:112: \"sign\" must hold {file} where the installer's path goes"},
        {R"({"name": "T"})", "zrlpack.json: missing \"version\"; required keys: name, version, publisher"},
    };
    for (const auto& c : cases) EXPECT_EQ(ProjectError(c.json), c.expected) << c.json;

    for (const char* version : {"", "1.2.3.4.5", "1..2", "1.65536", "v1", "1.-2", "1.2 "}) {
        std::string json = kMinimal;
        json.replace(json.find("\"2.4\""), 5, std::string("\"") + version + "\"");
        // An empty version gets the generic empty-string message instead of the format message.
        const std::string expected = *version ? "zrlpack.json:1:33: version \"" + std::string(version) +
                                                    "\" must be one to four numbers from 0 to 65535 joined by dots"
                                              : "zrlpack.json:1:33: \"version\" must not be empty";
        EXPECT_EQ(ProjectError(json + "}"), expected) << version;
    }
}

TEST(ProjectFile, LoadsFromTheProjectFolder) {
    const TempFolder temp;
    const fs::path dir = temp.path() / "product";
    // Before the folder exists the message names the full path of zrlpack.json inside it.
    EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { LoadProject(dir.string()); }), dir.string() + "/zrlpack.json: not found");
    fs::create_directories(dir);
    // The temporary stream is closed at the end of the statement, so the file is complete before
    // LoadProject reads it.
    std::ofstream(dir / "zrlpack.json", std::ios::binary) << kMinimal << ",\n\"recipe\": \"scripts\"}";
    const auto project = LoadProject(dir.string());
    EXPECT_EQ(project.dir, dir);
    EXPECT_EQ(project.recipe, dir / "scripts");
    std::ofstream(dir / "zrlpack.json", std::ios::binary) << kMinimal << "\n\"recipe\": \"scripts\"}";
    EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { LoadProject(dir.string()); }), dir.string() + "/zrlpack.json:3:1: expected ',' or '}'");
}
