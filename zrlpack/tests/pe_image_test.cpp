// Rewriting a real executable's resources: the probe program built with
// mingw-w64 is read, given new resources, written, and checked with 7-Zip and
// by running it under Wine.
#include "pe_testutil.h"

#include "pe/iconfile.h"
#include "pe/imagewriter.h"
#include "pe/resourcereader.h"
#include "pe/stringtable.h"
#include "pe/versioninfo.h"

#include <functional>
#include <map>
#include <random>
#include <set>

namespace zrlpack::pe {
namespace {

using namespace testing;

constexpr uint16_t kProbeLanguage = 0x409; // LANGUAGE in probe.rc
// Key of the probe's own text resource (type "LUA", name "PROBE.TXT"); the probe prints this
// resource's contents as a "resource=" line, which the Wine tests search for.
const ResourceKey kProbeText{ResourceId(u"LUA"), ResourceId(u"PROBE.TXT"), kProbeLanguage};
// Key of the payload resource; 7-Zip lists it under the path .rsrc/_7Z/APP.7Z, which the
// extraction commands below name.
const ResourceKey kPayload{ResourceId(u"_7Z"), ResourceId(u"APP.7Z"), kProbeLanguage};
// Fixed time stamp given to every write. Two writes of the same table can give identical bytes
// only because this value, not the clock, fills the file header.
constexpr uint32_t kTimestamp = 0x5f000000;

// Deterministic filler: std::mt19937 is fully specified by the standard, so the same size and seed
// always give the same bytes. A test can therefore rebuild its expected payload rather than keep a
// copy, as the PE32+ test does with seed 5.
std::vector<uint8_t> RandomBytes(size_t size, unsigned seed)
{
    std::mt19937 generator(seed);
    std::vector<uint8_t> bytes(size);
    for (uint8_t& b : bytes)
        b = static_cast<uint8_t>(generator());
    return bytes;
}

// Parses the file bytes again to find where the optional header starts, then reads the 32-bit
// field optionalOffset bytes into it. FromBytes throws PackError on a file that is not a PE image.
uint32_t HeaderField(const std::vector<uint8_t>& file, size_t optionalOffset)
{
    const PeImage image = PeImage::FromBytes(file, "out.exe");
    return LoadU32(file.data() + image.OptionalHeaderOffset() + optionalOffset);
}

TEST(PeImageRewrite, UnchangedTableRoundTripsAndOutputIsReproducible)
{
    ZRL_REQUIRE_PROBE();
    const std::filesystem::path dir = ScratchDir();
    const PeImage stub = PeImage::Load(ProbePath());
    const ResourceTable table = ReadResources(stub);
    ASSERT_NE(table.Find(kProbeText), nullptr);
    EXPECT_EQ(table.Find(kProbeText)->ReadAll(), Bytes("stub text"));
    // The probe holds four icon images shared among two icon groups (128 and 200, see the icon
    // replacement test).
    EXPECT_EQ(table.KeysOfType(kRtIcon).size(), 4u);
    EXPECT_EQ(table.KeysOfType(kRtGroupIcon).size(), 2u);

    const std::string first = (dir / "first.exe").string();
    const std::string second = (dir / "second.exe").string();
    WriteImageWithResources(stub, table, {kTimestamp}, first);
    // A second write of the same stub, table and time stamp must give byte-identical output.
    WriteImageWithResources(stub, table, {kTimestamp}, second);
    EXPECT_EQ(ReadBytes(first), ReadBytes(second));
    // The writer works through out + ".tmp"; after a successful write that file must be gone.
    EXPECT_FALSE(std::filesystem::exists(first + ".tmp"));

    const PeImage rewritten = PeImage::Load(first);
    EXPECT_EQ(Flatten(ReadResources(rewritten)), Flatten(table));
    // File header offset 4 is the time-date stamp, after the 2-byte machine field and the 2-byte
    // section count.
    EXPECT_EQ(LoadU32(rewritten.Bytes().data() + rewritten.FileHeaderOffset() + 4), kTimestamp);
    const std::string again = (dir / "again.exe").string();
    // Feeding the output back in as a stub must give the same bytes again, so the writer reaches a
    // fixed point after one pass.
    WriteImageWithResources(rewritten, ReadResources(rewritten), {kTimestamp}, again);
    EXPECT_EQ(ReadBytes(again), ReadBytes(first)) << "rewriting an output must give the same bytes";
}

// A table that grows the resource section by megabytes: the sections after it
// move, and 7-Zip still reads every resource back byte for byte.
TEST(PeImageRewrite, GrownSectionMovesRelocationsAnd7ZipReadsResourcesBack)
{
    ZRL_REQUIRE_PROBE();
    const std::filesystem::path dir = ScratchDir();
    // 3 MiB + 333 bytes, an odd size that is not a multiple of any alignment, large enough to push
    // the sections after .rsrc far up.
    const std::vector<uint8_t> payloadFile = RandomBytes(3 * 1024 * 1024 + 333, 7);
    WriteBytes(dir / "payload.bin", payloadFile);
    const PeImage stub = PeImage::Load(ProbePath());
    ResourceTable table = ReadResources(stub);
    // Payload stored from a file region with its first two bytes exchanged.
    const uint64_t skip = 1000;
    // The payload is built from two pieces: two in-memory bytes, taken from positions skip + 1 and
    // skip in that swapped order, then the file from skip + 2 to its end. Its total length is size
    // − skip, and it must match expectedPayload below.
    ResourceData payload = ResourceData::FromBytes({payloadFile[skip + 1], payloadFile[skip]});
    payload.Append(ResourceData::FromFileRegion((dir / "payload.bin").string(), skip + 2, payloadFile.size() - skip - 2));
    table.Set(kPayload, std::move(payload));
    table.Set(kProbeText, ResourceData::FromBytes(Bytes("new text")));
    const std::string out = (dir / "out.exe").string();
    WriteImageWithResources(stub, table, {kTimestamp}, out);

    const PeImage image = PeImage::Load(out);
    const std::vector<SectionHeader>& before = stub.Sections();
    const std::vector<SectionHeader>& after = image.Sections();
    ASSERT_EQ(after.size(), before.size());
    // The test depends on the probe's last two sections being .rsrc followed by .reloc.
    ASSERT_EQ(after[after.size() - 2].name, ".rsrc");
    ASSERT_EQ(after.back().name, ".reloc");
    const SectionHeader& resources = after[after.size() - 2];
    EXPECT_GT(resources.virtualSize, 3u * 1024 * 1024);
    // .reloc must start at the first section-aligned address after .rsrc's end. For example, with
    // 0x1000 alignment, .rsrc at 0x6000 with virtualSize 0x300123 ends at 0x306123, so .reloc
    // starts at 0x307000.
    EXPECT_EQ(after.back().virtualAddress, AlignUp(resources.virtualAddress + resources.virtualSize, stub.SectionAlignment()));
    // The base relocation directory moves by exactly as much as its section, so its offset inside
    // .reloc stays the same.
    EXPECT_EQ(image.Directory(kBaseRelocDirectory).virtualAddress - after.back().virtualAddress,
              stub.Directory(kBaseRelocDirectory).virtualAddress - before.back().virtualAddress);
    // The moved raw data and the file's total length both stay multiples of FileAlignment.
    EXPECT_EQ(after.back().pointerToRawData % stub.FileAlignment(), 0u);
    EXPECT_EQ(image.Bytes().size() % stub.FileAlignment(), 0u);
    // SizeOfImage in the optional header must be rewritten to the aligned end of the moved last
    // section.
    EXPECT_EQ(HeaderField(ReadBytes(out), kOptSizeOfImage),
              AlignUp(after.back().virtualAddress + after.back().MappedSize(), stub.SectionAlignment()));
    // The relocation bytes moved unchanged.
    const auto oldRelocs = stub.Bytes().subspan(before.back().pointerToRawData, before.back().sizeOfRawData);
    const auto newRelocs = image.Bytes().subspan(after.back().pointerToRawData, after.back().sizeOfRawData);
    EXPECT_TRUE(std::equal(oldRelocs.begin(), oldRelocs.end(), newRelocs.begin(), newRelocs.end()));

    // -tPE makes 7-Zip open the output as a PE image and list resources as .rsrc/TYPE/NAME. The
    // path is single-quoted for the shell, so it must not contain a quote.
    const CommandResult listing = RunCommand("7zz l -tPE '" + out + "'");
    ASSERT_EQ(listing.status, 0) << listing.output;
    EXPECT_NE(listing.output.find(".rsrc/_7Z/APP.7Z"), std::string::npos) << listing.output;
    // Group icon 200 was not touched and must still be listed.
    EXPECT_NE(listing.output.find(".rsrc/GROUP_ICON/200"), std::string::npos) << listing.output;

    std::vector<uint8_t> expectedPayload(payloadFile.begin() + static_cast<std::ptrdiff_t>(skip), payloadFile.end());
    std::swap(expectedPayload[0], expectedPayload[1]);
    // -so sends the extracted resource to standard output, which RunCommand captures as the output
    // string.
    const CommandResult extracted = RunCommand("7zz e -tPE -so '" + out + "' .rsrc/_7Z/APP.7Z");
    EXPECT_EQ(extracted.status, 0);
    // EXPECT_TRUE on == rather than EXPECT_EQ: a failure reports only the extracted size and does
    // not print two multi-megabyte vectors.
    EXPECT_TRUE(Bytes(extracted.output) == expectedPayload) << "extracted " << extracted.output.size() << " bytes";
    EXPECT_EQ(RunCommand("7zz e -tPE -so '" + out + "' .rsrc/LUA/PROBE.TXT").output, "new text");
}

// The Windows loader, the string, icon and version APIs read the rebuilt
// section: the probe prints what it finds in itself.
class PeImageUnderWine : public ::testing::Test {
protected:
    void SetUp() override
    {
        // GTEST_SKIP inside SetUp skips the test body, so neither test below runs without the
        // probe and Wine.
        ZRL_REQUIRE_PROBE();
        if (RunCommand("command -v wine >/dev/null 2>&1").status != 0)
            GTEST_SKIP() << "wine not installed";
    }

    static std::string RunProbe(const std::string& exe)
    {
        // A private Wine prefix inside the work directory, so running the probe does not use the
        // default prefix.
        const std::string prefix = std::string(ZRLPACK_PE_WORK_DIR) + "/wineprefix";
        const CommandResult run =
            RunCommand("WINEPREFIX='" + prefix + "' WINEDEBUG=-all wine '" + exe + "' 2>/dev/null | tr -d '\\r'");
        return run.output;
    }
};

TEST_F(PeImageUnderWine, ProbeReadsNewResourcesVersionAndChecksum)
{
    const std::filesystem::path dir = ScratchDir();
    const PeImage stub = PeImage::Load(ProbePath());
    ResourceTable table = ReadResources(stub);
    const uint16_t language = kProbeLanguage;
    table.Set(kProbeText, ResourceData::FromBytes(Bytes("rewritten text")));
    // String 6001 lies in block 6001/16 + 1 = 376 together with 6000 and 6002. The printed
    // neighbours "before" and "after" show that the rest of the block was kept.
    SetString(table, 6001, u"stats.example.test", language);
    // Replaces icon group 128 with a single 16×16 image; the probe prints "icon=loaded" when it
    // can load it.
    SetIcon(table, ResourceId(128), IconFile({BitmapIconImage(16, 0xff00ff00)}), language, "new.ico");
    VersionFields version;
    version.fileVersion = "1.2.3.4";
    version.productVersion = "1.2";
    version.companyName = "Tarnwick \xe6\x95\xb0\xe6\x8d\xae"; // a Chinese suffix
    version.productName = "Tarnwick";
    // The version resource is stored under type kRtVersion, name 1, in the probe's language.
    table.Set(ResourceKey{kRtVersion, 1, language}, ResourceData::FromBytes(BuildVersionInfo(version)));
    table.Set(kPayload, ResourceData::FromBytes(RandomBytes(200000, 3)));
    const std::string out = (dir / "probe.exe").string();
    WriteImageWithResources(stub, table, {kTimestamp}, out);

    const std::string printed = RunProbe(out);
    EXPECT_NE(printed.find("resource=rewritten text\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("string6000=before\nstring6001=stats.example.test\nstring6002=after\n"), std::string::npos)
        << printed;
    EXPECT_NE(printed.find("fixed=1.2.3.4\nFileVersion=1.2.3.4\nCompanyName=Tarnwick \xe6\x95\xb0\xe6\x8d\xae\n"
                           "ProductVersion=1.2\n"),
              std::string::npos)
        << printed;
    EXPECT_NE(printed.find("icon=loaded\n"), std::string::npos) << printed;
    char checksum[64];
    const uint32_t written = HeaderField(ReadBytes(out), kOptCheckSum);
    // The probe prints the checksum stored in its header and one it computes itself. Expecting
    // both to equal the written, non-zero value shows the writer stored a correct checksum and did
    // not leave it zero.
    std::snprintf(checksum, sizeof checksum, "checksum=%08x computed=%08x\n", written, written);
    EXPECT_NE(written, 0u);
    EXPECT_NE(printed.find(checksum), std::string::npos) << printed;
}

// A stub without any resources gets a resource section appended.
TEST_F(PeImageUnderWine, StubWithoutResourcesGetsASection)
{
    const std::filesystem::path dir = ScratchDir();
    const PeImage stub = PeImage::Load(BareProbePath());
    // The bare probe has no resources at all, so the writer cannot reuse an existing .rsrc and
    // must add one.
    ASSERT_TRUE(ReadResources(stub).All().empty());
    ResourceTable table;
    table.Set(kProbeText, ResourceData::FromBytes(Bytes("added text")));
    // Language 0 here, unlike the other tests, and the probe still finds string 6002.
    SetString(table, 6002, u"added string", 0);
    const std::string out = (dir / "bare.exe").string();
    WriteImageWithResources(stub, table, {kTimestamp}, out);

    const PeImage image = PeImage::Load(out);
    // Exactly one extra section, placed after all the existing ones.
    ASSERT_EQ(image.Sections().size(), stub.Sections().size() + 1);
    EXPECT_EQ(image.Sections().back().name, ".rsrc");
    EXPECT_EQ(Flatten(ReadResources(image)), Flatten(table));
    const std::string printed = RunProbe(out);
    EXPECT_NE(printed.find("resource=added text\n"), std::string::npos) << printed;
    EXPECT_NE(printed.find("string6002=added string\n"), std::string::npos) << printed;
    // No version resource was added, so the probe reports it as missing.
    EXPECT_NE(printed.find("version=missing\n"), std::string::npos) << printed;
}

TEST(PeImageRewrite, IconReplacementLeavesNoOrphanIcons)
{
    ZRL_REQUIRE_PROBE();
    const std::filesystem::path dir = ScratchDir();
    const PeImage stub = PeImage::Load(ProbePath());
    ResourceTable table = ReadResources(stub);
    const uint16_t language = kProbeLanguage;
    // Replaces group 128, which used two icons, with three new images, while group 200 keeps its
    // icons.
    SetIcon(table, ResourceId(128), IconFile({BitmapIconImage(16, 1), BitmapIconImage(32, 2), BitmapIconImage(48, 3)}),
            language, "three.ico");
    const std::string out = (dir / "out.exe").string();
    WriteImageWithResources(stub, table, {kTimestamp}, out);
    const ResourceTable written = ReadResources(PeImage::Load(out));

    std::set<uint16_t> referenced;
    std::map<uint16_t, std::vector<uint16_t>> groups;
    for (const ResourceKey& key : written.KeysOfType(kRtGroupIcon)) {
        const std::vector<uint8_t> group = written.Find(key)->ReadAll();
        // A group resource has a 6-byte header with the entry count at offset 4, followed by
        // 14-byte entries that each hold their icon id at offset 12. For example, the second
        // entry's id is at 6 + 14 + 12 = 32.
        for (size_t i = 0; i < LoadU16(group.data() + 4); ++i) {
            const uint16_t id = LoadU16(group.data() + 6 + 14 * i + 12);
            groups[key.name.Id()].push_back(id);
            referenced.insert(id);
        }
    }
    std::set<uint16_t> present;
    for (const ResourceKey& key : written.KeysOfType(kRtIcon))
        present.insert(key.name.Id());
    // No icon is left without a group, and no group names a missing icon.
    EXPECT_EQ(present, referenced);
    EXPECT_EQ(groups[200], (std::vector<uint16_t>{3, 4})); // the other group is untouched
    // The first two new images reuse ids 1 and 2, freed by the old group 128. The third takes 5,
    // the lowest id not held by group 200's 3 and 4.
    EXPECT_EQ(groups[128], (std::vector<uint16_t>{1, 2, 5}));
    EXPECT_EQ(written.Find(ResourceKey{kRtIcon, 5, language})->ReadAll(), BitmapIconImage(48, 3));
}

// The probe's headers turned into PE32+ form (wider optional header, section
// table 16 bytes further on): no x86-64 cross compiler is at hand, and the
// layout is all the writer depends on.
std::vector<uint8_t> AsPe32Plus(const std::vector<uint8_t>& pe32)
{
    const PeImage image = PeImage::FromBytes(pe32, "probe.exe");
    // Everything before the optional header is copied unchanged; only the machine and
    // optional-header-size fields are patched in it.
    const size_t optional = image.OptionalHeaderOffset();
    const auto at = [&](size_t offset) { return pe32.begin() + static_cast<std::ptrdiff_t>(optional + offset); };
    // The first 24 bytes (magic through BaseOfCode) are the same in both formats. PE32's
    // BaseOfData at 24 is dropped.
    std::vector<uint8_t> header(at(0), at(24));
    // PE32's 4-byte ImageBase at offset 28 becomes an 8-byte field with a zero high half.
    AppendU32(header, LoadU32(pe32.data() + optional + 28)); // ImageBase, 64-bit
    AppendU32(header, 0);
    // SectionAlignment through DllCharacteristics, offsets 32 to 72, keep the same layout.
    header.insert(header.end(), at(32), at(72));
    // The four 4-byte stack and heap sizes at 72, 76, 80 and 84 become 8 bytes each: 16 bytes
    // become 32, which is where the header grows by 16.
    for (size_t field = 72; field < 88; field += 4) { // stack and heap sizes, 64-bit
        AppendU32(header, LoadU32(pe32.data() + optional + field));
        AppendU32(header, 0);
    }
    // LoaderFlags, NumberOfRvaAndSizes and the 16 data directories, offsets 88 to 224, are copied
    // unchanged.
    header.insert(header.end(), at(88), at(224));
    // Magic 0x20b marks the optional header as PE32+.
    StoreU16(header.data(), 0x20b);

    std::vector<uint8_t> out(pe32.begin(), pe32.begin() + static_cast<std::ptrdiff_t>(optional));
    StoreU16(out.data() + image.FileHeaderOffset(), 0x8664);
    // SizeOfOptionalHeader becomes 240, the PE32 size of 224 plus the 16 bytes gained.
    StoreU16(out.data() + image.FileHeaderOffset() + 16, 240);
    out.insert(out.end(), header.begin(), header.end());
    const size_t tableEnd = image.SectionTableOffset() + image.Sections().size() * kSectionHeaderSize;
    // The section table is copied right after the wider header, so it now starts 16 bytes later.
    out.insert(out.end(), pe32.begin() + static_cast<std::ptrdiff_t>(optional + 224), pe32.begin() + static_cast<std::ptrdiff_t>(tableEnd));
    // The 16 bytes right after the old section table are dropped. This keeps every later byte, and
    // so every pointerToRawData, at its original file offset; it requires at least 16 spare bytes
    // after the table.
    out.insert(out.end(), pe32.begin() + static_cast<std::ptrdiff_t>(tableEnd + 16), pe32.end());
    return out;
}

TEST(PeImageRewrite, Pe32PlusImagesAreRewrittenToo)
{
    ZRL_REQUIRE_PROBE();
    const std::filesystem::path dir = ScratchDir();
    const PeImage stub = PeImage::FromBytes(AsPe32Plus(ReadBytes(ProbePath())), "probe64.exe");
    ASSERT_TRUE(stub.IsPe32Plus());
    ResourceTable table = ReadResources(stub);
    // The conversion must not change which resources are read.
    EXPECT_EQ(Flatten(table), Flatten(ReadResources(PeImage::Load(ProbePath()))));
    table.Set(kPayload, ResourceData::FromBytes(RandomBytes(70000, 5)));
    const std::string out = (dir / "out.exe").string();
    WriteImageWithResources(stub, table, {kTimestamp}, out);

    const PeImage image = PeImage::Load(out);
    EXPECT_EQ(Flatten(ReadResources(image)), Flatten(table));
    // The rebuilt image's base relocation data must start exactly at its last section's virtual
    // address.
    EXPECT_EQ(image.Directory(kBaseRelocDirectory).virtualAddress, image.Sections().back().virtualAddress);
    const CommandResult extracted = RunCommand("7zz e -tPE -so '" + out + "' .rsrc/_7Z/APP.7Z");
    EXPECT_EQ(extracted.status, 0);
    EXPECT_TRUE(Bytes(extracted.output) == RandomBytes(70000, 5));
}

// Stubs the writer cannot rebuild are refused with a message, and neither the
// output nor its temporary file is left behind.
TEST(PeImageRewrite, RefusesStubsItCannotRebuild)
{
    ZRL_REQUIRE_PROBE();
    const std::filesystem::path dir = ScratchDir();
    const std::vector<uint8_t> original = ReadBytes(ProbePath());
    const PeImage probe = PeImage::FromBytes(original, "probe.exe");
    // File offset of the last section's header, which is .reloc's in the probe.
    const size_t relocHeader = probe.SectionTableOffset() + (probe.Sections().size() - 1) * kSectionHeaderSize;
    struct Case {
        const char* what;
        std::function<void(std::vector<uint8_t>&)> damage;
        const char* message;
    };
    const std::vector<Case> cases = {
        {"overlay", [](std::vector<uint8_t>& b) { b.insert(b.end(), {'t', 'a', 'i', 'l'}); }, "appended after"},
        {"code after resources",
         [&](std::vector<uint8_t>& b) { StoreU32(b.data() + relocHeader + 36, LoadU32(b.data() + relocHeader + 36) | 0x20); },
         "code section .reloc"},
        {"debug directory after resources",
         [&](std::vector<uint8_t>& b) {
             // Data directory 6 is the debug directory. It is pointed into the last section with
             // size 28, the size of one debug directory entry.
             StoreU32(b.data() + probe.DirectoryOffset(6), probe.Sections().back().virtualAddress);
             StoreU32(b.data() + probe.DirectoryOffset(6) + 4, 28);
         },
         "debug directory"},
    };
    ResourceTable table;
    table.Set(kProbeText, ResourceData::FromBytes(Bytes("x")));
    for (const Case& c : cases) {
        std::vector<uint8_t> bytes = original;
        c.damage(bytes);
        const std::string out = (dir / "out.exe").string();
        try {
            WriteImageWithResources(PeImage::FromBytes(bytes, "stub.exe"), table, {0}, out);
            ADD_FAILURE() << c.what << ": written";
        } catch (const PackError& e) {
            EXPECT_NE(std::string(e.what()).find(c.message), std::string::npos) << c.what << ": " << e.what();
            // Each message must begin with the name the stub was loaded under.
            EXPECT_EQ(std::string(e.what()).rfind("stub.exe: ", 0), 0u) << e.what();
        }
        EXPECT_FALSE(std::filesystem::exists(out)) << c.what;
        EXPECT_FALSE(std::filesystem::exists(out + ".tmp")) << c.what;
    }

    // A payload file that is missing fails after the temporary file was started.
    table.Set(kPayload, ResourceData::FromFileRegion((dir / "missing.7z").string(), 0, 10));
    EXPECT_THROW(WriteImageWithResources(probe, table, {0}, (dir / "out.exe").string()), PackError);
    EXPECT_TRUE(std::filesystem::is_empty(dir));
}

TEST(PeImageRewrite, DropsAnAuthenticodeSignature)
{
    ZRL_REQUIRE_PROBE();
    const std::filesystem::path dir = ScratchDir();
    std::vector<uint8_t> signedStub = ReadBytes(ProbePath());
    const PeImage probe = PeImage::FromBytes(signedStub, "probe.exe");
    // The fake signature starts at the old end of the file. The security directory stores a file
    // offset rather than an RVA.
    const uint32_t signatureOffset = static_cast<uint32_t>(signedStub.size());
    // Appends 64 bytes of filler as the signature blob, then points the security directory at it
    // with size 64.
    signedStub.resize(signedStub.size() + 64, 0x5a);
    StoreU32(signedStub.data() + probe.DirectoryOffset(kSecurityDirectory), signatureOffset);
    StoreU32(signedStub.data() + probe.DirectoryOffset(kSecurityDirectory) + 4, 64);
    const PeImage stub = PeImage::FromBytes(signedStub, "signed.exe");

    const std::string out = (dir / "out.exe").string();
    WriteImageWithResources(stub, ReadResources(stub), {kTimestamp}, out);
    const PeImage image = PeImage::Load(out);
    EXPECT_EQ(image.Directory(kSecurityDirectory).virtualAddress, 0u);
    EXPECT_EQ(image.Directory(kSecurityDirectory).size, 0u);
    // The security directory is zeroed and the output ends where its section data ends, so the
    // appended 64 bytes are not written.
    EXPECT_EQ(image.Bytes().size(), image.EndOfSectionData());
}

} // namespace
} // namespace zrlpack::pe
