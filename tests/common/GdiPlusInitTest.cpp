// The imaging start-up count shared by every start-up object, and point sizes as font heights.
#include "common/GdiPlusInit.h"

#include <gtest/gtest.h>

#include "common/GeneralOptions.h"

namespace {

TEST(GdiPlusInit, StartsAreCountedAcrossObjectsAndNeverBelowZero) {
    const int before = orv::GdiPlusInit::Count();
    orv::GdiPlusInit first, second;
    first.Startup();
    second.Startup();
    EXPECT_EQ(orv::GdiPlusInit::Count(), before + 2);
    // The first one shuts down before the other: the other still counts.
    first.Shutdown();
    EXPECT_EQ(orv::GdiPlusInit::Count(), before + 1);
    {
        orv::GdiPlusInit automatic(true);
        EXPECT_EQ(orv::GdiPlusInit::Count(), before + 2);
    }
    EXPECT_EQ(orv::GdiPlusInit::Count(), before + 1);
    second.Shutdown();
    for (int i = 0; i < before + 3; ++i) first.Shutdown();  // more shutdowns than starts
    EXPECT_EQ(orv::GdiPlusInit::Count(), 0);
}

TEST(PointsToLogicalHeight, RowsOfPointsAndScreens) {
    const struct {
        const char* name;
        int points, dpi, height;
    } rows[] = {
        {"8 points at 96", 8, 96, -11},     {"8 points at 120", 8, 120, -13}, {"10 points at 96", 10, 96, -13},
        {"12 points at 144", 12, 144, -24}, {"0 points", 0, 96, 0},           {"negative points", -8, 96, 11},
    };
    for (const auto& r : rows) EXPECT_EQ(orv::PointsToLogicalHeight(r.points, r.dpi), r.height) << r.name;
}

}  // namespace
