// Levels: curves and tables, automatic ranges and grey points, one-call auto levels, levels
// files; tables and corrected pictures checked against ImageMagick.
#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <string>

#include "../imaging/ImagingTestSupport.h"
#include "AdjustTestSupport.h"
#include "imaging/LoadDispatch.h"
#include "photo/ImageDocumentModel.h"
#include "photo/Levels.h"
#include "photo/LevelsFile.h"
#include "tests/support/TestSupport.h"

namespace {

using orv::test::Bgr;
using photo::Histogram;
using photo::LevelsChannel;
using photo::LevelsSettings;
using photo::LookupTable;

// Settings are indexed value, red, green, blue, alpha, while tables follow the bytes of a pixel,
// which are stored blue, green, red. With three or four channels table 0 therefore uses s[3] and
// table 2 uses s[1]. With one channel only the value curve counts; with two, table 0 is red
// followed by value and table 1 is the mask.
TEST(LevelsTable, DefaultsAreTheIdentityAndChannelsComposeByPixelByte) {
    LevelsSettings s;
    LookupTable t;
    for (int n = 1; n <= 4; ++n) {
        photo::MakeLevelsTable(t, s, n);
        for (int c = 0; c < n; ++c)
            for (int j = 0; j < 256; ++j) ASSERT_EQ(t.Table(c)[size_t(j)], j) << n << " channels, table " << c;
    }
    // Distinct output ranges show which curve each table byte follows.
    s[0].highOutput = 254;  // value: applied after the colour curve
    s[1].lowOutput = 10;    // red
    s[2].lowOutput = 20;    // green
    s[3].lowOutput = 30;    // blue
    s[4].lowOutput = 40;    // alpha
    auto at0 = [&](int n, int c) {
        photo::MakeLevelsTable(t, s, n);
        return int(t.Table(c)[0]);
    };
    EXPECT_EQ(at0(1, 0), 0);
    EXPECT_EQ(at0(3, 0), 30);  // blue byte: blue curve
    EXPECT_EQ(at0(3, 2), 10);  // red byte: red curve
    EXPECT_EQ(at0(4, 3), 40);  // 24-bit mask: alpha curve
    EXPECT_EQ(at0(2, 0), 10);  // 8-bit pixel: red, then value
    // An 8-bit picture with a mask runs its mask through the green curve.
    EXPECT_EQ(at0(2, 1), 20);
    // Input 255 leaves the blue curve as 255, and the value curve then brings it to 254, which
    // proves that both were applied.
    photo::MakeLevelsTable(t, s, 3);
    EXPECT_EQ(t.Table(0)[255], 254);

    // Equal inputs: v = 255 v - low, so everything above the input is white.
    LevelsSettings eq;
    // The range is empty, so a plain division by high - low would divide by zero. Input 100 gives
    // 100 - 100 = 0, and 101 gives 1, which is full white.
    eq[0].lowInput = eq[0].highInput = 100;
    photo::MakeLevelsTable(t, eq, 1);
    EXPECT_EQ(t.Table(0)[100], 0);
    EXPECT_EQ(t.Table(0)[101], 255);
}

// The transfers cover the input range and gamma and are indexed like the settings, not by pixel
// byte. For 100..200, input 150 lies halfway: 127.5 rounds up to 128, while 50 and 250 are clamped
// to 0 and 255. With gamma 2, input 64 becomes 255 * sqrt(64 / 255) = 127.7, stored as 128.
TEST(LevelsTable, InputTransfers) {
    LevelsSettings s;
    s[2].lowInput = 100;
    s[2].highInput = 200;
    s[3].gamma = 2.0;
    photo::LevelsTransfers tr;
    photo::CalculateLevelsTransfers(s, tr);
    for (int j = 0; j < 256; ++j) ASSERT_EQ(tr[0][size_t(j)], j);
    EXPECT_EQ(tr[2][50], 0);
    EXPECT_EQ(tr[2][150], 128);
    EXPECT_EQ(tr[2][250], 255);
    EXPECT_EQ(tr[3][64], int(std::sqrt(64 / 255.0) * 255 + 0.5));
}

// Paints a w x h picture from fn and returns its histogram by value; the picture itself ends with
// the call.
Histogram HistogramOf(const std::function<Bgr(int, int)>& fn, int w, int h) {
    img::CDibImage image;
    orv::test::FillColorPicture(image, w, h, fn);
    Histogram hist;
    hist.CalculateImage(image);
    return hist;
}

// In the even spread each red value holds 4 of the 1024 pixels. The expected range 2..253 leaves
// out two values at either end, 8 pixels or about 0.8 percent, so a thin tail is ignored. A value
// holding a large share is kept as the limit, as with 60 and 190.
TEST(AutoLevels, ChannelRangesFromTheHistogram) {
    struct Row {
        const char* name;
        std::function<Bgr(int, int)> fn;
        int low, high;
    } rows[] = {
        {"red spread evenly over 0..255",
         [](int x, int y) {
             return Bgr{0, 0, uint8_t(x + 0 * y)};
         },
         2, 253},
        {"one value 128",
         [](int, int) {
             return Bgr{0, 0, 128};
         },
         128, 128},
        {"one value 255",
         [](int, int) {
             return Bgr{0, 0, 255};
         },
         255, 255},
        {"one value 0",
         [](int, int) {
             return Bgr{0, 0, 0};
         },
         0, 0},
        {"two values 60 and 190",
         [](int x, int) {
             return Bgr{0, 0, uint8_t(x < 128 ? 60 : 190)};
         },
         60, 190},
    };
    for (const Row& r : rows) {
        LevelsSettings s;
        // Preset to values other than the defaults, so that the checks below show the automatic
        // range also resets gamma and the low output.
        s[1].gamma = 3;
        s[1].lowOutput = 9;
        photo::AutoLevelsChannel(s, HistogramOf(r.fn, 256, 4), 1);
        EXPECT_EQ(s[1].lowInput, r.low) << r.name;
        EXPECT_EQ(s[1].highInput, r.high) << r.name;
        EXPECT_EQ(s[1].gamma, 1.0) << r.name;
        EXPECT_EQ(s[1].lowOutput, 0) << r.name;
    }
    LevelsSettings s;
    // An empty histogram has no pixels to take a share of; the range must come out as 0..0.
    photo::AutoLevelsChannel(s, Histogram(), 1);
    EXPECT_EQ(s[1].lowInput, 0);
    EXPECT_EQ(s[1].highInput, 0);
}

// The grey point sets a channel's gamma so that the picked component c lands on the luminance L:
// gamma = ln(c / 255) / ln(L / 255) for the full input range. Black and white would bring in ln 0
// or a division by ln 1 = 0, so there gamma has to stay 1. For blue 120, green 80, red 0, L is 60,
// giving green about 0.80 and blue about 0.52.
TEST(AutoLevels, GreyPointGammas) {
    struct Row {
        const char* name;
        Bgr pick;
        bool redChanged, greenChanged, blueChanged;
    } rows[] = {
        {"neutral grey keeps gamma 1", {100, 100, 100}, false, false, false},
        {"black: no luminance", {0, 0, 0}, false, false, false},
        {"white: luminance equals the range (ln 1 = 0)", {255, 255, 255}, false, false, false},
        {"a zero component sits on the low input", {120, 80, 0}, false, true, true},
    };
    for (const Row& r : rows) {
        LevelsSettings s;
        // The pick is passed in pixel order, blue first, while k counts red, green, blue. The
        // changed array below follows k.
        const uint8_t bgr[3] = {r.pick.b, r.pick.g, r.pick.r};
        for (int k = 1; k <= 3; ++k) photo::SetLevelsGrayPoint(s, k, bgr);
        for (int k = 1; k <= 3; ++k) {
            EXPECT_TRUE(std::isfinite(s[k].gamma) && s[k].gamma > 0) << r.name << " channel " << k;
            const bool changed[] = {r.redChanged, r.greenChanged, r.blueChanged};
            EXPECT_EQ(std::fabs(s[k].gamma - 1.0) > 1e-9, changed[k - 1]) << r.name << " channel " << k;
        }
    }
    // The gamma maps the picked component onto the luminance.
    LevelsSettings s;
    const uint8_t warm[3] = {60, 100, 160};
    photo::SetLevelsGrayPoint(s, 1, warm);
    // 48 + 59 + 6.6 = 113.6, cut to 113. The 0.001 keeps a sum that should be whole from dropping
    // by one when floating point leaves it just below. Red 160 must then map to 113, which takes a
    // gamma of about 0.57.
    const int luminance = int(0.30 * 160 + 0.59 * 100 + 0.11 * 60 + 0.001);
    EXPECT_NEAR(255 * std::pow(160 / 255.0, 1 / s[1].gamma), luminance, 1e-6);
    // A component below the low input or a range below 1 leaves the gamma.
    s[2].lowInput = 150;
    // Blue gets an empty input range, while green's component 100 lies below the low input of 150.
    // Neither position has a usable logarithm.
    s[3].lowInput = s[3].highInput = 40;
    photo::SetLevelsGrayPoint(s, 2, warm);
    photo::SetLevelsGrayPoint(s, 3, warm);
    EXPECT_EQ(s[2].gamma, 1.0);
    EXPECT_EQ(s[3].gamma, 1.0);
}

TEST(AutoLevels, OneCallKeepsFlatChannelsAndStretchesGreyPictures) {
    photo::ImageDocumentModel doc;
    img::CDibImage& image = doc.Image();
    // Red flat at 255, green flat at 128, blue spread over 40..167.
    orv::test::FillColorPicture(image, 128, 2, [](int x, int) { return Bgr{uint8_t(40 + x), 128, 255}; });
    // A flat red channel would get the range 255..255, and a table with equal inputs sends that
    // input to 0. Flat channels must therefore be left out of the stretch, or red would turn
    // black.
    ASSERT_TRUE(photo::AutoLevelsImage(doc, image));
    EXPECT_EQ(doc.History().UndoText(), "Level");
    EXPECT_EQ(image.GetPixelAddress(5, 0)[2], 255) << "a flat red channel is not blackened";
    EXPECT_EQ(image.GetPixelAddress(5, 0)[1], 128);
    // Blue runs from 40 at x = 0 to 167 at x = 127, and these two ends must reach 0 and 255.
    EXPECT_EQ(image.GetPixelAddress(0, 0)[0], 0);
    EXPECT_EQ(image.GetPixelAddress(127, 0)[0], 255);

    // An 8-bit grey picture takes its range from the value channel; with a mask plane the pixel
    // follows the red curve and the mask the (untouched) green one.
    for (bool withMask : {false, true}) {
        SCOPED_TRACE(withMask);
        photo::ImageDocumentModel g;
        // Grey runs from 50 to 150 over 101 pixels. The mask holds x itself, so any curve applied
        // to it would show; without a mask, nullptr becomes an empty std::function.
        orv::test::FillGreyPicture(
            g.Image(), 101, 1, [](int x, int) { return uint8_t(50 + x); },
            withMask ? std::function<uint8_t(int, int)>([](int x, int) { return uint8_t(x); }) : nullptr);
        ASSERT_TRUE(photo::AutoLevelsImage(g, g.Image()));
        EXPECT_EQ(g.Image().GetBitsPerPixel(), 8);
        EXPECT_EQ(g.Image().GetPixelAddress(0, 0)[0], 0);
        EXPECT_EQ(g.Image().GetPixelAddress(100, 0)[0], 255);
        if (withMask) {
            EXPECT_EQ(g.Image().GetMaskValue(77, 0), 77);
        }
    }
}

// --- Levels files ---------------------------------------------------------------------------

const char kGood[] =
    "[LEVEL]\n0 255 0 255 1.000000\n10 240 5 250 1.300000\n0 255 0 255 0.500000\n"
    "3 4 255 0 2.000000\n200 100 0 255 1.000000\n";

TEST(LevelsFile, ParsesGoodFilesAndRefusesBadOnes) {
    auto good = photo::ParseLevelsFile(kGood);
    ASSERT_TRUE(good);
    // The orders differ: a file line holds low input, high input, low output, high output, gamma,
    // whereas LevelsChannel has gamma third. "10 240 5 250 1.3" therefore becomes {10, 240, 1.3,
    // 5, 250}.
    EXPECT_EQ((*good)[1], (LevelsChannel{10, 240, 1.3, 5, 250}));
    EXPECT_EQ((*good)[4].lowInput, 200) << "low above high stays allowed";
    EXPECT_EQ((*good)[3].lowOutput, 255);

    std::string crlf;
    for (char c : std::string(kGood)) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    auto fromCrlf = photo::ParseLevelsFile(crlf);
    ASSERT_TRUE(fromCrlf);
    EXPECT_EQ(*fromCrlf, *good);

    // Replaces the first channel line, the one behind the header. The tail from b still begins
    // with the newline, so the rest of the file stays valid and a refusal can be put down to the
    // new line.
    auto replaceLine2 = [](const std::string& line) {
        std::string s = kGood;
        const size_t a = s.find('\n') + 1, b = s.find('\n', a);
        return s.substr(0, a) + line + s.substr(b);
    };
    // Each row differs from kGood in one respect. The numeric rows sit just past a limit: 256 and
    // -1 for a byte, 2^31 for a 32-bit int, 1e309 for a double. The NUL row passes its size of 16,
    // as the literal would otherwise end before the NUL.
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"header only", "[LEVEL]\n"},
        {"header with a trailing blank", "[LEVEL] " + std::string(kGood).substr(7)},
        {"four channel lines", std::string(kGood).substr(0, std::string(kGood).rfind("200 100"))},
        {"a 10,000-character line", replaceLine2("0 255 0 255 1.0" + std::string(10000, ' '))},
        {"NUL byte", replaceLine2(std::string("0 255 0 255 1.0\0", 16))},
        {"gamma 0", replaceLine2("0 255 0 255 0")},
        {"gamma -1", replaceLine2("0 255 0 255 -1")},
        {"gamma nan", replaceLine2("0 255 0 255 nan")},
        {"gamma inf", replaceLine2("0 255 0 255 inf")},
        {"gamma 1e309", replaceLine2("0 255 0 255 1e309")},
        {"gamma missing", replaceLine2("0 255 0 255")},
        {"integer 256", replaceLine2("0 256 0 255 1.0")},
        {"integer -1", replaceLine2("-1 255 0 255 1.0")},
        {"integer 2^31", replaceLine2("0 2147483648 0 255 1.0")},
        {"not a number", replaceLine2("0 x 0 255 1.0")},
        {"decimal comma", replaceLine2("0 255 0 255 1,5")},
    };
    for (const Row& r : rows) EXPECT_FALSE(photo::ParseLevelsFile(r.bytes)) << r.name;
}

TEST(LevelsFile, WriteThenReadKeepsIntegersAndSixDecimalsInAnyLocale) {
    orv::test::ScratchDir dir;
    LevelsSettings s;
    s[0] = {12, 230, 1.2345678, 3, 251};
    s[3] = {0, 255, 0.1, 255, 0};
    const char* old = std::setlocale(LC_NUMERIC, nullptr);
    // Copied at once, because a later setlocale call may overwrite the string that the pointer
    // refers to.
    const std::string saved = old ? old : "C";
    // German uses a decimal comma, which the parser refuses, so a writer that followed the locale
    // would produce a file that cannot be read back. If the locale is not installed, setlocale
    // changes nothing and the test goes on in the current one.
    if (!std::setlocale(LC_NUMERIC, "de_DE.UTF-8")) ORV_NOTE_MISSING() << "de_DE.UTF-8 not installed";
    const auto path = dir / "warm.lev";
    ASSERT_EQ(photo::WriteLevelsFile(path, s), photo::LevelsFileResult::Ok);
    const std::string text = orv::test::ReadFile(path);
    std::setlocale(LC_NUMERIC, saved.c_str());
    EXPECT_EQ(text.substr(0, 30), "[LEVEL]\n12 230 3 251 1.234568\n");
    EXPECT_EQ(text.find('\r'), std::string::npos);

    LevelsSettings back;
    ASSERT_EQ(photo::ReadLevelsFile(path, back), photo::LevelsFileResult::Ok);
    // Exact equality holds because parsing the text "1.234568" and compiling the literal give the
    // same nearest double.
    EXPECT_EQ(back[0].gamma, 1.234568);
    EXPECT_EQ(back[3], s[3]);
    EXPECT_EQ(back[0].highOutput, 251);

    // Gammas that six decimals would write as 0, or that are too long for them, are written
    // so that they read back equal.
    for (double gamma : {4.9e-7, 1e-300, 5e-324, 2e57, 1e300, 1.7976931348623157e308}) {
        SCOPED_TRACE(gamma);
        LevelsSettings extreme;
        extreme[2].gamma = gamma;
        ASSERT_EQ(photo::WriteLevelsFile(path, extreme), photo::LevelsFileResult::Ok);
        LevelsSettings read;
        ASSERT_EQ(photo::ReadLevelsFile(path, read), photo::LevelsFileResult::Ok);
        EXPECT_EQ(read[2].gamma, gamma);
        EXPECT_EQ(read, extreme);
    }

    // Failures tell the user and leave the settings alone.
    orv::test::RecordingNotifierScope notes;
    // One channel line instead of five: the file opens but does not parse, which separates the
    // "Error in reading" message from the "Unable to open" one.
    orv::test::WriteFile(dir / "bad.lev", "[LEVEL]\n1 2 3 4 5\n");
    LevelsSettings kept = back;
    EXPECT_FALSE(photo::LoadSaveLevelsFile(true, dir / "bad.lev", kept));
    EXPECT_FALSE(photo::LoadSaveLevelsFile(true, dir / "missing.lev", kept));
    // false selects saving; the parent directories do not exist, so the file cannot be created.
    EXPECT_FALSE(photo::LoadSaveLevelsFile(false, dir / "no" / "such" / "x.lev", kept));
    EXPECT_EQ(kept, back);
    ASSERT_EQ(notes.shown.size(), 3u);
    EXPECT_EQ(notes.shown[0], "Error in reading file " + (dir / "bad.lev").string());
    EXPECT_EQ(notes.shown[1], "Unable to open file " + (dir / "missing.lev").string());
    EXPECT_EQ(notes.shown[2].rfind("Unable to open file ", 0), 0u);
}

// --- Against ImageMagick ----------------------------------------------------------------------

std::string Percent(int v) { return std::to_string(v * 100.0 / 255.0) + "%"; }

// The ramp has the value i at pixel i, so byte i of convert's output can be compared directly with
// table entry i. Input limits and gamma correspond to -level, output limits to +level. Percent
// turns a 0..255 value into the percentage convert expects, such as 10 into 3.921569%.
TEST(LevelsCompare, TablesMatchConvertOnARamp) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    orv::test::ScratchDir dir;
    std::string pgm = "P5\n256 1\n255\n";
    for (int i = 0; i < 256; ++i) pgm += char(i);
    const std::string ramp = (dir / "ramp.pgm").string();
    orv::test::WriteFile(ramp, pgm);
    struct Row {
        const char* name;
        LevelsChannel c;
        std::vector<std::string> args;
    } rows[] = {
        {"-level full range", {0, 255, 1.0, 0, 255}, {"-level", "0%,100%"}},
        {"-level 10,240", {10, 240, 1.0, 0, 255}, {"-level", Percent(10) + "," + Percent(240)}},
        {"-level 30,200 gamma 0.5", {30, 200, 0.5, 0, 255}, {"-level", Percent(30) + "," + Percent(200) + ",0.5"}},
        {"-level 50,180 gamma 2.2", {50, 180, 2.2, 0, 255}, {"-level", Percent(50) + "," + Percent(180) + ",2.2"}},
        {"-level 128,255 gamma 1.7", {128, 255, 1.7, 0, 255}, {"-level", Percent(128) + "," + Percent(255) + ",1.7"}},
        {"+level 40,210", {0, 255, 1.0, 40, 210}, {"+level", Percent(40) + "," + Percent(210)}},
        {"+level reversed 200,20", {0, 255, 1.0, 200, 20}, {"+level", Percent(200) + "," + Percent(20)}},
        {"-gamma 0.6", {0, 255, 0.6, 0, 255}, {"-gamma", "0.6"}},
        {"-gamma 1.8", {0, 255, 1.8, 0, 255}, {"-gamma", "1.8"}},
        {"-gamma 3", {0, 255, 3.0, 0, 255}, {"-gamma", "3"}},
    };
    for (const Row& r : rows) {
        std::vector<std::string> argv{"/usr/bin/convert", ramp};
        argv.insert(argv.end(), r.args.begin(), r.args.end());
        argv.insert(argv.end(), {"-depth", "8", "gray:-"});
        auto out = orv::test::Run(argv);
        ASSERT_TRUE(out) << r.name;
        // Checked before the loop below indexes the output up to 255.
        ASSERT_EQ(out->size(), 256u) << r.name;
        LevelsSettings s;
        s[0] = r.c;
        LookupTable t;
        // With one channel the table comes from s[0] alone, which is why the row is stored there.
        // The tolerance of 1 allows for different rounding in the two programs.
        photo::MakeLevelsTable(t, s, 1);
        for (int i = 0; i < 256; ++i)
            ASSERT_NEAR(t.Table(0)[size_t(i)], uint8_t((*out)[size_t(i)]), 1) << r.name << " input " << i;
    }
}

TEST(LevelsCompare, AutoLevelsMatchConvertWithTheFoundRanges) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    orv::test::ScratchDir dir;
    const std::string plasma = (dir / "plasma.png").string();
    // The fixed seed makes the plasma repeatable, and PNG24 forces three colour channels, so the
    // picture loads with 24 bits.
    ASSERT_TRUE(orv::test::Run(
        {"/usr/bin/convert", "-size", "80x60", "-seed", "5", "plasma:red-blue", "-depth", "8", "PNG24:" + plasma}));
    photo::ImageDocumentModel doc;
    ASSERT_TRUE(doc.Open(plasma, img::kTypePng));
    ASSERT_EQ(doc.Image().GetBitsPerPixel(), 24);
    Histogram h;
    h.CalculateImage(doc.Image());
    // Must come before AutoLevelsImage, which changes the document's picture in place; the ranges
    // handed to convert have to be those of the original pixels.
    const LevelsSettings s = photo::AutoLevelsSettings(doc.Image(), h, nullptr);
    ASSERT_TRUE(photo::AutoLevelsImage(doc, doc.Image()));
    const std::string ours = orv::test::ImageRgb(doc.Image());
    const char* names[] = {"R", "G", "B"};
    for (int k = 1; k <= 3; ++k) {
        SCOPED_TRACE(names[k - 1]);
        // An empty range would mean a flat channel, which is not stretched, and the comparison
        // would then test nothing.
        EXPECT_LT(s[k].lowInput, s[k].highInput);
        auto out = orv::test::Run({"/usr/bin/convert", plasma, "-channel", names[k - 1], "-level",
                                   Percent(s[k].lowInput) + "," + Percent(s[k].highInput), "+channel", "-depth", "8",
                                   "rgb:-"});
        ASSERT_TRUE(out);
        ASSERT_EQ(out->size(), ours.size());
        // Convert adjusts one channel per round and leaves the other two as they were, so only
        // every third byte is compared: from 0 for red, 1 for green and 2 for blue.
        for (size_t i = size_t(k - 1); i < ours.size(); i += 3)
            ASSERT_NEAR(uint8_t(ours[i]), uint8_t((*out)[i]), 1) << "byte " << i;
    }
}

}  // namespace
