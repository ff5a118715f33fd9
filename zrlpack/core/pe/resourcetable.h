// The resources of an image, keyed by (type, name, language) and kept in the
// order Windows requires in the resource directory: at each level named
// entries first, sorted by their UTF-16 code units (case-sensitive), then
// numeric ids ascending.
#pragma once

#include "pe/resourcedata.h"

#include <compare>
#include <cstdint>
#include <map>
#include <string>
#include <variant>
#include <vector>

namespace zrlpack::pe {

enum ResourceTypeId : uint16_t {
    kRtIcon = 3,
    kRtString = 6,
    kRtRcData = 10,
    kRtGroupIcon = 14,
    kRtVersion = 16,
    kRtManifest = 24,
};

// A resource type or name: a numeric id or a UTF-16 string. Resource compilers
// store names in upper case and FindResource looks them up that way, so
// callers should pass upper-case names.
class ResourceId {
public:
    ResourceId(uint16_t id) : value_(id) {}
    // Throws PackError for an empty name or one longer than 65535 code units.
    ResourceId(std::u16string name);

    bool IsName() const { return std::holds_alternative<std::u16string>(value_); }
    uint16_t Id() const { return std::get<uint16_t>(value_); }
    const std::u16string& Name() const { return std::get<std::u16string>(value_); }
    // "#128" or the name (non-ASCII as \uXXXX), for messages.
    std::string ToString() const;

    std::strong_ordering operator<=>(const ResourceId& other) const;
    bool operator==(const ResourceId& other) const = default;

private:
    std::variant<uint16_t, std::u16string> value_;
};

struct ResourceKey {
    ResourceId type;
    ResourceId name;
    uint16_t language = 0;

    std::strong_ordering operator<=>(const ResourceKey& other) const = default;
    bool operator==(const ResourceKey& other) const = default;
    std::string ToString() const; // "LUA/INSTSCRIPT.LUAC (language 0)"
};

class ResourceTable {
public:
    using Entries = std::map<ResourceKey, ResourceData>;

    void Set(const ResourceKey& key, ResourceData data) { entries_[key] = std::move(data); }
    // True when an entry was removed.
    bool Remove(const ResourceKey& key) { return entries_.erase(key) != 0; }
    // nullptr when absent.
    const ResourceData* Find(const ResourceKey& key) const;
    const Entries& All() const { return entries_; }
    std::vector<ResourceKey> KeysOfType(const ResourceId& type) const;

private:
    Entries entries_;
};

} // namespace zrlpack::pe
