// Lays out a resource section for a table: the directory tables (root, then
// every type's, then every name's), the name strings, the data entries, then
// each resource's data aligned to 8 bytes. Directory time stamps are zero so
// the same table always gives the same bytes.
#pragma once

#include "pe/resourcetable.h"

#include <cstdint>
#include <vector>

namespace zrlpack::pe {

struct ResourceSectionLayout {
    struct Placement {
        uint32_t offset; // from the start of the section
        const ResourceData* data;
    };
    std::vector<uint8_t> directory; // everything before the first resource's data
    std::vector<Placement> placements; // ascending offsets
    uint32_t size = 0;                 // end of the last resource's data
};

// `sectionRva` is where the section will be mapped: data entries hold RVAs.
// The layout points into `table`, which must outlive it. PackError when the
// resources do not fit in a 32-bit image.
ResourceSectionLayout LayOutResourceSection(const ResourceTable& table, uint32_t sectionRva);

} // namespace zrlpack::pe
