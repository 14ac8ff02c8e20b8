// The gate for pixels: a picture over the budget is refused from its header before a pixel is
// decoded, whatever its name says; an animation's frames are decoded one at a time and bounded;
// the picture helper's own failures are said as its own. Pictures made at test time.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <chrono>
#include <set>
#include <thread>

#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/PictureGate.h"
#include "imaging/formats/GenericPicture.h"
#include "imaging/formats/GifAnimation.h"
#include "imaging/formats/MappedFile.h"
#include "tests/imaging/HugePictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;

std::span<const uint8_t> GateBytes(const std::string& s) {
    return {reinterpret_cast<const uint8_t*>(s.data()), s.size()};
}

// A 382-byte drawing the desktop's SVG loader takes minutes to draw (a morphology of a large
// radius over a blurred turbulence), named as a picture of another kind.
const char kSlowDrawing[] =
    "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"4000\" height=\"4000\"><filter id=\"f\" x=\"0\" y=\"0\" "
    "width=\"1\" height=\"1\"><feTurbulence baseFrequency=\"0.002\" numOctaves=\"12\"/><feGaussianBlur "
    "stdDeviation=\"300\"/><feMorphology operator=\"dilate\" radius=\"200\"/></filter><rect width=\"4000\" "
    "height=\"4000\" filter=\"url(#f)\"/></svg>\n";

TEST(PictureGate, PicturesOverTheBudgetAreRefusedFromTheirHeaderWhateverTheirName) {
    ScratchDir dir;
    const std::string png = huge::LargePng();
    ASSERT_LT(png.size(), 64u * 1024);
    for (const char* name : {"large.png", "large.avi", "large.jpg", "large"}) WriteFile(dir / name, png);
    for (const char* name : {"large.png", "large.avi", "large.jpg", "large"}) {
        SCOPED_TRACE(name);
        const BoundedRun run = RunBounded(
            [&] {
                img::PictureRequest request;
                request.code = std::string(name) == "large.avi" ? img::kTypeVideo : 0;
                const img::PictureLoad load = img::LoadPicture(dir / name, request);
                const img::PictureLoad bytes = img::LoadPictureBytes(GateBytes(png));
                return !load.image && load.result == img::DecodeResult::TooLarge &&
                       load.Notice() == img::LoadFailureText(img::DecodeResult::TooLarge) && !bytes.image &&
                       bytes.result == img::DecodeResult::TooLarge;
            },
            10, 512);
        EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
        EXPECT_LT(run.seconds, 3);
        EXPECT_LT(run.growthKb, 64 * 1024);
    }
    // Under a budget of its own a caller gets the same refusal for a smaller picture, and the
    // picture itself when it fits.
    WriteFile(dir / "small.avi", huge::LargePng(300));
    img::PictureRequest tight;
    tight.code = img::kTypeVideo;
    tight.limits.maxPixels = 200 * 200;
    EXPECT_EQ(img::LoadPicture(dir / "small.avi", tight).result, img::DecodeResult::TooLarge);
    tight.limits.maxPixels = 300 * 300;
    const img::PictureLoad small = img::LoadPicture(dir / "small.avi", tight);
    ASSERT_TRUE(small.image);
    EXPECT_EQ(small.result, img::DecodeResult::Ok);
    EXPECT_EQ(small.image->GetWidth(), 300);
    EXPECT_EQ(small.Notice(), "");
}

TEST(PictureGate, HeaderSizesOfTheKinds) {
    struct Row {
        const char* what;
        std::string bytes;
        img::DecodeResult result;
        int width, height;
    };
    std::string jpeg = std::string("\xFF\xD8\xFF\xE0\x00\x04\x00\x00\xFF\xC0\x00\x0B\x08\x01\x2C\x00\xC8", 17);
    std::string bmp = "BM" + std::string(12, '\0') + std::string("\x28\0\0\0\x64\0\0\0\x9c\xff\xff\xff", 12);
    const Row rows[] = {
        {"png", huge::LargePng(40), img::DecodeResult::Ok, 40, 40},
        {"png over the budget", huge::LargePng(20000), img::DecodeResult::TooLarge, 0, 0},
        {"jpeg frame after a segment", jpeg, img::DecodeResult::Ok, 200, 300},
        {"gif screen", wrapped::ClaimingGif(30000), img::DecodeResult::TooLarge, 0, 0},
        {"bmp stored top-down", bmp, img::DecodeResult::Ok, 100, 100},
        {"text", "just text", img::DecodeResult::Unsupported, 0, 0},
    };
    for (const Row& r : rows) {
        int w = -1, h = -1;
        EXPECT_EQ(img::ReadHeaderSize(GateBytes(r.bytes), w, h), r.result) << r.what;
        EXPECT_EQ(w, r.width) << r.what;
        EXPECT_EQ(h, r.height) << r.what;
    }
}

// The frames ImageMagick coalesces from an animation it wrote (frames of their own sizes and
// places, a transparent colour, each disposal), flattened on white, are the frames composed here.
TEST(GifAnimation, FramesEqualImageMagicksCoalescedFrames) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    ScratchDir dir;
    const fs::path gif = dir / "anim.gif";
    ASSERT_EQ(RunProcess({"/usr/bin/convert",
                          "-size",
                          "30x20",
                          "-delay",
                          "7",
                          "-dispose",
                          "none",
                          "plasma:fractal",
                          "-dispose",
                          "background",
                          "-page",
                          "+4+3",
                          "(",
                          "-size",
                          "9x7",
                          "xc:blue",
                          ")",
                          "-dispose",
                          "previous",
                          "-page",
                          "+10+8",
                          "(",
                          "-size",
                          "12x9",
                          "xc:yellow",
                          "-fill",
                          "red",
                          "-draw",
                          "rectangle 2,2 5,5",
                          "-transparent",
                          "red",
                          ")",
                          "-dispose",
                          "none",
                          "-page",
                          "+1+1",
                          "(",
                          "-size",
                          "5x5",
                          "xc:green",
                          ")",
                          gif.string()}),
              0);
    ASSERT_EQ(RunProcess({"/usr/bin/convert", gif.string(), "-coalesce", "-background", "white", "-alpha", "remove",
                          "-alpha", "off", "-depth", "8", (dir / "frame-%d.rgb").string()}),
              0);
    img::MappedFile file;
    ASSERT_TRUE(file.Open(gif));
    img::GifAnimation animation;
    ASSERT_EQ(animation.Open(file.Bytes()), img::DecodeResult::Ok);
    ASSERT_EQ(animation.FrameCount(), 4u);
    EXPECT_EQ(animation.FrameAt(0).delayMs, 70);
    // Forward frame by frame, then back to a frame before (which starts again at the first).
    for (size_t i : {0, 1, 2, 3, 1, 3}) {
        SCOPED_TRACE(i);
        ASSERT_TRUE(animation.ComposeFrame(i));
        const std::string want = ReadFile(dir / ("frame-" + std::to_string(i) + ".rgb"));
        ASSERT_EQ(want.size(), 30u * 20 * 3);
        const std::vector<uint8_t>& rgba = animation.Canvas();
        int different = 0;
        for (size_t p = 0; p < 30 * 20; ++p)
            for (int c = 0; c < 3; ++c) different += rgba[4 * p + size_t(c)] != uint8_t(want[3 * p + size_t(c)]);
        EXPECT_EQ(different, 0);
    }
}

TEST(GifAnimation, FiftyThousandFramesOpenBoundedAndDecodeOneAtATime) {
    const std::string gif = huge::ManyFrameGif();
    const BoundedRun run = RunBounded(
        [&] {
            img::GifAnimation animation;
            if (animation.Open(GateBytes(gif)) != img::DecodeResult::Ok) return false;
            if (animation.FrameCount() != img::kMaxAnimationFrames || !animation.FramesCut()) return false;
            // Over the white first frame, frame 1 draws black at (0, 0), frame 2 white at (1, 0),
            // frame 3 black at (2, 0).
            if (!animation.ComposeFrame(3)) return false;
            const std::vector<uint8_t>& c = animation.Canvas();
            return c[0] == 0 && c[4] == 255 && c[8] == 0 && c[12] == 255 &&
                   animation.ComposeFrame(img::kMaxAnimationFrames - 1);
        },
        10, 512);
    EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
    EXPECT_LT(run.seconds, 3);
    EXPECT_LT(run.growthKb, 64 * 1024);

    // A cut file plays the frames before the cut.
    img::GifAnimation cut;
    const std::string twenty = huge::ManyFrameGif(20);
    const std::string part = twenty.substr(0, twenty.size() - 1 - 23 * 5 - 9);  // inside the sixth from the end
    EXPECT_EQ(cut.Open(GateBytes(part)), img::DecodeResult::Truncated);
    EXPECT_EQ(cut.FrameCount(), 14u);
}

// Stand-ins for the helper program beside the program (ORVELLA_PROGRAM_DIR), each failing in its
// own way, and the real helper on a drawing it cannot finish in the time it is given.
TEST(PictureGate, TheHelpersOwnFailuresAreSaidAsItsOwn) {
    ScratchDir dir;
    WriteFile(dir / "slow.pct", kSlowDrawing);
    struct Row {
        const char* name;
        const char* script;  // the helper's text; null: no helper; "": the real one
        mode_t mode;
        uint32_t milliseconds;
        img::DecodeResult result;
    };
    const Row rows[] = {
        {"missing", nullptr, 0, 20000, img::DecodeResult::HelperMissing},
        {"not executable", "#!/bin/sh\nexit 0\n", 0644, 20000, img::DecodeResult::HelperNotRunnable},
        {"killed", "#!/bin/sh\nkill -KILL $$\n", 0755, 20000, img::DecodeResult::HelperKilled},
        {"garbled answer", "#!/bin/sh\nprintf 'no answer of any kind'\n", 0755, 20000,
         img::DecodeResult::HelperGarbled},
        {"time-out", "#!/bin/sh\nexec sleep 30\n", 0755, 300, img::DecodeResult::HelperTimedOut},
        {"the real helper's time-out", "", 0, 1000, img::DecodeResult::HelperTimedOut},
    };
    std::set<std::string> texts;
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const fs::path folder = dir / r.name;
        fs::create_directories(folder);
        std::unique_ptr<ScopedEnv> programDir;
        if (!r.script || *r.script) {
            programDir = std::make_unique<ScopedEnv>("ORVELLA_PROGRAM_DIR", folder.string());
            if (r.script) {
                WriteFile(folder / "orv-picture-loader", r.script);
                ::chmod((folder / "orv-picture-loader").c_str(), r.mode);
            }
        }
        img::PictureRequest request;
        request.limits.helperMilliseconds = r.milliseconds;
        const img::PictureLoad load = img::LoadPicture(dir / "slow.pct", request);
        EXPECT_FALSE(load.image);
        EXPECT_EQ(load.result, r.result);
        texts.insert(img::LoadFailureText(r.result, 1));
    }
    // Five failures, five texts; none of them is a word about the file.
    EXPECT_EQ(texts.size(), 5u);
    for (img::DecodeResult fileFault : {img::DecodeResult::Damaged, img::DecodeResult::Truncated,
                                        img::DecodeResult::TooLarge, img::DecodeResult::Unsupported})
        EXPECT_EQ(texts.count(img::LoadFailureText(fileFault)), 0u);
    EXPECT_NE(img::LoadFailureText(img::DecodeResult::HelperTimedOut, 7).find(" 7 s"), std::string::npos);
}

// A load the caller stops (the picture window's Esc) ends the helper soon after, whatever the
// helper's own time limit, and says nothing.
TEST(PictureGate, AStoppedLoadEndsTheHelper) {
    ScratchDir dir;
    WriteFile(dir / "slow.pct", kSlowDrawing);
    std::atomic<bool> keepGoing{true};
    img::ImageLoadContext context;
    context.keepGoing = &keepGoing;
    img::PictureRequest request;
    request.context = &context;
    std::thread stopper([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        keepGoing = false;
    });
    const auto start = std::chrono::steady_clock::now();
    const img::PictureLoad load = img::LoadPicture(dir / "slow.pct", request);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    stopper.join();
    EXPECT_FALSE(load.image);
    EXPECT_EQ(load.result, img::DecodeResult::Stopped);
    EXPECT_EQ(load.Notice(), "");
    EXPECT_LT(seconds, 15) << "stopped by the helper's own limit (20 s), not by the caller";
}

}  // namespace
}  // namespace orv::test
