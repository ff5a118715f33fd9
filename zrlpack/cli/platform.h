// The little zrlpack needs from the operating system beyond the C++ library:
// where its own executable is, its arguments as UTF-8, and running a command.
#pragma once

#include <string>
#include <vector>

namespace zrlpack::cli {

// The folder holding the running zrlpack executable (UTF-8).
std::string ExecutableFolder();

// Runs `command` through the system's shell (/bin/sh, or cmd.exe on Windows)
// and returns its exit status; -1 when it could not be started.
int RunShellCommand(const std::string& command);

} // namespace zrlpack::cli
