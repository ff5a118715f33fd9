/*
 * Turns a ResourceTable into a resource section layout. BuildTree regroups the sorted map into
 * type, name and language nodes. SectionBuilder then plans an offset for every table, name string
 * and data entry, and writes them into a zeroed directory buffer. It gives each resource's data an
 * 8-aligned offset after the directory and fills in that data entry's RVA and size. The resource
 * bytes themselves are not copied: each placement points at the table's ResourceData for the
 * caller to write out.
 */
#include "pe/resourcesection.h"

#include "packerror.h"
#include "pe/bytes.h"

namespace zrlpack::pe {
namespace {

constexpr uint32_t kHighBit = 0x80000000u;
constexpr uint64_t kDataAlignment = 8;

// The table regrouped as the directory tree; the map's order is already the
// order Windows requires at each level.
struct LanguageNode {
    uint16_t language;
    const ResourceData* data;
};
struct NameNode {
    ResourceId name;
    std::vector<LanguageNode> languages;
};
struct TypeNode {
    ResourceId type;
    std::vector<NameNode> names;
};

std::vector<TypeNode> BuildTree(const ResourceTable& table)
{
    std::vector<TypeNode> types;
    // Map order keeps equal types next to each other, and equal names within a type next to each
    // other, so comparing with the last node is enough to group them. The data pointers point into
    // the table's map entries.
    for (const auto& [key, data] : table.All()) {
        if (types.empty() || !(types.back().type == key.type))
            types.push_back({key.type, {}});
        std::vector<NameNode>& names = types.back().names;
        if (names.empty() || !(names.back().name == key.name))
            names.push_back({key.name, {}});
        names.back().languages.push_back({key.language, &data});
    }
    return types;
}

uint32_t TableSize(size_t entries)
{
    return static_cast<uint32_t>(16 + 8 * entries);
}

class SectionBuilder {
public:
    SectionBuilder(const std::vector<TypeNode>& types, uint32_t sectionRva) : types_(types), sectionRva_(sectionRva) {}

    // PlanOffsets has to run first, because the buffer is sized from directoryEnd_ and WriteTables
    // writes through bytes_ at the planned offsets.
    ResourceSectionLayout Build()
    {
        PlanOffsets();
        ResourceSectionLayout layout;
        layout.directory.assign(directoryEnd_, 0);
        bytes_ = layout.directory.data();
        WriteTables();
        uint64_t dataOffset = directoryEnd_;
        size_t entryIndex = 0;
        for (const TypeNode& type : types_)
            for (const NameNode& name : type.names)
                for (const LanguageNode& language : name.languages) {
                    // dataOffset starts at directoryEnd_, which is already 8-aligned, and each
                    // resource starts at the next multiple of 8. For example, after a 5-byte
                    // resource at 88, the next one starts at 96.
                    dataOffset = AlignUp(dataOffset, kDataAlignment);
                    const uint64_t size = language.data->Size();
                    // Both the entry's size field and the RVA of the data's end must fit in 32
                    // bits.
                    if (size > 0xffffffffu || dataOffset + size + sectionRva_ > 0xffffffffu)
                        throw PackError("resources too large for a Windows executable (over 4 GB in total)");
                    uint8_t* entry = bytes_ + dataEntriesStart_ + 16 * entryIndex++;
                    StoreU32(entry, static_cast<uint32_t>(sectionRva_ + dataOffset));
                    StoreU32(entry + 4, static_cast<uint32_t>(size));
                    layout.placements.push_back({static_cast<uint32_t>(dataOffset), language.data});
                    dataOffset += size;
                }
        layout.size = static_cast<uint32_t>(dataOffset);
        return layout;
    }

private:
    // Assigns every table, string and data entry its offset.
    void PlanOffsets()
    {
        // The order is: root table, every type table, every name table, the strings, then the data
        // entries. For one numeric type with one numeric name and one language, the tables sit at
        // 0, 24 and 48, no strings follow, the data entries start at 72, and directoryEnd_ is 88.
        uint32_t offset = TableSize(types_.size());
        for (const TypeNode& type : types_) {
            typeTables_.push_back(offset);
            offset += TableSize(type.names.size());
        }
        for (const TypeNode& type : types_)
            for (const NameNode& name : type.names) {
                nameTables_.push_back(offset);
                offset += TableSize(name.languages.size());
            }
        for (const TypeNode& type : types_) {
            PlanString(type.type, offset);
            for (const NameNode& name : type.names)
                PlanString(name.name, offset);
        }
        // Each string takes 2 + 2n bytes, so the offset stays even but can end 2 past a multiple
        // of 4. Rounding up keeps the data entries' 32-bit fields 4-aligned.
        offset = static_cast<uint32_t>(AlignUp(offset, 4));
        dataEntriesStart_ = offset;
        size_t entries = 0;
        for (const TypeNode& type : types_)
            for (const NameNode& name : type.names)
                entries += name.languages.size();
        directoryEnd_ = static_cast<uint32_t>(AlignUp(offset + 16 * entries, kDataAlignment));
    }

    void PlanString(const ResourceId& id, uint32_t& offset)
    {
        if (!id.IsName())
            return;
        stringOffsets_.push_back(offset);
        offset += static_cast<uint32_t>(2 + 2 * id.Name().size());
    }

    // A numeric id goes into the entry as it is. A name gets the high bit plus the offset of its
    // string, which is written here. Strings are taken from stringOffsets_ by position, so the
    // calls must follow PlanString's order exactly.
    uint32_t NameField(const ResourceId& id)
    {
        if (!id.IsName())
            return id.Id();
        const uint32_t offset = stringOffsets_[nextString_++];
        uint8_t* out = bytes_ + offset;
        StoreU16(out, static_cast<uint16_t>(id.Name().size()));
        for (size_t i = 0; i < id.Name().size(); ++i)
            StoreU16(out + 2 + 2 * i, id.Name()[i]);
        return kHighBit | offset;
    }

    // Table header: characteristics, time stamp and version stay zero.
    template <typename Node, typename IdOf>
    static void WriteHeader(uint8_t* table, const std::vector<Node>& nodes, IdOf idOf)
    {
        uint16_t named = 0;
        for (const Node& node : nodes)
            named += idOf(node).IsName() ? 1 : 0;
        StoreU16(table + 12, named);
        StoreU16(table + 14, static_cast<uint16_t>(nodes.size() - named));
    }

    void WriteTables()
    {
        // Strings are planned type, then its names, in tree order; fill them in the same order.
        WriteHeader(bytes_, types_, [](const TypeNode& n) -> const ResourceId& { return n.type; });
        size_t nameTable = 0;
        size_t dataEntry = 0;
        for (size_t t = 0; t < types_.size(); ++t) {
            const TypeNode& type = types_[t];
            StoreU32(bytes_ + 16 + 8 * t, NameField(type.type));
            StoreU32(bytes_ + 16 + 8 * t + 4, kHighBit | typeTables_[t]);
            uint8_t* typeTable = bytes_ + typeTables_[t];
            WriteHeader(typeTable, type.names, [](const NameNode& n) -> const ResourceId& { return n.name; });
            for (size_t n = 0; n < type.names.size(); ++n, ++nameTable) {
                const NameNode& name = type.names[n];
                StoreU32(typeTable + 16 + 8 * n, NameField(name.name));
                StoreU32(typeTable + 16 + 8 * n + 4, kHighBit | nameTables_[nameTable]);
                uint8_t* languageTable = bytes_ + nameTables_[nameTable];
                // Languages are always numeric, so the named count at +12 stays zero. The targets
                // below have no high bit, which marks them as data entries rather than
                // subdirectories.
                StoreU16(languageTable + 14, static_cast<uint16_t>(name.languages.size()));
                for (size_t l = 0; l < name.languages.size(); ++l, ++dataEntry) {
                    StoreU32(languageTable + 16 + 8 * l, name.languages[l].language);
                    // Data entries are numbered in the same type, name, language order that Build
                    // walks, so Build's entryIndex fills the very entry that this language points
                    // at.
                    StoreU32(languageTable + 16 + 8 * l + 4, static_cast<uint32_t>(dataEntriesStart_ + 16 * dataEntry));
                }
            }
        }
    }

    const std::vector<TypeNode>& types_;
    uint32_t sectionRva_;
    uint8_t* bytes_ = nullptr;
    std::vector<uint32_t> typeTables_;
    std::vector<uint32_t> nameTables_;
    std::vector<uint32_t> stringOffsets_;
    size_t nextString_ = 0;
    uint32_t dataEntriesStart_ = 0;
    uint32_t directoryEnd_ = 0;
};

} // namespace

ResourceSectionLayout LayOutResourceSection(const ResourceTable& table, uint32_t sectionRva)
{
    // The counts are checked before building because each table header stores them in 16-bit
    // fields.
    const std::vector<TypeNode> types = BuildTree(table);
    for (const TypeNode& type : types)
        if (type.names.size() > 0xffff)
            throw PackError("more than 65535 resources of type " + type.type.ToString());
    if (types.size() > 0xffff)
        throw PackError("more than 65535 resource types");
    return SectionBuilder(types, sectionRva).Build();
}

} // namespace zrlpack::pe
