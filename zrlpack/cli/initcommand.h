// "zrlpack init DIR": a new project from the template beside zrlpack.
#pragma once

#include <string>

namespace zrlpack::cli {

// Copies the template folder into `dir` (made when missing). Refuses a folder
// that already holds a project, so nothing a team wrote is overwritten.
void InitProject(const std::string& templateDir, const std::string& dir);

} // namespace zrlpack::cli
