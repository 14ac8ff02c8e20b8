// A list pane's band arrangement: moving a band to another place or row, widths, and the widths
// a row's bands get.
#include <gtest/gtest.h>

#include <string>

#include "filelist/ListBands.h"

namespace orv {
namespace {

constexpr uint32_t B = app::kBandBreak;

// "0 2|3 4" style: rows split by "|", band ids by blanks.
std::string Layout(const std::vector<BandInfo>& bands) {
    std::string out;
    for (size_t i = 0; i < bands.size(); ++i) {
        if (i > 0) out += (bands[i].style & B) ? "|" : " ";
        out += std::to_string(bands[i].id);
    }
    return out;
}

TEST(ListBands, MovesKeepRowsAndBreaksConsistent) {
    // Rows: [0 2] [3] [4 1]; band 4 carries another style bit that must stay.
    const std::vector<BandInfo> start{{0, 100, 0}, {2, 0, 0}, {3, 0, B}, {4, 50, B | 0x40}, {1, 0, 0}};
    ASSERT_EQ(Layout(start), "0 2|3|4 1");
    struct Case {
        int id;
        BandDrop drop;
        const char* expected;
    } cases[] = {
        {4, {0, 2}, "0 4 2|3|1"},    // into the first row, before 2
        {4, {0, -1}, "0 2 4|3|1"},   // at the end of the first row
        {3, {2, 4}, "0 2|3 4 1"},    // out of a row of its own: that row goes
        {0, {-1, -1}, "0|2|3|4 1"},  // a new first row; 2 now starts the old one
        {2, {3, -1}, "0|3|4 1|2"},   // a new last row
        {1, {2, 4}, "0 2|3|1 4"},    // within its row, before its neighbour
        {4, {2, 4}, "0 2|3|4 1"},    // before itself: nothing changes
        {9, {0, -1}, "0 2|3|4 1"},   // no such band
    };
    for (const Case& c : cases) {
        const auto moved = MoveBand(start, c.id, c.drop);
        EXPECT_EQ(Layout(moved), c.expected) << "band " << c.id;
        EXPECT_EQ(moved.size(), start.size());
        EXPECT_FALSE(moved.front().style & B) << "band " << c.id;
        for (const BandInfo& b : moved) {
            if (b.id == 4) {
                EXPECT_TRUE(b.style & 0x40);
            }
        }
    }
    EXPECT_EQ(SetBandWidth(start, 2, 230)[1].cx, 230);
    EXPECT_EQ(SetBandWidth(start, 2, -5)[1].cx, 0);
    EXPECT_EQ(SetBandWidth(start, 2, 1 << 30)[1].cx, app::kMaxBandWidth);
}

TEST(ListBands, RowWidthsGiveTheLastBandWhatIsLeft) {
    const int cx[] = {120, 0, 80};
    const int least[] = {48, 48, 48};
    EXPECT_EQ(FitBandRow(cx, least, 500), (std::vector<int>{120, 48, 332}));
    // Too narrow for the first band's width: it gives way so the others keep their minimums.
    EXPECT_EQ(FitBandRow(cx, least, 300), (std::vector<int>{120, 48, 132}));
    EXPECT_EQ(FitBandRow(cx, least, 200), (std::vector<int>{104, 48, 48}));
    // Narrower than all minimums: each keeps its minimum.
    EXPECT_EQ(FitBandRow(cx, least, 100), (std::vector<int>{48, 48, 48}));
    const int one[] = {0};
    EXPECT_EQ(FitBandRow(one, {}, 300), (std::vector<int>{300}));
}

}  // namespace
}  // namespace orv
