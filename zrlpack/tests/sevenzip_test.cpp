// The payload writer: archives read back with the LZMA SDK's C reader (the
// installer's), by 7zz when present, byte-identical across runs and thread
// counts, and refusals of what the installer could not install.
#include "payload/blockplan.h"
#include "payload/payloadarchive.h"
#include "packerror.h"

#include <7z.h>
#include <7zCrc.h>
#include <Alloc.h>

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using zrlpack::PackError;
using namespace zrlpack::payload;

namespace {

// Method ids as the SDK reports them in a folder's coder list, compared against folderCoders
// below.
constexpr uint32_t kLzma = 0x30101;
constexpr uint32_t kX86 = 0x3030103;

std::string ReadAll(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
}

// Creates the parent folders first, so names like "bin/app.exe" and "sub/NUL" can be written
// directly.
void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

// A char8_t pointer makes std::filesystem read the bytes as UTF-8 whatever the locale, so the
// Chinese names match what the archive stores.
fs::path U8(const char* utf8) { return fs::path(reinterpret_cast<const char8_t*>(utf8)); }

// A folder of its own under the test temp folder, removed afterwards.
class TempFolder {
public:
    TempFolder() {
        const auto* test = testing::UnitTest::GetInstance()->current_test_info();
        // The process id and test names keep parallel runs and different tests apart, and
        // remove_all clears what an earlier crashed run left.
        path_ = fs::path(testing::TempDir()) / ("zrlpack_sevenzip_" + std::to_string(::getpid()) + "_" +
                                                test->test_suite_name() + "_" + test->name());
        fs::remove_all(path_);
        fs::create_directories(path_);
    }
    ~TempFolder() {
        std::error_code ignored;
        // The error_code overload keeps the destructor from throwing when removal fails.
        fs::remove_all(path_, ignored);
    }
    const fs::path& Path() const { return path_; }
    // Returns a string because WritePayloadArchive and ReadAll are called with string paths here.
    std::string operator/(const std::string& name) const { return (path_ / name).string(); }

private:
    fs::path path_;
};

// An x86 executable: a real one from the project's build when there is one,
// else an MZ header followed by code full of relative calls and jumps.
std::string ExecutableBytes() {
    const fs::path built = "/work/main/build/payload/TarnwickMain.exe";
    if (fs::exists(built)) return ReadAll(built);
    std::string bytes = "MZ";
    std::mt19937 random(7);
    // With i % 3 tested first, i = 0 and 21 give 0xE8, i = 7 gives 0xE9, and the rest get a byte
    // from 0 to 15. The fixed seed makes the bytes equal on every run, which the identical-output
    // test relies on.
    for (int i = 0; i < 60000; ++i) {
        bytes += static_cast<char>(i % 3 == 0 ? 0xE8 : (i % 7 == 0 ? 0xE9 : random() % 16));
    }
    return bytes;
}

// Compressible but not trivially: words picked from a small list.
std::string TextBytes(size_t size, unsigned seed) {
    static const char* const kWords[] = {"install ", "folder ", "payload ", "block ", "\n", "zrl ", "7z ", "data "};
    std::mt19937 random(seed);
    std::string text;
    while (text.size() < size) text += kWords[random() % 8];
    // Then trims the last word's overshoot, so the length is exactly `size`.
    text.resize(size);
    return text;
}

// The payload every round trip uses: text, an executable, an empty file, an
// empty folder, a Chinese name, a hidden file, and a file larger than the
// small blocks the tests use.
void MakePayload(const fs::path& root) {
    WriteFile(root / "readme.txt", TextBytes(5000, 1));
    WriteFile(root / "bin/app.exe", ExecutableBytes());
    WriteFile(root / "bin/helper.dll", ExecutableBytes().substr(0, 30000));
    WriteFile(root / "empty.dat", "");
    fs::create_directories(root / "emptydir");
    WriteFile(root / U8("数据/说明.txt"), "中文说明\n" + TextBytes(3000, 2));
    WriteFile(root / ".hidden", "a hidden product file\n");
    // 300000 bytes is more than the 64 KiB blocks of SmallBlocks, so this file gets a block of its
    // own.
    WriteFile(root / "data/big.bin", TextBytes(300000, 3));
    WriteFile(root / "data/small.ini", "[x]\ny=1\n");
}

PayloadOptions SmallBlocks(unsigned threads) {
    PayloadOptions options;
    options.blockSize = 64 << 10;
    options.lzma.dictionarySize = 1 << 16;
    options.lzma.level = 5;
    options.threads = threads;
    return options;
}

// The archive as the installer's reader (7zArcIn.c / 7zDec.c) sees it.
struct ReadBack {
    // One archive entry: `folder` indexes folderCoders, and the has flags record whether the
    // archive stored a time or attributes at all.
    struct Entry {
        std::string bytes;
        bool isDir = false;
        uint32_t folder = 0;
        bool hasTime = false;
        uint64_t time = 0;
        bool hasAttributes = false;
        uint32_t attributes = 0;
    };
    std::map<std::string, Entry> entries;
    std::vector<std::vector<uint32_t>> folderCoders;   // method ids per folder
};

struct MemoryStream {
    // vt comes first so the ISeekInStream pointer the SDK passes back can be cast to the whole
    // MemoryStream.
    ISeekInStream vt;
    const std::string* data;
    size_t pos;
};

SRes MemoryRead(ISeekInStreamPtr p, void* buf, size_t* size) {
    auto* self = const_cast<MemoryStream*>(reinterpret_cast<const MemoryStream*>(p));
    *size = std::min(*size, self->data->size() - self->pos);
    std::memcpy(buf, self->data->data() + self->pos, *size);
    self->pos += *size;
    return SZ_OK;
}

SRes MemorySeek(ISeekInStreamPtr p, Int64* pos, ESzSeek origin) {
    auto* self = const_cast<MemoryStream*>(reinterpret_cast<const MemoryStream*>(p));
    // Turns the offset into an absolute position from the start, current position or end, and
    // reports the new position back through *pos.
    const Int64 base = origin == SZ_SEEK_SET ? 0 : origin == SZ_SEEK_CUR ? static_cast<Int64>(self->pos)
                                                                         : static_cast<Int64>(self->data->size());
    self->pos = static_cast<size_t>(base + *pos);
    *pos = static_cast<Int64>(self->pos);
    return SZ_OK;
}

std::string Utf8Name(const CSzArEx& db, size_t index) {
    // The first call, given nullptr, returns the length in UTF-16 units counting the terminating
    // zero, which end() - 1 drops.
    std::vector<UInt16> name(SzArEx_GetFileNameUtf16(&db, index, nullptr));
    SzArEx_GetFileNameUtf16(&db, index, name.data());
    std::u16string text(name.begin(), name.end() - 1);
    std::string out;
    for (size_t i = 0; i < text.size(); ++i) {   // the test names hold no surrogate pairs
        const char32_t c = text[i];
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Fails the test (and returns what it has) when the reader refuses the archive.
ReadBack ReadWithSdk(const std::string& archive) {
    // The SDK's CRC checks use this table, so it must be built before SzArEx_Open.
    CrcGenerateTable();
    ReadBack result;
    MemoryStream memory{{MemoryRead, MemorySeek}, &archive, 0};
    std::vector<Byte> lookBuffer(1 << 16);
    CLookToRead2 look{};
    // The look-ahead reader buffers the memory stream in 64 KiB. LookToRead2_INIT resets its
    // positions and comes after buf and bufSize are set.
    LookToRead2_CreateVTable(&look, False);
    look.buf = lookBuffer.data();
    look.bufSize = lookBuffer.size();
    look.realStream = &memory.vt;
    LookToRead2_INIT(&look);

    CSzArEx db;
    SzArEx_Init(&db);
    const SRes opened = SzArEx_Open(&db, &look.vt, &g_Alloc, &g_Alloc);
    EXPECT_EQ(opened, SZ_OK) << "SzArEx_Open";
    if (opened != SZ_OK) return result;

    for (UInt32 f = 0; f < db.db.NumFolders; ++f) {
        // The offsets of folder f and f + 1 bound the bytes describing f's coders, which
        // SzGetNextFolderItem parses into method ids.
        CSzData sd{db.db.CodersData + db.db.FoCodersOffsets[f], db.db.FoCodersOffsets[f + 1] - db.db.FoCodersOffsets[f]};
        CSzFolder folder;
        EXPECT_EQ(SzGetNextFolderItem(&folder, &sd), SZ_OK);
        std::vector<uint32_t> coders;
        for (UInt32 c = 0; c < folder.NumCoders; ++c) coders.push_back(folder.Coders[c].MethodID);
        result.folderCoders.push_back(coders);
    }

    // 0xFFFFFFFF means no folder is decoded yet. SzArEx_Extract keeps the decoded folder in
    // `buffer` and reuses it for later files of the same folder, so the buffer is freed once,
    // after the loop.
    UInt32 blockIndex = 0xFFFFFFFF;
    Byte* buffer = nullptr;
    size_t bufferSize = 0;
    for (UInt32 i = 0; i < db.NumFiles; ++i) {
        ReadBack::Entry entry;
        entry.isDir = SzArEx_IsDir(&db, i);
        entry.folder = db.FileToFolder[i];
        entry.hasTime = SzBitWithVals_Check(&db.MTime, i);
        // The modification time is stored as two 32-bit halves, joined here into one 64-bit value.
        if (entry.hasTime) entry.time = (uint64_t{db.MTime.Vals[i].High} << 32) | db.MTime.Vals[i].Low;
        entry.hasAttributes = SzBitWithVals_Check(&db.Attribs, i);
        if (entry.hasAttributes) entry.attributes = db.Attribs.Vals[i];
        // Folders and empty files are not extracted, so their bytes stay empty.
        if (!entry.isDir && SzArEx_GetFileSize(&db, i) > 0) {
            size_t offset = 0, size = 0;
            const SRes extracted = SzArEx_Extract(&db, &look.vt, i, &blockIndex, &buffer, &bufferSize, &offset,
                                                  &size, &g_Alloc, &g_Alloc);
            EXPECT_EQ(extracted, SZ_OK) << Utf8Name(db, i);
            if (extracted == SZ_OK) entry.bytes.assign(reinterpret_cast<const char*>(buffer + offset), size);
        }
        // Keyed by the UTF-8 name, so the names compare directly with the payload's relative
        // paths.
        result.entries[Utf8Name(db, i)] = std::move(entry);
    }
    ISzAlloc_Free(&g_Alloc, buffer);
    SzArEx_Free(&db, &g_Alloc);
    return result;
}

bool Has7zz() { return std::system("command -v 7zz >/dev/null 2>&1") == 0; }

std::vector<std::string> FilesIn(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& item : fs::directory_iterator(folder)) names.push_back(item.path().filename().string());
    return names;
}

} // namespace

TEST(SevenZip, EveryEntryReadsBackThroughTheInstallersReader) {
    TempFolder temp;
    const fs::path payload = temp.Path() / "payload";
    MakePayload(payload);
    const std::string out = temp / "app.7z";
    const PayloadStats stats = WritePayloadArchive(payload.string(), out, SmallBlocks(2));
    // The eight files are readme.txt, app.exe, helper.dll, empty.dat, 说明.txt, .hidden, big.bin and
    // small.ini.
    EXPECT_EQ(stats.files, 8u);
    EXPECT_EQ(stats.folders, 4u);   // bin, data, emptydir, 数据

    const ReadBack archive = ReadWithSdk(ReadAll(out));
    std::set<std::string> names;
    for (const auto& [name, entry] : archive.entries) names.insert(name);
    EXPECT_EQ(names, (std::set<std::string>{".hidden", "bin", "bin/app.exe", "bin/helper.dll", "data", "data/big.bin",
                                            "data/small.ini", "empty.dat", "emptydir", "readme.txt", "数据",
                                            "数据/说明.txt"}));
    for (const auto& [name, entry] : archive.entries) {
        // Maps each archive name back to its source path to compare kinds and contents.
        const fs::path source = payload / U8(name.c_str());
        EXPECT_EQ(entry.isDir, fs::is_directory(source)) << name;
        if (!entry.isDir) {
            EXPECT_TRUE(entry.bytes == ReadAll(source)) << name;
        }
        EXPECT_FALSE(entry.hasTime) << name;   // no fixed time given: no times stored
        // Folders carry the folder attribute, files no attributes at all.
        EXPECT_EQ(entry.hasAttributes, entry.isDir) << name;
        if (entry.isDir) {
            EXPECT_EQ(entry.attributes, 0x10u) << name;
        }
    }

    // Executables go through x86 -> LZMA, everything else through LZMA alone,
    // and the file larger than a block is alone in its block.
    const ReadBack::Entry& exe = archive.entries.at("bin/app.exe");
    const ReadBack::Entry& dll = archive.entries.at("bin/helper.dll");
    const ReadBack::Entry& text = archive.entries.at("readme.txt");
    const ReadBack::Entry& big = archive.entries.at("data/big.bin");
    // The SDK lists coders in the folder's stored order: LZMA first, then the x86 filter.
    EXPECT_EQ(archive.folderCoders.at(exe.folder), (std::vector<uint32_t>{kLzma, kX86}));
    EXPECT_EQ(archive.folderCoders.at(dll.folder), (std::vector<uint32_t>{kLzma, kX86}));
    EXPECT_EQ(archive.folderCoders.at(text.folder), (std::vector<uint32_t>{kLzma}));
    // Any other non-empty file sharing big.bin's folder would mean the large file was packed with
    // something else.
    for (const auto& [name, entry] : archive.entries)
        if (name != "data/big.bin" && !entry.isDir && !entry.bytes.empty()) {
            EXPECT_NE(entry.folder, big.folder) << name;
        }
    // Each planned block becomes exactly one folder in the archive.
    EXPECT_EQ(stats.blocks, archive.folderCoders.size());
}

TEST(SevenZip, SevenZipAcceptsTheArchiveAndTheEmptyPayload) {
    if (!Has7zz()) GTEST_SKIP() << "7zz is not installed";
    TempFolder temp;
    MakePayload(temp.Path() / "payload");
    fs::create_directories(temp.Path() / "nothing");
    WritePayloadArchive(temp / "payload", temp / "app.7z", SmallBlocks(2));
    // An empty folder still yields an archive that 7zz tests cleanly and the SDK opens with no
    // entries.
    WritePayloadArchive(temp / "nothing", temp / "empty.7z", SmallBlocks(1));
    for (const char* name : {"app.7z", "empty.7z"}) {
        const std::string command = "7zz t -bso0 -bsp0 '" + (temp / name) + "'";
        EXPECT_EQ(std::system(command.c_str()), 0) << command;
    }
    EXPECT_TRUE(ReadWithSdk(ReadAll(temp / "empty.7z")).entries.empty());
}

TEST(SevenZip, OutputIsTheSameForAnyThreadCountRunAndSpill) {
    TempFolder temp;
    MakePayload(temp.Path() / "payload");
    WritePayloadArchive(temp / "payload", temp / "one.7z", SmallBlocks(1));
    WritePayloadArchive(temp / "payload", temp / "four.7z", SmallBlocks(4));
    WritePayloadArchive(temp / "payload", temp / "again.7z", SmallBlocks(4));
    PayloadOptions spilled = SmallBlocks(3);
    spilled.memoryPerBlock = 1000;   // every block waits in a temp file
    WritePayloadArchive(temp / "payload", temp / "spilled.7z", spilled);

    const std::string one = ReadAll(temp / "one.7z");
    // A 7z archive opens with a 32-byte start header, so a larger size shows there is content
    // beyond it.
    EXPECT_GT(one.size(), 32u);
    EXPECT_TRUE(one == ReadAll(temp / "four.7z"));
    EXPECT_TRUE(one == ReadAll(temp / "again.7z"));
    // Equal bytes across one and four threads, a second run, and blocks spilled to temp files show
    // that neither scheduling nor spilling changes the output.
    EXPECT_TRUE(one == ReadAll(temp / "spilled.7z"));
    // No temp file stays behind.
    std::vector<std::string> left = FilesIn(temp.Path());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"again.7z", "four.7z", "one.7z", "payload", "spilled.7z"}));
}

TEST(SevenZip, FixedTimeIsStoredForEveryEntryAndTheInstallerFormExchangesTwoBytes) {
    TempFolder temp;
    MakePayload(temp.Path() / "payload");
    WritePayloadArchive(temp / "payload", temp / "plain.7z", SmallBlocks(2));
    PayloadOptions options = SmallBlocks(2);
    options.exchangeFirstTwoBytes = true;
    WritePayloadArchive(temp / "payload", temp / "carried.7z", options);
    // Reset so the timed archive keeps the plain signature the SDK reader expects.
    options.exchangeFirstTwoBytes = false;
    options.fixedTimeUnix = 1700000000;
    WritePayloadArchive(temp / "payload", temp / "timed.7z", options);

    std::string carried = ReadAll(temp / "carried.7z");
    // The carried form holds the signature's first two bytes swapped; swapping them back must give
    // exactly the plain archive.
    ASSERT_EQ(carried.substr(0, 2), "z7");
    std::swap(carried[0], carried[1]);
    EXPECT_TRUE(carried == ReadAll(temp / "plain.7z"));

    // Unix seconds plus 11644473600, the seconds from 1601 to 1970, times 10^7 gives the
    // 100-nanosecond ticks of a Windows FILETIME.
    const uint64_t fileTime = (1700000000ull + 11644473600ull) * 10000000ull;
    const ReadBack timed = ReadWithSdk(ReadAll(temp / "timed.7z"));
    // Eight files plus four folders, each of which must carry the fixed time.
    EXPECT_EQ(timed.entries.size(), 12u);
    for (const auto& [name, entry] : timed.entries) {
        EXPECT_TRUE(entry.hasTime) << name;
        EXPECT_EQ(entry.time, fileTime) << name;
    }
}

// Each case: a payload with one good file and one the installer could not
// install; packing fails naming it and leaves no output.
TEST(SevenZip, RefusesWhatTheInstallerCouldNotInstall) {
    struct Case {
        const char* why;
        std::vector<std::string> names;   // files to make ("dir/" for a folder)
        std::string named;                // must appear in the message
        // When set, a symbolic link or a FIFO is made in addition to the names.
        bool link = false;
        bool fifo = false;
    };
    const Case cases[] = {
        {"device name", {"con.txt"}, "con.txt"},
        {"device name in a folder", {"sub/NUL"}, "sub/NUL"},
        {"trailing dot", {"name."}, "name."},
        {"trailing space", {"dir /x.txt"}, "dir "},
        {"colon", {"a:b.txt"}, "a:b.txt"},
        {"control character", {"tab\there"}, "tab\there"},
        {"character Windows refuses", {"what?.txt"}, "what?.txt"},
        {"backslash", {"back\\slash"}, "back\\slash"},
        {"not UTF-8", {"bad\xFF.txt"}, "bad"},
        {"names differing in case", {"Readme.TXT", "readme.txt"}, "Readme.TXT and "},
        {"folder and file differing in case", {"Lib/a.dll", "lib/b.dll"}, "payload/Lib and "},
        {"non-ASCII case twins", {"Éclair.txt", "éclair.txt"}, "Éclair.txt and "},
        {"symbolic link", {}, "link.txt: a symbolic link", true},
        {"fifo", {}, "pipe: not a plain file", false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.why);
        TempFolder temp;
        const fs::path payload = temp.Path() / "payload";
        WriteFile(payload / "good.txt", "fine\n");
        for (const std::string& name : c.names) {
            // WriteFile makes parent folders, so "sub/NUL" also creates "sub", and "dir /x.txt"
            // creates a folder whose name ends in a space.
            if (name.back() == '/') fs::create_directories(payload / name);
            else WriteFile(payload / name, "x");
        }
        // A link to good.txt, so the refusal is about the link itself and not about what it points
        // to.
        if (c.link) fs::create_symlink(payload / "good.txt", payload / "link.txt");
        if (c.fifo) {
            // 0600 gives the owner read and write; a FIFO is not a regular file, so the writer
            // must refuse it.
            ASSERT_EQ(::mkfifo((payload / "pipe").c_str(), 0600), 0);
        }
        try {
            WritePayloadArchive(payload.string(), temp / "app.7z", SmallBlocks(1));
            // ADD_FAILURE rather than FAIL, so the checks that no output remains still run for
            // this case.
            ADD_FAILURE() << "packed";
        } catch (const PackError& error) {
            EXPECT_NE(std::string(error.what()).find(c.named), std::string::npos) << error.what();
        }
        EXPECT_FALSE(fs::exists(temp / "app.7z"));
        // Both the final name and its .tmp name must be absent after a refused pack.
        EXPECT_FALSE(fs::exists(temp / "app.7z.tmp"));
    }
}

TEST(SevenZip, UnreadableFileIsNamedWithTheReason) {
    // Root bypasses file permissions, so chmod 0 would not make the file unreadable.
    if (::geteuid() == 0) GTEST_SKIP() << "root reads every file";
    TempFolder temp;
    const fs::path payload = temp.Path() / "payload";
    WriteFile(payload / "x.dll", "MZ");
    ::chmod((payload / "x.dll").c_str(), 0);
    try {
        WritePayloadArchive(payload.string(), temp / "app.7z", SmallBlocks(1));
        ADD_FAILURE() << "packed";
    } catch (const PackError& error) {
        // The reason is the system error text, appended after the path.
        EXPECT_EQ(std::string(error.what()), payload.string() + "/x.dll: cannot be read: Permission denied");
    }
}

TEST(SevenZip, PlanKeepsExecutablesApartAndBlocksBounded) {
    auto entry = [](const char* name, uint64_t size, bool executable, bool folder = false) {
        PayloadEntry e;
        e.name = name;
        e.size = size;
        e.executable = executable;
        e.isFolder = folder;
        return e;
    };
    // Indexes: 0 a.txt 40, 1 folder b, 2 c.exe 30, 3 d.txt 70, 4 e.txt 250, 5 f.dll 80, 6 empty
    // g.txt, 7 h.txt 10.
    const std::vector<PayloadEntry> entries = {
        entry("a.txt", 40, false), entry("b", 0, false, true), entry("b/c.exe", 30, true), entry("b/d.txt", 70, false),
        entry("b/e.txt", 250, false), entry("b/f.dll", 80, true), entry("g.txt", 0, false), entry("h.txt", 10, false),
    };
    struct Case {
        uint64_t blockSize;
        std::vector<std::vector<size_t>> files;
        std::vector<bool> executable;
    };
    // Others first, then executables; a file that would pass the block size
    // starts a new block, and e.txt (larger than a block) is one of its own.
    const Case cases[] = {
        {100, {{0}, {3}, {4}, {7}, {2}, {5}}, {false, false, false, false, true, true}},
        {200, {{0, 3}, {4}, {7}, {2, 5}}, {false, false, false, true}},
    };
    for (const Case& c : cases) {
        const ArchivePlan plan = PlanArchive(entries, c.blockSize);
        std::vector<std::vector<size_t>> files;
        std::vector<bool> executable;
        // The plan's order lists the folder and the empty file, which go into no block, before the
        // block files in block order, e.g. 1, 6, 0, 3, 4, 7, 2, 5 at block size 200.
        std::vector<size_t> order = {1, 6};   // the folder and the empty file first
        for (const PlannedBlock& block : plan.blocks) {
            files.push_back(block.files);
            executable.push_back(block.executable);
            order.insert(order.end(), block.files.begin(), block.files.end());
        }
        EXPECT_EQ(files, c.files) << c.blockSize;
        EXPECT_EQ(executable, c.executable) << c.blockSize;
        EXPECT_EQ(plan.order, order) << c.blockSize;
    }
}
