// Thread pool: tasks before Start, Stop with a running task, dropped queue,
// Stop without Start, order with one worker, throwing tasks.
#include <gtest/gtest.h>

#include <atomic>
#include <functional>
#include <future>
#include <mutex>
#include <vector>

#include "jvbase/threadpool.h"

namespace {

// Records the order of Cancel and the end of Run; Run blocks until released.
class BlockingTask : public IThreadTask {
public:
    void SetPool(IThreadPool* pool) override { pool_ = pool; }
    // The promise is fulfilled last, so a test woken by it already sees "cancel" in events and
    // cancelled set.
    void Cancel() override {
        events.push_back("cancel");
        cancelled = true;
        cancelRequested.set_value();
    }
    // Signals that it has begun, then blocks until the test fulfils release; the final event
    // records whether Cancel came first.
    void Run() override {
        started.set_value();
        release.get_future().wait();
        events.push_back(cancelled ? "run-end-after-cancel" : "run-end");
    }
    IThreadPool* pool_ = nullptr;
    std::promise<void> started;
    std::promise<void> release;
    std::promise<void> cancelRequested;
    std::atomic<bool> cancelled{false};
    std::vector<const char*> events;   // written by the worker and by Stop, never at once
};

TEST(ThreadPool, TaskAddedBeforeStartRunsAfterStart) {
    ThreadPoolImpl pool;
    std::promise<int> ran;
    pool.AddTask(std::make_shared<EasyTask0>([&] { ran.set_value(7); }));
    auto result = ran.get_future();
    // A 200 ms timeout shows that nothing runs before Start.
    EXPECT_EQ(result.wait_for(std::chrono::milliseconds(200)), std::future_status::timeout);
    EXPECT_TRUE(pool.IsStopped());
    pool.Start();
    EXPECT_FALSE(pool.IsStopped());
    EXPECT_EQ(result.get(), 7);
    pool.Stop();
    EXPECT_TRUE(pool.IsStopped());
}

TEST(ThreadPool, StopCancelsTheRunningTaskThenWaitsForIt) {
    ThreadPoolImpl pool;
    auto task = std::make_shared<BlockingTask>();
    std::atomic<bool> queuedRan{false};
    pool.Start();
    pool.AddTask(task);
    // Queued behind the blocking task; the test later expects Stop to drop it unrun.
    pool.AddTask(std::make_shared<EasyTask0>([&] { queuedRan = true; }));
    // Waiting here makes sure Stop meets a running task and not one that is still queued.
    task->started.get_future().wait();
    EXPECT_EQ(task->pool_, &pool);

    // Stop runs on its own thread because it blocks until the task ends, and only this thread can
    // release the task.
    auto stopping = std::async(std::launch::async, [&] { pool.Stop(); });
    // Stop cancels the running task first, then cannot return while it runs.
    EXPECT_EQ(task->cancelRequested.get_future().wait_for(std::chrono::seconds(60)), std::future_status::ready)
        << "Stop never cancelled the running task";
    // A zero wait checks that Stop has not returned while the task is still blocked.
    EXPECT_EQ(stopping.wait_for(std::chrono::seconds(0)), std::future_status::timeout);
    task->release.set_value();
    // get waits for Stop to return and rethrows anything it threw.
    stopping.get();

    EXPECT_EQ(task->events, (std::vector<const char*>{"cancel", "run-end-after-cancel"}));
    EXPECT_FALSE(queuedRan) << "a task still queued at Stop must never run";
}

TEST(ThreadPool, StopOnAPoolNeverStartedReturnsAndDropsTheQueue) {
    std::atomic<bool> ran{false};
    {
        ThreadPoolImpl pool;
        pool.AddTask(std::make_shared<EasyTask0>([&] { ran = true; }));
        pool.Stop();
        EXPECT_TRUE(pool.IsStopped());
    }   // the destructor stops again: nothing to do
    EXPECT_FALSE(ran);
}

TEST(ThreadPool, OneWorkerRunsTasksInOrderOfArrival) {
    ThreadPoolImpl pool;
    std::vector<int> order;
    std::promise<void> last;
    for (int i = 0; i < 50; ++i) {
        pool.AddTask(std::make_shared<EasyTask0>([&order, i] { order.push_back(i); }));
        // Starting at i == 20 leaves 21 tasks queued before Start and 29 added after it.
        if (i == 20) pool.Start();   // some queued before the start, some after
    }
    // Because tasks run in order, this last task signalling means all 50 before it have run.
    pool.AddTask(std::make_shared<EasyTask0>([&] { last.set_value(); }));
    last.get_future().wait();
    pool.Stop();
    std::vector<int> expected(50);
    for (int i = 0; i < 50; ++i) expected[i] = i;
    EXPECT_EQ(order, expected);
}

TEST(ThreadPool, ATaskThatThrowsEndsAloneAndEmptyCallableThrows) {
    // An empty std::function has nothing to call, so Run throws std::bad_function_call.
    EasyTask0 empty{std::function<void()>()};
    EXPECT_THROW(empty.Run(), std::bad_function_call);

    ThreadPoolImpl pool;
    std::promise<void> after;
    pool.Start();
    // This task throws on the worker; the next task must still run within 10 s.
    pool.AddTask(std::make_shared<EasyTask0>(std::function<void()>()));
    pool.AddTask(std::make_shared<EasyTask0>([&] { after.set_value(); }));
    EXPECT_EQ(after.get_future().wait_for(std::chrono::seconds(10)), std::future_status::ready);
    pool.Stop();
}

TEST(ThreadPool, StopFromItsOwnWorkerFails) {
    ThreadPoolImpl pool;
    std::promise<bool> threw;
    pool.Start();
    pool.AddTask(std::make_shared<EasyTask0>([&] {
        try {
            // A Stop from the worker would have to wait for its own thread; the test expects a
            // std::system_error with resource_deadlock_would_occur instead of a hang.
            pool.Stop();
            threw.set_value(false);
        } catch (const std::system_error& error) {
            threw.set_value(error.code() == std::errc::resource_deadlock_would_occur);
        }
    }));
    // Blocks until the task records whether Stop threw the expected error.
    EXPECT_TRUE(threw.get_future().get());
}

} // namespace
