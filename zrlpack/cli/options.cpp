// Parsing of "zrlpack build" options: "--name N" and "--name=N" both work.
#include "options.h"

#include <utility>

namespace zrlpack::cli {

const char kMainHelp[] =
    "usage: zrlpack <command> [options]\n"
    "\n"
    "commands:\n"
    "  init DIR     write a new project into DIR\n"
    "  build DIR    build the installer of the project in DIR\n"
    "\n"
    "zrlpack <command> --help tells more.\n";

const char kInitHelp[] =
    "usage: zrlpack init DIR\n"
    "\n"
    "Writes a new project into DIR (which must not hold one yet):\n"
    "  DIR/zrlpack.json   product name, version, publisher, icon, output\n"
    "  DIR/recipe/        global_var.lua, instscript.lua, uninstscript.lua\n"
    "  DIR/skin/          the installer window's layout, fonts and images\n"
    "  DIR/payload/       the files to install (one sample file to start with)\n"
    "Built as it is, the project installs and uninstalls its payload.\n";

const char kBuildHelp[] =
    "usage: zrlpack build DIR [options]\n"
    "\n"
    "Builds the installer of the project in DIR (DIR/zrlpack.json). Options win\n"
    "over the project file; --name, --version and --publisher also set the\n"
    "configuration script's global_product_name, global_version and\n"
    "global_company_name.\n"
    "\n"
    "  -o, --output FILE     the installer to write\n"
    "  --name NAME           product name\n"
    "  --version A.B.C.D     product and file version\n"
    "  --publisher TEXT      company name\n"
    "  --icon FILE.ico       the installer's and uninstaller's icon\n"
    "  --sign COMMAND        signs the uninstaller and the installer: run with\n"
    "                        {file} replaced by the file to sign in place\n"
    "  --payload DIR         payload folder instead of the project's\n"
    "  --recipe DIR          recipe folder instead of the project's\n"
    "  --skin DIR            skin folder instead of the project's\n"
    "  --payload-archive F   a 7z archive carried as it is instead of packing\n"
    "  --stat-host HOST      statistics dispatch host\n"
    "  --stub-dir DIR        folder with the installer stub and the uninstaller\n"
    "  --source-chunks       carry the recipes as Lua source, not compiled\n"
    "\n"
    "Environment: SOURCE_DATE_EPOCH sets the time stamps written (default 0);\n"
    "the same inputs always give the same bytes.\n";

namespace {

using Field = std::optional<std::string> BuildOptions::*;

// Each option that takes a value names the BuildOptions field it fills through a pointer to
// member, so one parse loop serves every option in the table.
struct ValueOption {
    const char* longName;
    const char* shortName;
    Field field;
};

// All twelve value options are listed here, and only --output has a short form. The help text in
// kBuildHelp is kept separately and is not checked against this table.
const ValueOption kValueOptions[] = {
    {"--output", "-o", &BuildOptions::output},
    {"--name", nullptr, &BuildOptions::name},
    {"--version", nullptr, &BuildOptions::version},
    {"--publisher", nullptr, &BuildOptions::publisher},
    {"--icon", nullptr, &BuildOptions::icon},
    {"--sign", nullptr, &BuildOptions::sign},
    {"--payload", nullptr, &BuildOptions::payload},
    {"--recipe", nullptr, &BuildOptions::recipe},
    {"--skin", nullptr, &BuildOptions::skin},
    {"--payload-archive", nullptr, &BuildOptions::payloadArchive},
    {"--stat-host", nullptr, &BuildOptions::statHost},
    {"--stub-dir", nullptr, &BuildOptions::stubDir},
};

// A linear search on exact long or short names. A null shortName is tested before comparing.
// Returns a pointer into the static table, or null when the name is unknown.
const ValueOption* FindOption(const std::string& name) {
    for (const ValueOption& option : kValueOptions)
        if (name == option.longName || (option.shortName && name == option.shortName)) return &option;
    return nullptr;
}

} // namespace

BuildOptions ParseBuildOptions(const std::vector<std::string>& args) {
    BuildOptions options;
    bool haveDir = false;
    for (size_t i = 0; i < args.size(); ++i) {
        const std::string& arg = args[i];
        // --source-chunks is the only option without a value, and FindOption does not know it, so
        // it must be handled before the generic path. Repeating it is accepted.
        if (arg == "--source-chunks") {
            options.sourceChunks = true;
            continue;
        }
        // Any argument longer than one character that starts with '-' is treated as an option. A
        // lone "-" falls through and is taken as the project folder.
        if (arg.size() > 1 && arg[0] == '-') {
            // With '=', the name is everything before the first '=' and the value everything
            // after. For example, "--name=A=B" gives name "--name" and value "A=B", and "--name="
            // gives an empty value.
            const size_t equals = arg.find('=');
            const std::string name = arg.substr(0, equals);
            const ValueOption* option = FindOption(name);
            if (!option) throw UsageError{"unknown option " + name};
            std::string value;
            if (equals != std::string::npos) {
                value = arg.substr(equals + 1);
            } else {
                // Without '=', the next argument is taken as the value even when it starts with
                // '-'. For example, "--name --version" sets the name to "--version".
                if (i + 1 >= args.size()) throw UsageError{name + " needs a value"};
                value = args[++i];
            }
            // This tests whether the optional already holds a value, so a repeat is refused even
            // when it arrives as -o after --output, or after an empty "--name=". The message
            // always uses the long name.
            if (options.*(option->field)) throw UsageError{std::string(option->longName) + " given twice"};
            options.*(option->field) = std::move(value);
            continue;
        }
        // Every argument that is not an option is a project folder, and only one is allowed.
        if (haveDir) throw UsageError{"one project folder only (also got " + arg + ")"};
        options.projectDir = arg;
        haveDir = true;
    }
    if (!haveDir) throw UsageError{"no project folder given"};
    return options;
}

} // namespace zrlpack::cli
