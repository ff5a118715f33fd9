// The payload as the extractor reads it: the 7z database, the entry-name
// rule and shared places on every name, then every block decoded, streamed
// (LZMA, LZMA2, +BCJ) or through the library's whole-block path.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "archivedb.h"
#include "entrypath.h"
#include "folderstream.h"

using namespace zrl::payload;

namespace {

// Counts a block's output and checks it never exceeds what the archive declares.
// Stops a block after 64 MiB, to keep each run short.
class CountingSink final : public FolderSink {
public:
    explicit CountingSink(uint64_t declared) : declared_(declared) {}
    bool Consume(const uint8_t* data, size_t size) override {
        if (size > 0 && (data[0] | data[size - 1]) == 0x100) std::abort();   // touch both ends
        total_ += size;
        if (total_ > declared_) std::abort();   // more than the block holds
        return total_ < (64u << 20);
    }

private:
    uint64_t declared_;
    uint64_t total_ = 0;
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    MemorySource source(data, size, false);
    ArchiveDb archive;
    if (archive.Open(source) != SZ_OK) return 0;
    const CSzArEx& db = archive.Get();

    std::vector<std::wstring> names(db.NumFiles);
    bool safe = true;
    for (uint32_t i = 0; i < db.NumFiles; ++i) {
        names[i] = EntryNameUnits(db, i);
        safe = IsSafeEntryName(names[i]) && safe;
    }
    if (safe) {
        std::vector<EntryName> entries;
        for (uint32_t i = 0; i < db.NumFiles; ++i) {
            if (EntryPath(L"C:\\dest", names[i]).size() != 8 + names[i].size()) std::abort();
            entries.push_back({names[i], SzArEx_IsDir(&db, i) != 0});
        }
        if (FindSharedPlaces(entries).size() != entries.size()) std::abort();
    }

    for (uint32_t folder = 0; folder < db.db.NumFolders; ++folder) {
        CountingSink sink(SzAr_GetFolderUnpackSize(&db.db, folder));
        uint64_t memory = 0;
        if (CanStreamFolder(db, folder, &memory)) StreamFolder(db, folder, source, sink);
        else DecodeWholeFolder(db, folder, source, sink);
    }
    return 0;
}
