// POSIX side of the platform helpers.
#ifndef _WIN32
#include "platform.h"

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>

namespace zrlpack::cli {

std::string ExecutableFolder() {
    std::error_code error;
    const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
    return error ? std::string(".") : self.parent_path().string();
}

int RunShellCommand(const std::string& command) {
    const int status = std::system(command.c_str());
    if (status == -1 || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

} // namespace zrlpack::cli
#endif
