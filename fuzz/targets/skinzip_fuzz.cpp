// The skin package as the toolkit reads it: the ZIP's directory, then every
// entry read (stored or inflated, sizes checked before allocating, CRC).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "skinlimits.h"
#include "zipreader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    zui::ZipArchive archive;
    if (!archive.Open(data, size)) {
        if (archive.Error().empty() || !archive.Names().empty()) std::abort();   // a failure says why, keeps nothing
        return 0;
    }
    std::vector<uint8_t> bytes;
    std::string why;
    for (const std::string& name : archive.Names()) {
        if (!archive.Contains(name)) std::abort();
        if (archive.Read(name, bytes, &why)) {
            if (bytes.size() > zui::limits::kMaxEntryBytes) std::abort();
        } else if (why.empty() || !bytes.empty()) {
            std::abort();
        }
    }
    return 0;
}
