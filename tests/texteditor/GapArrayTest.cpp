#include "texteditor/GapArray.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <vector>

using namespace orv;

// Random inserts, block inserts, erases and appends at random and at nearby places, beside a
// vector doing the same: the same items in the same order after every step.
TEST(GapArray, KeepsTheOrderOfAVectorThroughRandomEdits) {
    std::mt19937 rng(59);
    GapArray<std::unique_ptr<int>> gap;
    std::vector<int> ref;
    int next = 0;
    size_t place = 0;
    auto same = [&] {
        if (gap.size() != ref.size()) return false;
        for (size_t i = 0; i < ref.size(); ++i)
            if (!gap[i] || *gap[i] != ref[i]) return false;
        return true;
    };
    for (int step = 0; step < 20000; ++step) {
        // Mostly near the last place, as typing is; now and then anywhere.
        if (rng() % 8 == 0 || place > ref.size())
            place = ref.empty() ? 0 : rng() % (ref.size() + 1);
        else if (rng() % 2 && place > 0)
            --place;
        switch (rng() % 5) {
        case 0:
        case 1:
            gap.insert(place, std::make_unique<int>(next));
            ref.insert(ref.begin() + ptrdiff_t(place), next++);
            break;
        case 2: {
            std::vector<std::unique_ptr<int>> block;
            const int n = int(rng() % 5000 == 0 ? 9000 : rng() % 4);
            for (int i = 0; i < n; ++i) block.push_back(std::make_unique<int>(next + i));
            gap.insert(place, block.begin(), block.end());
            for (int i = 0; i < n; ++i) ref.insert(ref.begin() + ptrdiff_t(place) + i, next + i);
            next += n;
            break;
        }
        case 3: {
            const size_t to = std::min(ref.size(), place + rng() % 4);
            gap.erase(place, to);
            ref.erase(ref.begin() + ptrdiff_t(place), ref.begin() + ptrdiff_t(to));
            break;
        }
        default:
            gap.push_back(std::make_unique<int>(next));
            ref.push_back(next++);
            break;
        }
        if (step % 101 == 0) {
            ASSERT_TRUE(same()) << "step " << step;
        }
    }
    ASSERT_TRUE(same());
    GapArray<std::unique_ptr<int>> other;
    other.swap(gap);
    EXPECT_EQ(gap.size(), 0u);
    other.shrink_to_fit();
    EXPECT_EQ(other.capacity(), other.size());
    ASSERT_EQ(other.size(), ref.size());
    for (size_t i = 0; i < ref.size(); ++i) ASSERT_EQ(*other[i], ref[i]);
}

// A run put in place of some items takes the run's array when it has room for the others: at the
// start, in the middle and at the end, with the gap moved before, and a run with too little room
// refused with nothing changed. The items come out in a vector's order, the removed ones in the
// run, and edits after it still keep the order.
TEST(GapArray, RunWithRoomBecomesTheArray) {
    struct Row {
        size_t count, at, removed, run, room;
        bool taken;
    };
    const Row rows[] = {
        {1, 0, 1, 5, 5, true},  {6, 0, 1, 8, 13, true}, {6, 3, 2, 8, 12, true},
        {6, 5, 1, 8, 20, true}, {6, 6, 0, 8, 14, true}, {6, 2, 0, 3, 9, true},
        {6, 2, 2, 3, 6, false}, {6, 2, 2, 0, 4, true},  {0, 0, 0, 4, 4, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(testing::Message() << row.count << " " << row.at << " " << row.removed << " " << row.run);
        GapArray<std::unique_ptr<int>> gap;
        std::vector<int> ref;
        for (size_t i = 0; i < row.count; ++i) {
            gap.push_back(std::make_unique<int>(int(i)));
            ref.push_back(int(i));
        }
        if (row.count > 2) {  // the gap away from the end
            gap.insert(1, std::make_unique<int>(-1));
            gap.erase(1, 2);
        }
        GapArray<std::unique_ptr<int>>::Storage run;
        run.reserve(row.room);
        std::vector<int> added;
        for (size_t i = 0; i < row.run; ++i) {
            run.push_back(std::make_unique<int>(100 + int(i)));
            added.push_back(100 + int(i));
        }
        const std::vector<int> removed(ref.begin() + ptrdiff_t(row.at), ref.begin() + ptrdiff_t(row.at + row.removed));
        const bool taken = gap.ReplaceWithStorage(row.at, row.removed, run);
        ASSERT_EQ(taken, row.taken);
        if (taken) {
            ref.erase(ref.begin() + ptrdiff_t(row.at), ref.begin() + ptrdiff_t(row.at + row.removed));
            ref.insert(ref.begin() + ptrdiff_t(row.at), added.begin(), added.end());
            std::vector<int> out;
            for (auto& item : run) out.push_back(*item);
            EXPECT_EQ(out, removed);
        }
        gap.insert(gap.size() / 2, std::make_unique<int>(-2));
        ref.insert(ref.begin() + ptrdiff_t(ref.size() / 2), -2);
        ASSERT_EQ(gap.size(), ref.size());
        for (size_t i = 0; i < ref.size(); ++i) EXPECT_EQ(*gap[i], ref[i]) << i;
    }
}
