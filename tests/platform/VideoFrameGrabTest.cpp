// Single pictures of real videos made by GStreamer's tools: frame n after an accurate seek is
// the picture ffmpeg decodes as frame n (a moving ball, so a neighbouring frame would not
// pass), a frame past the end takes the last one, and files without a picture fail with a
// reason instead of hanging.
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>

#include "common/Process.h"
#include "platform/media/VideoFrameGrab.h"
#include "tests/imaging/HugePictures.h"
#include "tests/support/BoundedRun.h"
#include "tests/support/TestSupport.h"

// GStreamer keeps its registry, plugins and their types for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgstreamer-1.0.so\nleak:libgobject-2.0.so\nleak:libglib-2.0.so\n";
}

namespace {

namespace fs = std::filesystem;
using plat::media::GrabVideoFrame;

const char* kLaunch = "/usr/bin/gst-launch-1.0";

// The mean difference of two BGR pictures of one size.
double MeanDifference(const std::vector<uint8_t>& a, const std::string& b) {
    if (a.size() != b.size() || a.empty()) return 1e9;
    double sum = 0;
    for (size_t i = 0; i < a.size(); ++i) sum += std::abs(int(a[i]) - int(uint8_t(b[i])));
    return sum / double(a.size());
}

}  // namespace

// A picture named as a video gets no video decoder: the 48 KB PNG of 20000 x 20000 that a
// picture decoder of the framework would make whole (1.2 GB) is refused as a picture before
// anything is decoded, within the bounds of a child whose address space may grow by 512 MB.
// First in the file: the child is forked before this process starts GStreamer's threads (a
// child forked from them may find one of their locks held).
TEST(VideoFrameGrab, APictureNamedAsAVideoIsRefusedBeforeItIsDecoded) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "large.avi", orv::test::huge::LargePng());
    const orv::test::BoundedRun run = orv::test::RunBounded(
        [&] {
            std::string error;
            return !GrabVideoFrame(dir / "large.avi", 0, nullptr, std::chrono::seconds(10), &error) &&
                   error == "the file is a picture, not a video";
        },
        10, 512);
    EXPECT_TRUE(run.ok) << run.seconds << " s, " << run.growthKb / 1024 << " MB";
    EXPECT_LT(run.seconds, 3);
    EXPECT_LT(run.growthKb, 64 * 1024);
}

TEST(VideoFrameGrab, FrameNEqualsFfmpegsFrameN) {
    if (!orv::test::HaveTool(kLaunch) || !orv::test::HaveTool("/usr/bin/ffmpeg"))
        ORV_SKIP_MISSING() << "gstreamer1.0-tools or ffmpeg missing";
    orv::test::ScratchDir dir;
    const fs::path avi = dir / "ball.avi";
    ASSERT_EQ(orv::RunProcess({kLaunch, "-q", "videotestsrc", "pattern=ball", "num-buffers=30", "!",
                               "video/x-raw,width=64,height=48,framerate=10/1", "!", "jpegenc", "quality=95", "!",
                               "avimux", "!", "filesink", "location=" + avi.string()}),
              0);
    // ffmpeg's frames, one file of BGR pictures.
    const fs::path raw = dir / "ball.bgr";
    ASSERT_EQ(orv::RunProcess({"/usr/bin/ffmpeg", "-v", "error", "-i", avi.string(), "-f", "rawvideo", "-pix_fmt",
                               "bgr24", "-fps_mode", "passthrough", "-y", raw.string()}),
              0);
    const std::string all = orv::test::ReadFile(raw);
    const size_t frameBytes = 64 * 48 * 3;
    ASSERT_EQ(all.size(), 30 * frameBytes);
    auto reference = [&](int n) { return all.substr(size_t(n) * frameBytes, frameBytes); };
    struct Row {
        const char* name;
        int asked;
        int taken;
    } rows[] = {
        {"the first frame", 0, 0}, {"a middle frame", 7, 7},    {"the last frame", 29, 29},
        {"past the end", 500, 29}, {"before the start", -3, 0},
    };
    for (const Row& r : rows) {
        std::string error;
        std::optional<plat::media::VideoFrameBgr> f =
            GrabVideoFrame(avi, r.asked, nullptr, std::chrono::seconds(10), &error);
        ASSERT_TRUE(f) << r.name << ": " << error;
        EXPECT_EQ(f->width, 64);
        EXPECT_EQ(f->height, 48);
        EXPECT_EQ(f->frameCount, 30) << r.name;
        EXPECT_EQ(f->index, r.taken) << r.name;
        // Two JPEG decoders agree within a little; the ball's neighbouring frames do not.
        const double here = MeanDifference(f->bgr, reference(r.taken));
        EXPECT_LT(here, 3.0) << r.name;
        for (int other : {r.taken - 1, r.taken + 1})
            if (other >= 0 && other < 30) EXPECT_LT(here, MeanDifference(f->bgr, reference(other))) << r.name;
    }
}

TEST(VideoFrameGrab, FilesWithoutAPictureFailWithAReason) {
    if (!orv::test::HaveTool(kLaunch)) ORV_SKIP_MISSING() << "gstreamer1.0-tools missing";
    orv::test::ScratchDir dir;
    ASSERT_EQ(orv::RunProcess({kLaunch, "-q", "audiotestsrc", "num-buffers=20", "!", "wavenc", "!", "filesink",
                               "location=" + (dir / "sound.wav").string()}),
              0);
    ASSERT_EQ(orv::RunProcess({kLaunch, "-q", "videotestsrc", "num-buffers=20", "!",
                               "video/x-raw,width=32,height=32,framerate=10/1", "!", "jpegenc", "!", "avimux", "!",
                               "filesink", "location=" + (dir / "whole.avi").string()}),
              0);
    const std::string whole = orv::test::ReadFile(dir / "whole.avi");
    orv::test::WriteFile(dir / "head-only.avi", whole.substr(0, 200));
    orv::test::WriteFile(dir / "empty.avi", "");
    orv::test::WriteFile(dir / "garbage.avi", std::string(4096, '\x5a'));
    for (const char* name : {"sound.wav", "head-only.avi", "empty.avi", "garbage.avi", "absent.avi"}) {
        std::string error;
        // Some of them end only at the time limit, which is kept short here.
        EXPECT_FALSE(GrabVideoFrame(dir / name, 5, nullptr, std::chrono::seconds(3), &error)) << name;
        EXPECT_FALSE(error.empty()) << name;
    }
    // A stopped grab ends at once.
    std::atomic<bool> keepGoing{false};
    std::string error;
    EXPECT_FALSE(GrabVideoFrame(dir / "whole.avi", 0, &keepGoing, std::chrono::seconds(10), &error));
    EXPECT_EQ(error, "stopped");
}
