// Building resources: icon groups, version information, string tables, the
// resource directory's order and the image checksum.
#include "packerrortext.h"
#include "pe_testutil.h"

#include "pe/iconfile.h"
#include "pe/pechecksum.h"
#include "pe/resourcesection.h"
#include "pe/stringtable.h"
#include "io/utf16.h"
#include "pe/versioninfo.h"

#include <set>

namespace zrlpack::pe {
namespace {

using namespace testing;

// Builds a group icon resource: a 6-byte header (reserved 0, type 1, count) and one 14-byte entry
// per id. Each entry holds 16×16, no palette, 1 plane, 32 bits, 100 bytes and the icon id, so the
// result is 6 + 14·n bytes long.
std::vector<uint8_t> GroupOf(std::vector<uint16_t> iconIds)
{
    std::vector<uint8_t> group;
    AppendU16(group, 0);
    AppendU16(group, 1);
    AppendU16(group, static_cast<uint16_t>(iconIds.size()));
    for (uint16_t id : iconIds) {
        group.insert(group.end(), {16, 16, 0, 0});
        AppendU16(group, 1);
        AppendU16(group, 32);
        AppendU32(group, 100);
        AppendU16(group, id);
    }
    return group;
}

// Takes the bytes by value, so the caller's vector is left unchanged.
std::vector<uint8_t> Truncated(std::vector<uint8_t> bytes, size_t size)
{
    bytes.resize(size);
    return bytes;
}

TEST(IconFile, RefusesFilesThatAreNotIcons)
{
    const std::vector<uint8_t> image = BitmapIconImage(16, 0);
    std::vector<uint8_t> cursor = IconFile({image});
    // Byte 2 is the file-type field; the value 2 turns the icon file into a cursor file, which is
    // refused.
    cursor[2] = 2;
    std::vector<uint8_t> outOfBounds = IconFile({image});
    // Removing the last 10 bytes makes image 1's recorded data run past the end of the file.
    outOfBounds.resize(outOfBounds.size() - 10);
    std::vector<uint8_t> jpeg = image;
    // A first byte of 0xff matches neither the PNG signature nor a bitmap header, so the image is
    // refused as "image 2", counting from 1.
    jpeg[0] = 0xff;
    const std::vector<std::pair<std::vector<uint8_t>, std::string>> cases = {
        {Bytes("GIF89a..."), "icon.ico: not an icon file"},
        {{}, "icon.ico: not an icon file"},
        {cursor, "icon.ico: not an icon file"},
        {IconFile({}), "icon.ico: icon file holds no images"},
        {Truncated(IconFile({image}), 12), "icon.ico: not an icon file (directory truncated)"},
        {outOfBounds, "icon.ico: image 1 lies past the end of the file (truncated?)"},
        {IconFile({image, jpeg}), "icon.ico: image 2 is neither a PNG nor a bitmap"},
    };
    for (const auto& [bytes, message] : cases)
        EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { ParseIconFile(bytes, "icon.ico"); }), message);
}

TEST(IconFile, ReadsPngAndBitmapImagesAndFillsMissingDepth)
{
    // The 8-byte PNG signature padded with zeros to 60 bytes; the test only needs the signature to
    // be recognised.
    std::vector<uint8_t> png = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
    png.resize(60, 0);
    const std::vector<IconImage> images = ParseIconFile(IconFile({BitmapIconImage(16, 0), png}, 0), "icon.ico");
    ASSERT_EQ(images.size(), 2u);
    // The bitmap image's depth is expected to come from its own header.
    EXPECT_EQ(images[0].bitCount, 32); // from the bitmap header
    EXPECT_EQ(images[0].planes, 1);
    EXPECT_EQ(images[0].data, BitmapIconImage(16, 0));
    EXPECT_EQ(images[1].data, png);
}

// Group 1 uses icons 1 and 2, group 2 uses 2 and 3: replacing group 1 removes
// icon 1 only, and the new images take the free ids 1, 4, 5.
TEST(IconFile, SetIconKeepsIconsOtherGroupsShareAndUsesFreeIds)
{
    ResourceTable table;
    for (uint16_t id : {1, 2, 3})
        table.Set(ResourceKey{kRtIcon, id, 0}, ResourceData::FromBytes({static_cast<uint8_t>(id)}));
    table.Set(ResourceKey{kRtGroupIcon, 1, 0}, ResourceData::FromBytes(GroupOf({1, 2})));
    table.Set(ResourceKey{kRtGroupIcon, 2, 0}, ResourceData::FromBytes(GroupOf({2, 3})));
    // The new group is written in language 0x804 while the old resources use language 0. The old
    // group in language 0 disappears and new icons are numbered among the ids of every language.
    SetIcon(table, ResourceId(1),
            IconFile({BitmapIconImage(16, 1), BitmapIconImage(32, 2), BitmapIconImage(48, 3)}), 0x804, "app.ico");

    std::set<uint16_t> icons;
    for (const ResourceKey& key : table.KeysOfType(kRtIcon))
        icons.insert(key.name.Id());
    EXPECT_EQ(icons, (std::set<uint16_t>{1, 2, 3, 4, 5}));
    EXPECT_EQ(table.Find(ResourceKey{kRtIcon, 2, 0})->ReadAll(), std::vector<uint8_t>{2});
    // Icon 1 was used only by the replaced group, so its language-0 copy is removed and the id is
    // reused in 0x804.
    EXPECT_EQ(table.Find(ResourceKey{kRtIcon, 1, 0}), nullptr);
    EXPECT_EQ(table.Find(ResourceKey{kRtIcon, 1, 0x804})->ReadAll(), BitmapIconImage(16, 1));
    EXPECT_EQ(table.Find(ResourceKey{kRtGroupIcon, 1, 0}), nullptr);
    const std::vector<uint8_t> group = table.Find(ResourceKey{kRtGroupIcon, 1, 0x804})->ReadAll();
    // 6-byte header plus three 14-byte entries, 48 bytes in all.
    ASSERT_EQ(group.size(), 6u + 3 * 14);
    EXPECT_EQ(LoadU16(group.data() + 4), 3);
    // The ids of entries 0, 1 and 2 sit at 6 + 14·i + 12, which is 18, 32 and 46.
    EXPECT_EQ(LoadU16(group.data() + 6 + 12), 1);
    EXPECT_EQ(LoadU16(group.data() + 20 + 12), 4);
    EXPECT_EQ(LoadU16(group.data() + 34 + 12), 5);
    // Byte 34 starts the third entry, whose first field is the width, 48.
    EXPECT_EQ(group[34], 48);
    // Offset 8 of an entry is the image's byte count.
    EXPECT_EQ(LoadU32(group.data() + 34 + 8), BitmapIconImage(48, 3).size());
}

TEST(VersionInfo, ParsesVersionNumbersAndRefusesOthers)
{
    // Missing parts become 0, and leading zeros are accepted ("007" gives 7).
    EXPECT_EQ(ParseVersionNumber("1", "v"), (std::vector<uint16_t>{1, 0, 0, 0}));
    EXPECT_EQ(ParseVersionNumber("1.2.3.4", "v"), (std::vector<uint16_t>{1, 2, 3, 4}));
    EXPECT_EQ(ParseVersionNumber("65535.0.0.007", "v"), (std::vector<uint16_t>{65535, 0, 0, 7}));
    // Refused: empty parts, more than four parts, values above 65535, non-digits, signs and
    // surrounding spaces.
    for (const char* bad : {"", "1.", ".1", "1..2", "1.2.3.4.5", "65536", "1.99999999999", "a.b", "-1", " 1", "1.2 "})
        EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { ParseVersionNumber(bad, "file version"); }),
                  std::string("file version: \"") + bad +
                      "\" is not a version (1 to 4 numbers 0-65535 separated by dots)");
}

// Walking a version tree: each node is wLength, wValueLength, wType, a
// terminated key, then the value and the children on 32-bit boundaries.
struct VersionTree {
    // Only a reference, so a VersionTree must not outlive the vector it walks.
    const std::vector<uint8_t>& info;

    uint16_t Length(size_t node) const { return LoadU16(info.data() + node); }
    uint16_t ValueLength(size_t node) const { return LoadU16(info.data() + node + 2); }
    // Reads 16-bit units from offset 6, after the three header words, up to the zero terminator.
    std::u16string Key(size_t node) const
    {
        std::u16string key;
        for (size_t at = node + 6; LoadU16(info.data() + at) != 0; at += 2)
            key += static_cast<char16_t>(LoadU16(info.data() + at));
        return key;
    }
    // The value starts after the key's terminator, rounded up to 4. For "VS_VERSION_INFO" (15
    // units) at node 0: 6 + 30 + 2 = 38, rounded to 40, where the test finds the fixed-info
    // signature.
    size_t Value(size_t node) const { return AlignUp(node + 6 + 2 * Key(node).size() + 2, 4); }
    size_t Child(size_t node, const std::u16string& key) const
    {
        const bool text = LoadU16(info.data() + node + 4) == 1;
        // wType 1 means ValueLength counts 16-bit characters; otherwise it counts bytes. For the
        // root's 52-byte binary value at 40, the children start at 92.
        size_t child = AlignUp(Value(node) + (text ? 2u : 1u) * ValueLength(node), 4);
        for (; child < node + Length(node); child = AlignUp(child + Length(child), 4))
            if (Key(child) == key)
                return child;
        // Returns the node itself so the test can go on after recording the failure.
        ADD_FAILURE() << "no child";
        return node;
    }
};

TEST(VersionInfo, BuildsTheVersionTree)
{
    VersionFields fields;
    fields.fileVersion = "1.0.0.6";
    fields.productVersion = "2.5";
    fields.companyName = "Tarnwick \xe6\x95\xb0\xe6\x8d\xae";
    fields.originalFilename = "setup.exe";
    const std::vector<uint8_t> info = BuildVersionInfo(fields);
    ASSERT_EQ(LoadU16(info.data()), info.size());
    // The root's value is the 52-byte fixed file information.
    EXPECT_EQ(LoadU16(info.data() + 2), 52);
    EXPECT_EQ(LoadU32(info.data() + 40), 0xfeef04bdu);
    EXPECT_EQ(LoadU32(info.data() + 48), 0x00010000u); // file version 1.0
    EXPECT_EQ(LoadU32(info.data() + 52), 0x00000006u); // .0.6
    EXPECT_EQ(LoadU32(info.data() + 56), 0x00020005u); // product version 2.5
    EXPECT_EQ(LoadU32(info.data() + 60), 0u);

    const VersionTree tree{info};
    EXPECT_EQ(tree.Key(0), u"VS_VERSION_INFO");
    // The string table's key holds language 0804 and code page 04b0 as hex digits.
    const size_t table = tree.Child(tree.Child(0, u"StringFileInfo"), u"080404b0");
    const size_t company = tree.Child(table, u"CompanyName");
    // 9 ASCII characters + 2 characters from the suffix + 1 terminator = 12.
    EXPECT_EQ(tree.ValueLength(company), 12); // characters with the terminator
    EXPECT_EQ(LoadU16(info.data() + tree.Value(company) + 18), 0x6570);
    // Unit 11 is the terminator.
    EXPECT_EQ(LoadU16(info.data() + tree.Value(company) + 22), 0);
    // The node length ends right after the 24-byte value (12 units × 2), with no children after
    // it.
    EXPECT_EQ(tree.Length(company), tree.Value(company) - company + 24);
    // "2.5" plus terminator is 4 units.
    EXPECT_EQ(tree.ValueLength(tree.Child(table, u"ProductVersion")), 4);
    const size_t translation = tree.Child(tree.Child(0, u"VarFileInfo"), u"Translation");
    EXPECT_EQ(tree.ValueLength(translation), 4);
    // Translation packs language 0x0804 in the low word and code page 0x04b0 in the high word.
    EXPECT_EQ(LoadU32(info.data() + tree.Value(translation)), 0x04b00804u);
    EXPECT_EQ(translation + tree.Length(translation), info.size()); // the last node ends the tree

    fields.productName = "bad \xff";
    EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { BuildVersionInfo(fields); }), "product name: not valid UTF-8");
}

TEST(StringTable, SetStringKeepsTheBlocksOtherStrings)
{
    ResourceTable table;
    SetString(table, 6000, u"before", 0x804);
    SetString(table, 6001, u"old host", 0x804);
    SetString(table, 6002, u"after", 0x804);
    SetString(table, 6001, u"统计.example", 0x804);
    // 6000, 6001 and 6002 all lie in block 376, so the three strings form one resource.
    EXPECT_EQ(table.All().size(), 1u);
    EXPECT_NE(table.Find(ResourceKey{kRtString, 6001 / 16 + 1, 0x804}), nullptr);
    EXPECT_EQ(GetString(table, 6000, 0x804), u"before");
    EXPECT_EQ(GetString(table, 6001, 0x804), u"统计.example");
    EXPECT_EQ(GetString(table, 6002, 0x804), u"after");
    // An unset slot in an existing block reads back as empty, and so does a language with no
    // block.
    EXPECT_EQ(GetString(table, 6003, 0x804), u"");
    EXPECT_EQ(GetString(table, 6001, 0), u"");
    // 16 lengths, three of them with text.
    EXPECT_EQ(table.Find(ResourceKey{kRtString, 376, 0x804})->Size(), 2u * 16 + 2 * (6 + 10 + 5));

    // Block 1 holds strings 0–15. This data claims a first string of length 5 but holds only one
    // character, so editing string 3 in that block must fail.
    table.Set(ResourceKey{kRtString, 1, 0}, ResourceData::FromBytes({5, 0, 'a', 0}));
    EXPECT_NE(zrlpack::test_support::ErrorOf([&] { SetString(table, 3, u"x", 0); }).find("is truncated"), std::string::npos);
}

TEST(Utf16, ConvertsAndRefusesMalformedUtf8)
{
    // The last character lies outside the basic plane and becomes a surrogate pair.
    EXPECT_EQ(io::ToUtf16("a\xc3\xa9\xe6\x95\xb0\xf0\x9f\x98\x80", "t"), u"aé数😀");
    // Each malformed input must give the same message, prefixed with the supplied label.
    for (const char* bad : {"\x80", "\xc0\xaf", "\xe0\x80\xaf", "\xed\xa0\x80", "\xf4\x90\x80\x80", "\xe6\x95", "\xf8"})
        EXPECT_EQ(zrlpack::test_support::ErrorOf([&] { io::ToUtf16(bad, "name"); }), "name: not valid UTF-8") << bad;
}

// Directory names as laid out at one level: named entries first in code unit
// order (upper case before lower case), then ids ascending.
TEST(ResourceSection, OrdersNamedEntriesFirstThenIds)
{
    ResourceTable table;
    for (const char16_t* name : {u"b", u"B", u"a", u"\u00e9"})
        table.Set(ResourceKey{ResourceId(name), 1, 0}, ResourceData::FromBytes({1}));
    for (uint16_t id : {24, 3, 16})
        table.Set(ResourceKey{id, 1, 0}, ResourceData::FromBytes({2, 3}));
    // Lays out the section as if it started at virtual address 0x5000.
    const ResourceSectionLayout layout = LayOutResourceSection(table, 0x5000);
    const uint8_t* root = layout.directory.data();
    // The root table keeps its count of named entries at offset 12 and its count of id entries at
    // offset 14.
    ASSERT_EQ(LoadU16(root + 12), 4);
    ASSERT_EQ(LoadU16(root + 14), 3);
    std::vector<std::u16string> order;
    for (int i = 0; i < 7; ++i) {
        const uint32_t name = LoadU32(root + 16 + 8 * i);
        // The high bit marks a name, and its low 31 bits give the string's offset within the
        // directory.
        if (name & 0x80000000) {
            const uint8_t* text = root + (name & 0x7fffffff);
            std::u16string s;
            for (int k = 0; k < LoadU16(text); ++k)
                s += static_cast<char16_t>(LoadU16(text + 2 + 2 * k));
            order.push_back(s);
        } else {
            // Only the last decimal digit is kept: 3, 16 and 24 become #3, #6 and #4, so the
            // expected order shows the ids sorted ascending.
            order.push_back(std::u16string(u"#").append(1, static_cast<char16_t>(u'0' + name % 10)));
        }
    }
    // 'B' (0x42) sorts before 'a' (0x61) and 'b', and 'é' (0xE9) comes last.
    EXPECT_EQ(order, (std::vector<std::u16string>{u"B", u"a", u"b", u"\u00e9", u"#3", u"#6", u"#4"}));
    ASSERT_EQ(layout.placements.size(), 7u);
    for (const auto& placement : layout.placements)
        EXPECT_EQ(placement.offset % 8, 0u);
    // The section ends right after the last data, which is 2 bytes long, one of the id entries'
    // {2, 3}.
    EXPECT_EQ(layout.size, layout.placements.back().offset + 2);
    // Data placement begins right after the directory bytes.
    EXPECT_EQ(layout.directory.size(), layout.placements.front().offset);
}

// The checksum does not depend on how the bytes are split into chunks, and an
// odd last byte counts as a word with a zero high byte.
TEST(PeChecksum, ChunkingDoesNotChangeTheSum)
{
    // An odd length, so the last byte has no partner in its word.
    std::vector<uint8_t> bytes(10001);
    for (size_t i = 0; i < bytes.size(); ++i)
        bytes[i] = static_cast<uint8_t>(i * 7 + 3);
    PeChecksum whole;
    whole.Add(bytes.data(), bytes.size());
    PeChecksum pieces;
    // Chunk sizes cycle 1, 2, 3, 4, 5, so many 16-bit words are split between two Add calls, and
    // Add must carry the half word over.
    for (size_t at = 0, step = 1; at < bytes.size(); at += step, step = step % 5 + 1)
        pieces.Add(bytes.data() + at, std::min(step, bytes.size() - at));
    EXPECT_EQ(pieces.Finish(), whole.Finish());

    PeChecksum small;
    small.Add(std::vector<uint8_t>{0xff, 0xff, 0x02, 0x00, 0x05}.data(), 5);
    // The sum is 0x0002 + 0x0005 (the odd byte as a low byte) + 5, the byte count that Finish
    // adds.
    EXPECT_EQ(small.Finish(), 0x0002u + 0x0005u + 5u); // 0xffff + 2 folds to 2
}

} // namespace
} // namespace zrlpack::pe
