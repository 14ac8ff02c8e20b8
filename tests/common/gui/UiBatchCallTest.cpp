// Work handed from a worker to the UI thread in batches: every item arrives, in order, in a
// number of runs bounded by the time taken (never one per item); a run waiting for its turn is
// taken at once on demand; nothing runs once the caller is gone.
#include "common/gui/UiBatchCall.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/init.h>

#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/support/GuiPump.h"

namespace orv::gui {
namespace {

constexpr std::chrono::milliseconds kBatchInterval{100};

// A worker's items, taken by the UI thread's runs.
struct BatchItems {
    std::mutex m;
    std::vector<int> waiting;
    std::vector<int> taken;
    std::vector<size_t> runSizes;
    bool offUiThread = false;
    void Take() {
        if (!wxIsMainThread()) offUiThread = true;
        std::lock_guard lock(m);
        runSizes.push_back(waiting.size());
        taken.insert(taken.end(), waiting.begin(), waiting.end());
        waiting.clear();
    }
};

struct UiBatchCallTest : testing::Test {
    void SetUp() override { ASSERT_TRUE(init.IsOk()) << "no display"; }
    wxInitializer init;
};

TEST_F(UiBatchCallTest, EveryItemOfAFastWorkerArrivesInOrderInFewRuns) {
    BatchItems items;
    UiBatchCall call(kBatchInterval, [&] { items.Take(); });
    constexpr int kCount = 20000;
    const auto start = std::chrono::steady_clock::now();
    std::thread worker([&] {
        for (int i = 0; i < kCount; ++i) {
            {
                std::lock_guard lock(items.m);
                items.waiting.push_back(i);
            }
            call.Request();
        }
    });
    ASSERT_TRUE(orv::test::PumpUntil([&] {
        std::lock_guard lock(items.m);
        return items.taken.size() == size_t(kCount);
    }));
    worker.join();
    const auto spent = std::chrono::steady_clock::now() - start;
    ASSERT_EQ(items.taken.size(), size_t(kCount));
    for (int i = 0; i < kCount; ++i) ASSERT_EQ(items.taken[size_t(i)], i);
    EXPECT_FALSE(items.offUiThread);
    // One run at once, then at most one an interval: a slow machine only loosens the bound.
    EXPECT_LE(call.Runs(), uint64_t(spent / kBatchInterval) + 2) << "runs for " << kCount << " items";
    EXPECT_EQ(call.Runs(), items.runSizes.size());
}

TEST_F(UiBatchCallTest, AWaitingRunIsTakenOnDemandAndNoneRunsAfterTheEnd) {
    BatchItems items;
    auto call = std::make_unique<UiBatchCall>(std::chrono::seconds(30), [&] { items.Take(); });
    auto add = [&](int i) {
        std::thread([&, i] {
            {
                std::lock_guard lock(items.m);
                items.waiting.push_back(i);
            }
            call->Request();
        }).join();
    };
    // The first request after a quiet time runs as soon as the UI thread turns.
    add(1);
    ASSERT_TRUE(orv::test::PumpUntil([&] { return call->Runs() == 1; }));
    // The next waits for the interval, unless the UI thread asks for it.
    add(2);
    orv::test::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(call->Runs(), 1u);
    call->RunPending();
    EXPECT_EQ(call->Runs(), 2u);
    EXPECT_EQ(items.taken, (std::vector<int>{1, 2}));
    // Nothing waits: no run on demand.
    call->RunPending();
    EXPECT_EQ(call->Runs(), 2u);
    // A request still waiting when the caller goes never runs.
    add(3);
    orv::test::PumpUntil([] { return false; }, 50);
    call.reset();
    orv::test::PumpUntil([] { return false; }, 100);
    EXPECT_EQ(items.taken, (std::vector<int>{1, 2}));
}

}  // namespace
}  // namespace orv::gui
