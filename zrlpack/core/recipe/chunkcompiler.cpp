#include "recipe/chunkcompiler.h"

#include "io/fileio.h"
#include "io/utf8path.h"
#include "packerror.h"
#include "recipe/chunkwidth.h"

extern "C" {
#include <lauxlib.h>
#include <lua.h>
}

#include <charconv>
#include <memory>
#include <new>

namespace zrlpack::recipe {
namespace {

struct LuaStateCloser {
    void operator()(lua_State* L) const { lua_close(L); }
};
using LuaState = std::unique_ptr<lua_State, LuaStateCloser>;

LuaState NewLuaState() {
    LuaState L(luaL_newstate());
    if (!L) throw std::bad_alloc();
    return L;
}

// The text luaL_loadfile hands the parser: without a UTF-8 byte order mark, and
// with a first line starting with '#' replaced by an empty one so line numbers
// stay right.
std::string SourceAsLuacReadsIt(std::string_view source) {
    constexpr std::string_view kBom = "\xEF\xBB\xBF";
    if (source.starts_with(kBom)) source.remove_prefix(kBom.size());
    std::string text;
    if (source.starts_with('#')) {
        const size_t newline = source.find('\n');
        source.remove_prefix(newline == std::string_view::npos ? source.size() : newline + 1);
        text = "\n";
    }
    text.append(source);
    return text;
}

// Lua formats a syntax error as "<chunk id>:<line>: <message>", the chunk id
// shortened for long names. Loading again under the name "=" gives the id "",
// so the line and message can be taken apart and put after the caller's path.
std::string SyntaxError(const std::string& text, const std::string& displayPath) {
    LuaState L = NewLuaState();
    if (luaL_loadbufferx(L.get(), text.data(), text.size(), "=", "t") == LUA_ERRMEM) {
        throw std::bad_alloc();
    }
    const std::string message = lua_tostring(L.get(), -1) ? lua_tostring(L.get(), -1) : "cannot be compiled";
    int line = 0;
    if (message.starts_with(':')) {
        const char* begin = message.data() + 1;
        const char* end = message.data() + message.size();
        const auto [after, ec] = std::from_chars(begin, end, line);
        if (ec == std::errc() && std::string_view(after, end - after).starts_with(": ")) {
            return displayPath + ":" + std::string(begin, after) + ": " + std::string(after + 2, end);
        }
    }
    return displayPath + ": " + message;
}

int AppendToVector(lua_State*, const void* data, size_t size, void* target) {
    try {
        auto* out = static_cast<std::vector<uint8_t>*>(target);
        const auto* bytes = static_cast<const uint8_t*>(data);
        out->insert(out->end(), bytes, bytes + size);
        return 0;
    } catch (const std::bad_alloc&) {
        return 1;
    }
}

} // namespace

std::vector<uint8_t> CompileChunk(std::string_view source, const std::string& chunkFileName,
                                  const std::string& displayPath) {
    const std::string text = SourceAsLuacReadsIt(source);
    if (text.starts_with(LUA_SIGNATURE[0])) {
        throw PackError(displayPath + ": is compiled bytecode; give the recipe as Lua source");
    }
    LuaState L = NewLuaState();
    const std::string chunkName = "@" + chunkFileName;
    switch (luaL_loadbufferx(L.get(), text.data(), text.size(), chunkName.c_str(), "t")) {
    case LUA_OK: break;
    case LUA_ERRMEM: throw std::bad_alloc();
    default: throw PackError(SyntaxError(text, displayPath));
    }
    std::vector<uint8_t> dump;
    if (lua_dump(L.get(), AppendToVector, &dump) != 0) throw std::bad_alloc();
    return RewriteChunkFor32Bit(dump, displayPath);
}

std::vector<uint8_t> CompileRecipeFile(const std::filesystem::path& file, const std::string& displayPath) {
    const std::vector<uint8_t> source = io::ReadWholeFile(file, displayPath);
    return CompileChunk(std::string_view(reinterpret_cast<const char*>(source.data()), source.size()),
                        io::PathToUtf8(file.filename()), displayPath);
}

} // namespace zrlpack::recipe
