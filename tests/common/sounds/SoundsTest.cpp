// The FTP client's connect and end sounds as the settings choose them, heard through the
// program's own background player with its output written to wave files: the built-in chimes
// when no file is named, the user's wave file when one is, and silence for a setting that is
// off, for a named file that is no sound (missing, a FIFO, a folder, a device, a picture) and
// while sounds are muted.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/GeneralOptions.h"
#include "common/Process.h"
#include "common/Sounds.h"
#include "platform/sound/SoundPlayer.h"
#include "tests/common/sounds/WaveCapture.h"
#include "tests/support/TestSupport.h"

// GStreamer keeps its registry, plugins and their types for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgstreamer-1.0.so\nleak:libgobject-2.0.so\nleak:libglib-2.0.so\n";
}

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* kLaunch = "/usr/bin/gst-launch-1.0";

class Sounds : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool(kLaunch)) ORV_SKIP_MISSING() << "gst-launch-1.0 missing";
        orv::test::CaptureSoundsInto(heard_.Path());
        plat::SetSoundsMuted(false);
    }
    void TearDown() override {
        plat::StopBackgroundSound();
        plat::SetSoundsMuted(true);
        orv::test::StopCapturingSounds();
    }
    // Waits for the background sound to end (20 s is the longest one plays).
    static bool Quiet() {
        const auto until = std::chrono::steady_clock::now() + 25s;
        while (plat::BackgroundSoundPlaying())
            if (std::chrono::steady_clock::now() > until)
                return false;
            else
                std::this_thread::sleep_for(20ms);
        return true;
    }
    // The complete sounds heard so far, by their playing time.
    std::vector<int64_t> Heard() const {
        std::vector<int64_t> out;
        for (int n = 1; n < 50; ++n) {
            const fs::path f = heard_ / ("sound-" + std::to_string(n) + ".wav");
            if (fs::exists(f) && orv::test::WaveMillis(f) > 0) out.push_back(orv::test::WaveMillis(f));
        }
        return out;
    }
    orv::test::ScratchDir heard_;
};

TEST_F(Sounds, TheSettingsChooseTheChimeTheUsersFileOrSilence) {
    orv::test::ScratchDir dir;
    // 30 blocks of 1,024 samples at 44.1 kHz: about 696 ms.
    const fs::path wave = dir / "my sound\nwith a newline.wav";
    ASSERT_EQ(orv::RunProcess({kLaunch, "-q", "audiotestsrc", "num-buffers=30", "!", "wavenc", "!", "filesink",
                               "location=" + (dir / "made.wav").string()}),
              0);
    fs::rename(dir / "made.wav", wave);
    const int64_t waveMillis = orv::test::WaveMillis(wave);
    ASSERT_GT(waveMillis, 600);

    orv::FtpOptions o;
    // On with no file: the connect chime (two notes of 120 ms), then the end chime.
    orv::PlayConnectSound(o);
    ASSERT_TRUE(Quiet());
    orv::PlayEndSound(o);
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(Heard().size(), 2u);
    for (int64_t ms : Heard()) EXPECT_NEAR(ms, 240, 10);

    // The user's file plays whole.
    o.endSoundWave = wave.string();
    orv::PlayEndSound(o);
    ASSERT_TRUE(Quiet());
    ASSERT_EQ(Heard().size(), 3u);
    EXPECT_NEAR(Heard()[2], waveMillis, 10);

    // Off, or a named file that is no sound: nothing, and nothing hangs.
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.wav");
    ASSERT_EQ(orv::RunProcess({"/usr/bin/convert", "-size", "8x8", "xc:blue", (dir / "photo.jpg").string()}), 0);
    orv::test::WriteFile(dir / "cut.wav", orv::test::ReadFile(wave).substr(0, 30));  // a header cut short
    o.connectSound = 0;
    orv::PlayConnectSound(o);
    ASSERT_TRUE(Quiet());
    o.connectSound = 1;
    const auto start = std::chrono::steady_clock::now();
    for (const fs::path& f : {dir / "missing.wav", dir / "pipe.wav", dir / "folder.wav", fs::path("/dev/zero"),
                              dir / "photo.jpg", dir / "cut.wav"}) {
        o.connectSoundWave = f.string();
        orv::PlayConnectSound(o);
        ASSERT_TRUE(Quiet()) << f;
    }
    EXPECT_LT(std::chrono::steady_clock::now() - start, 60s);  // nothing blocks on them; margin for a busy machine
    EXPECT_EQ(Heard().size(), 3u);

    // Muted (the test runs are): nothing starts.
    plat::SetSoundsMuted(true);
    orv::PlayEndSound(orv::FtpOptions{});
    EXPECT_FALSE(plat::BackgroundSoundPlaying());
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(Heard().size(), 3u);
}

TEST_F(Sounds, OnlyTheTwoBuiltInWavesExist) {
    EXPECT_TRUE(orv::PlayWaveResource(orv::kConnectSoundWave));
    ASSERT_TRUE(Quiet());
    EXPECT_TRUE(orv::PlayWaveResource(orv::kEndSoundWave));
    ASSERT_TRUE(Quiet());
    for (int id : {0, 363, 365, -1}) EXPECT_FALSE(orv::PlayWaveResource(id)) << id;
    ASSERT_TRUE(Quiet());
    EXPECT_EQ(Heard().size(), 2u);
}

}  // namespace
