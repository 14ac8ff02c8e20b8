/*
 * Checks the rules behind several controls by calling functions from ui/core directly, without
 * creating a window: template text editing, combo auto-completion, row reordering, and slider
 * marks and shades. Tables of named rows feed one function at a time, and the row's name is
 * attached to a failure, so a new case usually needs only a new row. The tests share no state and
 * can run in any order. The last one goes outside the process: it writes colours to a scratch
 * directory, has Python compute the same shifts and compares the answers in order.
 */
#include "tests/support/TestSupport.h"
#include "ui/core/AutoComplete.h"
#include "ui/core/DragReorder.h"
#include "ui/core/Shades.h"
#include "ui/core/TemplateText.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <fstream>
#include <sstream>

using namespace orv::ui;

namespace {

struct CharCase {
    const char* name;
    std::u32string text;
    // Equal values are a bare caret. The start may be larger than the end: the row with 2 and 1
    // has to behave like 1 and 2.
    size_t selStart, selEnd;
    char32_t ch;
    bool accepted;
};

// A template holds at most one star. A typed star is refused when one would remain beside it,
// whichever side of the caret that is, and accepted when the selection it replaces covers the old
// one.
TEST(TemplateEdit, TypedCharacters) {
    const CharCase cases[] = {
        {"second star at the end of a*b", U"a*b", 3, 3, U'*', false},
        {"star over the selected star", U"a*b", 1, 2, U'*', true},
        {"caret just before the star", U"a*b", 1, 1, U'*', false},
        {"selection ending before the star", U"a*b", 0, 1, U'*', false},
        {"whole text selected", U"a*b", 0, 3, U'*', true},
        {"first star", U"ab", 1, 1, U'*', true},
        {"backslash", U"", 0, 0, U'\\', true},
        {"question mark", U"", 0, 0, U'?', true},
        {"non-Latin letter", U"x", 1, 1, U'ж', true},
        {"double quote", U"", 0, 0, U'"', false},
        {"slash", U"", 0, 0, U'/', false},
        {"colon", U"", 0, 0, U':', false},
        {"semicolon", U"", 0, 0, U';', false},
        {"less-than", U"", 0, 0, U'<', false},
        {"greater-than", U"", 0, 0, U'>', false},
        {"bar", U"", 0, 0, U'|', false},
        {"reversed selection over the star", U"a*b", 2, 1, U'*', true},
    };
    for (const auto& c : cases) EXPECT_EQ(FilterTemplateChar(c.text, c.selStart, c.selEnd, c.ch), c.accepted) << c.name;
}

TEST(TemplateEdit, PasteSanitizing) {
    const struct {
        const char* name;
        // std::string rather than const char*, because the NUL row needs an explicit length: a
        // plain literal would end at the zero byte. Some literals are split so that a hex escape
        // does not swallow the letter after it, as \x7f followed by d would.
        std::string pasted, want;
    } cases[] = {
        {"refused characters", "x:y\"a/b;c<d>e|f", "x$y$a$b$c$d$e$f"},
        {"control bytes (changed: they become $ too)",
         "a\tb\r\nc\x7f"
         "d",
         "a$b$$c$d"},
        {"NUL", std::string("a\0b", 3), "a$b"},
        {"invalid UTF-8 bytes", "a\xff\xc3(b\xe2\x82", "a$$(b$$"},
        {"overlong encoding", "\xc0\xaf", "$$"},
        {"valid multibyte text stays", "Фото_写真?\\", "Фото_写真?\\"},
        {"C1 control",
         "a\xc2\x85"
         "b",
         "a$b"},
        {"stars stay for the star rule", "**", "**"},
    };
    // Replacement goes byte by byte for control bytes and bad UTF-8: \r\n gives two dollars, and
    // so does the cut-off sequence e2 82. Stars pass through here, since which one survives
    // depends on the text around the paste.
    for (const auto& c : cases) EXPECT_EQ(SanitizeTemplatePaste(c.pasted), c.want) << c.name;

    const struct {
        const char* name;
        std::u32string text;
        size_t selStart, selEnd;
        std::string pasted;
        std::u32string want;
        // Counted in characters of the result and placed behind what is left of the paste:
        // "x:y*z*" shrinks to five characters, so the caret is 5.
        size_t caret;
    } pastes[] = {
        {"x:y*z* into an empty box", U"", 0, 0, "x:y*z*", U"x$y*z", 5},
        {"only stars", U"", 0, 0, "****", U"*", 1},
        {"star before an existing star", U"ab*", 0, 0, "*", U"*ab", 1},
        {"over the selected star", U"a*b", 1, 2, "c*d", U"ac*db", 4},
        {"behind an existing star", U"a*b", 3, 3, "*c", U"a*bc", 4},
    };
    // The first star of the joined text survives, whether it was pasted or already there. Pasting
    // "*" before "ab*" therefore removes the old star, while "*c" behind "a*b" loses its own and
    // only c is added.
    for (const auto& p : pastes) {
        TemplatePaste r = PasteIntoTemplate(p.text, p.selStart, p.selEnd, p.pasted);
        EXPECT_EQ(r.text, p.want) << p.name;
        EXPECT_EQ(r.caret, p.caret) << p.name;
    }
}

TEST(TemplateEdit, TenMebibytePasteKeepsOneStar) {
    std::string big(10u << 20, 'a');
    // 997 leaves remainder 1 when divided by 4, so successive hits cycle through star, colon,
    // newline and an invalid byte. That puts over 2,600 stars into the paste, the first at index
    // 0.
    for (size_t i = 0; i < big.size(); i += 997) big[i] = "*:\n\xff"[i % 4];
    std::u32string text = PasteIntoTemplate(U"", 0, 0, big).text;
    EXPECT_EQ(std::count(text.begin(), text.end(), U'*'), 1);
    EXPECT_EQ(text.find_first_of(U":\n"), std::u32string::npos);
}

TEST(AutoCompleteCombo, Steps) {
    const std::vector<std::u32string> entries = {U"Photo", U"Picture", U"Фото", U"photograph"};
    const struct {
        const char* name;
        std::u32string typed;
        // The selection as it stands after the keystroke. In the expected values a selTo of -1
        // means up to the end of the text, so typing goes on over the completed tail.
        long selFrom, selTo;
        // False stands for the step after a deletion. Completing there would put back the tail the
        // user has just removed.
        bool complete;
        std::u32string text;
        long wantFrom, wantTo;
        int match;
    } cases[] = {
        {"p completes to the first entry, its tail selected", U"p", 1, 1, true, U"Photo", 1, -1, 0},
        {"after Backspace nothing completes", U"p", 1, 1, false, U"p", 1, 1, -1},
        {"pi picks the second entry", U"pi", 2, 2, true, U"Picture", 2, -1, 1},
        {"no match keeps the text", U"px", 2, 2, true, U"px", 2, -1, -1},
        {"non-Latin, other case", U"фо", 2, 2, true, U"Фото", 2, -1, 2},
        {"caret inside the text stays", U"ph", 0, 0, true, U"Photo", 0, 0, 0},
        {"empty text is not completed", U"", 0, 0, true, U"", 0, 0, -1},
    };
    for (const auto& c : cases) {
        // The first entry that starts with the typed text wins, ignoring case, and its own
        // spelling replaces what was typed: "ph" becomes "Photo", not "photograph". A match of -1
        // means no entry was taken.
        AutoCompleteResult r = AutoCompleteStep(entries, c.typed, c.selFrom, c.selTo, c.complete);
        EXPECT_EQ(r.text, c.text) << c.name;
        EXPECT_EQ(r.selFrom, c.wantFrom) << c.name;
        EXPECT_EQ(r.selTo, c.wantTo) << c.name;
        EXPECT_EQ(r.match, c.match) << c.name;
    }
    AutoCompleteResult none = AutoCompleteStep({}, U"abc", 3, 3, true);
    EXPECT_EQ(none.text, U"abc");
    EXPECT_EQ(none.match, -1);
}

// The dragged row lands directly below its target, so no drop can bring a row to the top: the last
// onto the first gives 0, 4, 1, 2, 3. Each place in the result holds the row's old index. A target
// of -1 or equal to the count leaves the order alone.
TEST(DragList, ReorderAfterDrop) {
    const struct {
        const char* name;
        int count, drag, drop;
        std::vector<int> order;
    } cases[] = {
        {"1 onto 3", 5, 1, 3, {0, 2, 3, 1, 4}},          {"3 onto 1", 5, 3, 1, {0, 1, 3, 2, 4}},
        {"onto itself", 5, 2, 2, {0, 1, 2, 3, 4}},       {"outside every row", 5, 2, -1, {0, 1, 2, 3, 4}},
        {"past the last row", 5, 2, 5, {0, 1, 2, 3, 4}}, {"first onto last", 5, 0, 4, {1, 2, 3, 4, 0}},
        {"last onto first", 5, 4, 0, {0, 4, 1, 2, 3}},   {"empty list", 0, 0, 0, {}},
    };
    for (const auto& c : cases) EXPECT_EQ(ReorderAfterDrop(c.count, c.drag, c.drop), c.order) << c.name;
}

TEST(ShadeSlider, EndMarks) {
    using R = MarkRect;
    const struct {
        const char* name;
        bool vertical, ticksBefore;
        R first, second;
    } cases[] = {
        {"horizontal", false, false, {1, 1, 8, 8}, {92, 1, 99, 8}},
        {"horizontal, ticks on top", false, true, {1, 22, 8, 29}, {92, 22, 99, 29}},
        {"vertical", true, false, {1, 1, 8, 8}, {1, 22, 8, 29}},
        {"vertical, ticks on the left: both marks on the right", true, true, {92, 1, 99, 8}, {92, 22, 99, 29}},
    };
    for (const auto& c : cases) {
        // In a 100 by 30 area the marks are 7 pixels square and keep 1 pixel from the edges: the
        // right one ends at 99 and starts at 92, the lower one spans 22 to 29. Ticks before the
        // slider push both marks to the opposite side.
        auto [first, second] = EndMarkRects(100, 30, c.vertical, c.ticksBefore);
        EXPECT_EQ(first, c.first) << c.name;
        EXPECT_EQ(second, c.second) << c.name;
    }
}

TEST(ShadeSlider, ShadesOfPinnedColours) {
    // Hue, luma and saturation run on a scale of 240, so green at a third of the circle is 80. A
    // grey has no hue, and both hue and saturation are set to 0.
    EXPECT_EQ(RgbToHls({0, 255, 0}), (Hls{80, 120, 240}));
    EXPECT_EQ(RgbToHls({255, 0, 0}), (Hls{0, 120, 240}));
    EXPECT_EQ(RgbToHls({128, 128, 128}), (Hls{0, 120, 0}));
    SliderShades green = MakeSliderShades({0, 255, 0});
    EXPECT_EQ(green.light, (Rgb{128, 255, 128}));
    // Shifts are in thousandths of the room left in their direction. Green has luma 120; -210
    // takes off 25 (25.2 cut down), and 95 / 120 * 255 rounds to 202.
    EXPECT_EQ(green.midDark, (Rgb{0, 202, 0}));
    EXPECT_EQ(green.dark, (Rgb{0, 172, 0}));
    EXPECT_EQ(green.darkest, (Rgb{0, 128, 0}));
    // White has no room above it and black none below, so the shift has nothing to work on.
    EXPECT_EQ(AdjustLuma({255, 255, 255}, 500), (Rgb{255, 255, 255}));
    EXPECT_EQ(AdjustLuma({0, 0, 0}, -500), (Rgb{0, 0, 0}));
}

// The conversion and shift of 1,000 colours against the system Python's colorsys.
TEST(ShadeSlider, ShiftsEqualPythonColorsys) {
    const char* python = "/usr/bin/python3";
    if (!orv::test::HaveTool(python)) ORV_SKIP_MISSING() << python << " missing";
    orv::test::ScratchDir dir;
    std::ostringstream in;
    std::vector<Rgb> got;
    uint32_t seed = 12345;
    // A fixed seed and wrapping 32-bit arithmetic give the same colours on every run. The comma
    // operator stores the new seed first and then returns its middle bits.
    auto next = [&] { return seed = seed * 1103515245u + 12345u, (seed >> 8) & 0xFFFF; };
    const int shifts[] = {500, -210, -333, -500, 1000, -1000, 1, -1, 250, -750};
    for (int i = 0; i < 1000; ++i) {
        Rgb c{static_cast<uint8_t>(next()), static_cast<uint8_t>(next()), static_cast<uint8_t>(next())};
        // The first eight colours are the corners of the RGB cube, one bit of i per channel, so
        // black, white and the pure colours are always covered.
        if (i < 8)
            c = Rgb{static_cast<uint8_t>(i & 1 ? 255 : 0), static_cast<uint8_t>(i & 2 ? 255 : 0),
                    static_cast<uint8_t>(i & 4 ? 255 : 0)};
        int n = shifts[i % 10];
        in << int(c.r) << ' ' << int(c.g) << ' ' << int(c.b) << ' ' << n << '\n';
        got.push_back(AdjustLuma(c, n));
    }
    orv::test::WriteFile(dir / "in.txt", in.str());
    // q rounds halves up because Python's round() would take them to the even neighbour. The shift
    // is divided as an absolute value since // rounds down: -39960 // 1000 is -40, whereas cutting
    // towards zero gives 39.
    orv::test::WriteFile(dir / "check.py", R"(import colorsys, math, sys
def q(v, scale): return math.floor(v * scale + 0.5)
for line in open(sys.argv[1]):
    r, g, b, n = map(int, line.split())
    h, l, s = colorsys.rgb_to_hls(r / 255.0, g / 255.0, b / 255.0)
    H, L, S = q(h, 240) % 240, q(l, 240), q(s, 240)
    if s == 0.0: H, S = 0, 0
    room = 240 - L if n > 0 else L
    d = abs(room * n) // 1000
    L = min(240, max(0, L + (d if n > 0 else -d)))
    rgb = colorsys.hls_to_rgb(H / 240.0, L / 240.0, S / 240.0)
    print(' '.join(str(min(255, max(0, q(v, 255)))) for v in rgb))
)");
    std::string cmd = std::string(python) + " " + (dir / "check.py").string() + " " + (dir / "in.txt").string() +
                      " > " + (dir / "out.txt").string();
    // Stops the test when the script fails, since there would be no complete output to compare.
    ASSERT_EQ(std::system(cmd.c_str()), 0);
    std::istringstream out(orv::test::ReadFile(dir / "out.txt"));
    int mismatches = 0;
    for (size_t i = 0; i < got.size(); ++i) {
        int r = -1, g = -1, b = -1;
        out >> r >> g >> b;
        // All mismatches are counted but only the first five are printed, so a systematic error
        // does not flood the log.
        if (Rgb{uint8_t(r), uint8_t(g), uint8_t(b)} != got[i] && ++mismatches <= 5)
            ADD_FAILURE() << "colour " << i << ": python " << r << ' ' << g << ' ' << b << ", ours " << int(got[i].r)
                          << ' ' << int(got[i].g) << ' ' << int(got[i].b);
    }
    EXPECT_EQ(mismatches, 0);
}

}  // namespace
