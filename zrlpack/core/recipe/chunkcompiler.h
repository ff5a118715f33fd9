// Compiles recipe sources (Lua 5.2) into the chunks the installer carries
// (LUA/GLOBAL_VAR.LUAC, LUA/INSTSCRIPT.LUAC, LUA/UNINSTSCRIPT.LUAC): bytecode
// for the installer's 32-bit loader, with debug information, byte for byte what
// a 32-bit luac run in the recipe folder writes.
#pragma once

#include <cstdint>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

namespace zrlpack::recipe {

// chunkFileName is recorded in the chunk as its source ("@instscript.lua") and
// shows in the installer's script errors. A syntax error throws PackError
// "<displayPath>:<line>: <message>". Like luac, skips a UTF-8 byte order mark
// and a first line starting with '#'.
std::vector<uint8_t> CompileChunk(std::string_view source, const std::string& chunkFileName,
                                  const std::string& displayPath);

// Reads and compiles one recipe file; its file name becomes the chunk's name.
std::vector<uint8_t> CompileRecipeFile(const std::filesystem::path& file, const std::string& displayPath);

} // namespace zrlpack::recipe
