// The metadata assignments appended to the configuration script: they compile,
// win over the team's own values, and keep its line numbers.
#include "build/productglobals.h"
#include "packerror.h"
#include "recipe/chunkcompiler.h"

#include <gtest/gtest.h>

#include <string>

extern "C" {
#include "lauxlib.h"
#include "lua.h"
}

namespace {

// Runs `source` in a fresh state and returns global `name` as text.
std::string GlobalAfterRunning(const std::string& source, const char* name) {
    // A new state per call keeps globals from one run out of the next. The "=config" chunk name
    // makes Lua print that name as given in its messages. EXPECT rather than ASSERT lets the
    // function still close the state after a failed load.
    lua_State* L = luaL_newstate();
    EXPECT_EQ(luaL_loadbuffer(L, source.data(), source.size(), "=config"), 0) << lua_tostring(L, -1);
    EXPECT_EQ(lua_pcall(L, 0, 0, 0), 0) << lua_tostring(L, -1);
    lua_getglobal(L, name);
    size_t length = 0;
    // lua_tolstring turns a number into text, which is how the payload size reads back as
    // "123456789012". For nil it returns null, shown here as "<nil>".
    const char* text = lua_tolstring(L, -1, &length);
    std::string value = text ? std::string(text, length) : "<nil>";
    lua_close(L);
    return value;
}

} // namespace

TEST(ProductGlobals, AppendedValuesWinAndReadBackExactly) {
    const std::string team = "global_product_name = \"Old\"\nglobal_version = \"0.1\"";
    // The name mixes quotes, non-ASCII text, a backslash, a newline and a control byte, all of
    // which the appended assignment must escape to read back exactly. The literal is split after
    // "\x01" so the 9 is not swallowed into the hex escape.
    const zrlpack::ScriptOverrides overrides{"Ledger \"中文\"\\\n\x01" "9", "2.3.4.5", "Acme\tLtd."};
    const std::string config = zrlpack::WithProductGlobals(team, overrides, 123456789012ull);
    EXPECT_EQ(GlobalAfterRunning(config, "global_product_name"), *overrides.productName);
    EXPECT_EQ(GlobalAfterRunning(config, "global_version"), "2.3.4.5");
    EXPECT_EQ(GlobalAfterRunning(config, "global_company_name"), "Acme\tLtd.");
    EXPECT_EQ(GlobalAfterRunning(config, "global_payload_size"), "123456789012");
    // Without overrides the team's own values stay.
    const std::string untouched = zrlpack::WithProductGlobals(team, {}, std::nullopt);
    // With std::nullopt no size assignment is added, so the global stays nil.
    EXPECT_EQ(GlobalAfterRunning(untouched, "global_payload_size"), "<nil>");
    EXPECT_EQ(GlobalAfterRunning(untouched, "global_product_name"), "Old");
}

TEST(ProductGlobals, ErrorsInTheTeamsLinesKeepTheirLineNumbers) {
    const std::string team = "a = 1\nb = = 2\n";
    try {
        zrlpack::recipe::CompileChunk(zrlpack::WithProductGlobals(team, {"N", "1", "P"}, 1), "global_var.lua",
                              "recipe/global_var.lua");
        FAIL() << "a syntax error compiled";
    } catch (const zrlpack::PackError& error) {
        EXPECT_EQ(std::string(error.what()).rfind("recipe/global_var.lua:2:", 0), 0u) << error.what();
    }
}
