// The process's worker pool (base/WorkPool.h): what its users lean on when
// a task fails and when every core is taken.

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <set>
#include <stdexcept>
#include <thread>
#include <vector>

#include "base/WorkPool.h"

namespace tessary {
namespace {

TEST(WorkPool, ATaskThatFailsIsReportedOnceAndTheOthersAllRun) {
    std::atomic<int> ran{0};
    TaskGroup tasks;
    for (int i = 0; i < 64; ++i)
        tasks.Run([&, i] {
            if (i == 17) throw std::runtime_error("task 17 failed");
            ++ran;
        });
    try {
        tasks.Wait();
        ADD_FAILURE() << "the failure did not come out of Wait()";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "task 17 failed");
    }
    EXPECT_EQ(ran.load(), 63);
    EXPECT_NO_THROW(tasks.Wait());  // reported once
}

// Every core's place held (as a batch of as many files as cores holds them):
// the workers take nothing, and a group's tasks run on the thread that waits
// for them, without hanging and without a thread beyond the cores.
TEST(WorkPool, WithEveryPlaceHeldTheWaitingThreadRunsItsTasks) {
    const unsigned cores = WorkPoolSize();
    std::mutex mutex;
    std::condition_variable changed;
    unsigned holding = 0;
    bool release = false;
    std::vector<std::thread> holders;
    for (unsigned i = 0; i + 1 < cores; ++i)
        holders.emplace_back([&] {
            const WorkPlace place;
            std::unique_lock<std::mutex> lock(mutex);
            ++holding;
            changed.notify_all();
            changed.wait(lock, [&] { return release; });
        });
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return holding + 1 == cores; });
    }
    std::set<std::thread::id> ranOn;
    {
        const WorkPlace place;
        TaskGroup tasks;
        for (int i = 0; i < 20; ++i)
            tasks.Run([&] {
                std::lock_guard<std::mutex> lock(mutex);
                ranOn.insert(std::this_thread::get_id());
            });
        tasks.Wait();
    }
    {
        std::lock_guard<std::mutex> lock(mutex);
        release = true;
    }
    changed.notify_all();
    for (std::thread& t : holders) t.join();
    EXPECT_EQ(ranOn, std::set<std::thread::id>{std::this_thread::get_id()});
}

// A waiting thread that frees its place lets a worker run the task it waits
// for, also when that task is tagged for another result than it helps with.
TEST(WorkPool, AWaitForOneTagEndsWhenAWorkerRunsAnotherTagsTask) {
    TaskGroup tasks;
    std::atomic<bool> made{false};
    tasks.Run([&] { made = true; }, 2);
    const WorkPlace place;
    tasks.WaitUntil([&] { return made.load(); }, 1);
    EXPECT_TRUE(made.load());
    tasks.Wait();
}

}  // namespace
}  // namespace tessary
