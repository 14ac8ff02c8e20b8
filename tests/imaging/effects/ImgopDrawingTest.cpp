// The drawing, filling, resizing, smoothing, blurring and palette operations of imgop on pictures
// ImageMagick makes at test time, beside what ImageMagick finds in the results.
#include <gtest/gtest.h>

#include <cstdlib>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace imgop_drawing_test {

const char* const kConvert = "/usr/bin/convert";
const char* const kIdentify = "/usr/bin/identify";
const char* const kCompare = "/usr/bin/compare";

// The -1 matches neither the 0 nor the 1 the tests ask for, so a run whose code was not filled in
// cannot pass as a success or a refusal.
struct ToolRun {
    int code = -1;
    std::string output;  // standard output and error
};

// Single quotes keep the shell from reading characters such as # or % or spaces in an argument. An
// argument must therefore hold no single quote itself.
ToolRun RunTool(const std::vector<std::string>& argv) {
    std::string command;
    for (const std::string& a : argv) command += " '" + a + "'";
    ToolRun run;
    // The shell is there for the redirection: compare prints its metric on standard error, and
    // Rmse needs it in the captured text.
    auto out = orv::RunProcessCapture({"/bin/sh", "-c", command + " 2>&1"}, &run.code);
    if (out) run.output = *out;
    return run;
}

class ImgopDrawing : public ::testing::Test {
protected:
    void SetUp() override {
        for (const char* tool : {kConvert, kIdentify, kCompare})
            if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " (ImageMagick) is missing";
        // A photo-like picture, and one with transparency: an opaque disc and a bar.
        ASSERT_EQ(RunTool({kConvert, "-seed", "81", "-size", "160x120", "plasma:", "-depth", "8", "-type", "TrueColor",
                           Path("photo.png")})
                      .code,
                  0);
        // The disc's radius is about 7.2, from (20,18) to (26,22), and its soft edge leaves partly
        // transparent pixels. The bar stretches the mask's box to the left and downwards.
        ASSERT_EQ(RunTool({kConvert, "-size", "50x40", "xc:none", "-fill", "red", "-draw", "circle 20,18 26,22",
                           "-draw", "rectangle 5,30 9,33", Path("shape.png")})
                      .code,
                  0);
    }
    std::string Path(const char* name) const { return (dir_ / name).string(); }
    ToolRun Imgop(const char* in, const char* out, std::vector<std::string> operation) {
        std::vector<std::string> argv{ORV_IMGOP, Path(in), Path(out)};
        argv.insert(argv.end(), operation.begin(), operation.end());
        return RunTool(argv);
    }
    // The exit code is dropped: if identify fails, its message comes back instead and does not
    // match the expected text.
    std::string Identify(const char* name, const char* format) {
        return RunTool({kIdentify, "-format", format, Path(name)}).output;
    }
    orv::test::ScratchDir dir_;
};

TEST_F(ImgopDrawing, EveryOperationRunsAndRefusesBadArguments) {
    // Sizes follow from the arguments: croptomask with border 3 gives 30x30 from a 24x24 mask box,
    // as 24 + 2 x 3 = 30, and coverage keeps 30 columns of the full height of 120.
    struct Case {
        const char* in;
        std::vector<std::string> operation;
        const char* size;  // of the result
    } cases[] = {
        {"photo.png", {"line", "-2147483648", "5", "2147483647", "90", "3", "FF00FF", "60"}, "160x120"},
        {"photo.png", {"replacecolour", "40", "808080", "00FF00"}, "160x120"},
        {"shape.png", {"flatten", "00FF00"}, "50x40"},
        {"photo.png", {"blendcolour", "0000FF", "30"}, "160x120"},
        {"photo.png", {"floodfill", "3", "3", "000000", "60", "FFFFFF", "0"}, "160x120"},
        {"shape.png", {"floodfillmask", "0", "0", "FFFFFF", "10", "000000", "2"}, "50x40"},
        {"photo.png", {"boundaryfill", "80", "60", "FFFF00", "000000"}, "160x120"},
        {"photo.png", {"dab", "10", "10", "6", "FF0000", "50"}, "160x120"},
        {"shape.png", {"maskdab", "20", "18", "4", "0"}, "50x40"},
        {"photo.png", {"resizenearest", "40", "30"}, "40x30"},
        {"photo.png", {"resizegrey", "300", "200", "160", "120"}, "300x200"},
        {"photo.png", {"dither", "8"}, "160x120"},
        {"shape.png", {"smooth3x3"}, "50x40"},
        {"shape.png", {"smoothmask"}, "50x40"},
        {"photo.png", {"coverage", "10", "30", "0000FF"}, "30x120"},
        {"shape.png", {"croptomask", "3"}, "30x30"},
        {"photo.png", {"motionblur", "30", "16"}, "160x120"},
        {"photo.png", {"spinblur", "10"}, "160x120"},
        {"photo.png", {"zoomblur", "12"}, "160x120"},
        {"photo.png", {"octree", "16"}, "16x1"},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.operation[0]);
        const ToolRun run = Imgop(k.in, "out.png", k.operation);
        // The cases share out.png, so a failed one must end the test here, before the size of an
        // earlier result is taken for its own.
        ASSERT_EQ(run.code, 0) << run.output;
        EXPECT_EQ(Identify("out.png", "%wx%h"), k.size);
    }
    // Refusals write nothing and answer 1.
    for (std::vector<std::string> bad : {std::vector<std::string>{"floodfill", "-1", "0", "FFFFFF", "0", "000000", "2"},
                                         {"floodfill", "1", "1", "FFFFFF", "-1", "000000", "2"},
                                         {"dither", "16"},
                                         {"croptomask", "256"},
                                         {"octree", "-5"},
                                         {"resizenearest", "0", "10"},
                                         {"coverage", "150", "11", "000000"}}) {
        // Removing the file first means that one found afterwards was written by this refused
        // call.
        std::filesystem::remove(Path("refused.png"));
        const ToolRun run = Imgop("photo.png", "refused.png", bad);
        // Exactly 1 is asked for, so a crash or the shell's 127 for a program not found does not
        // count as a refusal. The last case fails by one column: 150 + 11 = 161 of 160.
        EXPECT_EQ(run.code, 1) << bad[0] << ": " << run.output;
        EXPECT_FALSE(std::filesystem::exists(Path("refused.png"))) << bad[0];
    }
}

TEST_F(ImgopDrawing, CropBoxIsWhatImageMagickTrimsTo) {
    // The alpha becomes a plain grey picture, so ImageMagick trims by the mask alone and not by
    // the red.
    ASSERT_EQ(RunTool({kConvert, Path("shape.png"), "-alpha", "extract", Path("mask.pgm")}).code, 0);
    const std::string theirs = RunTool({kConvert, Path("mask.pgm"), "-format", "%@", "info:"}).output;
    const ToolRun ours = Imgop("shape.png", "crop.png", {"croptomask", "0"});
    ASSERT_EQ(ours.code, 0) << ours.output;
    int l = 0, t = 0, r = 0, b = 0;
    ASSERT_EQ(std::sscanf(ours.output.c_str(), "%d,%d,%d,%d", &l, &t, &r, &b), 4) << ours.output;
    // Right and bottom are exclusive. Columns 5 to 28 and rows 10 to 33 would be printed as
    // 5,10,29,34 and become 24x24+5+10, the form %@ uses.
    EXPECT_EQ(std::to_string(r - l) + "x" + std::to_string(b - t) + "+" + std::to_string(l) + "+" + std::to_string(t),
              theirs);
    EXPECT_EQ(Identify("crop.png", "%wx%h"), std::to_string(r - l) + "x" + std::to_string(b - t));
}

TEST_F(ImgopDrawing, DitherResultsAreBlackAndWhiteOnly) {
    for (const char* bits : {"1", "8", "24"}) {
        ASSERT_EQ(Imgop("photo.png", "dither.png", {"dither", bits}).code, 0) << bits;
        const std::string histogram =
            RunTool({kConvert, Path("dither.png"), "-format", "%c", "histogram:info:"}).output;
        // Two distinct colours alone could be any pair; the histogram searches below pin them to
        // black and white.
        EXPECT_EQ(Identify("dither.png", "%k"), "2") << bits << "\n" << histogram;
        EXPECT_NE(histogram.find("#000000"), std::string::npos) << bits;
        EXPECT_NE(histogram.find("#FFFFFF"), std::string::npos) << bits;
    }
}

// The normalised RMSE `compare` prints in brackets.
double Rmse(const std::string& output) {
    // From "1310.7 (0.02)" this reads 0.02, as atof stops at the closing bracket. Without a
    // bracket the -1 fails the checks for a value above 0.
    const size_t open = output.find('(');
    return open == std::string::npos ? -1 : std::atof(output.c_str() + open + 1);
}

TEST_F(ImgopDrawing, OctreePaletteRemapsAboutAsWellAsImageMagicksOwn) {
    ASSERT_EQ(Imgop("photo.png", "palette.png", {"octree", "256"}).code, 0);
    // With dithering off, each pixel takes a near palette colour, so the error measures the choice
    // of colours and not a dither pattern.
    ASSERT_EQ(RunTool({kConvert, Path("photo.png"), "+dither", "-remap", Path("palette.png"), Path("ours.png")}).code,
              0);
    ASSERT_EQ(RunTool({kConvert, Path("photo.png"), "+dither", "-colors", "256", Path("theirs.png")}).code, 0);
    // Only the text is used, because compare also exits with 1 when the pictures merely differ.
    const double ours =
        Rmse(RunTool({kCompare, "-metric", "RMSE", Path("photo.png"), Path("ours.png"), "null:"}).output);
    const double theirs =
        Rmse(RunTool({kCompare, "-metric", "RMSE", Path("photo.png"), Path("theirs.png"), "null:"}).output);
    ASSERT_GT(ours, 0);
    ASSERT_GT(theirs, 0);
    // The margin is relative: if ImageMagick's error is 0.020, ours may reach 0.022.
    EXPECT_LE(ours, 1.1 * theirs) << "ours " << ours << ", ImageMagick " << theirs;
}

}  // namespace imgop_drawing_test
