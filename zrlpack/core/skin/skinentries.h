// What goes into a skin package, as scripts/pack_skin.py chooses it: every file
// under the folders, by its path inside the folder ("Image/Logo.png"); names
// starting with '.' (editor and OS leftovers) left out, with whatever is under
// such a folder; a file of a later folder in place of an earlier one's of the
// same path; paths matching an exclude pattern left out; and a folder entry
// ("Image/") for every folder that holds a packed file. Links to folders are
// not followed.
#pragma once

#include <filesystem>
#include <map>
#include <optional>
#include <string>
#include <vector>

namespace zrlpack::skin {

// Path inside the package -> the file it is read from, or nullopt for a folder
// entry (whose name ends with '/'). Sorted as the package lists them.
using SkinEntries = std::map<std::string, std::optional<std::filesystem::path>>;

// folders and excludes are UTF-8; a folder that does not exist throws
// PackError "<folder>: no such folder".
SkinEntries CollectSkinEntries(const std::vector<std::string>& folders, const std::vector<std::string>& excludes);

} // namespace zrlpack::skin
