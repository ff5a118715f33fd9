// Wrong or damaged files given as the stub end in a PackError, never a crash
// or a read out of bounds.
#include "pe_testutil.h"

#include "pe/resourcereader.h"

#include <functional>

namespace zrlpack::pe {
namespace {

using namespace testing;

// Loads and reads the resources; true when that worked, false on PackError.
bool LoadsAndReads(const std::vector<uint8_t>& bytes)
{
    try {
        ReadResources(PeImage::FromBytes(bytes, "stub.exe"));
        return true;
    } catch (const PackError& e) {
        EXPECT_EQ(std::string(e.what()).rfind("stub.exe: ", 0), 0u) << e.what();
        return false;
    }
}

// Offsets inside the probe's resource directory, found by walking it.
struct ProbeResourceLayout {
    size_t root;           // file offset of the root table
    size_t firstTypeEntry; // file offset of the root's first entry
    size_t firstDataEntry; // file offset of the first data entry
};

ProbeResourceLayout FindLayout(const std::vector<uint8_t>& bytes)
{
    const PeImage image = PeImage::FromBytes(bytes, "probe.exe");
    const uint32_t rva = image.Directory(kResourceDirectory).virtualAddress;
    const SectionHeader& section = image.Sections()[static_cast<size_t>(image.SectionIndexForRva(rva))];
    const size_t root = section.pointerToRawData + (rva - section.virtualAddress);
    size_t table = root;
    for (int level = 0; level < 2; ++level)
        table = root + (LoadU32(bytes.data() + table + 16 + 4) & 0x7fffffff);
    return {root, root + 16, root + LoadU32(bytes.data() + table + 16 + 4)};
}

TEST(PeMalformed, DamagedHeadersAndDirectoriesAreRefused)
{
    ZRL_REQUIRE_PROBE();
    const std::vector<uint8_t> good = ReadBytes(ProbePath());
    ASSERT_TRUE(LoadsAndReads(good));
    const PeImage probe = PeImage::FromBytes(good, "probe.exe");
    const ProbeResourceLayout resources = FindLayout(good);
    const size_t fileHeader = probe.FileHeaderOffset();
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
    };
    const std::vector<Case> cases = {
        {"empty file", [](std::vector<uint8_t>& b) { b.clear(); }},
        {"text file", [](std::vector<uint8_t>& b) { b = Bytes("MZ is not enough, this is text\n"); }},
        {"PE offset past end", [](std::vector<uint8_t>& b) { StoreU32(b.data() + 0x3c, 0xfffffff0); }},
        {"no PE signature", [&](std::vector<uint8_t>& b) { b[fileHeader - 4] = 'X'; }},
        {"object file flags", [&](std::vector<uint8_t>& b) { StoreU16(b.data() + fileHeader + 18, 0); }},
        {"section table past headers", [&](std::vector<uint8_t>& b) { StoreU16(b.data() + fileHeader + 2, 90); }},
        {"optional header size huge", [&](std::vector<uint8_t>& b) { StoreU16(b.data() + fileHeader + 16, 0xfff0); }},
        {"optional header too small", [&](std::vector<uint8_t>& b) { StoreU16(b.data() + fileHeader + 16, 20); }},
        {"file alignment zero", [&](std::vector<uint8_t>& b) { StoreU32(b.data() + probe.OptionalHeaderOffset() + 36, 0); }},
        {"truncated in the sections", [](std::vector<uint8_t>& b) { b.resize(b.size() / 2); }},
        {"resource directory loop",
         [&](std::vector<uint8_t>& b) { StoreU32(b.data() + resources.firstTypeEntry + 4, 0x80000000); }},
        {"subdirectory out of bounds",
         [&](std::vector<uint8_t>& b) { StoreU32(b.data() + resources.firstTypeEntry + 4, 0x8ffffff0); }},
        {"name string out of bounds",
         [&](std::vector<uint8_t>& b) { StoreU32(b.data() + resources.firstTypeEntry, 0x8ffffff0); }},
        {"entry count out of bounds", [&](std::vector<uint8_t>& b) { StoreU16(b.data() + resources.root + 14, 0xffff); }},
        {"data outside the image", [&](std::vector<uint8_t>& b) { StoreU32(b.data() + resources.firstDataEntry, 0xfffff000); }},
        {"data size past section",
         [&](std::vector<uint8_t>& b) { StoreU32(b.data() + resources.firstDataEntry + 4, 0x7fffffff); }},
        {"resource directory outside sections",
         [&](std::vector<uint8_t>& b) { StoreU32(b.data() + probe.DirectoryOffset(kResourceDirectory), 0x7ff00000); }},
    };
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = good;
        c.damage(bytes);
        EXPECT_FALSE(LoadsAndReads(bytes)) << c.what;
    }
}

// Every truncation of the headers and of the resource directory is refused
// cleanly (the loop would crash or read out of bounds otherwise).
TEST(PeMalformed, EveryTruncationIsRefused)
{
    ZRL_REQUIRE_PROBE();
    const std::vector<uint8_t> good = ReadBytes(ProbePath());
    const PeImage probe = PeImage::FromBytes(good, "probe.exe");
    const size_t resourcesEnd = probe.Sections()[probe.Sections().size() - 2].pointerToRawData + 512;
    for (size_t size = 0; size < resourcesEnd; size += (size < 1024 ? 1 : 97)) {
        const std::vector<uint8_t> cut(good.begin(), good.begin() + static_cast<std::ptrdiff_t>(size));
        EXPECT_FALSE(LoadsAndReads(cut)) << size;
    }
}

} // namespace
} // namespace zrlpack::pe
