// The project file zrlpack.json: what a product team writes to describe its
// installer. Example:
//   { "name": "Tarnwick", "version": "2.4.0.17", "publisher": "Tarnwick Ltd",
//     "copyright": "(c) Tarnwick Ltd", "description": "Tarnwick Setup",
//     "icon": "art/setup.ico", "output": "out/TarnwickSetup.exe",
//     "statHost": "stats.example.com:8080", "sign": "signtool sign {file}" }
// name, version and publisher are required; payload, recipe and skin name
// folders (default "payload", "recipe", "skin").
// Relative paths are taken from the project folder.
#pragma once

#include <array>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace zrlpack::project {

struct Project {
    std::filesystem::path dir;               // the folder holding zrlpack.json
    std::string name;
    std::string version;                     // "major[.minor[.build[.revision]]]"
    std::array<uint16_t, 4> versionNumbers;  // the same, missing parts 0
    std::string publisher;
    std::string copyright;                   // may be empty
    std::string description;                 // may be empty
    std::filesystem::path icon;              // empty when not given
    std::filesystem::path output;            // empty when not given
    std::filesystem::path payload;
    std::filesystem::path recipe;
    std::filesystem::path skin;
    std::optional<std::string> statHost;     // the installer's string 6001
    std::optional<std::string> sign;         // a command line holding "{file}"
};

// Reads <dir>/zrlpack.json (dir in UTF-8). Throws PackError
// "<dir>/zrlpack.json: not found", or one naming the line and column of what
// is wrong in it.
Project LoadProject(const std::string& dir);

// The same for a document already read; displayName is used in messages.
Project ParseProject(std::string_view json, const std::filesystem::path& dir, const std::string& displayName);

} // namespace zrlpack::project
