// The media player's states, texts and slider over a fake engine and a fake window: what the
// commands do in each state, what the status bar and the slider show, and the end of play.
#include <gtest/gtest.h>

#include <map>

#include "preview/MediaPlayback.h"

using namespace orv::preview;

namespace {

// An engine without a clock: `at` changes only when a test sets it, on a seek or on opening, so
// every position in these tests is exact. The three Ok flags choose the step that fails, while
// `opens` and `seeks` record what the session asked for.
struct FakePlayer : IMediaPlayer {
    MediaFacts facts;
    bool readOk = true, openOk = true, playOk = true;
    bool open = false, playing = false, audio = true;
    int64_t at = 0;  // ns
    int opens = 0;
    std::vector<int64_t> seeks;

    // The facts are filled in even when reading fails, so the session has to go by the returned
    // value and not by what it finds in them.
    bool ReadInfo(const std::filesystem::path&, bool, MediaFacts& f, std::string& error) override {
        if (!readOk) error = "unreadable";
        f = facts;
        return readOk;
    }
    // Only a successful opening is counted and puts the position back to 0. A refused one leaves
    // the state as it was.
    bool Open(const std::filesystem::path&, bool, std::string& error) override {
        if (!openOk) {
            error = "no device";
            return false;
        }
        ++opens;
        open = true;
        at = 0;
        return true;
    }
    // Assigns and returns the same value, so a refused start also leaves `playing` false.
    bool Play() override { return playing = playOk; }
    bool Pause() override {
        playing = false;
        return true;
    }
    bool SeekTo(int64_t ns) override {
        seeks.push_back(ns);
        at = ns;
        return true;
    }
    // The position is written even when closed; the returned value tells whether it counts.
    bool Position(int64_t& ns) override {
        ns = at;
        return open;
    }
    void SetAudio(bool on) override { audio = on; }
    // `at` is kept, so a position of 0 after reopening comes from Open, not from here.
    void Close() override { open = playing = false; }
};

// The numbers start at -1 so that a 0 set by the session can be told from one that was not set.
// For `tick`, 0 means that no timer runs, which is also what KillTick leaves.
struct FakeMediaWindow : IMediaWindow {
    std::map<int, std::string> status;
    bool slider = true;
    int min = -1, max = -1, pos = -1, tick = 0;
    void SetStatusText(int part, const std::string& text) override { status[part] = text; }
    bool HasSlider() const override { return slider; }
    void SetSliderRange(int a, int b) override { min = a, max = b; }
    void SetSlider(int p) override { pos = p; }
    void StartTick(int ms) override { tick = ms; }
    void KillTick() override { tick = 0; }
};

// Stereo, 16 bits, 44100 Hz, with the length in milliseconds. Tests that count samples set
// `samples` and give a new length and rate themselves.
MediaFacts WaveFacts(uint64_t lengthMs) {
    MediaFacts f;
    f.channels = 2;
    f.samplesPerSecond = 44100;
    f.bitsPerSample = 16;
    f.length = lengthMs;
    return f;
}

// The session refers to the player and the window, so both must be declared before it. The facts
// are stored after the session is built, which is early enough because they are first needed in
// OpenByType. The path is only a label, as the fake player opens no file.
struct Fixture {
    FakePlayer player;
    FakeMediaWindow window;
    MediaSession session{player, window};
    PreviewWindowRecord rec;
    explicit Fixture(uint16_t code, MediaFacts facts = WaveFacts(10000)) {
        rec.fileType = code;
        rec.path = "/tmp/x";
        player.facts = facts;
    }
};

}  // namespace

TEST(MediaTexts, LengthAndPositionTexts) {
    MediaFacts adpcm = WaveFacts(0);
    adpcm.samples = true;
    adpcm.channels = 1;
    adpcm.length = 22050;
    adpcm.samplesPerSecond = 22050;
    // 125000 ms is 125 s, shown as 02:05.
    MediaFacts mono8 = WaveFacts(125000);
    mono8.channels = 1;
    mono8.bitsPerSample = 8;
    mono8.samplesPerSecond = 22050;
    struct Row {
        const char* name;
        MediaFacts facts;
        uint16_t code;
        const char* text;
    } rows[] = {
        {"adpcm counts samples", adpcm, 104, "22050 samples; mono/16 bits; 22.05 kHz"},
        {"mono 8 bit", mono8, 104, "02:05; mono/8 bits; 22.05 kHz"},
        {"stereo 16 bit", WaveFacts(3599000), 104, "59:59; stereo/16 bits; 44.10 kHz"},
        {"midi has no wave format", WaveFacts(61000), 105, "01:01"},
        {"video has no wave format", WaveFacts(500), 500, "00:00"},
    };
    // Two things shape the text: `samples` chooses a count instead of minutes and seconds, and
    // code 104 adds channels, bits and rate, which 105 and 500 leave out. Parts of a second are
    // cut, so 500 ms shows as 00:00.
    for (const Row& r : rows) EXPECT_EQ(MediaLengthText(r.facts, r.code), r.text) << r.name;

    EXPECT_EQ(MediaPositionText(true, 100, 22050), "100 : 22050");
    // 65999 ms is cut to 65 s, so 01.05. Here a dot parts minutes from seconds, because the colon
    // already parts the position from the length.
    EXPECT_EQ(MediaPositionText(false, 65999, 125000), "01.05 : 02.05");
    EXPECT_EQ(MediaPositionText(false, 0, 0), "00.00 : 00.00");
}

TEST(MediaSlider, ScrollCodesMoveWithinTheRange) {
    using S = SliderScroll;
    // A page is a tenth of the range but at least 1, and the move is one more than that. From 50
    // in 0 to 100 it goes 11 down to 39 or up to 61; from 95 it would reach 106 and stops at 100.
    // In a range of 5 the page is 1, so 2 goes to 4.
    struct Row {
        const char* name;
        S code;
        int position, minimum, maximum;
        std::optional<int> to;
    } rows[] = {
        {"line left", S::LineLeft, 50, 0, 100, 49},
        {"line left at minimum", S::LineLeft, 0, 0, 100, 0},
        {"line right at maximum", S::LineRight, 100, 0, 100, 100},
        {"page left moves a tenth and one", S::PageLeft, 50, 0, 100, 39},
        {"page right", S::PageRight, 50, 0, 100, 61},
        {"page right clamps", S::PageRight, 95, 0, 100, 100},
        {"page of a small range is 1", S::PageRight, 2, 0, 5, 4},
        {"thumb position takes the message's", S::ThumbPosition, 50, 0, 100, 77},
        {"thumb track", S::ThumbTrack, 50, 0, 100, 77},
        {"left", S::Left, 50, 0, 100, 0},
        {"right", S::Right, 50, 0, 100, 100},
        {"other moves nothing", S::Other, 50, 0, 100, std::nullopt},
    };
    // Every row gets 77 as the message's own position, and only the two thumb codes may return it.
    for (const Row& r : rows)
        EXPECT_EQ(SliderScrollPosition(r.code, r.position, r.minimum, r.maximum, 77), r.to) << r.name;
}

TEST(MediaSession, OpenPlaysAndShowsLengthAndFormat) {
    Fixture f(104);
    ASSERT_TRUE(f.session.OpenByType(f.rec, false));
    // The record's flags must follow the session's state, as both are set by the same opening.
    EXPECT_TRUE(f.session.IsOpen() && f.session.IsPlaying() && f.rec.deviceOpen && f.rec.playing);
    EXPECT_EQ(f.window.status[0], "00:10; stereo/16 bits; 44.10 kHz");
    EXPECT_EQ(std::pair(f.window.min, f.window.max), std::pair(0, 100));
    EXPECT_EQ(f.window.tick, 100);
    EXPECT_TRUE(f.player.audio);

    // Codes the sound window does not open: below 104 report shown, others not.
    Fixture low(101), other(200);
    // For codes below 104 true does not mean that a device is open, as the count of openings below
    // shows.
    EXPECT_TRUE(low.session.OpenByType(low.rec, false));
    EXPECT_FALSE(other.session.OpenByType(other.rec, false));
    EXPECT_EQ(low.player.opens + other.player.opens, 0);
}

TEST(MediaSession, FailuresLeaveTheDeviceClosedWithAReason) {
    // Opening goes through reading, opening and starting, and each row breaks one of these steps.
    struct Row {
        const char* name;
        bool read, open, play;
    } rows[] = {{"unreadable file", false, true, true},
                {"device does not open", true, false, true},
                {"play fails and closes", true, true, false}};
    for (const Row& r : rows) {
        Fixture f(104);
        f.player.readOk = r.read, f.player.openOk = r.open, f.player.playOk = r.play;
        EXPECT_FALSE(f.session.OpenByType(f.rec, false)) << r.name;
        // In the last row the device had already opened when play was refused, so the session
        // itself has to close it again.
        EXPECT_FALSE(f.session.IsOpen() || f.rec.deviceOpen || f.player.open) << r.name;
        EXPECT_FALSE(f.session.Error().empty()) << r.name;
        EXPECT_EQ(f.window.tick, 0) << r.name;
    }
}

TEST(MediaSession, PauseResumeStopAndPlayAgain) {
    Fixture f(104);
    // Set before opening; the tick is 100 ms times this, so 300 after the resume below.
    f.session.speed = 3;
    ASSERT_TRUE(f.session.OpenByType(f.rec, false));
    f.player.at = 2'500'000'000;  // 2.5 s of 10 s
    f.session.PauseCommand();
    EXPECT_TRUE(f.session.IsPaused());
    EXPECT_FALSE(f.session.IsPlaying() || f.player.playing);
    EXPECT_EQ(f.window.tick, 0);
    // 2.5 s is cut to 2 in the text, while the slider shows the exact share, 25 of 100. The tick
    // is already off, so pausing has to bring both up to date itself.
    EXPECT_EQ(f.window.status[1], "00.02 : 00.10");
    EXPECT_EQ(f.window.pos, 25);
    EXPECT_TRUE(f.session.CanPlay());

    f.session.PlayCommand();  // resumes on the slower tick
    EXPECT_TRUE(f.session.IsPlaying() && f.player.playing);
    EXPECT_EQ(f.window.tick, 300);
    // Still one opening: a pause keeps the device, and only StopCommand gives it up.
    EXPECT_EQ(f.player.opens, 1);

    f.session.StopCommand();  // rewinds and closes
    EXPECT_FALSE(f.session.IsOpen() || f.player.open);
    EXPECT_EQ(f.player.seeks.back(), 0);
    EXPECT_EQ(f.window.pos, 0);
    EXPECT_EQ(f.window.status[1], "00.00 : 00.10");

    f.session.PlayCommand();  // opens again from the start
    EXPECT_EQ(f.player.opens, 2);
    EXPECT_TRUE(f.session.IsPlaying());
    EXPECT_EQ(f.session.Position(), 0u);
}

TEST(MediaSession, TheEndRewindsAndKeepsTheDeviceOpen) {
    Fixture f(104);
    ASSERT_TRUE(f.session.OpenByType(f.rec, false));
    f.player.at = 10'000'000'000;
    f.session.OnEnd();
    EXPECT_EQ(f.window.status[1], "00.10 : 00.10");  // the end, shown before the rewind
    EXPECT_TRUE(f.session.IsOpen());
    // Open but neither playing nor paused is a state of its own: play may start, while pause and
    // stop are not offered.
    EXPECT_FALSE(f.session.IsPlaying() || f.session.IsPaused());
    EXPECT_EQ(f.session.Position(), 0u);
    EXPECT_EQ(f.window.pos, 0);
    EXPECT_EQ(f.window.tick, 0);
    EXPECT_TRUE(f.session.CanPlay());
    EXPECT_FALSE(f.session.CanPauseOrStop());
    f.session.PlayCommand();  // starts again from the start on the same device
    EXPECT_TRUE(f.session.IsPlaying());
    EXPECT_EQ(f.player.opens, 1);
}

TEST(MediaSession, AdpcmCountsSamplesAndASilentLengthKeepsTheSliderRange) {
    MediaFacts adpcm = WaveFacts(0);
    adpcm.samples = true;
    adpcm.samplesPerSecond = 8000;
    // 16000 samples at 8000 Hz last 2 s, so 0.5 s is sample 4000 and a quarter of the slider.
    adpcm.length = 16000;
    Fixture f(104, adpcm);
    ASSERT_TRUE(f.session.OpenByType(f.rec, false));
    f.player.at = 500'000'000;  // 0.5 s = 4000 samples
    f.session.PauseCommand();
    EXPECT_EQ(f.window.status[1], "4000 : 16000");
    EXPECT_EQ(f.window.pos, 25);
    // The slider seeks in samples.
    f.session.OnSlider(SliderScroll::ThumbPosition, 25, 0, 100, 50);
    // Place 50 is sample 8000, which at 8000 Hz is 1 s. The engine is given nanoseconds whatever
    // unit the length has.
    EXPECT_EQ(f.player.seeks.back(), 1'000'000'000);
    EXPECT_EQ(f.window.status[1], "8000 : 16000");

    Fixture empty(104, WaveFacts(0));
    ASSERT_TRUE(empty.session.OpenByType(empty.rec, false));
    // A length of 0 gives nothing to scale by, so the scale is 1 and the slider keeps its usual
    // range.
    EXPECT_EQ(empty.rec.positionScale, 1.0f);
    EXPECT_EQ(std::pair(empty.window.min, empty.window.max), std::pair(0, 100));
}

TEST(MediaSession, SliderSeeksOnlyWhileNotPlaying) {
    Fixture f(500);
    ASSERT_TRUE(f.session.OpenByType(f.rec, false));
    f.session.OnSlider(SliderScroll::ThumbPosition, 0, 0, 100, 40);
    // While playing, the slider must not reach the engine at all; the same kind of message works
    // after the pause below.
    EXPECT_TRUE(f.player.seeks.empty());
    f.session.PauseCommand();
    f.session.OnSlider(SliderScroll::PageRight, 40, 0, 100, 0);  // 40 + 10 + 1
    EXPECT_EQ(f.window.pos, 51);
    // 51 hundredths of 10 s is 5.1 s. The message's own position, 0 here, plays no part in a page
    // move.
    EXPECT_EQ(f.player.seeks.back(), 5'100'000'000);
    EXPECT_EQ(f.window.status[1], "00.05 : 00.10");
    EXPECT_FALSE(f.session.IsPaused());  // a seek leaves it stopped at the new place
    f.session.PlayCommand();
    EXPECT_TRUE(f.session.IsPlaying());
    EXPECT_TRUE(f.session.CanPauseOrStop());  // a video has the media bar too
}

TEST(MediaSession, SoundOffMutesAndTheSoundCommandFlipsIt) {
    Fixture f(500);
    // The second argument means sound off, and so does the one of SoundCommand: true mutes and
    // false lets the sound through, the reverse of the engine's SetAudio.
    ASSERT_TRUE(f.session.OpenByType(f.rec, true));
    EXPECT_FALSE(f.player.audio);
    f.session.SoundCommand(false);
    EXPECT_TRUE(f.player.audio);
    f.session.SoundCommand(true);
    EXPECT_FALSE(f.player.audio);
}
