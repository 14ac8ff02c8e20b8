/*
 * Runs a SlideshowPlayer without a screen or files: a scripted reader supplies the picture lists,
 * a string stream takes the printed lines, and the helper below turns ticks into a list of strings
 * to compare. Control comes back to the player through MarkShown, which must follow a tick whose
 * picture was really shown, since a looping show ends after a round without it. The remaining
 * tests check the parts that need no player: the shuffle, the placing of a picture on the screen
 * and the fade arithmetic.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <numeric>
#include <sstream>

#include "slideshow/core/SlideshowPlayer.h"

namespace orv::slideshow {
namespace {

// Stands in for the settings file. The reader captures this, so a Script must stay in place and
// outlive the player that holds its reader. It needs at least one round, because rounds.size() - 1
// would wrap around on an empty vector.
struct Script {
    std::vector<std::vector<std::string>> rounds;  // what each read of the list gives
    size_t reads = 0;
    std::function<std::vector<std::string>()> Reader() {
        // Reads past the last round give that round again: with one round, reads 0, 1 and 2 all
        // return rounds[0], like a file that nobody edits.
        return [this] { return rounds[std::min(reads++, rounds.size() - 1)]; };
    }
};

// Collects what up to `ticks` ticks ask for and stops early at the quit, so a longer budget than
// expected also proves that the show ends by itself.
std::vector<std::string> Play(SlideshowPlayer& player, int ticks, bool shown = true) {
    std::vector<std::string> seen;
    for (int i = 0; i < ticks; ++i) {
        const SlideTick t = player.Tick();
        if (t.kind == SlideTick::kQuit) {
            seen.push_back("<quit>");
            break;
        }
        // With shown false the player is never told of a success, which is how a picture that
        // fails to decode looks to it.
        if (shown && !t.path.empty()) player.MarkShown();
        seen.push_back(t.path.empty() ? "<black>" : t.path);
    }
    return seen;
}

TEST(SlideshowPlayerTest, RoundsFollowLoopAndTheFileReadAgain) {
    {
        SCOPED_TRACE("once through without Loop");
        Script script{{{"a", "b"}}};
        std::ostringstream out;
        SlideshowPlayer player({.count = 2}, script.Reader(), 1, out);
        EXPECT_EQ(Play(player, 5), (std::vector<std::string>{"a", "b", "<quit>"}));
        EXPECT_EQ(out.str(), "Found 2 pictures at \n");
    }
    {
        SCOPED_TRACE("Loop reads the edited file at the start of each round");
        Script script{{{"a", "b"}, {"c"}, {"d", "e"}}};
        std::ostringstream out;
        SlideshowPlayer player({.count = 2, .loop = true}, script.Reader(), 1, out);
        EXPECT_EQ(Play(player, 5), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
        // The number printed is the length of the list just read, not the count setting: the
        // second round says 1 although count is 2.
        EXPECT_EQ(out.str(), "Found 2 pictures at \nFound 1 pictures at \nFound 2 pictures at \n");
    }
    {
        SCOPED_TRACE("an empty list: one black tick, then the end, with or without Loop");
        for (bool loop : {false, true}) {
            // One round that holds no pictures, not zero rounds, which the reader could not index.
            Script script{{{}}};
            std::ostringstream out;
            SlideshowPlayer player({.count = 3, .loop = loop}, script.Reader(), 1, out);
            EXPECT_EQ(Play(player, 5), (std::vector<std::string>{"<black>", "<quit>"}));
            EXPECT_EQ(out.str(), "Found 0 pictures at \n");
        }
    }
    {
        SCOPED_TRACE("Loop over pictures none of which can be read: a round with nothing shown ends it");
        Script script{{{"bad1", "bad2"}}};
        std::ostringstream out;
        SlideshowPlayer player({.count = 2, .loop = true}, script.Reader(), 1, out);
        EXPECT_EQ(Play(player, 9, false), (std::vector<std::string>{"bad1", "bad2", "<quit>"}));
    }
    {
        SCOPED_TRACE("the next picture is known within a round, not across a new read");
        Script script{{{"a", "b"}}};
        std::ostringstream out;
        SlideshowPlayer player({.count = 2, .loop = true}, script.Reader(), 1, out);
        EXPECT_EQ(player.Tick().path, "a");
        EXPECT_EQ(player.PeekNext(), "b");
        EXPECT_EQ(player.Tick().path, "b");
        EXPECT_EQ(player.PeekNext(), "");
    }
}

TEST(SlideshowPlayerTest, ShuffleIsAFairPermutation) {
    const std::vector<std::string> pictures = {"0", "1", "2", "3"};
    {
        SCOPED_TRACE("a fixed start gives the same permutation each time");
        std::vector<std::string> a = pictures, b = pictures;
        SlideRandom r1(42), r2(42);
        ShufflePictures(a, r1);
        ShufflePictures(b, r2);
        EXPECT_EQ(a, b);
        std::vector<std::string> sorted = a;
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, pictures);
    }
    // Over 10,000 starts every picture takes every place about equally often (chi-square with
    // 9 degrees of freedom under 27.88, p = 0.001); a picture may stay where it was.
    constexpr int kRuns = 10000;
    // Indexed by picture, then by place. The pictures are named by their own digit, so the first
    // character less '0' is the row.
    int counts[4][4] = {};
    int stayed = 0;
    for (int seed = 0; seed < kRuns; ++seed) {
        std::vector<std::string> list = pictures;
        SlideRandom random{uint64_t(seed)};
        ShufflePictures(list, random);
        for (int place = 0; place < 4; ++place) counts[list[size_t(place)][0] - '0'][place]++;
        if (list == pictures) ++stayed;
    }
    double chi = 0;
    for (auto& row : counts)
        for (int c : row) {
            EXPECT_GT(c, 0);
            // A cell expects 10000 / 4 = 2500 hits, so a count of 2550 adds 50 * 50 / 2500 = 1.
            // Rows and columns each sum to 10000, which leaves 3 * 3 free cells. The seeds are
            // fixed, so the outcome is the same on every run.
            chi += (c - kRuns / 4.0) * (c - kRuns / 4.0) / (kRuns / 4.0);
        }
    EXPECT_LT(chi, 27.88);
    EXPECT_GT(stayed, 0);  // the unshuffled order is one of the 24

    // Random with two pictures: both orders come up.
    int swapped = 0;
    for (int seed = 0; seed < 100; ++seed) {
        std::vector<std::string> two = {"a", "b"};
        SlideRandom random{uint64_t(seed)};
        ShufflePictures(two, random);
        swapped += two[0] == "b";
    }
    // A fair shuffle swaps about 50 of 100 with a deviation of 5, so these bounds lie six
    // deviations out.
    EXPECT_GT(swapped, 20);
    EXPECT_LT(swapped, 80);
}

struct FitRow {
    const char* name;
    int w, h, screenW, screenH;
    SlideFit fit;
};

TEST(SlideshowPlayerTest, FitPutsThePictureBetweenBlackBars) {
    // A 3000 x 1000 picture on 1920 x 1080 becomes 1920 x 640, and half of the 440 rows left over
    // gives the top of 220. The flag is true just where an offset is not zero: 1001 x 1000 on 1000
    // x 1000 leaves one row, half of it truncates to 0, and the flag stays false.
    const FitRow rows[] = {
        {"wide_on_1920x1080", 3000, 1000, 1920, 1080, {0, 220, 1920, 640, true}},
        {"tall_on_1920x1080", 1000, 3000, 1920, 1080, {780, 0, 360, 1080, true}},
        {"screen_shaped_1920x1080", 960, 540, 1920, 1080, {0, 0, 1920, 1080, false}},
        {"wide_on_1280x1024", 1600, 900, 1280, 1024, {0, 152, 1280, 720, true}},
        {"tall_on_1280x1024", 600, 800, 1280, 1024, {256, 0, 768, 1024, true}},
        {"screen_shaped_1280x1024", 5, 4, 1280, 1024, {0, 0, 1280, 1024, false}},
        {"one_pixel_1280x1024", 1, 1, 1280, 1024, {128, 0, 1024, 1024, true}},
        {"odd_leftover_truncates", 1001, 1000, 1000, 1000, {0, 0, 1000, 999, false}},
        {"nothing_for_empty_sizes", 0, 10, 1280, 1024, {0, 0, 0, 0, false}},
    };
    for (const FitRow& row : rows) {
        SCOPED_TRACE(row.name);
        // The screen size goes in for both pairs of sizes, so these rows say nothing about pairs
        // that differ.
        EXPECT_EQ(FitSlide(row.w, row.h, row.screenW, row.screenH, row.screenW, row.screenH), row.fit);
    }
}

TEST(SlideshowPlayerTest, FadeGrowsBrighterOverBlack) {
    // The alpha must rise until it reaches 255, or this loop would not end. The last step is cut
    // short: 240 + 20 would be 260.
    std::vector<int> steps = {kFadeStart};
    while (steps.back() < 255) steps.push_back(NextFadeAlpha(steps.back()));
    EXPECT_EQ(steps, (std::vector<int>{140, 160, 180, 200, 220, 240, 255}));

    const uint8_t src[] = {0, 1, 128, 200, 255};
    uint8_t dst[5];
    // Rounded to nearest: 200 * 140 / 255 = 109.8 gives 110 and 1 * 140 / 255 = 0.55 gives 1,
    // where truncating would give 109 and 0.
    BlendOverBlack(src, dst, 5, 140);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), (std::vector<uint8_t>{0, 1, 70, 110, 140}));
    BlendOverBlack(src, dst, 5, 255);
    EXPECT_EQ(std::vector<uint8_t>(dst, dst + 5), std::vector<uint8_t>(src, src + 5));
}

}  // namespace
}  // namespace orv::slideshow
