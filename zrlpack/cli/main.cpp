// zrlpack's entry point: "init" and "build", their help, and the one place
// where an error becomes a message on standard error and a non-zero exit.
#include "buildcommand.h"
#include "initcommand.h"
#include "options.h"
#include "packerror.h"
#include "platform.h"

#include <cstdio>
#include <exception>
#include <string>
#include <vector>

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using namespace zrlpack;

// Exit codes: 1 when a command ran and failed, 2 when the command line itself was wrong (see
// Usage), and 0 on success.
constexpr int kFailed = 1;
constexpr int kUsage = 2;

// Help is honoured anywhere among a command's arguments, so "zrlpack build DIR -h" prints help
// instead of building.
bool WantsHelp(const std::vector<std::string>& args) {
    for (const std::string& arg : args)
        if (arg == "--help" || arg == "-h") return true;
    return false;
}

// Prints the problem, a blank line and the command's help to standard error, and always yields
// kUsage.
int Usage(const std::string& problem, const char* help) {
    std::fprintf(stderr, "zrlpack: %s\n\n%s", problem.c_str(), help);
    return kUsage;
}

// `all` excludes the program name: the first element is the command and the rest go to it.
// PackError and other exceptions from the commands pass out to RunReportingErrors.
int Run(const std::vector<std::string>& all) {
    if (all.empty()) return Usage("no command given", cli::kMainHelp);
    const std::string& command = all[0];
    const std::vector<std::string> args(all.begin() + 1, all.end());
    if (command == "--help" || command == "-h" || command == "help") {
        std::fputs(cli::kMainHelp, stdout);
        return 0;
    }
    if (command == "init") {
        if (WantsHelp(args)) return std::fputs(cli::kInitHelp, stdout), 0;
        if (args.size() != 1) return Usage("init takes one folder", cli::kInitHelp);
        // The template is looked up beside the executable, so init works from any current folder.
        cli::InitProject(cli::ExecutableFolder() + "/template", args[0]);
        std::printf("zrlpack: new project in %s; build it with: zrlpack build %s\n", args[0].c_str(), args[0].c_str());
        return 0;
    }
    if (command == "build") {
        if (WantsHelp(args)) return std::fputs(cli::kBuildHelp, stdout), 0;
        cli::BuildOptions options;
        // Only UsageError is caught here, so a bad option exits with 2 and the build help.
        // Failures of the build itself propagate and exit with 1.
        try {
            options = cli::ParseBuildOptions(args);
        } catch (const cli::UsageError& error) {
            return Usage(error.message, cli::kBuildHelp);
        }
        const std::string written = cli::BuildProject(options);
        std::printf("zrlpack: wrote %s\n", written.c_str());
        return 0;
    }
    return Usage("unknown command " + command, cli::kMainHelp);
}

int RunReportingErrors(const std::vector<std::string>& args) {
    try {
        return Run(args);
    } catch (const PackError& error) {
        std::fprintf(stderr, "zrlpack: %s\n", error.what());
    } catch (const std::bad_alloc&) {
        std::fputs("zrlpack: out of memory\n", stderr);
    } catch (const std::exception& error) {
        std::fprintf(stderr, "zrlpack: %s\n", error.what());
    }
    return kFailed;
}

} // namespace

#ifdef _WIN32
int wmain(int argc, wchar_t** argv) {
    // Messages are UTF-8; a console shows them right with code page 65001.
    ::SetConsoleOutputCP(CP_UTF8);
    std::vector<std::string> args;
    for (int i = 1; i < argc; ++i) {
        // The first call measures the argument including its terminating null, since -1 is passed
        // as the length. The string then gets size - 1 characters, and a failed conversion (0)
        // gives an empty argument. The second call writes the null into the string's own
        // terminator.
        const int size = ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, nullptr, 0, nullptr, nullptr);
        std::string arg(size > 0 ? size - 1 : 0, '\0');
        if (size > 1) ::WideCharToMultiByte(CP_UTF8, 0, argv[i], -1, arg.data(), size, nullptr, nullptr);
        args.push_back(std::move(arg));
    }
    return RunReportingErrors(args);
}
#else
int main(int argc, char** argv) {
    return RunReportingErrors(std::vector<std::string>(argv + 1, argv + argc));
}
#endif
