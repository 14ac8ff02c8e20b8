// The program's short sounds through GStreamer, into a fakesink that plays in real time: the
// built-in chimes end; a wave file plays, and a named file that cannot be played plays nothing
// and never blocks, while no file at all plays the chime; a background sound is stopped and joined on request, and
// muted sounds never start.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <thread>

#include "common/Process.h"
#include "platform/sound/SoundPlayer.h"
#include "tests/support/TestSupport.h"

// GStreamer keeps its registry, plugins and their types for the life of the process.
extern "C" const char* __lsan_default_suppressions() {
    return "leak:libgstreamer-1.0.so\nleak:libgobject-2.0.so\nleak:libglib-2.0.so\n";
}

namespace {

using namespace std::chrono_literals;
namespace fs = std::filesystem;

const char* kInspect = "/usr/bin/gst-inspect-1.0";
const char* kLaunch = "/usr/bin/gst-launch-1.0";

bool HaveElements() {
    if (!orv::test::HaveTool(kInspect) || !orv::test::HaveTool(kLaunch)) return false;
    for (const char* e : {"fakesink", "appsrc", "wavparse", "playbin", "wavenc", "audiotestsrc"})
        if (orv::RunProcess({kInspect, "--exists", e}) != 0) return false;
    return true;
}

// A real wave file of `buffers` blocks of 1,024 samples at 44.1 kHz, made by GStreamer's tools.
bool MakeWave(const fs::path& out, int buffers) {
    return orv::RunProcess({kLaunch, "-q", "audiotestsrc", "num-buffers=" + std::to_string(buffers), "!", "wavenc", "!",
                            "filesink", "location=" + out.string()}) == 0 &&
           fs::file_size(out) > 44;
}

class SoundPlayer : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveElements()) ORV_SKIP_MISSING() << "GStreamer tools or elements missing";
    }
    void TearDown() override {
        plat::StopBackgroundSound();
        plat::SetSoundsMuted(true);
    }
};

TEST_F(SoundPlayer, BuiltInChimesPlayToTheirEnd) {
    for (int tone : {0, 1}) {
        const auto start = std::chrono::steady_clock::now();
        EXPECT_TRUE(plat::PlaySoundData(plat::BuiltInChimeWave(tone), "fakesink", 5s)) << tone;
        // The sink keeps time: two notes of 120 ms each.
        EXPECT_GE(std::chrono::steady_clock::now() - start, 200ms) << tone;
    }
    EXPECT_FALSE(plat::PlaySoundData("", "fakesink", 5s));
    EXPECT_FALSE(plat::PlaySoundData("RIFF....WAVEjunk", "fakesink", 5s));
    EXPECT_FALSE(plat::PlaySoundData(plat::BuiltInChimeWave(0), "no-such-sink-element", 5s));
}

TEST_F(SoundPlayer, AWaveFilePlaysAndANamedFileThatCannotBePlayedStaysSilent) {
    orv::test::ScratchDir dir;
    ASSERT_TRUE(MakeWave(dir / "good.wav", 4));
    orv::test::WriteFile(dir / "broken.wav", "RIFF\x10\0\0\0WAVEfmt this is not a sound at all");
    orv::test::WriteFile(dir / "empty.wav", "");
    ASSERT_EQ(::mkfifo((dir / "pipe.wav").c_str(), 0600), 0);  // nobody writes: opening it would block
    fs::create_directory(dir / "folder.wav");
    ASSERT_EQ(orv::RunProcess({"/usr/bin/convert", "-size", "8x8", "xc:red", (dir / "photo.jpg").string()}), 0);
    fs::rename(dir / "photo.jpg", dir / "photo.wav");
    const struct {
        fs::path file;
        plat::SoundPlayed played;
    } cases[] = {
        {dir / "good.wav", plat::SoundPlayed::File},      {dir / "missing.wav", plat::SoundPlayed::Nothing},
        {dir / "broken.wav", plat::SoundPlayed::Nothing}, {dir / "empty.wav", plat::SoundPlayed::Nothing},
        {dir / "pipe.wav", plat::SoundPlayed::Nothing},   {dir / "folder.wav", plat::SoundPlayed::Nothing},
        {"/dev/zero", plat::SoundPlayed::Nothing},        {dir / "photo.wav", plat::SoundPlayed::Nothing},
        {fs::path(), plat::SoundPlayed::Chime},
    };
    for (const auto& c : cases) EXPECT_EQ(plat::PlaySoundOrChime(c.file, 1, "fakesink", 10s), c.played) << c.file;
    // Stopped before it starts: nothing plays.
    std::atomic<bool> stop{true};
    EXPECT_EQ(plat::PlaySoundOrChime(dir / "good.wav", 1, "fakesink", 10s, &stop), plat::SoundPlayed::Nothing);
}

TEST_F(SoundPlayer, BackgroundSoundsStopOnRequestAndStayQuietWhenMuted) {
    orv::test::ScratchDir dir;
    ASSERT_TRUE(MakeWave(dir / "long.wav", 1300));  // about 30 s
    plat::SetSoundsMuted(true);
    plat::PlaySoundInBackground(dir / "long.wav", 0, "fakesink");
    EXPECT_FALSE(plat::BackgroundSoundPlaying());

    plat::SetSoundsMuted(false);
    plat::PlaySoundInBackground(dir / "long.wav", 0, "fakesink");
    EXPECT_TRUE(plat::BackgroundSoundPlaying());
    // A second sound while one plays is dropped, not queued.
    plat::PlaySoundInBackground(fs::path(), 1, "fakesink");
    std::this_thread::sleep_for(300ms);
    EXPECT_TRUE(plat::BackgroundSoundPlaying());
    const auto start = std::chrono::steady_clock::now();
    plat::StopBackgroundSound();
    EXPECT_FALSE(plat::BackgroundSoundPlaying());
    // Well before the sound's own end (30 s); the margin is for a busy machine.
    EXPECT_LT(std::chrono::steady_clock::now() - start, 20s);

    // A short one runs to its end by itself; the next one can start after it.
    plat::PlaySoundInBackground(fs::path(), 1, "fakesink");
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (plat::BackgroundSoundPlaying() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_FALSE(plat::BackgroundSoundPlaying());
    plat::PlaySoundInBackground(fs::path(), 0, "fakesink");
    EXPECT_TRUE(plat::BackgroundSoundPlaying());
}

}  // namespace
