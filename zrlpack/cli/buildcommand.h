// "zrlpack build DIR": the project file and the options merged into one plan.
#pragma once

#include "options.h"

#include <string>

namespace zrlpack::cli {

// Builds the installer; returns the path written. Throws PackError.
std::string BuildProject(const BuildOptions& options);

} // namespace zrlpack::cli
