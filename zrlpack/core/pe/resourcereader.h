// Reading an image's resource directory into a ResourceTable.
#pragma once

#include "pe/peimage.h"
#include "pe/resourcetable.h"

namespace zrlpack::pe {

// The image's resources (an empty table when it has none), data copied into
// memory. PackError for a directory that is out of bounds, loops, shares
// subdirectories or is nested other than type/name/language.
ResourceTable ReadResources(const PeImage& image);

} // namespace zrlpack::pe
