/*
 * Reads and writes single strings in RT_STRING resources, which hold 16 strings per block. A block
 * is 16 length-prefixed UTF-16 strings with no terminators. SetString parses the existing block,
 * replaces one slot and stores the block again, while GetString parses the block and returns one
 * slot.
 */
#include "pe/stringtable.h"

#include "packerror.h"
#include "pe/bytes.h"

#include <array>

namespace zrlpack::pe {
namespace {

using StringBlock = std::array<std::u16string, 16>;

ResourceKey BlockKey(uint16_t id, uint16_t language)
{
    // String id 100 lives in block 100 / 16 + 1 = 7, at slot 100 % 16 = 4. The largest id, 65535,
    // gives block 4096, so the block number always fits in 16 bits.
    return ResourceKey{kRtString, static_cast<uint16_t>(id / 16 + 1), language};
}

StringBlock ParseBlock(const std::vector<uint8_t>& bytes, const ResourceKey& key)
{
    StringBlock block;
    size_t offset = 0;
    for (std::u16string& text : block) {
        if (!InRange(bytes.size(), offset, 2))
            throw PackError("string table block " + key.ToString() + " is truncated");
        const uint16_t length = LoadU16(bytes.data() + offset);
        offset += 2;
        if (!InRange(bytes.size(), offset, 2ull * length))
            throw PackError("string table block " + key.ToString() + " is truncated");
        for (uint16_t i = 0; i < length; ++i)
            text.push_back(static_cast<char16_t>(LoadU16(bytes.data() + offset + 2 * i)));
        offset += 2ull * length;
    }
    // Any bytes after the sixteenth string are not read.
    return block;
}

std::vector<uint8_t> SerializeBlock(const StringBlock& block)
{
    std::vector<uint8_t> bytes;
    for (const std::u16string& text : block) {
        AppendU16(bytes, static_cast<uint16_t>(text.size()));
        for (char16_t unit : text)
            AppendU16(bytes, unit);
    }
    return bytes;
}

} // namespace

void SetString(ResourceTable& table, uint16_t id, const std::u16string& text, uint16_t language)
{
    if (text.size() > 0xffff)
        throw PackError("string " + std::to_string(id) + " is longer than 65535 characters");
    const ResourceKey key = BlockKey(id, language);
    const ResourceData* existing = table.Find(key);
    // When there is no block yet, the other 15 slots stay empty and are stored as zero lengths.
    StringBlock block = existing ? ParseBlock(existing->ReadAll(), key) : StringBlock{};
    block[id % 16] = text;
    table.Set(key, ResourceData::FromBytes(SerializeBlock(block)));
}

std::u16string GetString(const ResourceTable& table, uint16_t id, uint16_t language)
{
    const ResourceKey key = BlockKey(id, language);
    const ResourceData* existing = table.Find(key);
    // An absent block and an empty slot both give an empty string.
    return existing ? ParseBlock(existing->ReadAll(), key)[id % 16] : std::u16string{};
}

} // namespace zrlpack::pe
