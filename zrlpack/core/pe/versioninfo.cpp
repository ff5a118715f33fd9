/*
 * Builds the bytes of a version resource as a tree of VersionNode values that BuildVersionInfo
 * assembles and the root's Serialize writes out depth first. Each version string is used twice:
 * ParseVersionNumber turns it into four numbers for the fixed file info, and it is also stored
 * unchanged as a text value. Text values are UTF-16 with a terminator. Each node's length is
 * patched once its children are written, and a node over 64 KB stops the build.
 */
#include "pe/versioninfo.h"

#include "packerror.h"
#include "pe/bytes.h"
#include "io/utf16.h"

namespace zrlpack::pe {
namespace {

constexpr uint16_t kBinaryValue = 0;
constexpr uint16_t kTextValue = 1;

// One node of the version tree: wLength, wValueLength, wType, the key, then the
// value and the children, each starting on a 32-bit boundary. wLength covers
// the node up to the end of its last child, without trailing padding.
struct VersionNode {
    std::u16string key;
    uint16_t type = kBinaryValue;
    std::vector<uint8_t> value;
    uint16_t valueLength = 0; // bytes for binary values, characters for text
    std::vector<VersionNode> children;

    std::vector<uint8_t> Serialize() const
    {
        std::vector<uint8_t> out;
        AppendU16(out, 0); // wLength, patched below
        AppendU16(out, valueLength);
        AppendU16(out, type);
        for (char16_t unit : key)
            AppendU16(out, unit);
        // This is the key's terminating NUL. Padding after it makes the value start on a 4-byte
        // boundary, counted from the node's first byte.
        AppendU16(out, 0);
        AppendZerosToAlign(out, 4);
        out.insert(out.end(), value.begin(), value.end());
        for (const VersionNode& child : children) {
            // Padding before each child is counted in this node's wLength. Nothing pads after the
            // last child, so the parent adds that padding before writing the next sibling.
            AppendZerosToAlign(out, 4);
            const std::vector<uint8_t> bytes = child.Serialize();
            out.insert(out.end(), bytes.begin(), bytes.end());
        }
        if (out.size() > 0xffff)
            throw PackError("version information too long (over 64 KB); shorten the strings");
        // Child lengths were already patched by their own Serialize calls, so only this node's
        // first word remains.
        StoreU16(out.data(), static_cast<uint16_t>(out.size()));
        return out;
    }
};

VersionNode TextValue(std::u16string key, const std::string& utf8, const std::string& field)
{
    VersionNode node{std::move(key), kTextValue, {}, 0, {}};
    std::u16string text = io::ToUtf16(utf8, field);
    // This caps the text before its terminator is added; the whole node's size is still checked
    // when it is serialized.
    if (text.size() > 0x7fff)
        throw PackError(field + ": too long for the version information");
    text.push_back(u'\0');
    for (char16_t unit : text)
        AppendU16(node.value, unit);
    // Text values count characters with the terminator included, so "2.4" gives a valueLength of 4
    // and 8 value bytes.
    node.valueLength = static_cast<uint16_t>(text.size());
    return node;
}

std::vector<uint8_t> FixedFileInfo(const std::vector<uint16_t>& file, const std::vector<uint16_t>& product)
{
    std::vector<uint8_t> info;
    AppendU32(info, 0xfeef04bd);                       // dwSignature
    AppendU32(info, 0x00010000);                       // dwStrucVersion
    AppendU32(info, (uint32_t{file[0]} << 16) | file[1]);
    AppendU32(info, (uint32_t{file[2]} << 16) | file[3]);
    AppendU32(info, (uint32_t{product[0]} << 16) | product[1]);
    AppendU32(info, (uint32_t{product[2]} << 16) | product[3]);
    AppendU32(info, 0x3f);    // dwFileFlagsMask
    AppendU32(info, 0);       // dwFileFlags
    AppendU32(info, 0x40004); // dwFileOS: VOS_NT_WINDOWS32
    AppendU32(info, 1);       // dwFileType: VFT_APP
    AppendU32(info, 0);       // dwFileSubtype
    AppendU32(info, 0);       // dwFileDateMS
    AppendU32(info, 0);       // dwFileDateLS
    return info;
}

} // namespace

// Reads decimal parts separated by single dots and pads the result to four parts with zeros, so
// "7" gives 7.0.0.0. The running value is checked after each digit, so a long run of digits fails
// before it can overflow. An empty string fails, as do an empty part as in "1..2" or "1.", a fifth
// part, or any other character.
std::vector<uint16_t> ParseVersionNumber(const std::string& text, const std::string& field)
{
    const auto fail = [&]() -> void {
        throw PackError(field + ": \"" + text + "\" is not a version (1 to 4 numbers 0-65535 separated by dots)");
    };
    std::vector<uint16_t> parts;
    size_t i = 0;
    while (true) {
        uint32_t value = 0;
        size_t digits = 0;
        for (; i < text.size() && text[i] >= '0' && text[i] <= '9'; ++i, ++digits) {
            value = value * 10 + static_cast<uint32_t>(text[i] - '0');
            if (value > 0xffff)
                fail();
        }
        if (digits == 0 || parts.size() == 4)
            fail();
        parts.push_back(static_cast<uint16_t>(value));
        if (i == text.size())
            break;
        if (text[i] != '.')
            fail();
        ++i;
    }
    parts.resize(4, 0);
    return parts;
}

std::vector<uint8_t> BuildVersionInfo(const VersionFields& fields)
{
    const std::vector<uint16_t> file = ParseVersionNumber(fields.fileVersion, "file version");
    const std::vector<uint16_t> product = ParseVersionNumber(fields.productVersion, "product version");

    VersionNode strings{u"080404b0", kTextValue, {}, 0, {}};
    strings.children = {
        TextValue(u"CompanyName", fields.companyName, "company name"),
        TextValue(u"FileDescription", fields.fileDescription, "file description"),
        TextValue(u"FileVersion", fields.fileVersion, "file version"),
        TextValue(u"InternalName", fields.internalName, "internal name"),
        TextValue(u"LegalCopyright", fields.legalCopyright, "legal copyright"),
        TextValue(u"OriginalFilename", fields.originalFilename, "original file name"),
        TextValue(u"ProductName", fields.productName, "product name"),
        TextValue(u"ProductVersion", fields.productVersion, "product version"),
    };
    VersionNode stringFileInfo{u"StringFileInfo", kTextValue, {}, 0, {strings}};

    // The binary value is two 16-bit words: language 0x0804 and code page 1200 (0x04b0), which
    // match the string table key.
    VersionNode translation{u"Translation", kBinaryValue, {}, 4, {}};
    AppendU16(translation.value, 0x0804);
    AppendU16(translation.value, 1200);
    VersionNode varFileInfo{u"VarFileInfo", kTextValue, {}, 0, {translation}};

    VersionNode root{u"VS_VERSION_INFO", kBinaryValue, FixedFileInfo(file, product), 52, {stringFileInfo, varFileInfo}};
    return root.Serialize();
}

} // namespace zrlpack::pe
