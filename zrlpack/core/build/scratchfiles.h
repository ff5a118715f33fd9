// Intermediate files of one build, beside its output ("<out>.payload.7z",
// ...): removed when the build ends, whether it succeeded or not.
#pragma once

#include <string>
#include <vector>

namespace zrlpack {

class ScratchFiles {
public:
    explicit ScratchFiles(std::string output) : output_(std::move(output)) {}
    ~ScratchFiles();
    ScratchFiles(const ScratchFiles&) = delete;
    ScratchFiles& operator=(const ScratchFiles&) = delete;

    // "<output>.<suffix>", to be removed at the end.
    std::string Path(const std::string& suffix);

private:
    std::string output_;
    std::vector<std::string> paths_;
};

} // namespace zrlpack
