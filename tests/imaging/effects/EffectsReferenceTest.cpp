// The picture effects beside ImageMagick doing the same to the same 8-bit file (made at test time),
// and the imgop tool run on real PNG files.
#include <gtest/gtest.h>

#include <cstdio>
#include <functional>

#include "common/Process.h"
#include "imaging/Effects.h"
#include "imaging/LoadDispatch.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/effects/EffectsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

using img::CDibImage;
// Each test makes a fresh 64x48 plasma picture, runs one img effect on it in memory, and compares
// the RGB bytes with those from a second route to the same result. In the first tests that route
// is a convert command line; in the later ones it is the imgop program, run through a shell and
// judged by its exit code, its messages and the PNG it writes. Ours and Theirs yield the two byte
// strings and MaxDiff reduces them to one number, which must be 0 for exact matches or at most 1
// where rounding may differ. The whole fixture is skipped when convert is not installed.
const char* const kConvert = "/usr/bin/convert";

// The largest channel difference of two RGB strings; 256 when their sizes differ.
int MaxDiff(const std::string& a, const std::string& b) {
    // Two empty strings count as a mismatch too, so a convert run that failed cannot pass as
    // equal. 256 is above the largest real difference, 255, and so fails both the 0 and the 1
    // limit.
    if (a.size() != b.size() || a.empty()) return 256;
    int worst = 0;
    // The step through uint8_t matters where char is signed: byte 200 would otherwise read as -56
    // and give a wrong distance.
    for (size_t i = 0; i < a.size(); ++i) worst = std::max(worst, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return worst;
}

// Googletest builds a new fixture object for each test, so input_ is made again every time and no
// test sees pixels changed by another.
class EffectsReference : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool(kConvert)) ORV_SKIP_MISSING() << "ImageMagick (" << kConvert << ") is missing";
        input_ = dir_ / "plasma.bmp";
        // The fixed seed keeps the plasma from being drawn differently on each run. TrueColor and
        // BMP3 ask for the plain 24-bit file that Load expects.
        ASSERT_TRUE(orv::test::Run({kConvert, "-seed", "3", "-size", "64x48", "plasma:", "-depth", "8", "-type",
                                    "TrueColor", "BMP3:" + input_.string()}));
    }

    std::unique_ptr<CDibImage> Load(const std::filesystem::path& path) {
        auto image = std::make_unique<CDibImage>();
        // These checks are EXPECT, not ASSERT, because a fatal assertion can only be used in a
        // function returning void. After a failed load the test is marked as failed but still goes
        // on with the image object.
        EXPECT_TRUE(image->LoadFile(path, img::kTypeBmp, true));
        EXPECT_EQ(image->bitCount, 24);
        return image;
    }

    // Our effect on `input` as RGB bytes.
    std::string Ours(const std::filesystem::path& input, const std::function<bool(CDibImage&)>& effect) {
        // The picture is read from disk on every call, so effects never pile up on one image and
        // the file stays as the input for Theirs.
        auto image = Load(input);
        EXPECT_TRUE(effect(*image));
        return orv::test::ImageRgb(*image);
    }

    // ImageMagick's operation on `input` as RGB bytes.
    std::string Theirs(const std::filesystem::path& input, std::vector<std::string> operation) {
        // The order is input, operation, output, since convert applies its operators in the order
        // given. The operation needs at least one word, because the failure message reads
        // operation[0].
        std::vector<std::string> argv = {kConvert, input.string()};
        argv.insert(argv.end(), operation.begin(), operation.end());
        // rgb:- writes bare channel bytes to standard output with no header, so the captured text
        // can be compared byte by byte.
        argv.insert(argv.end(), {"-depth", "8", "rgb:-"});
        auto out = orv::test::Run(argv);
        EXPECT_TRUE(out) << operation[0];
        // A failed run gives an empty string, which MaxDiff turns into 256.
        return out ? *out : std::string();
    }

    orv::test::ScratchDir dir_;
    std::filesystem::path input_;
};

TEST_F(EffectsReference, PointEffectsEqualTheirFormulasInFx) {
    struct Case {
        const char* name;
        std::function<bool(CDibImage&)> effect;
        std::string fx;
    };
    // In -fx the channels run from 0 to 1, hence the factor 255. The comparisons differ on
    // purpose: a luma equal to the threshold level turns white, while solarize leaves a value
    // equal to t alone. With t = 102, a channel of 102 stays and 103 becomes 255 - 103 = 152.
    const Case cases[] = {
        {"threshold 128.5", [](CDibImage& i) { return img::Threshold(i, 128.5); },
         "(0.299*r+0.587*g+0.11400000001*b)*255 >= 128.5 ? 1 : 0"},
        {"threshold 40", [](CDibImage& i) { return img::Threshold(i, 40); },
         "(0.299*r+0.587*g+0.11400000001*b)*255 >= 40 ? 1 : 0"},
        {"solarize 40 (t = 102)", [](CDibImage& i) { return img::Solarize(i, 40); }, "u*255 > 102 ? 1-u : u"},
        {"solarize 75 (t = 192)", [](CDibImage& i) { return img::Solarize(i, 75); }, "u*255 > 192 ? 1-u : u"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(MaxDiff(Ours(input_, c.effect), Theirs(input_, {"-fx", c.fx})), 0);
    }
}

TEST_F(EffectsReference, BevelsWithinOneOfRaise) {
    // The last argument picks the direction: true is matched with -raise and false with +raise,
    // which swaps the light and dark edges.
    EXPECT_LE(MaxDiff(Ours(input_, [](CDibImage& i) { return img::BevelEdges(i, 6, 6, true); }),
                      Theirs(input_, {"-raise", "6x6"})),
              1);
    EXPECT_LE(MaxDiff(Ours(input_, [](CDibImage& i) { return img::BevelEdges(i, 9, 9, false); }),
                      Theirs(input_, {"+raise", "9x9"})),
              1);
}

TEST_F(EffectsReference, FrameAndBorderBesideFrameAndBorder) {
    img::Rect placed;
    // A centred frame: 10 pixels each side, outer bevel 3, inner bevel 2.
    const std::string framed = Ours(input_, [&](CDibImage& i) {
        // The last two numbers are the inner bevel and then the outer one, while -frame takes them
        // the other way round, as +3+2. The third and fourth are the full framed size, here 84x68
        // for the 64x48 input.
        return img::AddFrame(i, {10, 10, i.width + 20, i.height + 20, 2, 3}, img::MakeRgb(200, 100, 0), nullptr,
                             placed);
    });
    EXPECT_EQ(MaxDiff(framed, Theirs(input_, {"-mattecolor", "rgb(200,100,0)", "-frame", "10x10+3+2"})), 0);
    const std::string grey = Ours(input_, [&](CDibImage& i) {
        return img::AddFrame(i, {7, 7, i.width + 14, i.height + 14, 3, 4}, img::MakeRgb(255, 0, 51), nullptr, placed);
    });
    EXPECT_EQ(MaxDiff(grey, Theirs(input_, {"-mattecolor", "rgb(255,0,51)", "-frame", "7x7+4+3"})), 0);
    EXPECT_EQ(
        MaxDiff(Ours(input_,
                     [&](CDibImage& i) { return img::AddBorder(i, 3, 5, img::MakeRgb(9, 200, 77), nullptr, placed); }),
                Theirs(input_, {"-bordercolor", "rgb(9,200,77)", "-border", "3x5"})),
        0);
}

TEST_F(EffectsReference, TrimKeepsTheBoundingBoxImageMagickFinds) {
    const auto drawn = dir_ / "drawn.bmp";
    // The lone point differs from the background by 1 in blue only, so it must still count as
    // content. The red rectangle spans x 10 to 30 and y 5 to 20; the point stretches the box to x
    // 44 and y 33, giving 35x29+10+5.
    ASSERT_TRUE(orv::test::Run({kConvert, "-size", "60x40", "xc:rgb(10,20,30)", "-fill", "red", "-draw",
                                "rectangle 10,5 30,20", "-fill", "rgb(10,20,31)", "-draw", "point 44,33", "-depth", "8",
                                "-type", "TrueColor", "BMP3:" + drawn.string()}));
    auto box = orv::test::Run({kConvert, drawn.string(), "-format", "%@", "info:"});
    ASSERT_TRUE(box);
    auto image = Load(drawn);
    img::Rect kept;
    ASSERT_TRUE(img::Trim(*image, {}, 0, 15, 0, kept));
    char ours[64];
    std::snprintf(ours, sizeof ours, "%dx%d+%d+%d", kept.Width(), kept.Height(), kept.left, kept.top);
    // One side is a std::string, so this compares the characters and not the addresses.
    EXPECT_EQ(ours, *box);
    EXPECT_EQ(image->GetSize(), (img::Size{kept.Width(), kept.Height()}));
}

TEST_F(EffectsReference, PinchWithinOneOfImplode) {
    // The two signs have different scales: 50 pairs with an implode factor of 0.5, but -5 already
    // pairs with -0.5.
    for (auto [amount, k] : {std::pair{50.0, "0.5"}, {-5.0, "-0.5"}, {90.0, "0.9"}}) {
        SCOPED_TRACE(k);
        EXPECT_LE(MaxDiff(Ours(input_, [amount](CDibImage& i) { return img::Pinch(i, amount, 0xFFFFFF); }),
                          Theirs(input_, {"-interpolate", "bilinear", "-virtual-pixel", "background", "-background",
                                          "white", "-implode", k})),
                  1);
    }
}

TEST_F(EffectsReference, FindEdgesWithinOneOfTheSameConvolution) {
    EXPECT_LE(MaxDiff(Ours(input_, [](CDibImage& i) { return img::FindEdges(i, 1); }),
                      Theirs(input_,
                             {"-virtual-pixel", "edge", "-morphology", "Convolve", "3x3: -1,-1,-1 -1,8,-1 -1,-1,-1"})),
              1);
    std::string kernel = "5x5:";
    // Index 12 is row 2, column 2, the centre of the 5x5 kernel. Its 24 balances the 24 neighbours
    // of -1, so a flat area comes out as 0, just as 8 does in the 3x3 kernel.
    for (int i = 0; i < 25; ++i) kernel += i == 12 ? " 24" : " -1";
    EXPECT_LE(MaxDiff(Ours(input_, [](CDibImage& i) { return img::FindEdges(i, 2); }),
                      Theirs(input_, {"-virtual-pixel", "edge", "-morphology", "Convolve", kernel})),
              1);
}

// ---- imgop ----

struct ToolRun {
    // Starts at -1 so that a run which never sets a code cannot be taken for success.
    int code = -1;
    std::string output;  // standard output and error
};

ToolRun RunImgop(const std::vector<std::string>& arguments) {
    std::string command = ORV_IMGOP;
    // Single quotes keep spaces and other shell characters literal. An argument must not itself
    // contain a single quote, which would end the quoting early.
    for (const std::string& a : arguments) command += " '" + a + "'";
    ToolRun run;
    // The shell is there for 2>&1, which lets the tests look for error messages in the same
    // captured text as normal output.
    auto out = orv::RunProcessCapture({"/bin/sh", "-c", command + " 2>&1"}, &run.code);
    if (out) run.output = *out;
    return run;
}

TEST_F(EffectsReference, ImgopRunsEachEffectOnAPng) {
    const auto png = dir_ / "in.png";
    // PNG is lossless, so the tool can start from this copy while Ours starts from the BMP, and
    // the results can still be held to an exact match.
    ASSERT_TRUE(orv::test::Run({kConvert, input_.string(), png.string()}));
    const auto out = dir_ / "out.png";
    struct Case {
        std::vector<std::string> op;
        std::function<bool(CDibImage&)> effect;
    };
    // The frame, border and trim lambdas write here by reference, so it has to outlive the table.
    // Its value is not checked.
    img::Rect r;
    // Each row gives the tool's words and the direct call that must produce the same pixels, so an
    // effect has to be repeatable across two processes. Colours are RRGGBB text for the tool, as
    // in C86400 for 200, 100, 0, but the img functions keep red in the low byte: FF0000 in the
    // gradient row pairs with 0x0000FF.
    const Case cases[] = {
        {{"threshold", "99.5"}, [](CDibImage& i) { return img::Threshold(i, 99.5); }},
        {{"solarize", "30"}, [](CDibImage& i) { return img::Solarize(i, 30); }},
        {{"grey"}, [](CDibImage& i) { return img::ConvertToGrey(i); }},
        {{"softblur", "2", "1"}, [](CDibImage& i) { return img::SoftBlur(i, 2, nullptr, 1); }},
        {{"oilpaint", "2"}, [](CDibImage& i) { return img::OilPaint(i, 2); }},
        {{"median", "3"}, [](CDibImage& i) { return img::Median(i, 3); }},
        {{"despeckle", "2"}, [](CDibImage& i) { return img::Despeckle(i, 2); }},
        {{"findedges", "1"}, [](CDibImage& i) { return img::FindEdges(i, 1); }},
        {{"sketch", "1"}, [](CDibImage& i) { return img::Sketch(i, 1); }},
        {{"diffuse", "4", "9"}, [](CDibImage& i) { return img::Diffuse(i, 4, nullptr, 9); }},
        {{"median3x3"}, [](CDibImage& i) { return img::MedianFilter3x3(i); }},
        {{"mean3x3"}, [](CDibImage& i) { return img::MeanFilter3x3(i); }},
        {{"emboss", "1", "135", "45", "2"}, [](CDibImage& i) { return img::Emboss(i, true, 135, 45, 2); }},
        {{"pinch", "-30", "00FF00"}, [](CDibImage& i) { return img::Pinch(i, -30, img::MakeRgb(0, 255, 0)); }},
        {{"motiontrail", "20", "6"}, [](CDibImage& i) { return img::MotionTrail(i, 20, 6); }},
        {{"bevel", "4", "7", "0"}, [](CDibImage& i) { return img::BevelEdges(i, 4, 7, false); }},
        {{"frame", "9", "8", "90", "70", "2", "3", "C86400"},
         [&](CDibImage& i) {
             return img::AddFrame(i, {9, 8, 90, 70, 2, 3}, img::MakeRgb(200, 100, 0), nullptr, r);
         }},
        {{"border", "2", "3", "0000FF"},
         [&](CDibImage& i) { return img::AddBorder(i, 2, 3, img::MakeRgb(0, 0, 255), nullptr, r); }},
        {{"trim", "30", "20", "5", "6", "0", "0", "0"},
         [&](CDibImage& i) {
             return img::Trim(i, {30, 20, 5, 6}, 0, 0, 0, r);
         }},
        {{"gradient", "0", "0", "63", "47", "FF0000", "0000FF"},
         [](CDibImage& i) { return img::FillLinearGradient(i, 0, 0, 63, 47, 0x0000FF, 0xFF0000); }},
        {{"blend", png.string(), "77"},
         [&](CDibImage& i) {
             auto other = Load(input_);
             return img::BlendImage(i, "77", img::kBlendOpacity, *other);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.op[0]);
        // Without this, a tool that wrote nothing could pass on the picture left by the previous
        // case.
        std::filesystem::remove(out);
        std::vector<std::string> args = {png.string(), out.string()};
        args.insert(args.end(), c.op.begin(), c.op.end());
        const ToolRun run = RunImgop(args);
        ASSERT_EQ(run.code, 0) << run.output;
        CDibImage written;
        ASSERT_TRUE(written.LoadFile(out, img::kTypePng, true));
        EXPECT_EQ(MaxDiff(orv::test::ImageRgb(written), Ours(input_, c.effect)), 0);
    }
}

TEST_F(EffectsReference, ImgopHidesAPictureThatReadsBack) {
    const auto carrier = dir_ / "carrier.png", hidden = dir_ / "hidden.png", out = dir_ / "out.png";
    ASSERT_TRUE(orv::test::Run({kConvert, input_.string(), carrier.string()}));
    ASSERT_TRUE(orv::test::Run(
        {kConvert, "-size", "4x3", "gradient:white-black", "-depth", "8", "-type", "TrueColor", hidden.string()}));
    const ToolRun run = RunImgop({carrier.string(), out.string(), "hide", hidden.string(), "0"});
    ASSERT_EQ(run.code, 0) << run.output;
    const std::string rgb = orv::test::DecodeRgb(out), hiddenRgb = orv::test::DecodeRgb(hidden);
    // The loop below indexes both strings directly, so their sizes must be right before it starts.
    ASSERT_EQ(rgb.size(), size_t(64 * 48 * 3));
    ASSERT_EQ(hiddenRgb.size(), size_t(12 * 3));
    // Bits in order: plane 15 of the 12 hidden pixels, then plane 14, ... one per channel byte.
    for (int i = 0; i < 12; ++i) {
        int luma = 0;
        // Pixel i's bit for a plane sits in channel byte (15 - plane) * 12 + i: pixel 0 has its
        // top bit in byte 0, and pixel 11 its lowest in byte 15 * 12 + 11 = 191. A luma is at most
        // 255, so planes 15 to 8 must read as zeros.
        for (int plane = 15; plane >= 0; --plane) luma |= (uint8_t(rgb[size_t((15 - plane) * 12 + i)]) & 1) << plane;
        const uint8_t* p = reinterpret_cast<const uint8_t*>(hiddenRgb.data()) + 3 * i;
        // The weights add up to slightly more than 1, so white gives just over 255 and is cut to
        // 255, not 254.
        EXPECT_EQ(luma, int(0.299 * p[0] + 0.587 * p[1] + 0.11400000001 * p[2])) << i;
    }
}

TEST_F(EffectsReference, ImgopRefusesBadInputClearly) {
    const auto png = dir_ / "in.png", out = dir_ / "out.png";
    ASSERT_TRUE(orv::test::Run({kConvert, input_.string(), png.string()}));
    struct Case {
        std::vector<std::string> args;
        int code;
        const char* says;
    };
    // Code 1 means the effect itself turned down its values; code 2 means the command line or the
    // input picture could not be used. The bevel row takes 32 pixels from both sides of a 64-pixel
    // width, leaving no middle, and the frame row offers a 1-pixel margin to bevels of 2 + 3 = 5.
    const Case cases[] = {
        {{png.string(), out.string(), "bevel", "32", "2", "1"}, 1, "bevel refused"},
        {{png.string(), out.string(), "median", "0"}, 1, "median refused"},
        {{png.string(), out.string(), "trim", "0", "0", "0", "0", "7", "15", "0"}, 1, "trim refused"},
        {{png.string(), out.string(), "frame", "1", "1", "80", "60", "2", "3", "FFFFFF"}, 1, "frame refused"},
        {{png.string(), out.string(), "median", "two"}, 2, "'two' is not a number"},
        {{png.string(), out.string(), "border", "2", "2", "blue"}, 2, "not a colour"},
        {{png.string(), out.string(), "threshold"}, 2, "threshold takes LEVEL"},
        {{png.string(), out.string(), "swirl", "3"}, 2, "unknown operation 'swirl'"},
        {{(dir_ / "missing.png").string(), out.string(), "grey"}, 2, "cannot read picture"},
        {{png.string()}, 2, "usage: imgop IN OUT OPERATION"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.says);
        // Clears the way for the last check in the loop: a file found there afterwards must come
        // from this run, and a refused run may not leave one.
        std::filesystem::remove(out);
        const ToolRun run = RunImgop(c.args);
        EXPECT_EQ(run.code, c.code);
        EXPECT_NE(run.output.find(c.says), std::string::npos) << run.output;
        EXPECT_FALSE(std::filesystem::exists(out));
    }
    const ToolRun help = RunImgop({"--help"});
    EXPECT_EQ(help.code, 0);
    EXPECT_NE(help.output.find("motiontrail"), std::string::npos);
}

}  // namespace
