// The percentage bar's arithmetic: segments, paint edges, border hits, drags and captions.
#include "ui/core/PercentageBarModel.h"

#include <gtest/gtest.h>

#include <numeric>

using namespace orv::ui;

namespace {

PercentageBarModel Bar(std::initializer_list<unsigned> values, unsigned style = 0) {
    PercentageBarModel bar;
    for (unsigned v : values) bar.AddSegment(v, "", 0x808080);
    bar.SetStyle(style);
    return bar;
}

unsigned Sum(const PercentageBarModel& bar) {
    unsigned s = 0;
    for (int i = 0; i < bar.Count(); ++i) s += bar.GetSegmentValue(i);
    return s;
}

}  // namespace

TEST(PercentageBar, CaptionColourFollowsTheFillsLuminance) {
    struct Row {
        const char* name;
        uint32_t fill, caption;
    } rows[] = {
        {"yellow: 229.5, black text", 0x0000FFFF, 0x000000},
        {"blue: 28.05, white text", 0x00FF0000, 0xFFFFFF},
        {"light green of the tool windows", 0x0039F784, 0x000000},
        {"grey 126: 127.26, white text", 0x007E7E7E, 0xFFFFFF},
        {"grey 127: 128.27 (the weights add up to 1.01), black text", 0x007F7F7F, 0x000000},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(CaptionColourOn(r.fill), r.caption) << r.name;
        PercentageBarModel bar;
        bar.AddSegment(1, "", r.fill);
        EXPECT_EQ(bar.Segment(0).textColour, r.caption) << r.name;
    }
}

TEST(PercentageBar, SegmentIndexesAndFractions) {
    PercentageBarModel bar;
    EXPECT_EQ(bar.AddSegment(30, "", 0), 0) << "AddSegment on an empty bar";
    EXPECT_FALSE(bar.SetSegment(5, "", 1, 0)) << "SetSegment at the count";
    EXPECT_FALSE(bar.SetSegment(5, "", -1, 0));
    EXPECT_FALSE(bar.InsertSegment(5, "", 2, 0)) << "insert beyond the count";
    EXPECT_TRUE(bar.InsertSegment(10, "", 1, 0)) << "insert at the count appends";
    EXPECT_EQ(bar.GetSegmentValue(1), 10u);
    EXPECT_EQ(bar.GetSegmentValue(2), 0u) << "out of range reads 0";
    EXPECT_DOUBLE_EQ(bar.Segment(0).fraction, 0.75);
    EXPECT_TRUE(bar.SetSegment(30, "", 1, 0));
    EXPECT_DOUBLE_EQ(bar.Segment(1).fraction, 0.5);
}

// Values summing to 0 give fractions 0; painting and dragging go on without failing, the last
// segment still reaching the end.
TEST(PercentageBar, AllValuesZero) {
    PercentageBarModel bar = Bar({0, 0, 0});
    for (int i = 0; i < 3; ++i) EXPECT_EQ(bar.Segment(i).fraction, 0.0);
    EXPECT_EQ(bar.PaintEdges(100), (std::vector<int>{0, 0, 100}));
    ASSERT_TRUE(bar.Press(2, 100));
    EXPECT_TRUE(bar.DragTo(60, 100));
    EXPECT_EQ(Sum(bar), 0u);
    EXPECT_EQ(bar.Release(), 1) << "the border beyond the empty segment is taken";
}

TEST(PercentageBar, PaintEdgesRoundAndTheLastReachesTheEnd) {
    struct Row {
        const char* name;
        std::vector<unsigned> values;
        int extent;
        std::vector<int> edges;
    } rows[] = {
        {"a remainder of exactly 0.5 rounds down", {1, 1}, 101, {50, 101}},
        {"above 0.5 rounds up", {2, 1}, 100, {67, 100}},
        {"thirds: the last takes the rest", {1, 1, 1}, 100, {33, 67, 100}},
        {"one segment", {7}, 80, {80}},
    };
    for (const Row& r : rows) {
        PercentageBarModel bar;
        for (unsigned v : r.values) bar.AddSegment(v, "", 0);
        EXPECT_EQ(bar.PaintEdges(r.extent), r.edges) << r.name;
    }
    // 10,000 segments: the edges climb and the last is the extent.
    PercentageBarModel many;
    for (int i = 0; i < 10000; ++i) many.AddSegment(unsigned(i % 7), "", 0);
    const std::vector<int> edges = many.PaintEdges(640);
    EXPECT_TRUE(std::is_sorted(edges.begin(), edges.end()));
    EXPECT_EQ(edges.back(), 640);
}

TEST(PercentageBar, BorderHitsWithinThreePixels) {
    PercentageBarModel bar = Bar({1, 3});  // border at 25 of 100
    struct Row {
        int c, border;
    } rows[] = {{21, -1}, {22, 0}, {25, 0}, {28, 0}, {29, -1}};
    for (const Row& r : rows) EXPECT_EQ(bar.BorderAt(r.c, 100), r.border) << "at " << r.c;
    bar.SetStyle(kPctBarNoDrag);
    EXPECT_EQ(bar.BorderAt(25, 100), -1);
    EXPECT_FALSE(bar.Press(25, 100)) << "NO_DRAG takes no press";
}

// Of borders that coincide because the segment between them is empty, the one the mouse lies
// beyond is dragged.
TEST(PercentageBar, CoincidingBordersChooseByTheSideOfThePress) {
    PercentageBarModel bar = Bar({50, 0, 50});
    ASSERT_TRUE(bar.Press(49, 100));
    EXPECT_EQ(bar.DragIndex(), 0) << "before the borders";
    bar.Release();
    ASSERT_TRUE(bar.Press(51, 100));
    EXPECT_EQ(bar.DragIndex(), 1) << "beyond them";
}

TEST(PercentageBar, DragsKeepThePairsSum) {
    // Beyond the second border: the first takes the pair's sum, the third does not change.
    PercentageBarModel bar = Bar({20, 30, 50});
    ASSERT_TRUE(bar.Press(20, 100));
    ASSERT_TRUE(bar.DragTo(90, 100));
    EXPECT_EQ(bar.GetSegmentValue(0), 50u);
    EXPECT_EQ(bar.GetSegmentValue(1), 0u);
    EXPECT_EQ(bar.Segment(1).fraction, 0.0);
    EXPECT_EQ(bar.GetSegmentValue(2), 50u);
    // Back before the bar's start: the first is emptied, the second takes the sum.
    ASSERT_TRUE(bar.DragTo(-40, 100));
    EXPECT_LE(bar.GetSegmentValue(0), 1u);
    EXPECT_EQ(bar.GetSegmentValue(0) + bar.GetSegmentValue(1), 50u);
    // Everywhere in between the two keep their sum and neither wraps below 0.
    for (int c = -10; c <= 110; ++c) {
        ASSERT_TRUE(bar.DragTo(c, 100));
        EXPECT_EQ(bar.GetSegmentValue(0) + bar.GetSegmentValue(1), 50u) << "at " << c;
        EXPECT_LE(bar.GetSegmentValue(0), 50u) << "at " << c;
    }
    EXPECT_EQ(bar.Release(), 0);
    EXPECT_FALSE(bar.DragTo(10, 100)) << "no drag after the release";

    // The two-segment slider of the tool windows: 0..254 over 161 pixels never leaves its range.
    PercentageBarModel slider = Bar({127, 127});
    ASSERT_TRUE(slider.Press(slider.BorderPositions(161)[0], 161));
    for (int c = -5; c <= 170; c += 3) {
        slider.DragTo(c, 161);
        EXPECT_EQ(slider.GetSegmentValue(0) + slider.GetSegmentValue(1), 254u);
    }
    slider.DragTo(0, 161);
    EXPECT_EQ(slider.GetSegmentValue(0), 0u);
    slider.DragTo(161, 161);
    EXPECT_EQ(slider.GetSegmentValue(0), 254u);
    // A drag that ends without moving still ends (the window then sends the drop).
    slider.Release();
    ASSERT_TRUE(slider.Press(slider.BorderPositions(161)[0], 161));
    EXPECT_EQ(slider.Release(), 0);
}

TEST(PercentageBar, CaptionsEllipsisAndPlacement) {
    PercentageSegment s;
    s.value = 42;
    s.caption = "%.0f%%";
    EXPECT_EQ(PercentageBarModel::CaptionText(s), "42%");
    s.caption.clear();
    EXPECT_EQ(PercentageBarModel::CaptionText(s), "");

    auto width = [](const std::string& t) { return int(t.size()) * 6; };
    struct Row {
        const char* name;
        const char* text;
        int room;
        const char* shown;
    } rows[] = {
        {"fits as it is", "Brightness", 60, "Brightness"},
        {"a prefix and three dots", "Brightness", 42, "Brig..."},
        {"a prefix ending in a dot gets two", "ab.cdefgh", 30, "ab..."},
        {"nothing left but dots", "Brightness", 5, "..."},
    };
    for (const Row& r : rows) EXPECT_EQ(PercentageBarModel::Ellipsize(r.text, r.room, width), r.shown) << r.name;

    // A caption wider than its segment does not fit: style 0 leaves it out, CLIP_TEXT clips it.
    EXPECT_FALSE(PercentageBarModel::PlaceCaption(0, 0, 0, 20, 14, 40, 12).fits);
    const CaptionPlace p = PercentageBarModel::PlaceCaption(0, 10, 0, 60, 20, 40, 12);
    EXPECT_TRUE(p.fits);
    EXPECT_EQ(p.x, 20);
    EXPECT_EQ(p.y, 4);
}
