/*
 * Looks up program texts by id, checks the order of the tables behind them, and repeats one lookup
 * from eight threads at once.
 */
#include "common/ResourceText.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

TEST(ResourceText, LoadsByIdFromSharedAndProgramTables) {
    res::RegisterStringTable(OrvixStringTable());
    EXPECT_EQ(LoadResourceText(1), "Orvix");
    EXPECT_EQ(LoadResourceText(0xFFFFFFF0u), "") << "an id without a text";
    // Two loads in one expression keep their own texts (no shared buffer).
    std::string both = LoadResourceText(1) + "/" + LoadResourceText(0xFFFFFFF0u);
    EXPECT_EQ(both, "Orvix/");
}

TEST(ResourceText, TablesAreSortedAndUnique) {
    for (const res::StringTable* t : {&SharedStringTable(), &OrvixStringTable()}) {
        // Strictly less, so a repeated id fails just like a wrong order.
        for (size_t i = 1; i < t->count; ++i) EXPECT_LT(t->entries[i - 1].id, t->entries[i].id);
    }
}

TEST(ResourceText, SafeFromManyThreads) {
    res::RegisterStringTable(OrvixStringTable());
    std::vector<std::thread> threads;
    // The threads only count mismatches; the total is checked after all of them are joined.
    std::atomic<int> bad{0};
    for (int i = 0; i < 8; ++i)
        threads.emplace_back([&] {
            for (int k = 0; k < 1000; ++k)
                if (LoadResourceText(1) != "Orvix") ++bad;
        });
    for (auto& t : threads) t.join();
    EXPECT_EQ(bad.load(), 0);
}
