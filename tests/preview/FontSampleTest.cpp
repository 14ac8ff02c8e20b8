// The font sample is drawn no larger than the window shows: a font whose metrics claim lines
// tens of thousands of pixels high and wide (made by fontTools at test time) costs a window's
// worth of pixels, and an ordinary font in a large window is drawn whole.
#include <gtest/gtest.h>

#include <algorithm>

#include "preview/FontSample.h"
#include "tests/platform/PeFixtures.h"

using namespace orv::preview;

// The name line is drawn through cairo's font layer, which leaves fontconfig's process-wide
// tables allocated at exit: not a leak of ours. GStreamer (the media tests) keeps its registry,
// plugins and types for the life of the process as well.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libfontconfig.so\nleak:libgstreamer-1.0.so\nleak:libgobject-2.0.so\nleak:libglib-2.0.so\n";
}

namespace {

const char kOrdinaryFont[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

// A TrueType font of square glyphs for the sample's letters whose metrics are as large as the
// format allows: 30000 units up and down and across in a 16-unit em.
std::filesystem::path HugeMetricsFont(const orv::test::ScratchDir& dir) {
    const std::filesystem::path out = dir / "huge.ttf";
    orv::test::RunOk({"/usr/bin/python3", "-c",
                      "import sys, string\n"
                      "from fontTools.fontBuilder import FontBuilder\n"
                      "from fontTools.pens.ttGlyphPen import TTGlyphPen\n"
                      "chars = string.ascii_letters + string.digits\n"
                      "names = ['.notdef'] + ['g%d' % ord(c) for c in chars]\n"
                      "fb = FontBuilder(16, isTTF=True)\n"
                      "fb.setupGlyphOrder(names)\n"
                      "fb.setupCharacterMap({ord(c): 'g%d' % ord(c) for c in chars})\n"
                      "def box():\n"
                      "    p = TTGlyphPen(None)\n"
                      "    p.moveTo((0, 0)); p.lineTo((0, 12)); p.lineTo((12, 12)); p.lineTo((12, 0)); p.closePath()\n"
                      "    return p.glyph()\n"
                      "fb.setupGlyf({n: box() for n in names})\n"
                      "fb.setupHorizontalMetrics({n: (30000, 0) for n in names})\n"
                      "fb.setupHorizontalHeader(ascent=30000, descent=-30000, lineGap=2000)\n"
                      "fb.setupNameTable({'familyName': 'Huge', 'styleName': 'Regular'})\n"
                      "fb.setupOS2(sTypoAscender=30000, sTypoDescender=-30000, usWinAscent=30000, usWinDescent=30000)\n"
                      "fb.setupPost()\n"
                      "fb.save(sys.argv[1])\n",
                      out.string()});
    return out;
}

bool SampleAllWhite(const FontSample& s) {
    for (size_t i = 0; i + 3 < s.image.pixels.size(); i += 4)
        if (s.image.pixels[i] != 255 || s.image.pixels[i + 1] != 255 || s.image.pixels[i + 2] != 255) return false;
    return true;
}

TEST(FontSample, DrawnNoLargerThanTheWindowShows) {
    if (!std::filesystem::exists(kOrdinaryFont) || !orv::test::HaveTool("/usr/bin/python3"))
        ORV_SKIP_MISSING() << "fonts-dejavu, python3-fonttools";
    orv::test::ScratchDir dir;
    const std::filesystem::path huge = HugeMetricsFont(dir);
    struct Row {
        const char* name;
        std::filesystem::path font;
        int step, windowWidth, windowHeight;
        bool clipped;
    };
    const Row rows[] = {
        {"huge metrics in an ordinary window", huge, 0, 400, 300, true},
        {"huge metrics, twenty steps up", huge, 20, 400, 300, true},
        {"huge metrics in a window of no size", huge, 0, 0, 0, true},
        {"an ordinary font in a small window", kOrdinaryFont, 0, 60, 20, true},
        {"an ordinary font in a large window", kOrdinaryFont, 0, 2000, 1000, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const std::optional<FontSample> s = RenderFontSample(row.font, row.step, row.windowWidth, row.windowHeight);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->clipped, row.clipped);
        EXPECT_LE(s->image.width, uint32_t(std::max(row.windowWidth, 1)));
        EXPECT_LE(s->image.height, uint32_t(std::max(row.windowHeight, 1)));
        ASSERT_EQ(s->image.pixels.size(), size_t(s->image.width) * s->image.height * 4);
        if (row.clipped) {
            // Cut to the window exactly (the sample reaches past it both ways).
            EXPECT_EQ(s->image.width, uint32_t(std::max(row.windowWidth, 1)));
            EXPECT_EQ(s->image.height, uint32_t(std::max(row.windowHeight, 1)));
        } else {
            // Whole: the name line and three lines of 24-pixel letters, narrower than the window.
            EXPECT_GT(s->image.height, 16u + 3 * 24u);
            EXPECT_LT(s->image.width, 2000u);
        }
        if (row.windowWidth >= 60) EXPECT_FALSE(SampleAllWhite(*s)) << "nothing drawn";
    }
}

}  // namespace
