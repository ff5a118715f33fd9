// What makes a stub executable the product's own: its icon and its version
// resource, on the installer and on the uninstaller alike.
#pragma once

#include "build/buildplan.h"
#include "pe/resourcetable.h"

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace zrlpack {

struct ExecutableRole {
    std::string description;       // FileDescription: "Tarnwick Setup"
    std::string internalName;      // InternalName
    std::string originalFilename;  // OriginalFilename: the file's name as shipped
};

// The language the stub's own resources use (its manifest's): the product's
// resources take the same, so lookups find one consistent set.
uint16_t StubLanguage(const pe::ResourceTable& table);

// Replaces the version resource (every language) and, when an icon is given,
// icon group 128 (the one the programs load and Explorer shows).
void SetProductIdentity(pe::ResourceTable& table, const ProductMetadata& product, const ExecutableRole& role,
                        const std::optional<std::vector<uint8_t>>& icon, const std::string& iconName);

} // namespace zrlpack
