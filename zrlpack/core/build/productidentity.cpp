// Icon and version resource of a product's executable.
#include "build/productidentity.h"

#include "pe/iconfile.h"
#include "pe/versioninfo.h"

namespace zrlpack {

// These are the ids this code writes: icon group 128 and version resource 1.
constexpr uint16_t kIconGroup = 128;
constexpr uint16_t kVersionInfoId = 1;

uint16_t StubLanguage(const pe::ResourceTable& table) {
    const std::vector<pe::ResourceKey> manifests = table.KeysOfType(pe::kRtManifest);
    // The language of the first manifest key, or 0 when the stub has no manifest.
    return manifests.empty() ? 0 : manifests.front().language;
}

void SetProductIdentity(pe::ResourceTable& table, const ProductMetadata& product, const ExecutableRole& role,
                        const std::optional<std::vector<uint8_t>>& icon, const std::string& iconName) {
    const uint16_t language = StubLanguage(table);
    // Every version resource is removed first, whatever its id or language, so afterwards exactly
    // one remains: id 1 in the stub's language.
    for (const pe::ResourceKey& key : table.KeysOfType(pe::kRtVersion)) table.Remove(key);
    pe::VersionFields fields;
    // The file version and the product version are both taken from product.version.
    fields.fileVersion = product.version;
    fields.productVersion = product.version;
    fields.companyName = product.publisher;
    fields.fileDescription = role.description;
    fields.internalName = role.internalName;
    fields.legalCopyright = product.copyright;
    fields.originalFilename = role.originalFilename;
    fields.productName = product.name;
    table.Set({pe::kRtVersion, kVersionInfoId, language}, pe::ResourceData::FromBytes(pe::BuildVersionInfo(fields)));
    // Without an icon, the stub's own icons stay as they are.
    if (icon) pe::SetIcon(table, kIconGroup, *icon, language, iconName);
}

} // namespace zrlpack
