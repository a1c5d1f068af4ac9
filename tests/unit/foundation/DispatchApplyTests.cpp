/*
 * Checks dispatch_apply_slots for each index running once, slot numbers and threads staying within
 * dispatch_apply_width(cap), caller-only in-order runs at cap 1, and nested or concurrent calls
 * finishing. Also checks dispatch_apply on serial, global and null queues, and NSData's no-copy
 * buffers, both adopted and borrowed.
 */
#include "foundation/Dispatch.h"
#include "foundation/DispatchApply.h"
#include "foundation/NSData.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

TEST(DispatchApply, EveryIndexRunsOnceOnAtMostTheAllowedThreads)
{
    const size_t all = dispatch_apply_thread_count();
    ASSERT_GE(all, 1u);
    for (size_t cap : {size_t(0), size_t(1), size_t(2)}) {
        std::vector<std::atomic<int>> runs(1000);
        std::mutex mutex;
        std::set<std::thread::id> threads;
        std::atomic<size_t> highestSlot{0};
        dispatch_apply_slots(runs.size(), cap, [&](size_t i, size_t slot) {
            runs[i]++;
            size_t seen = highestSlot.load();
            // Lock-free maximum: a failed compare_exchange_weak reloads seen, so the loop ends
            // once the stored value is at least slot.
            while (slot > seen && !highestSlot.compare_exchange_weak(seen, slot)) {
            }
            // std::set isn't thread-safe, so insertion is done under the lock.
            std::lock_guard lock(mutex);
            threads.insert(std::this_thread::get_id());
        });
        for (auto& r : runs)
            ASSERT_EQ(r.load(), 1);
        // Slots count from 0, so the highest must stay below the width; the thread count may equal
        // it.
        EXPECT_LT(highestSlot.load(), dispatch_apply_width(cap));
        EXPECT_LE(threads.size(), dispatch_apply_width(cap));
    }
    // One thread: the caller alone, in order.
    std::vector<size_t> order;
    const auto caller = std::this_thread::get_id();
    dispatch_apply_slots(5, 1, [&](size_t i, size_t slot) {
        EXPECT_EQ(slot, 0u);
        EXPECT_EQ(std::this_thread::get_id(), caller);
        order.push_back(i);
    });
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4}));
}

TEST(DispatchApply, LoopsInsideLoopsAndFromOtherThreadsFinish)
{
    std::atomic<size_t> total{0};
    std::vector<std::thread> callers;
    for (int t = 0; t < 3; ++t) {
        callers.emplace_back([&] {
            // Three threads each run 16 outer bodies, and each of those starts 16 inner ones: 3 ×
            // 16 × 16 = 768 increments, which must all finish.
            dispatch_apply_slots(16, 0, [&](size_t, size_t) {
                dispatch_apply_slots(16, 0, [&](size_t, size_t) { total++; });
            });
        });
    }
    for (auto& c : callers)
        c.join();
    EXPECT_EQ(total.load(), 3u * 16 * 16);
}

TEST(DispatchApply, QueueDecidesBetweenParallelAndInOrder)
{
    std::vector<size_t> order;
    dispatch_apply(6, dispatch_queue_create("serial", DISPATCH_QUEUE_SERIAL), [&](size_t i) { order.push_back(i); });
    EXPECT_EQ(order, (std::vector<size_t>{0, 1, 2, 3, 4, 5}));

    std::atomic<size_t> sum{0};
    dispatch_apply(100, dispatch_get_global_queue(DISPATCH_QUEUE_PRIORITY_DEFAULT, 0), [&](size_t i) { sum += i; });
    // 0 + 1 + … + 99 = 4950.
    EXPECT_EQ(sum.load(), 4950u);

    testing::internal::CaptureStderr();
    // A null queue must run no body and must log a line naming dispatch_apply.
    dispatch_apply(3, nullptr, [&](size_t) { ADD_FAILURE(); });
    EXPECT_NE(testing::internal::GetCapturedStderr().find("dispatch_apply"), std::string::npos);
}

TEST(NSData, BytesNoCopyAreTheCallersOwnBytes)
{
    // Adopted: the data frees the buffer (the leak checker of the sanitizer build sees to it).
    auto* adopted = static_cast<uint8_t*>(std::malloc(64));
    std::memset(adopted, 7, 64);
    {
        NSDataPtr data = NSData::dataWithBytesNoCopy(adopted, 64, true);
        EXPECT_EQ(data->bytes(), adopted);
        EXPECT_EQ(data->length(), 64u);
        EXPECT_EQ(data->vector(), std::vector<uint8_t>(64, 7));
    }

    // Borrowed: still the caller's after the data has gone.
    std::vector<uint8_t> borrowed(16, 3);
    {
        NSDataPtr data = NSData::dataWithBytesNoCopy(borrowed.data(), borrowed.size(), false);
        EXPECT_EQ(data->bytes(), borrowed.data());
    }
    EXPECT_EQ(borrowed, std::vector<uint8_t>(16, 3));

    // A null buffer gives empty data despite the length of 10.
    EXPECT_EQ(NSData::dataWithBytesNoCopy(nullptr, 10, true)->length(), 0u);
}
