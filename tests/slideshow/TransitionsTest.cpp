/*
 * Checks the transition drawing from the bottom up: 16.16 fixed-point arithmetic, the matrices
 * built on it, the outlines that a TransitionPlan gives for a step, and the line inverter that
 * puts them into a frame. A run asks the plan for the figures of each tick and inverts them; a
 * tick draws its own step and draws the step six ticks earlier again, which erases it. Since
 * inverting twice restores a byte, the result depends on each pixel being touched equally often
 * both times. The last test runs this whole path and compares the frame with its copy.
 */
#include <gtest/gtest.h>

#include <climits>
#include <random>

#include "slideshow/core/FixedGeometry.h"
#include "slideshow/core/Transitions.h"

namespace orv::slideshow {
namespace {

TEST(TransitionsTest, FixedPointRoundsHalvesAwayFromZero) {
    struct Row {
        const char* name;
        int32_t got, want;
    };
    // One is 65536, so FixedMul(1, 32768) is exactly a half and rounds to 1, and its negative to
    // -1. FixedDiv(1, 50) is 1310.72 and gives 1311. The failures differ: MulDiv answers -1 for a
    // zero divisor or a result too large, which is also a valid quotient, while FixedDiv answers 0
    // for a zero denominator.
    const Row rows[] = {
        {"mul_half_up", FixedMul(1, 32768), 1},
        {"mul_half_negative_away", FixedMul(-1, 32768), -1},
        {"mul_below_half", FixedMul(1, 32767), 0},
        {"mul_nearly_one", FixedMul(3, 21845), 1},
        {"mul_two_by_three", FixedMul(2 * kFixedOne, 3 * kFixedOne), 6 * kFixedOne},
        {"muldiv_17_5", MulDiv(5, 7, 2), 18},
        {"muldiv_negative_a", MulDiv(-5, 7, 2), -18},
        {"muldiv_negative_c", MulDiv(5, 7, -2), -18},
        {"muldiv_both_negative", MulDiv(-5, -7, 2), 18},
        {"muldiv_64_bit_product", MulDiv(INT_MAX, INT_MAX, INT_MAX), INT_MAX},
        {"muldiv_by_zero", MulDiv(1, 1, 0), -1},
        {"muldiv_overflow", MulDiv(INT_MAX, 2, 1), -1},
        {"muldiv_int_min_fits", MulDiv(INT_MIN, 1, 1), INT_MIN},
        {"div_zero_numerator", FixedDiv(0, 5), 0},
        {"div_zero_denominator", FixedDiv(5, 0), 0},
        {"div_half", FixedDiv(1, 2), 32768},
        {"div_third_negative", FixedDiv(-1, 3), -21845},
        {"div_two_thirds", FixedDiv(2, 3), 43691},
        {"div_step_of_fifty", FixedDiv(1, 50), 1311},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got, row.want) << row.name;
}

TEST(TransitionsTest, MatricesTurnScaleMoveAndBlend) {
    struct Row {
        const char* name;
        Matrix3 got;
        std::array<int32_t, 9> want;
    };
    // The first two rows are 16.16, but the third holds the move in whole pixels and a plain 1.
    // Points multiply from the left, so that row is added last. Scaling by 2 about x = 100
    // therefore needs a move of 100 - 2 * 100 = -100, and by a half about y = 50 a move of 50 - 25
    // = 25.
    const Row rows[] = {
        {"identity", Matrix3{}, {65536, 0, 0, 0, 65536, 0, 0, 0, 1}},
        {"translation", TranslationMatrix(-7, 9), {65536, 0, 0, 0, 65536, 0, -7, 9, 1}},
        // sine and cosine truncate: cos 45 degrees is 46340.95 in 16.16
        {"rotate_45", RotateAboutMatrix(45 * kFixedOne, 0, 0), {46340, 46340, 0, -46340, 46340, 0, 0, 0, 1}},
        {"rotate_72", RotateAboutMatrix(72 * kFixedOne, 0, 0), {20251, 62328, 0, -62328, 20251, 0, 0, 0, 1}},
        {"rotate_90_about_100_100",
         RotateAboutMatrix(90 * kFixedOne, 100, 100),
         {0, 65536, 0, -65536, 0, 0, 200, 0, 1}},
        {"scale_about_100_50",
         ScaleAboutMatrix(2 * kFixedOne, kFixedOne / 2, 100, 50),
         {131072, 0, 0, 0, 32768, 0, -100, 25, 1}},
        {"move_then_scale",
         MultiplyMatrix(TranslationMatrix(10, 20), ScaleAboutMatrix(2 * kFixedOne, 3 * kFixedOne, 0, 0)),
         {131072, 0, 0, 0, 196608, 0, 20, 60, 1}},
        {"blend_quarter_identity",
         BlendMatrix(Matrix3{}, TranslationMatrix(10, 20), kFixedOne / 4),
         {65536, 0, 0, 0, 65536, 0, 8, 15, 1}},
    };
    for (const Row& row : rows) EXPECT_EQ(row.got.m, row.want) << row.name;

    struct PointRow {
        const char* name;
        Point got, want;
    };
    // In a product the left matrix acts first: (1, 1) moves to (11, 21) and scales to (22, 63);
    // the other order would give (12, 23). The blend weight belongs to the first argument: a
    // quarter of 0 and three quarters of 10 make 7.5, rounded to 8. Points round although the
    // matrix entries truncate: 100 * 46340 / 65536 = 70.7 gives 71.
    const PointRow points[] = {
        {"turn_90_about_100_100", TransformPoint({110, 100}, RotateAboutMatrix(90 * kFixedOne, 100, 100)), {100, 110}},
        {"turn_45_rounds", TransformPoint({100, 0}, RotateAboutMatrix(45 * kFixedOne, 0, 0)), {71, 71}},
        {"move_then_scale_is_both_in_order",
         TransformPoint(
             {1, 1}, MultiplyMatrix(TranslationMatrix(10, 20), ScaleAboutMatrix(2 * kFixedOne, 3 * kFixedOne, 0, 0))),
         {22, 63}},
        {"scale_about_keeps_the_anchor",
         TransformPoint({100, 50}, ScaleAboutMatrix(3 * kFixedOne, 5 * kFixedOne, 100, 50)),
         {100, 50}},
        {"blend_point_quarter", BlendPoint({0, 0}, {10, 20}, kFixedOne / 4), {8, 15}},
    };
    for (const PointRow& row : points) EXPECT_EQ(row.got, row.want) << row.name;
}

TEST(TransitionsTest, EachKindDrawsItsFiguresAndNothingAtStepZero) {
    struct Row {
        TransitionKind kind;
        size_t figures;
        size_t points;  // per outline: the start and one per corner
    };
    const Row rows[] = {{TransitionKind::kSpinRect, 1, 5},
                        {TransitionKind::kPentagonRects, 5, 5},
                        {TransitionKind::kGridRects, 16, 5},
                        {TransitionKind::kTriangleFan, 16, 4},
                        {TransitionKind::kRingRects, 10, 5}};
    for (const Row& row : rows) {
        SCOPED_TRACE(int(row.kind));
        const TransitionPlan plan(row.kind, 0, 0, 1280, 1024);
        EXPECT_TRUE(plan.Figures(0).empty());
        // The first step, those around the middle and the last: the number of figures must not
        // change along the way.
        for (int step : {1, 24, 25, 26, 49}) {
            const std::vector<Polyline> figures = plan.Figures(step);
            EXPECT_EQ(figures.size(), row.figures) << "step " << step;
            for (const Polyline& f : figures) {
                // Asserted before front() and back(), which must not be called on an empty
                // outline.
                ASSERT_EQ(f.size(), row.points);
                EXPECT_EQ(f.front(), f.back());  // closed
            }
        }
        // Tick 6 draws step 6 and erases step 0 (nothing); tick 55 only erases step 49.
        EXPECT_EQ(plan.TickFigures(6).size(), row.figures);
        EXPECT_EQ(plan.TickFigures(55), plan.Figures(49));
    }
}

TEST(TransitionsTest, InvertingLinesCoversEachPixelOnceAndStaysInTheBuffer) {
    constexpr int W = 12, H = 10;
    // Counts the pixels left inverted in a black buffer. One covered twice turns black again and
    // drops out of the count, so a right total also shows that no pixel was hit an even number of
    // times.
    auto inverted = [](const Polyline& line) {
        std::vector<uint8_t> buf(W * H * 3, 0);
        InvertPolyline(buf.data(), W, H, W * 3, line);
        int n = 0;
        for (int i = 0; i < W * H; ++i) {
            EXPECT_TRUE(buf[size_t(i) * 3] == buf[size_t(i) * 3 + 1] && buf[size_t(i) * 3] == buf[size_t(i) * 3 + 2]);
            n += buf[size_t(i) * 3] == 0xFF;
        }
        return n;
    };
    EXPECT_EQ(inverted({{0, 0}, {3, 0}}), 3);                       // the last point is not drawn
    // Half sizes of 2 span 3 to 7. Each side draws 4 pixels and leaves its end to the next side, 4
    // * 4 = 16; if both ends were drawn, the corners would cancel and 12 would remain.
    EXPECT_EQ(inverted(CentredRect(5, 5, 2, 2)), 16);               // corners once each: the 5 x 5 ring
    EXPECT_EQ(inverted(CentredRect(5, 5, 0, 0)), 0);                // nothing for no size
    // Of the points with x equal to y, those from 0 to 9 fit a buffer 10 rows high.
    EXPECT_EQ(inverted({{-5, -5}, {20, 20}}), 10);                  // the diagonal, clipped to the buffer
    EXPECT_EQ(inverted({{-100, 3}, {-1, 3}}), 0);                   // wholly outside
    EXPECT_TRUE(ClosedPolyline({{1, 1}, {4, 1}, {1, 1}}).empty());  // ends where it began
}

// Every figure is drawn twice: after a run the frame is what it was, byte for byte, on odd and
// even sizes and both pixel sizes; midway it is not (something was drawn).
TEST(TransitionsTest, EveryKindRestoresTheFrame) {
    // The fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 random(7);
    for (auto [w, h] : {std::pair{640, 480}, std::pair{641, 479}, std::pair{8, 6}, std::pair{7, 5}})
        for (int bpp : {3, 4})
            for (int kind = 0; kind < kTransitionKinds; ++kind) {
                SCOPED_TRACE(testing::Message() << w << "x" << h << " bpp " << bpp << " kind " << kind);
                std::vector<uint8_t> frame(size_t(w) * size_t(h) * size_t(bpp));
                // Noise instead of one flat colour: a byte written to the wrong place would hardly
                // go unnoticed.
                for (uint8_t& b : frame) b = uint8_t(random());
                const std::vector<uint8_t> before = frame;
                const TransitionPlan plan(TransitionKind(kind), 0, 0, w, h);
                // The run must go to its last tick. The final ticks add nothing new and only
                // erase, so stopping earlier would leave the latest steps in the frame.
                for (int tick = 0; tick < kTransitionTicks; ++tick) {
                    for (const Polyline& line : plan.TickFigures(tick))
                        InvertPolyline(frame.data(), w, h, size_t(w) * size_t(bpp), line, bpp);
                    // By now step 14 has been erased and steps 15 to 20 are still in the frame.
                    // The tiny sizes are left out, as figures of a few pixels may have no size or
                    // cancel each other.
                    if (tick == 20 && w > 100) {
                        EXPECT_NE(frame, before);
                    }
                }
                EXPECT_EQ(frame, before);
            }
}

}  // namespace
}  // namespace orv::slideshow
