// The command line of zrlpack: which command, and the build options that win
// over the project file.
#pragma once

#include <optional>
#include <string>
#include <vector>

namespace zrlpack::cli {

struct BuildOptions {
    std::string projectDir;
    std::optional<std::string> output;
    std::optional<std::string> name;
    std::optional<std::string> version;
    std::optional<std::string> publisher;
    std::optional<std::string> icon;
    std::optional<std::string> sign;
    // Folders in place of the project's own (the project's build stages some).
    std::optional<std::string> payload;
    std::optional<std::string> recipe;
    std::optional<std::string> skin;
    // A 7z archive packed elsewhere, carried as it is instead of packing a folder.
    std::optional<std::string> payloadArchive;
    std::optional<std::string> statHost;
    std::optional<std::string> stubDir;
    // Recipes carried as Lua source, not compiled: the installer then reports
    // their syntax errors itself (tests of that path use it).
    bool sourceChunks = false;
};

// A command line that cannot be understood: the message says what is wrong.
struct UsageError {
    std::string message;
};

// Parses the arguments after "build". Throws UsageError.
BuildOptions ParseBuildOptions(const std::vector<std::string>& args);

extern const char kBuildHelp[];
extern const char kInitHelp[];
extern const char kMainHelp[];

} // namespace zrlpack::cli
