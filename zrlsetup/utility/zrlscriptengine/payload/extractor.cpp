// The extraction run: archive database, name checks, block workers and the
// calling thread's walk through the entries in archive order.
#include "extractor.h"

#include <algorithm>
#include <atomic>
#include <climits>
#include <condition_variable>
#include <cwchar>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include <7z.h>
#include <7zCrc.h>

#include "archivedb.h"
#include "entrypath.h"
#include "extractfailure.h"
#include "folderstream.h"
#include "foldermaker.h"
#include "zrlbase/unique_handle.h"
#include "jvbase/trace.h"

namespace zrl::payload {
namespace {

constexpr wchar_t kFunction[] = L"Lua_UnCompress7z";
constexpr UInt32 kNoFolder = static_cast<UInt32>(-1);
constexpr int kNoDecision = INT_MIN;
constexpr int kAbort = 2;


enum class Outcome : uint8_t { Pending, Written, CreateFailed, Skipped, Failed };

struct Slot {
    Outcome outcome = Outcome::Pending;
    int code = 0;
    DWORD systemError = 0;   // Failed: the Win32 error of a failed create, write or close
    int decision = kNoDecision;
};

// Attributes of an existing file that stop its replacement: read-only refuses
// the write, hidden and system refuse a new file with normal attributes.
constexpr DWORD kKeepsFile = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN | FILE_ATTRIBUTE_SYSTEM;

// Creates (or truncates) an entry's file after clearing the attributes in the
// way; the archive's own are set when the file is finished. A link at the
// path is left alone (`link` set): a file would be written where it points.
HANDLE CreateEntryFile(const std::wstring& path, bool& link) {
    const DWORD attributes = ::GetFileAttributesW(path.c_str());
    link = attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_REPARSE_POINT);
    if (link) return INVALID_HANDLE_VALUE;
    if (attributes != INVALID_FILE_ATTRIBUTES && !(attributes & FILE_ATTRIBUTE_DIRECTORY) && (attributes & kKeepsFile)) {
        const DWORD rest = attributes & ~kKeepsFile;
        ::SetFileAttributesW(path.c_str(), rest != 0 ? rest : FILE_ATTRIBUTE_NORMAL);   // 0 would change nothing
    }
    return ::CreateFileW(path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
}

class Run {
public:
    Run(const CSzArEx& db, const ByteSource& source, const std::wstring& destDir, const ExtractCallbacks& callbacks,
        ExtractProgress* progress, std::wstring* failure)
        : db_(db), source_(source), destDir_(destDir), callbacks_(callbacks), progress_(progress), failure_(failure),
          folderLimit_(db.db.NumFolders) {}

    int Execute(unsigned workers);

    // Worker side ------------------------------------------------------
    const CSzArEx& Db() const { return db_; }
    const ByteSource& Source() const { return source_; }
    const std::wstring& Path(uint32_t entry) const { return paths_[entry]; }
    size_t NameStart() const { return destDir_.size() + 1; }
    bool Stopped() const { return stop_.load(std::memory_order_relaxed); }
    void AddProgress(uint64_t bytes) {
        if (progress_) progress_->done.fetch_add(bytes, std::memory_order_relaxed);
    }
    bool SharesPlace(uint32_t entry) const { return sharesPlace_[entry]; }

    // An entry that shares its place waits for its turn: until the calling
    // thread has settled every entry before it. False when the run ended first.
    bool WaitForTurn(uint32_t entry) {
        std::unique_lock<std::mutex> lock(mutex_);
        ++turnWaiters_;
        changed_.wait(lock, [&] { return turn_ >= entry || Stopped(); });
        --turnWaiters_;
        return !Stopped();
    }

    void Report(uint32_t entry, Outcome outcome, int code = 0, DWORD systemError = 0) {
        std::lock_guard<std::mutex> lock(mutex_);
        slots_[entry].outcome = outcome;
        slots_[entry].code = code;
        slots_[entry].systemError = systemError;
        if (outcome == Outcome::Failed) {
            // No block after a failed one is started: a serial run never gets there.
            const uint32_t next = db_.FileToFolder[entry] + 1;
            if (next < folderLimit_.load()) folderLimit_ = next;
        }
        changed_.notify_all();
    }

    // Hands the failure to the calling thread and waits for its decision.
    int AskCreateFailed(uint32_t entry, DWORD code) {
        std::unique_lock<std::mutex> lock(mutex_);
        slots_[entry].outcome = Outcome::CreateFailed;
        slots_[entry].code = static_cast<int>(code);
        changed_.notify_all();
        changed_.wait(lock, [&] { return slots_[entry].decision != kNoDecision || Stopped(); });
        return slots_[entry].decision != kNoDecision ? slots_[entry].decision : kAbort;
    }

    bool FinishFile(zrl::UniqueFileHandle& file, uint32_t entry) const;

    void TraceLink(const std::wstring& link, const std::wstring& path) const {
        TRACE(L"Fun:%s, Description:%s is a link, %s not written\r\n", kFunction, link.c_str(), path.c_str());
    }

private:
    void Worker();
    void ProcessFolder(uint32_t folder, FolderMaker& folders);
    bool CheckNames();
    int WriteEmptyFile(uint32_t entry, int& status);
    Slot WaitFor(uint32_t entry, bool (*done)(Outcome));
    void Decide(uint32_t entry, int action);
    void Stop();
    bool Extracted(const std::wstring& path) const {
        return !callbacks_.onFileExtracted || callbacks_.onFileExtracted(path);
    }
    // The failure the caller's log shows: the entry by its name inside the archive.
    void Describe(uint32_t entry, int code, DWORD systemError) const {
        if (failure_) *failure_ = DescribeEntryFailure(paths_[entry].substr(NameStart()), code, systemError);
    }
    int CreateFailedAction(const std::wstring& path, int code) const {
        TRACE(L"Fun:%s, Description:CreateFileW %s failed, error %d\r\n", kFunction, path.c_str(), code);
        return callbacks_.onCreateFailed ? callbacks_.onCreateFailed(path, static_cast<DWORD>(code)) : kAbort;
    }

    const CSzArEx& db_;
    const ByteSource& source_;
    const std::wstring& destDir_;
    const ExtractCallbacks& callbacks_;
    ExtractProgress* progress_;
    std::wstring* failure_;
    std::vector<std::wstring> paths_;
    std::vector<bool> sharesPlace_;
    std::vector<Slot> slots_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::atomic<bool> stop_{false};
    std::atomic<uint32_t> nextFolder_{0};
    std::atomic<uint32_t> folderLimit_;
    uint32_t turn_ = 0;          // the entry the calling thread is at (under mutex_)
    unsigned turnWaiters_ = 0;   // workers in WaitForTurn (under mutex_)
    std::mutex wholeBlock_;      // one whole-block decode in memory at a time
};

bool Run::FinishFile(zrl::UniqueFileHandle& file, uint32_t entry) const {
    if (SzBitWithVals_Check(&db_.MTime, entry)) {
        const CNtfsFileTime& t = db_.MTime.Vals[entry];
        FILETIME written{t.Low, t.High};
        ::SetFileTime(file.Get(), nullptr, nullptr, &written);
    }
    ::SetLastError(0);
    if (!::CloseHandle(file.Release()) && ::GetLastError() != 0) return false;
    if (SzBitWithVals_Check(&db_.Attribs, entry)) {
        DWORD attributes = db_.Attribs.Vals[entry];
        // Archives made on POSIX systems carry the file mode in the high word,
        // flagged by 0x8000; only the Windows attributes below it are applied.
        if (attributes & 0x8000) attributes &= 0x7FFF;
        ::SetFileAttributesW(paths_[entry].c_str(), attributes);
    }
    return true;
}

// Writes the files of one block as its bytes come out: one open file at a time,
// the entry's CRC checked at its end, a failed entry's partial file removed.
class FolderWriter final : public FolderSink {
public:
    FolderWriter(Run& run, std::vector<uint32_t> entries, FolderMaker& folders)
        : run_(run), entries_(std::move(entries)), folders_(folders) {}

    bool Consume(const uint8_t* data, size_t size) override {
        while (size > 0) {
            if (!open_) {
                if (cur_ == entries_.size()) {   // more output than the entries hold
                    Fail(entries_.back(), SZ_ERROR_DATA);
                    return false;
                }
                if (!BeginNext()) return false;
                if (left_ == 0) {
                    if (!EndCurrent()) return false;
                    continue;
                }
            }
            const size_t n = static_cast<size_t>(std::min<uint64_t>(size, left_));
            if (!skipping_) {
                crc_ = CrcUpdate(crc_, data, n);
                if (!WriteAll(data, n)) {
                    FailCurrent(SZ_ERROR_FAIL, ::GetLastError());
                    return false;
                }
            }
            data += n;
            size -= n;
            left_ -= n;
            run_.AddProgress(n);
            if (left_ == 0 && !EndCurrent()) return false;
        }
        return !run_.Stopped();
    }

    // After the block's decode: settles the entries left, or the failure.
    void Complete(SRes result) {
        if (failed_) return;
        if (result == SZ_OK) {
            while (cur_ < entries_.size()) {
                if (!open_ && !BeginNext()) return;
                if (left_ != 0) {
                    FailCurrent(SZ_ERROR_DATA);
                    return;
                }
                if (!EndCurrent()) return;
            }
            if (heldLast_ != kNone) run_.Report(heldLast_, Outcome::Written);
            return;
        }
        if (result == kStoppedBySink) {   // the run stopped: no half-written file stays
            if (open_ && !skipping_) Discard();
            return;
        }
        if (open_ && !skipping_) {
            FailCurrent(result);
            return;
        }
        if (heldLast_ != kNone) {
            Fail(heldLast_, result);
            return;
        }
        // A skipped entry is settled already: the failure goes to the next one the
        // calling thread waits for. Bad data inside skipped files only writes nothing.
        const size_t next = cur_ + ((open_ && skipping_) ? 1 : 0);
        if (next < entries_.size()) Fail(entries_[next], result);
    }

    bool Failed() const { return failed_; }

    // Set while the writer runs under the whole-block lock, which it gives up
    // whenever it waits for the calling thread.
    void SetBlockLock(std::unique_lock<std::mutex>* lock) { blockLock_ = lock; }

private:
    static constexpr uint32_t kNone = static_cast<uint32_t>(-1);

    // The calling thread may be waiting for a block that needs the whole-block
    // lock: no wait for it happens while the lock is held.
    template <class Wait>
    auto WaitForCaller(Wait wait) {
        if (!blockLock_) return wait();
        blockLock_->unlock();
        const auto result = wait();
        blockLock_->lock();
        return result;
    }

    bool BeginNext() {
        const uint32_t entry = entries_[cur_];
        const std::wstring& path = run_.Path(entry);
        // Writes to one place go in archive order, so the last entry wins and no
        // clean-up removes another entry's file.
        if (run_.SharesPlace(entry) && !WaitForCaller([&] { return run_.WaitForTurn(entry); })) {
            failed_ = true;   // the run ended before this entry's turn
            return false;
        }
        std::wstring link;
        if (!folders_.MakeParents(path, link)) return FailLink(link);
        bool isLink = false;
        file_.Reset(CreateEntryFile(path, isLink));
        if (isLink) return FailLink(path);
        skipping_ = false;
        if (!file_) {
            const DWORD error = ::GetLastError();
            const int action = WaitForCaller([&] { return run_.AskCreateFailed(entry, error); });
            if (action == 0) {
                file_.Reset(CreateEntryFile(path, isLink));
                if (isLink) return FailLink(path);
                if (!file_) {
                    Fail(entry, SZ_ERROR_FAIL, ::GetLastError());
                    return false;
                }
            } else if (action == 1) {
                skipping_ = true;
            } else {
                failed_ = true;   // the calling thread already ended the run
                return false;
            }
        }
        open_ = true;
        left_ = SzArEx_GetFileSize(&run_.Db(), entry);
        crc_ = CRC_INIT_VAL;
        return true;
    }

    bool EndCurrent() {
        const uint32_t entry = entries_[cur_];
        const bool skipped = skipping_;
        if (!skipped) {
            const CSzArEx& db = run_.Db();
            if (SzBitWithVals_Check(&db.CRCs, entry) && CRC_GET_DIGEST(crc_) != db.CRCs.Vals[entry]) {
                FailCurrent(SZ_ERROR_CRC);
                return false;
            }
            if (!run_.FinishFile(file_, entry)) {
                Fail(entry, SZ_ERROR_FAIL, ::GetLastError());
                return false;
            }
        }
        open_ = false;
        skipping_ = false;
        ++cur_;
        if (skipped) return true;   // the calling thread has settled this entry already
        // The block's last entry waits for the block's end checks.
        if (cur_ == entries_.size()) heldLast_ = entry;
        else run_.Report(entry, Outcome::Written);
        return true;
    }

    bool WriteAll(const uint8_t* data, size_t size) {
        while (size > 0) {
            DWORD written = 0;
            const DWORD want = static_cast<DWORD>(std::min<size_t>(size, 1u << 30));
            if (!::WriteFile(file_.Get(), data, want, &written, nullptr) || written == 0) return false;
            data += written;
            size -= written;
        }
        return true;
    }

    void Discard() {
        file_.Reset();
        ::DeleteFileW(run_.Path(entries_[cur_]).c_str());
        open_ = false;
    }

    // The partial file goes first: a file cut short never stays looking complete.
    void FailCurrent(int code, DWORD systemError = 0) {
        Discard();
        Fail(entries_[cur_], code, systemError);
    }

    void Fail(uint32_t entry, int code, DWORD systemError = 0) {
        failed_ = true;
        run_.Report(entry, Outcome::Failed, code, systemError);
    }

    // Nothing is written through a link inside the destination.
    bool FailLink(const std::wstring& link) {
        run_.TraceLink(link, run_.Path(entries_[cur_]));
        Fail(entries_[cur_], SZ_ERROR_FAIL);
        return false;
    }

    Run& run_;
    std::vector<uint32_t> entries_;
    FolderMaker& folders_;
    size_t cur_ = 0;
    bool open_ = false;
    bool skipping_ = false;
    bool failed_ = false;
    uint32_t heldLast_ = kNone;
    std::unique_lock<std::mutex>* blockLock_ = nullptr;
    zrl::UniqueFileHandle file_;
    uint64_t left_ = 0;
    UInt32 crc_ = CRC_INIT_VAL;
};

void Run::ProcessFolder(uint32_t folder, FolderMaker& folders) {
    std::vector<uint32_t> entries;
    for (uint32_t i = db_.FolderToFile[folder]; i < db_.NumFiles; ++i) {
        if (db_.FileToFolder[i] == folder) entries.push_back(i);
        else if (db_.FileToFolder[i] != kNoFolder) break;
    }
    if (entries.empty()) return;
    FolderWriter writer(*this, std::move(entries), folders);

    SRes result = SZ_OK;
    try {
        if (CanStreamFolder(db_, folder, nullptr)) {
            result = StreamFolder(db_, folder, source_, writer);
        } else {
            // Other coder chains: the library decodes the whole block, one block at a time.
            std::unique_lock<std::mutex> lock(wholeBlock_);
            writer.SetBlockLock(&lock);
            zrl::ScopeExit unset([&] { writer.SetBlockLock(nullptr); });
            result = DecodeWholeFolder(db_, folder, source_, writer);
        }
    } catch (const std::bad_alloc&) {
        result = SZ_ERROR_MEM;
    }
    writer.Complete(result);
}

void Run::Worker() {
    FolderMaker folders(NameStart());
    for (;;) {
        const uint32_t folder = nextFolder_.fetch_add(1);
        if (folder >= folderLimit_.load() || Stopped()) return;
        ProcessFolder(folder, folders);
    }
}

void Run::Stop() {
    std::lock_guard<std::mutex> lock(mutex_);
    stop_ = true;
    changed_.notify_all();
}

Slot Run::WaitFor(uint32_t entry, bool (*done)(Outcome)) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (turn_ < entry) {
        turn_ = entry;
        if (turnWaiters_ > 0) changed_.notify_all();
    }
    changed_.wait(lock, [&] { return done(slots_[entry].outcome); });
    return slots_[entry];
}

void Run::Decide(uint32_t entry, int action) {
    std::lock_guard<std::mutex> lock(mutex_);
    slots_[entry].decision = action;
    if (action == 0) slots_[entry].outcome = Outcome::Pending;   // the retry's outcome follows
    changed_.notify_all();
}

bool Run::CheckNames() {
    paths_.resize(db_.NumFiles);
    for (uint32_t i = 0; i < db_.NumFiles; ++i) {
        const std::wstring text = EntryNameUnits(db_, i);
        if (!IsSafeEntryName(text)) {
            TRACE(L"Fun:%s, Description:entry \"%s\" would land outside %s, archive refused\r\n",
                  kFunction, text.c_str(), destDir_.c_str());
            if (failure_) *failure_ = L"the entry \"" + text + L"\" would land outside the folder, archive refused";
            return false;
        }
        paths_[i] = EntryPath(destDir_, text);
    }
    std::vector<EntryName> names(db_.NumFiles);
    for (uint32_t i = 0; i < db_.NumFiles; ++i)
        names[i] = {std::wstring_view(paths_[i]).substr(NameStart()), SzArEx_IsDir(&db_, i) != 0};
    sharesPlace_ = FindSharedPlaces(names);
    return true;
}

// An entry without data: created and finished here, in its turn.
int Run::WriteEmptyFile(uint32_t entry, int& status) {
    const std::wstring& path = paths_[entry];
    bool link = false;
    zrl::UniqueFileHandle file(CreateEntryFile(path, link));
    if (!file && !link) {
        status = static_cast<int>(::GetLastError());
        const int action = CreateFailedAction(path, status);
        if (action == 1) return SZ_OK;
        if (action != 0) return SZ_ERROR_FAIL;
        file.Reset(CreateEntryFile(path, link));
        if (!file && !link) return SZ_ERROR_FAIL;
    }
    if (link) {
        TraceLink(path, path);
        return SZ_ERROR_FAIL;
    }
    status = 0;
    if (!FinishFile(file, entry)) return SZ_ERROR_FAIL;
    return Extracted(path) ? SZ_OK : SZ_ERROR_FAIL;
}

int Run::Execute(unsigned workers) {
    if (!CheckNames()) return SZ_ERROR_ARCHIVE;
    slots_.resize(db_.NumFiles);

    std::vector<std::thread> threads;
    zrl::ScopeExit join([&] {
        Stop();
        for (std::thread& t : threads) t.join();
    });
    for (unsigned w = 0; w < workers; ++w) {
        try {
            threads.emplace_back([this] { Worker(); });
        } catch (const std::exception&) {
            break;
        }
    }
    if (threads.empty() && db_.db.NumFolders > 0) return SZ_ERROR_THREAD;

    int status = 0;
    FolderMaker folders(NameStart());
    std::wstring link;
    for (uint32_t i = 0; i < db_.NumFiles; ++i) {
        const std::wstring& path = paths_[i];
        const bool inBlock = !SzArEx_IsDir(&db_, i) && db_.FileToFolder[i] != kNoFolder;
        if (!inBlock && !folders.MakeParents(path, link)) {
            TraceLink(link, path);
            return SZ_ERROR_FAIL;
        }
        if (SzArEx_IsDir(&db_, i)) {
            ::CreateDirectoryW(path.c_str(), nullptr);   // nothing is written into a link already there
            continue;
        }
        if (!inBlock) {
            const int result = WriteEmptyFile(i, status);
            if (result != SZ_OK) {
                Describe(i, result, static_cast<DWORD>(status));
                return result;
            }
            continue;
        }
        Slot slot = WaitFor(i, [](Outcome o) { return o != Outcome::Pending; });
        if (slot.outcome == Outcome::CreateFailed) {
            status = slot.code;
            const int action = CreateFailedAction(path, slot.code);
            Decide(i, action);
            if (action == 1) continue;
            if (action != 0) {
                Describe(i, SZ_ERROR_FAIL, static_cast<DWORD>(slot.code));
                return SZ_ERROR_FAIL;
            }
            slot = WaitFor(i, [](Outcome o) { return o == Outcome::Written || o == Outcome::Failed; });
        }
        if (slot.outcome == Outcome::Failed) {
            TRACE(L"Fun:%s, Description:%s not extracted, code %d\r\n", kFunction, path.c_str(), slot.code);
            Describe(i, slot.code, slot.systemError);
            return slot.code;
        }
        status = 0;
        if (!Extracted(path)) return SZ_ERROR_FAIL;
    }
    return status;
}

unsigned WorkerCount(const CSzArEx& db, const ExtractOptions& options, unsigned* streamed) {
    unsigned workers = options.workers;
    if (workers == 0) {
        wchar_t text[16];
        const DWORD n = ::GetEnvironmentVariableW(L"ZRLSETUP_EXTRACT_WORKERS", text, 16);
        if (n > 0 && n < 16) workers = static_cast<unsigned>(std::wcstoul(text, nullptr, 10));
    }
    if (workers == 0) workers = std::max(1u, std::thread::hardware_concurrency());
    workers = std::min<unsigned>(workers, std::max<UInt32>(db.db.NumFolders, 1));
    uint64_t largest = 0;
    *streamed = 0;
    for (uint32_t f = 0; f < db.db.NumFolders; ++f) {
        uint64_t memory = 0;
        if (!CanStreamFolder(db, f, &memory)) continue;
        ++*streamed;
        largest = std::max(largest, memory);
    }
    // Each worker holds one streaming decoder; together they stay within the budget.
    if (largest > 0) workers = std::min<unsigned>(workers, std::max<uint64_t>(1, options.memoryBudget / largest));
    return workers;
}

} // namespace

int ExtractArchiveToDirectory(const ByteSource& source, const std::wstring& destDir,
                              const ExtractCallbacks& callbacks, const ExtractOptions& options) {
    ArchiveDb archive;
    const SRes opened = archive.Open(source);
    const CSzArEx& db = archive.Get();
    if (opened != SZ_OK) {
        TRACE(L"Fun:%s, Description:archive not opened, code %d\r\n", kFunction, static_cast<int>(opened));
        if (options.failure) *options.failure = DescribeOpenFailure(source, opened);
        return opened;
    }
    unsigned streamed = 0;
    const unsigned workers = WorkerCount(db, options, &streamed);
    TRACE(L"Fun:%s, Description:%u entries, %u blocks (%u streamed), %u workers\r\n", kFunction,
          static_cast<unsigned>(db.NumFiles), static_cast<unsigned>(db.db.NumFolders), streamed, workers);
    if (options.progress) {
        uint64_t total = 0;
        for (uint32_t i = 0; i < db.NumFiles; ++i) {
            if (!SzArEx_IsDir(&db, i)) total += SzArEx_GetFileSize(&db, i);
        }
        options.progress->done = 0;
        options.progress->total = total;
    }
    Run run(db, source, destDir, callbacks, options.progress, options.failure);
    return run.Execute(workers);
}

} // namespace zrl::payload
