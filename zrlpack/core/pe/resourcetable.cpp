/*
 * Implements ResourceId's checked name constructor, its message text and its ordering, along with
 * ResourceTable lookups on the underlying std::map. The ordering defined here is what sorts the
 * map, so it also sets the order of KeysOfType's results and of every iteration over a table.
 */
#include "pe/resourcetable.h"

#include "packerror.h"

#include <cstdio>

namespace zrlpack::pe {

ResourceId::ResourceId(std::u16string name) : value_(std::move(name))
{
    const std::u16string& stored = std::get<std::u16string>(value_);
    if (stored.empty())
        throw PackError("a resource name may not be empty");
    if (stored.size() > 0xffff)
        throw PackError("resource name longer than 65535 characters");
}

std::string ResourceId::ToString() const
{
    std::string text;
    if (!IsName())
        return text.append(1, '#').append(std::to_string(Id()));
    for (char16_t unit : Name()) {
        if (unit >= 0x20 && unit < 0x7f) {
            text += static_cast<char>(unit);
        } else {
            char escaped[8];
            std::snprintf(escaped, sizeof escaped, "\\u%04X", static_cast<unsigned>(unit));
            text += escaped;
        }
    }
    return text;
}

std::strong_ordering ResourceId::operator<=>(const ResourceId& other) const
{
    // Any name sorts before any numeric id. Names compare by UTF-16 code unit, so "Z" (0x5A) sorts
    // before "a" (0x61).
    if (IsName() != other.IsName())
        return IsName() ? std::strong_ordering::less : std::strong_ordering::greater;
    if (IsName())
        return Name() <=> other.Name();
    return Id() <=> other.Id();
}

std::string ResourceKey::ToString() const
{
    return type.ToString() + "/" + name.ToString() + " (language " + std::to_string(language) + ")";
}

const ResourceData* ResourceTable::Find(const ResourceKey& key) const
{
    const auto found = entries_.find(key);
    return found == entries_.end() ? nullptr : &found->second;
}

std::vector<ResourceKey> ResourceTable::KeysOfType(const ResourceId& type) const
{
    std::vector<ResourceKey> keys;
    for (const auto& [key, data] : entries_)
        if (key.type == type)
            keys.push_back(key);
    return keys;
}

} // namespace zrlpack::pe
