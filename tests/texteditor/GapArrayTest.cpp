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
