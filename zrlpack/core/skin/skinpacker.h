// The skin package (resource ZIP/249): skin folders packed into a ZIP exactly
// as scripts/pack_skin.py packs them, checked against what the installer's
// skin reader accepts.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zrlpack::skin {

// folders are merged, a later folder's file over an earlier one's (see
// CollectSkinEntries); excludes are fnmatch patterns on the path inside the
// package ("Image/Bk*.png"). Throws PackError for a missing folder, an
// unreadable file, and a file or package the installer would refuse.
std::vector<uint8_t> PackSkin(const std::vector<std::string>& folders, const std::vector<std::string>& excludes);

} // namespace zrlpack::skin
