/*
 * Encodes blocks on worker threads and hands them, in index order, to a callback on the calling
 * thread. Workers claim block numbers in order and store each result in done_[k]; Run waits for
 * done_[k], takes it out and calls deliver. mutex_ guards the claim and delivery counters, done_
 * and error_, and changed_ wakes both sides after each change. The window limits how far claims
 * may run ahead of delivery. Fail sets stop_, which EncodeFolder also polls, so a stop cuts
 * running encodes short.
 */
#include "payload/blockpipeline.h"

#include <algorithm>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <optional>
#include <thread>

namespace zrlpack::payload {
namespace {

class Pipeline {
public:
    Pipeline(const std::vector<PayloadEntry>& entries, const std::vector<PlannedBlock>& blocks,
             const PipelineSettings& settings)
        : entries_(entries), blocks_(blocks), settings_(settings), done_(blocks.size()) {}

    // Stops and joins any workers still alive if Run left early by throwing, because a joinable
    // std::thread must not be destroyed. After a normal Run, workers_ is already empty.
    ~Pipeline() {
        Fail(nullptr);
        for (std::thread& worker : workers_) worker.join();
    }

    void Run(const std::function<void(size_t, EncodedFolder&)>& deliver) {
        // Example: 8 threads for 3 blocks start 3 workers, and a setting of 0 still starts 1. With
        // no blocks, no worker starts and the loop below does nothing.
        const unsigned threads = std::max(1u, std::min<unsigned>(settings_.threads, static_cast<unsigned>(blocks_.size())));
        for (unsigned i = 0; i < threads && !blocks_.empty(); ++i) workers_.emplace_back([this] { Work(); });
        for (size_t k = 0; k < blocks_.size(); ++k) {
            std::optional<EncodedFolder> folder;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                // The wait ends when block k is ready or any error has been recorded.
                changed_.wait(lock, [&] { return done_[k].has_value() || error_; });
                if (error_) break;
                // Moving the block out frees its slot. Raising nextDeliver_ lets a worker claim
                // one block further.
                folder = std::move(done_[k]);
                done_[k].reset();
                nextDeliver_ = k + 1;
            }
            // Notifying after the lock is released lets waiting workers claim at once.
            changed_.notify_all();
            try {
                // deliver runs outside the lock, so workers go on encoding while the block is
                // written.
                deliver(k, *folder);
            } catch (...) {
                Fail(std::current_exception());
                break;
            }
        }
        Fail(nullptr);   // ends the workers; keeps an error already there
        for (std::thread& worker : workers_) worker.join();
        workers_.clear();
        if (error_) std::rethrow_exception(error_);
    }

private:
    void Work() {
        for (;;) {
            size_t k = 0;
            {
                std::unique_lock<std::mutex> lock(mutex_);
                changed_.wait(lock, [&] {
                    // Example: with window 2 and nextDeliver_ 0, blocks 0 and 1 may be claimed,
                    // and block 2 waits until Run has taken block 0. The end-of-blocks test wakes
                    // idle workers so they can return.
                    return stop_ || nextClaim_ >= blocks_.size() || nextClaim_ < nextDeliver_ + settings_.window;
                });
                if (stop_ || nextClaim_ >= blocks_.size()) return;
                k = nextClaim_++;
            }
            try {
                std::vector<const PayloadEntry*> files;
                for (size_t index : blocks_[k].files) files.push_back(&entries_[index]);
                // Each block gets its own spill path, e.g. prefix "…spill" plus "3" for block 3.
                std::filesystem::path spill = settings_.spillPrefix;
                spill += std::to_string(k);
                PackedData packed(std::move(spill), settings_.memoryPerBlock);
                std::optional<EncodedFolder> folder =
                    EncodeFolder(files, blocks_[k].executable, settings_.lzma, std::move(packed), stop_);
                // Nothing comes back only when stop_ was seen, so someone has already called Fail
                // and this worker just leaves.
                if (!folder) return;
                {
                    std::lock_guard<std::mutex> lock(mutex_);
                    done_[k] = std::move(folder);
                }
                changed_.notify_all();
            } catch (...) {
                Fail(std::current_exception());
                return;
            }
        }
    }

    // Stops the run; the first error given is the one thrown.
    void Fail(std::exception_ptr error) {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Only the first non-null error is kept; later errors and the null from a normal end
            // leave it as it is.
            if (error && !error_) error_ = error;
            stop_ = true;
        }
        changed_.notify_all();
    }

    const std::vector<PayloadEntry>& entries_;
    const std::vector<PlannedBlock>& blocks_;
    const PipelineSettings& settings_;
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::optional<EncodedFolder>> done_;
    size_t nextClaim_ = 0;
    size_t nextDeliver_ = 0;
    // The flag is atomic because EncodeFolder reads it without holding the mutex.
    std::atomic<bool> stop_{false};
    std::exception_ptr error_;
    std::vector<std::thread> workers_;
};

} // namespace

void EncodeBlocksInOrder(const std::vector<PayloadEntry>& entries, const std::vector<PlannedBlock>& blocks,
                         const PipelineSettings& settings,
                         const std::function<void(size_t, EncodedFolder&)>& deliver) {
    Pipeline(entries, blocks, settings).Run(deliver);
}

} // namespace zrlpack::payload
