// Skin packages: the same bytes as scripts/pack_skin.py for the product's skins
// and for a fixture with the awkward cases, fnmatch patterns, and the limits of
// the installer's skin reader.
#include "io/fileio.h"
#include "io/utf8path.h"
#include "packerror.h"
#include "skin/pathpattern.h"
#include "skin/skinpacker.h"
#include "tempfolder.h"

#include "packerrortext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>

namespace fs = std::filesystem;
using zrlpack::PackError;
using zrlpack::skin::MatchesPattern;
using zrlpack::skin::PackSkin;

namespace {

// The source tree's root, from the build's ZRLPACK_SOURCE_ROOT definition; the product skins and
// scripts/pack_skin.py are found under it.
const std::string kSourceRoot = ZRLPACK_SOURCE_ROOT;

// Runs the reference script with each exclude as its own --exclude option, then the folders in
// order, then the target, and returns the target's bytes; a nonzero exit is recorded as a test
// failure but the target is still read.
std::vector<uint8_t> PackSkinPy(const std::vector<std::string>& folders, const std::vector<std::string>& excludes,
                                const fs::path& target) {
    // ZRLPACK_PYTHON3 is a string literal joined to its neighbours at compile time; each argument
    // is single-quoted for the shell that std::system starts.
    std::string command = "'" ZRLPACK_PYTHON3 "' '" + kSourceRoot + "/scripts/pack_skin.py'";
    for (const std::string& pattern : excludes) command += " --exclude '" + pattern + "'";
    for (const std::string& folder : folders) command += " '" + folder + "'";
    command += " '" + target.string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return zrlpack::io::ReadWholeFile(target, target.string());
}

// Creates any missing parent folders first; binary mode writes the text byte for byte, with no
// newline translation.
void WriteFile(const fs::path& path, std::string_view text) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << text;
}

// Two folders with what the walk must get right: hidden files and folders, a
// folder with only hidden files, nested and non-ASCII names, an empty file, a
// file the second folder replaces, and files for the exclude patterns.
std::vector<std::string> MakeFixture(const fs::path& root) {
    const fs::path a = root / "a", b = root / "b";
    WriteFile(a / "font.xml", "<Fonts/>\n");
    WriteFile(a / "Image/Logo.svg", std::string(5000, 'x') + "<svg/>");
    WriteFile(a / "Image/BkViewInit.png", "init");
    WriteFile(a / "Image/Deep/Er/icon.png", "deep");
    WriteFile(a / "Image/.DS_Store", "hidden");
    WriteFile(a / ".git/config", "hidden folder");
    WriteFile(a / "Only/.keep", "");
    WriteFile(a / "Layout/empty.xml", "");
    WriteFile(a / "Layout/main.xml", "<Window a=\"first\"/>");
    WriteFile(b / "Layout/main.xml", "<Window a=\"second\"/>");
    // PathFromUtf8 turns the UTF-8 literal into a native path instead of leaving the bytes to be
    // read in the narrow encoding.
    WriteFile(b / zrlpack::io::PathFromUtf8("Image/Fläche-图.png"), "wide");
    // Matched by the fixture case's exclude Image/Bk[0-9].png, as Image/BkViewInit.png is by
    // Image/BkViewInit*.
    WriteFile(b / "Image/Bk1.png", "excluded by a set");
    // Folder a comes first and b second, so b's Layout/main.xml is the one that replaces a's.
    return {(a).string(), (b).string()};
}

} // namespace

TEST(SkinPackage, SameBytesAsPackSkinPy) {
    // With an empty interpreter path there is nothing to run the reference script with.
    if (std::string_view(ZRLPACK_PYTHON3).empty()) GTEST_SKIP() << "no python3";
    const TempFolder temp;
    // The installer's skin; the product uninstaller's merge and excludes
    // (resources/product/CMakeLists.txt); the fixture.
    const std::vector<std::string> uninstallerExcludes = {"Image/BkViewInit*", "Image/BkViewComplete*",
        "Image/InstallBk*", "Image/BkPath.svg", "Image/BtnSelectPath.svg", "Image/EditPathBk.svg"};
    // Each case packs its folders in the listed order with its excludes; the third case builds the
    // fixture in the temp folder when the array is initialized.
    const struct {
        std::vector<std::string> folders, excludes;
    } cases[] = {
        {{kSourceRoot + "/resources/skin"}, {}},
        {{kSourceRoot + "/resources/skin", kSourceRoot + "/resources/uninstall-skin"}, uninstallerExcludes},
        {MakeFixture(temp.path()), {"Image/BkViewInit*", "Image/Bk[0-9].png"}},
    };
    for (const auto& c : cases) {
        // Every case writes the same reference.zip in the temp folder, replacing the previous
        // case's output.
        const std::vector<uint8_t> reference = PackSkinPy(c.folders, c.excludes, temp.path() / "reference.zip");
        // 22 bytes is a ZIP's end-of-central-directory record alone, so a larger file shows the
        // script packed something before the bytes are compared.
        ASSERT_GT(reference.size(), 22u) << c.folders.front();
        // Compared as whole byte vectors, so every header and data byte must agree with the
        // script's output.
        EXPECT_EQ(PackSkin(c.folders, c.excludes), reference) << c.folders.front();
    }
}

TEST(SkinPackage, PatternsMatchAsFnmatchcase) {
    // Expected values from Python's fnmatch.fnmatchcase(path, pattern).
    const struct {
        const char* pattern;
        const char* path;
        bool matches;
    } cases[] = {
        {"Image/Bk*", "Image/BkView.png", true},   {"Image/Bk*", "Image/sub/Bk.png", false},
        {"Image/Bk*", "Image/Bk/x.png", true},     {"*.svg", "Image/a.svg", true},
        {"Image/?.png", "Image/ab.png", false},    {"Image/?.png", "Image/\xC3\xA9.png", true},
        {"[!a]*", "abc", false},                   {"[!a]*", "bc", true},
        {"[]]x", "]x", true},                      {"[z-a]", "b", false},
        {"[!z-a]", "b", true},                     {"[a-]", "-", true},
        {"[a-c-e]", "-", true},                    {"[a-c-e]", "d", false},
        {"a[", "a[", true},                        {"a[*", "a[bc", true},
        {"a\\b", "a\\b", true},                    {"**a", "xa", true},
        {"*", "", true},                           {"?", "", false},
        {"Layout/*.xml", "Layout/x.XML", false},   {"[\xC3\xA9-\xC3\xAA]", "\xC3\xAA", true},
        {"*a*b", "xaxbxb", true},                  {"*a*b", "xaxbx", false},
    };
    // For example, '*' crosses '/', so Image/Bk* matches Image/Bk/x.png, but Image/sub/Bk.png
    // fails at the literal Image/Bk; '?' takes the two UTF-8 bytes of é as one character; and
    // [z-a] is an empty range that matches nothing.
    for (const auto& c : cases) EXPECT_EQ(MatchesPattern(c.pattern, c.path), c.matches) << c.pattern << " " << c.path;
}

TEST(SkinPackage, RefusesMissingFoldersAndWhatTheInstallerWouldRefuse) {
    const TempFolder temp;
    const fs::path& root = temp.path();
    EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { PackSkin({(root / "none").string()}, {}); }), (root / "none").string() + ": no such folder");

    const fs::path svg = root / "svg/Image/Big.svg";
    // (1 << 20) + 1 = 1048577 bytes, one byte past the 1 MiB the installer draws.
    WriteFile(svg, std::string((1u << 20) + 1, ' '));
    EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { PackSkin({(root / "svg").string()}, {}); }),
              svg.string() + ": an SVG of 1048577 bytes; the installer draws SVGs of at most 1 MiB");
    // Excluded, it is no longer a problem.
    EXPECT_NO_THROW(PackSkin({(root / "svg").string()}, {"*.svg"}));

    const fs::path huge = root / "huge/Image/Huge.png";
    // An empty file is created first so resize_file can extend it to (32 << 20) + 1 = 33554433
    // bytes, one past the 32 MiB limit.
    WriteFile(huge, "");
    fs::resize_file(huge, (32u << 20) + 1);   // sparse: refused by its size before it is read
    EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { PackSkin({(root / "huge").string()}, {}); }),
              huge.string() + ": 33554433 bytes; the installer reads skin files of at most 32 MiB");
}
