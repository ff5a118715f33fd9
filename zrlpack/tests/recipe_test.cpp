// Recipe chunks: byte for byte what the 32-bit luac writes, syntax errors with
// the caller's path and line, and the 8-to-4-byte size_t rewrite.
#include "io/fileio.h"
#include "io/utf8path.h"
#include "packerror.h"
#include "recipe/chunkcompiler.h"
#include "recipe/chunkwidth.h"
#include "tempfolder.h"

#include "packerrortext.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <functional>

namespace fs = std::filesystem;
using zrlpack::PackError;
using zrlpack::recipe::CompileChunk;
using zrlpack::recipe::CompileRecipeFile;
using zrlpack::recipe::RewriteChunkFor32Bit;

namespace {

// Runs the reference luac32 in the source's folder, as the installer build does.
std::vector<uint8_t> Luac32(const fs::path& source, const fs::path& outFolder) {
    const fs::path out = outFolder / (source.stem().string() + ".luac");
    const std::string command = "cd '" + source.parent_path().string() + "' && '" ZRLPACK_LUAC32 "' -o '" +
                                out.string() + "' '" + source.filename().string() + "'";
    EXPECT_EQ(std::system(command.c_str()), 0) << command;
    return zrlpack::io::ReadWholeFile(out, out.string());
}

std::vector<fs::path> ReferenceSources() {
    const fs::path root = ZRLPACK_SOURCE_ROOT;
    std::vector<fs::path> sources;
    for (const char* name : {"global_var.lua", "instscript.lua", "uninstscript.lua"})
        sources.push_back(root / "resources/scripts" / name);
    for (const char* name : {"nested.lua", "bom_crlf.lua"})
        sources.push_back(fs::path(ZRLPACK_TEST_DATA) / "recipe" / name);
    return sources;
}

} // namespace

TEST(RecipeChunk, SameBytesAsThe32BitLuac) {
    if (std::string_view(ZRLPACK_LUAC32).empty()) GTEST_SKIP() << "no luac32 in the deps cache";
    const TempFolder temp;
    for (const fs::path& source : ReferenceSources()) {
        const std::vector<uint8_t> reference = Luac32(source, temp.path());
        ASSERT_GT(reference.size(), 18u) << source;
        EXPECT_EQ(CompileRecipeFile(source, source.string()), reference) << source;
        // A dump with 4-byte size_t already is left as it is.
        EXPECT_EQ(RewriteChunkFor32Bit(reference, "x"), reference) << source;
    }
}

TEST(RecipeChunk, SyntaxErrorNamesTheDisplayedPathAndLine) {
    const std::string longName(120, 'n');   // Lua shortens long chunk names in its own messages
    struct Case {
        const char* source;
        std::string chunkName;
        const char* expected;
    } cases[] = {
        {"x = = 1", "instscript.lua", "recipe/instscript.lua:1: unexpected symbol near '='"},
        {"local a = 1\n\nfunction f(x y) end", "instscript.lua", "recipe/instscript.lua:3: ')' expected near 'y'"},
        {"#!/usr/bin/lua\nlocal s = 'open", "instscript.lua", "recipe/instscript.lua:2: unfinished string near <eof>"},
        {"\xEF\xBB\xBFif x then", longName + ".lua", "recipe/instscript.lua:1: 'end' expected near <eof>"},
        {"return 1:2: 3", "a:1: b.lua", "recipe/instscript.lua:1: <eof> expected near ':'"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { CompileChunk(c.source, c.chunkName, "recipe/instscript.lua"); }), c.expected);
}

TEST(RecipeChunk, RefusesBytecodeAndMissingFiles) {
    EXPECT_EQ(zrlpack::test_support::ErrorOf([] { CompileChunk("\x1bLuaR", "global_var.lua", "recipe/global_var.lua"); }),
              "recipe/global_var.lua: is compiled bytecode; give the recipe as Lua source");
    const TempFolder temp;
    EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { CompileRecipeFile(temp.path() / "none.lua", "recipe/none.lua"); }),
              "recipe/none.lua: not found");
}

TEST(RecipeChunk, RecordsTheChunkFileNameAsSource) {
    const std::vector<uint8_t> chunk = CompileChunk("return 1", "uninstscript.lua", "recipe/uninstscript.lua");
    const std::string bytes(chunk.begin(), chunk.end());
    // The source string: its 4-byte length, counting the terminating zero, and the bytes.
    EXPECT_NE(bytes.find(std::string("\x12\0\0\0@uninstscript.lua\0", 22)), std::string::npos);
}

namespace {

// A minimal chunk as a 64-bit host dumps it: one function whose only constant
// is a string of the given declared length (the bytes themselves left out).
std::vector<uint8_t> Dump64WithStringLength(uint64_t length) {
    std::vector<uint8_t> d = {0x1b, 'L', 'u', 'a', 0x52, 0, 1, 4, 8, 4, 8, 0, 0x19, 0x93, '\r', '\n', 0x1a, '\n'};
    auto add32 = [&d](uint32_t v) {
        for (int i = 0; i < 4; ++i) d.push_back(static_cast<uint8_t>(v >> (8 * i)));
    };
    add32(0), add32(0);                 // linedefined, lastlinedefined
    d.insert(d.end(), {0, 1, 2});       // numparams, is_vararg, maxstacksize
    add32(0);                           // no code
    add32(1), d.push_back(4);           // one string constant
    for (int i = 0; i < 8; ++i) d.push_back(static_cast<uint8_t>(length >> (8 * i)));
    return d;
}

} // namespace

TEST(RecipeChunk, RewriteRefusesStringsOver4GiBAndTruncatedDumps) {
    EXPECT_EQ(zrlpack::test_support::ErrorOf([] { RewriteChunkFor32Bit(Dump64WithStringLength(uint64_t(1) << 32), "recipe/big.lua"); }),
              "recipe/big.lua: a string of 4294967295 bytes is too long for the 32-bit installer (at most 4 GiB)");
    EXPECT_EQ(zrlpack::test_support::ErrorOf([] { RewriteChunkFor32Bit(Dump64WithStringLength(3), "recipe/cut.lua"); }),
              "recipe/cut.lua: the Lua compiler's output cannot be read (ends early)");
}
