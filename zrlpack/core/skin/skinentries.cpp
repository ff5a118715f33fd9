/*
 * Walks the skin folders into one sorted map of package paths. CollectSkinEntries visits the
 * folders in the given order, so a later folder's file overwrites an earlier entry of the same
 * path. It then adds a folder entry for each directory prefix of a collected file. CollectFolder
 * recurses only into folders that are not links, and applies exclude patterns to files only, never
 * to folders.
 */
#include "skin/skinentries.h"

#include "io/utf8path.h"
#include "packerror.h"
#include "skin/pathpattern.h"

namespace fs = std::filesystem;

namespace zrlpack::skin {
namespace {

bool Excluded(const std::string& inside, const std::vector<std::string>& excludes) {
    for (const std::string& pattern : excludes)
        if (MatchesPattern(pattern, inside)) return true;
    return false;
}

void CollectFolder(const fs::path& folder, const std::string& prefix, const std::string& displayFolder,
                   const std::vector<std::string>& excludes, SkinEntries& entries) {
    std::error_code ec;
    fs::directory_iterator it(folder, ec), end;
    for (; !ec && it != end; it.increment(ec)) {
        const std::string name = io::PathToUtf8(it->path().filename());
        // A dot-named folder is skipped as a whole, so nothing under it is packed, whatever the
        // excludes say.
        if (name.starts_with('.')) continue;
        const std::string inside = prefix + name;
        std::error_code typeError;
        if (it->is_directory(typeError)) {
            // A link to a folder is neither followed nor packed; if the type query fails, the
            // entry falls through and is treated as a file.
            if (!it->is_symlink(typeError)) CollectFolder(it->path(), inside + "/", displayFolder, excludes, entries);
        } else if (!Excluded(inside, excludes)) {
            entries[inside] = it->path();
        }
    }
    // A listing error ends the loop and is reported with the path relative to the root, for
    // example "skin/Image/".
    if (ec) throw PackError(displayFolder + "/" + prefix + ": cannot list the folder (" + ec.message() + ")");
}

} // namespace

SkinEntries CollectSkinEntries(const std::vector<std::string>& folders, const std::vector<std::string>& excludes) {
    SkinEntries entries;
    for (const std::string& folder : folders) {
        const fs::path root = io::PathFromUtf8(folder);
        std::error_code ec;
        if (!fs::is_directory(root, ec)) throw PackError(folder + ": no such folder");
        CollectFolder(root, "", folder, excludes, entries);
    }
    std::vector<std::string> folderEntries;
    for (const auto& [inside, file] : entries) {
        for (size_t slash = inside.find('/'); slash != std::string::npos; slash = inside.find('/', slash + 1))
            folderEntries.push_back(inside.substr(0, slash + 1));
    }
    // try_emplace keeps an existing entry and ignores repeats, so "Image/A.png" and "Image/B.png"
    // together yield one "Image/" entry.
    for (std::string& name : folderEntries) entries.try_emplace(std::move(name), std::nullopt);
    return entries;
}

} // namespace zrlpack::skin
