// Writing a new project: the template's files, nothing overwritten.
#include "initcommand.h"

#include "packerror.h"
#include "io/utf8path.h"

#include <filesystem>

namespace zrlpack::cli {

namespace fs = std::filesystem;

// Nothing is written until every check has passed. The template must hold zrlpack.json, the target
// must not, and no template file may already exist under the target. Only then are folders made
// and files copied.
void InitProject(const std::string& templateDir, const std::string& dir) {
    const fs::path source = io::PathFromUtf8(templateDir);
    const fs::path target = io::PathFromUtf8(dir);
    std::error_code error;
    if (!fs::is_regular_file(source / "zrlpack.json", error))
        throw PackError(templateDir + ": no project template here (zrlpack.json missing)");
    if (fs::exists(target / "zrlpack.json", error))
        throw PackError(dir + "/zrlpack.json: a project is there already; nothing was written");
    // This first pass only looks for clashes, so a refusal leaves the target untouched. Directory
    // entries are skipped because an existing folder is not a clash.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        const fs::path inside = target / fs::relative(entry.path(), source);
        if (!entry.is_directory() && fs::exists(inside, error))
            throw PackError(io::PathToUtf8(inside) + ": is there already; nothing was written");
    }
    fs::create_directories(target, error);
    if (error) throw PackError(dir + ": cannot be created: " + error.message());
    // The recursive iterator yields a directory before its contents, so each folder exists before
    // the files inside it are copied. copy_file with default options also fails on an existing
    // file.
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(source)) {
        const fs::path inside = target / fs::relative(entry.path(), source);
        if (entry.is_directory())
            fs::create_directories(inside, error);
        else
            fs::copy_file(entry.path(), inside, error);
        if (error) throw PackError(io::PathToUtf8(inside) + ": cannot be written: " + error.message());
    }
}

} // namespace zrlpack::cli
