// Resolving a build: zrlpack.json, then the options over it, the stubs beside
// zrlpack, the time stamp from SOURCE_DATE_EPOCH and the signing command.
#include "buildcommand.h"

#include "build/buildplan.h"
#include "packerror.h"
#include "platform.h"
#include "io/utf8path.h"
#include "project/project.h"

#include <cstdlib>
#include <filesystem>
#include <string>

namespace zrlpack::cli {
namespace {

// SOURCE_DATE_EPOCH as reproducible builds define it: whole seconds since 1970.
uint32_t BuildTimestamp() {
    // An unset or empty variable gives 0.
    const char* text = std::getenv("SOURCE_DATE_EPOCH");
    if (!text || !*text) return 0;
    char* end = nullptr;
    const unsigned long long seconds = std::strtoull(text, &end, 10);
    // Trailing text after the digits and values over 32 bits are refused rather than cut short.
    if (*end != '\0' || seconds > 0xFFFFFFFFull)
        throw PackError(std::string("SOURCE_DATE_EPOCH: not a time stamp: ") + text);
    return static_cast<uint32_t>(seconds);
}

// The command with every "{file}" replaced by the path, quoted for the shell.
std::string SignCommandFor(const std::string& command, const std::string& file) {
    // Windows wraps the path in double quotes. Elsewhere each ' becomes '\'' inside single quotes,
    // so it's.txt becomes 'it'\''s.txt'.
    std::string quoted;
#ifdef _WIN32
    quoted = "\"" + file + "\"";
#else
    quoted = "'";
    for (char c : file) quoted += (c == '\'') ? std::string("'\\''") : std::string(1, c);
    quoted += "'";
#endif
    std::string result;
    size_t start = 0;
    // start moves past the six characters of "{file}", so the inserted path is never searched
    // again. A command without "{file}" is returned unchanged, with no path appended.
    for (size_t at; (at = command.find("{file}", start)) != std::string::npos; start = at + 6)
        result += command.substr(start, at - start) + quoted;
    return result + command.substr(start);
}

// A present option wins even when it is an empty string.
std::string Pick(const std::optional<std::string>& option, const std::string& fromProject) {
    return option ? *option : fromProject;
}

std::string Pick(const std::optional<std::string>& option, const std::filesystem::path& fromProject) {
    return option ? *option : io::PathToUtf8(fromProject);
}

} // namespace

std::string BuildProject(const BuildOptions& options) {
    const project::Project project = project::LoadProject(options.projectDir);

    BuildPlan plan;
    plan.product.name = Pick(options.name, project.name);
    plan.product.version = Pick(options.version, project.version);
    plan.product.publisher = Pick(options.publisher, project.publisher);
    // Only the command-line values are kept here, apart from the merged product fields.
    plan.scriptOverrides = {options.name, options.version, options.publisher};
    // With no description, the name "Foo" gives "Foo Setup".
    plan.product.description = project.description.empty() ? plan.product.name + " Setup" : project.description;
    plan.product.copyright = project.copyright;
    plan.recipeDir = Pick(options.recipe, project.recipe);
    plan.skinDir = Pick(options.skin, project.skin);
    plan.payloadDir = Pick(options.payload, project.payload);
    plan.payloadArchive = options.payloadArchive;
    // The icon is set only when the options or the project name one, and the option wins.
    if (options.icon || !project.icon.empty()) plan.icon = Pick(options.icon, project.icon);
    plan.statHost = options.statHost ? options.statHost : project.statHost;
    plan.output = Pick(options.output, project.output);
    // The check runs after the merge, so an empty -o value with an empty project output also stops
    // the build.
    if (plan.output.empty()) throw PackError("no output file: give -o FILE or \"output\" in zrlpack.json");
    // Without --stub-dir, both stubs are taken from the stub folder beside the running executable.
    const std::string stubDir = options.stubDir ? *options.stubDir : ExecutableFolder() + "/stub";
    plan.installerStub = stubDir + "/zrlsetup-stub.exe";
    plan.uninstallerStub = stubDir + "/Uninstall.exe";
    plan.sourceChunks = options.sourceChunks;
    plan.timestamp = BuildTimestamp();

    // A sign command on the command line overrides the project's.
    const std::optional<std::string> sign = options.sign ? options.sign : project.sign;
    if (sign) {
        // The command is captured by value. Each call runs it through the shell for one file and
        // throws with the exact command line on a non-zero status.
        plan.sign = [command = *sign](const std::string& file) {
            const std::string line = SignCommandFor(command, file);
            const int status = RunShellCommand(line);
            if (status != 0)
                throw PackError("signing failed (exit status " + std::to_string(status) + "): " + line);
        };
    }
    BuildInstaller(plan);
    return plan.output;
}

} // namespace zrlpack::cli
