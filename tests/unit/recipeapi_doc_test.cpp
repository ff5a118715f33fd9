// docs/recipe-api.md against the engine's real Lua state: every name the engine
// registers for recipes must be documented, and every Lua_ function the document
// describes must exist. The names come from the state the installer creates
// (ZRLScriptEngine::Instance), compared with a state that has only Lua's own
// libraries: new globals, the functions of new tables, the methods of the
// objects' metatables, and library functions the engine replaced (os.exit).
#include <gtest/gtest.h>

#include <cctype>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>

#include <lua.hpp>

#include "zrlscriptengine/zrlscriptengine.h"

namespace {

std::string ReadDocument() {
    std::ifstream in(ZRL_RECIPE_API_DOC, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The function fields of the table on top of L, by name.
std::set<std::string> FunctionFields(lua_State* L) {
    std::set<std::string> names;
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_isfunction(L, -1)) names.insert(lua_tostring(L, -2));
        lua_pop(L, 1);
    }
    return names;
}

// The C function behind field `field` of the table `table` on top of L (null for none).
lua_CFunction FieldFunction(lua_State* L, const std::string& field) {
    lua_getfield(L, -1, field.c_str());
    const lua_CFunction function = lua_tocfunction(L, -1);
    lua_pop(L, 1);
    return function;
}

// Names as the document writes them: "Lua_X" and "GLibTab" (globals),
// "AString.New" (module functions), ":Get" (methods), "os.exit" (replacements).
std::set<std::string> RegisteredNames() {
    lua_State* plain = luaL_newstate();
    luaL_openlibs(plain);
    ZRLScriptEngine& engine = ZRLScriptEngine::Instance();
    const auto lock = engine.Lock();
    lua_State* L = engine.State();
    std::set<std::string> names;

    lua_pushglobaltable(L);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING) {
            const std::string name = lua_tostring(L, -2);
            lua_getglobal(plain, name.c_str());
            if (lua_isnil(plain, -1)) {
                names.insert(name);
                if (lua_istable(L, -1)) {
                    for (const std::string& field : FunctionFields(L)) names.insert(name + "." + field);
                }
            } else if (name != "_G" && lua_istable(L, -1) && lua_istable(plain, -1)) {
                // A library table: functions the engine added or replaced.
                for (const std::string& field : FunctionFields(L)) {
                    if (FieldFunction(L, field) != FieldFunction(plain, field)) names.insert(name + "." + field);
                }
            }
            lua_pop(plain, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);

    // Metatables the engine added to the registry: their methods (metamethods aside).
    lua_pushvalue(L, LUA_REGISTRYINDEX);
    lua_pushnil(L);
    while (lua_next(L, -2)) {
        if (lua_type(L, -2) == LUA_TSTRING && lua_istable(L, -1)) {
            lua_getfield(plain, LUA_REGISTRYINDEX, lua_tostring(L, -2));
            if (lua_isnil(plain, -1)) {
                for (const std::string& method : FunctionFields(L)) {
                    if (method.rfind("__", 0) != 0) names.insert(":" + method);
                }
            }
            lua_pop(plain, 1);
        }
        lua_pop(L, 1);
    }
    lua_pop(L, 1);
    lua_close(plain);
    return names;
}

// Whether `name` stands in `text` as a whole word (no identifier character around it).
bool Mentions(const std::string& text, const std::string& name) {
    auto isWord = [](char c) { return std::isalnum(static_cast<unsigned char>(c)) || c == '_'; };
    for (size_t at = text.find(name); at != std::string::npos; at = text.find(name, at + 1)) {
        const bool startsClean = at == 0 || !isWord(text[at - 1]) || name.front() == ':';
        const size_t end = at + name.size();
        if (startsClean && (end == text.size() || !isWord(text[end]))) return true;
    }
    return false;
}

TEST(RecipeApiDocument, NamesEverythingTheEngineRegisters) {
    const std::string document = ReadDocument();
    ASSERT_FALSE(document.empty()) << "cannot read " << ZRL_RECIPE_API_DOC;
    const std::set<std::string> names = RegisteredNames();
    // The enumeration itself must see the engine's names, or the check below proves nothing.
    for (const char* known : {"Lua_CreateDirectory", "Lua_HttpPost", "GLibTab", "WString.New", "DllManager.Load",
                              ":Get", ":OffsetGetAsUInt32", "os.exit"}) {
        EXPECT_EQ(names.count(known), 1u) << known << " not found in the engine's state";
    }
    for (const std::string& name : names) {
        EXPECT_TRUE(Mentions(document, name)) << name << " is registered but not in docs/recipe-api.md";
    }
}

TEST(RecipeApiDocument, DescribesNoLuaFunctionTheEngineLacks) {
    const std::string document = ReadDocument();
    const std::set<std::string> names = RegisteredNames();
    const std::regex function(R"(\bLua_[A-Za-z0-9_]+)");
    int seen = 0;
    for (auto it = std::sregex_iterator(document.begin(), document.end(), function); it != std::sregex_iterator();
         ++it, ++seen) {
        EXPECT_EQ(names.count(it->str()), 1u) << it->str() << " is in docs/recipe-api.md but not registered";
    }
    EXPECT_GT(seen, 40);
}

} // namespace
