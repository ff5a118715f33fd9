// Everything one installer build needs, resolved: the project file and the
// command line already merged, every path absolute or relative to the caller.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

namespace zrlpack {

struct ProductMetadata {
    std::string name;
    std::string version;        // "a.b.c.d", 1 to 4 parts
    std::string publisher;
    std::string description;
    std::string copyright;
};

// Values the command line hands to the configuration script.
struct ScriptOverrides {
    std::optional<std::string> productName;   // global_product_name
    std::optional<std::string> version;       // global_version
    std::optional<std::string> publisher;     // global_company_name
};

struct BuildPlan {
    ProductMetadata product;
    ScriptOverrides scriptOverrides;
    std::string recipeDir;                      // global_var.lua, instscript.lua, uninstscript.lua
    std::string skinDir;
    std::string payloadDir;                     // packed, unless payloadArchive is set
    std::optional<std::string> payloadArchive;  // a 7z archive carried as it is
    std::optional<std::string> icon;            // .ico; the stubs' own icon otherwise
    std::optional<std::string> statHost;        // string 6001
    std::string installerStub;
    std::string uninstallerStub;
    std::string output;
    bool sourceChunks = false;
    uint32_t timestamp = 0;                     // PE time stamps and, when non-zero, file times
    // Signs the file at the given path in place; throws PackError on failure.
    std::function<void(const std::string&)> sign;
};

// Writes plan.output, or throws PackError and leaves no output behind.
void BuildInstaller(const BuildPlan& plan);

} // namespace zrlpack
