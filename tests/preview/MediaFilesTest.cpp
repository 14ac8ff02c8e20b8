// Sounds and videos made by real tools (sox, gst-launch-1.0) read and played by the preview's
// GStreamer player, the sound going to a fake sink: their facts equal what sox says of them,
// they play to the end and report it, a video gives pictures of its size, and broken files end
// with a reason instead of playing.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <map>
#include <thread>

#include "preview/PlaybinMediaPlayer.h"
#include "tests/support/TestSupport.h"

using namespace orv::preview;
using orv::test::ScratchDir;

namespace {

using namespace std::chrono_literals;

// Gives what the command writes to standard output, with line ends and spaces cut from its tail so
// that a number from soxi can be compared as text. The exit status is not looked at: a command
// that fails or cannot be started gives whatever it wrote, often an empty string.
std::string Output(const std::string& command) {
    std::string out;
    if (FILE* p = popen((command + " 2>/dev/null").c_str(), "r")) {
        char buf[256];
        while (size_t n = fread(buf, 1, sizeof buf, p)) out.append(buf, n);
        pclose(p);
    }
    while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
    return out;
}

// True only for exit status 0. The redirections go behind the command, and the last one wins in
// the shell, so the command must name its output file as an argument: with its own "> file" the
// file would stay empty.
bool Make(const std::string& command) { return std::system((command + " >/dev/null 2>&1").c_str()) == 0; }

// A MIDI sequence of two notes, half a second each at the default tempo.
std::string TwoNoteMidi() {
    // The explicit lengths are needed because the strings hold zero bytes, at which a plain C
    // string would end. Each note is released 0x60 = 96 ticks after it starts. The header sets 96
    // ticks a quarter note, and a quarter note lasts half a second at the default 120 a minute.
    const std::string track = std::string("\x00\xC0\x00", 3) + std::string("\x00\x90\x3C\x64", 4) +
                              std::string("\x60\x80\x3C\x40", 4) + std::string("\x00\x90\x40\x64", 4) +
                              std::string("\x60\x80\x40\x40", 4) + std::string("\x00\xFF\x2F\x00", 4);
    std::string smf = std::string("MThd\x00\x00\x00\x06\x00\x00\x00\x01\x00\x60", 14) + "MTrk";
    // The chunk length goes out with its highest byte first, as MIDI files want it. The track is 3
    // + 5 x 4 = 23 bytes, so the four bytes are 00 00 00 17.
    for (int shift : {24, 16, 8, 0}) smf.push_back(char((track.size() >> shift) & 0xFF));
    return smf + track;
}

// Keeps only the last text of each status part and the last slider place; ranges and ticks are
// dropped because no test here looks at them. The place starts at -1, so a first 0 shows that the
// slider was really set.
struct Window : IMediaWindow {
    std::map<int, std::string> status;
    int pos = -1;
    void SetStatusText(int part, const std::string& text) override { status[part] = text; }
    bool HasSlider() const override { return true; }
    void SetSliderRange(int, int) override {}
    void SetSlider(int p) override { pos = p; }
    void StartTick(int) override {}
    void KillTick() override {}
};

class MediaFiles : public ::testing::Test {
protected:
    void SetUp() override {
        // These are the same absolute paths that the tests run, so a tool found elsewhere on the
        // path does not count.
        for (const char* tool : {"/usr/bin/sox", "/usr/bin/soxi", "/usr/bin/gst-launch-1.0"})
            if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing";
    }
    // Plays `file` as `code` to its end; the session's texts after the end.
    void PlayToEnd(const std::filesystem::path& file, uint16_t code, std::chrono::seconds limit = 15s) {
        PlaybinMediaPlayer player;
        // Atomic, so that the player may set them from a thread of its own while this one polls.
        std::atomic<bool> ended{false}, failed{false};
        // Both handlers are set before the file is opened, since opening also starts play and a
        // very short sound could otherwise end unheard.
        player.Engine().onEnd = [&] { ended = true; };
        player.Engine().onError = [&](const std::string&) { failed = true; };
        MediaSession session(player, window);
        PreviewWindowRecord rec;
        rec.fileType = code;
        rec.path = file;
        // A failed ASSERT leaves only this helper; the test that called it goes on with its next
        // line.
        ASSERT_TRUE(session.OpenByType(rec, false)) << file << ": " << session.Error();
        // Play ends the wait by its end or by an error, whichever comes first. At the time limit
        // neither flag is set, and the check of `ended` below reports it.
        const auto until = std::chrono::steady_clock::now() + limit;
        while (!ended && !failed && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
        EXPECT_TRUE(ended) << file;
        EXPECT_FALSE(failed) << file;
        // The handler above only raised a flag, so the session learns of the end here, on the
        // test's own thread. It must then stay open, stop playing and go back to 0.
        session.OnEnd();
        EXPECT_TRUE(session.IsOpen() && !session.IsPlaying()) << file;
        EXPECT_EQ(session.Position(), 0u) << file;
        EXPECT_EQ(window.pos, 0) << file;
    }
    ScratchDir dir;
    Window window;
    // Set for as long as the fixture lives, and so before a test body makes its player. With
    // sync=true the fake sink keeps to the clock, so a sound of 0.4 s takes about that long
    // instead of rushing through.
    orv::test::ScopedEnv sink{"ORV_SOUND_SINK", "fakesink sync=true"};
};

}  // namespace

TEST_F(MediaFiles, WaveFactsEqualWhatSoxSays) {
    // `samples` marks the formats whose length is counted in samples; the others give it in
    // milliseconds. It also picks which soxi figure the length is held against.
    struct Row {
        const char* name;
        const char* soxFormat;
        bool samples;
    } rows[] = {
        {"mono8", "-r 11025 -c 1 -b 8 -e unsigned-integer", false},
        {"stereo16", "-r 44100 -c 2 -b 16 -e signed-integer", false},
        {"mono16", "-r 22050 -c 1 -b 16 -e signed-integer", false},
        {"adpcm", "-r 8000 -c 1 -e ms-adpcm", true},
        {"adpcm-stereo", "-r 22050 -c 2 -e ms-adpcm", true},
    };
    for (const Row& r : rows) {
        const auto file = dir / (std::string(r.name) + ".wav");
        // With -n sox reads no input and synth makes the sound. The format options stand before
        // the output name, so they apply to that file. The path goes unquoted to the shell, so
        // names in the table must have no spaces.
        ASSERT_TRUE(Make("/usr/bin/sox -n " + std::string(r.soxFormat) + " " + file.string() + " synth 1.3 sine 440"))
            << r.name;
        PlaybinMediaPlayer player;
        MediaFacts f;
        std::string error;
        ASSERT_TRUE(player.ReadInfo(file, false, f, error)) << r.name << ": " << error;
        const std::string q = "/usr/bin/soxi ";
        EXPECT_EQ(f.samples, r.samples) << r.name;
        EXPECT_EQ(std::to_string(f.channels), Output(q + "-c " + file.string())) << r.name;
        EXPECT_EQ(std::to_string(f.samplesPerSecond), Output(q + "-r " + file.string())) << r.name;
        if (r.samples) {
            EXPECT_EQ(f.bitsPerSample, 16u) << r.name;  // ADPCM shows as 16 bits a sample
            // The header's count of the 1.3 s written; sox reads whole blocks (up to one more).
            EXPECT_EQ(f.length, uint64_t(1.3 * f.samplesPerSecond + 0.5)) << r.name;
            EXPECT_NEAR(double(f.length), std::stod(Output(q + "-s " + file.string())), 1024) << r.name;
        } else {
            EXPECT_EQ(std::to_string(f.bitsPerSample), Output(q + "-b " + file.string())) << r.name;
            // soxi -D gives seconds, so 1.3 becomes 1300 ms; the 2 ms leave room for rounding on
            // either side.
            EXPECT_NEAR(double(f.length), std::stod(Output(q + "-D " + file.string())) * 1000, 2.0) << r.name;
        }
    }
}

TEST_F(MediaFiles, SoundsPlayToTheEndAndRewind) {
    const auto wave = dir / "short.wav", adpcm = dir / "short-adpcm.wav", midi = dir / "two notes.mid",
               mp3 = dir / "tone.mp3";
    ASSERT_TRUE(Make("/usr/bin/sox -n -r 22050 -c 2 -b 16 " + wave.string() + " synth 0.4 sine 300"));
    ASSERT_TRUE(Make("/usr/bin/sox -n -r 8000 -c 1 -e ms-adpcm " + adpcm.string() + " synth 0.4 sine 300"));
    orv::test::WriteFile(midi, TwoNoteMidi());
    // num-buffers makes the source end by itself. Without it the pipeline would run on and Make
    // would not return.
    ASSERT_TRUE(
        Make("/usr/bin/gst-launch-1.0 -q audiotestsrc num-buffers=10 ! audioconvert ! lamemp3enc ! "
             "filesink location=" +
             mp3.string()));
    PlayToEnd(wave, 104);
    // 400 ms is cut to whole seconds, not rounded, hence 00:00. The position shows zero because
    // PlayToEnd ended with the rewind.
    EXPECT_EQ(window.status[0], "00:00; stereo/16 bits; 22.05 kHz");
    EXPECT_EQ(window.status[1], "00.00 : 00.00");
    PlayToEnd(adpcm, 104);
    // Compared from the first space on, so the number of samples in front is left open. A text
    // without a space would make substr throw.
    EXPECT_EQ(window.status[0].substr(window.status[0].find(' ')), " samples; mono/16 bits; 8.00 kHz");
    PlayToEnd(midi, 105);
    PlayToEnd(mp3, 500);
}

TEST_F(MediaFiles, AVideoGivesPicturesOfItsSizeAndSeeks) {
    // In a URI # starts a fragment and % an escape, so this name plays only if the path is encoded
    // on its way to playbin.
    const auto avi = dir / "clip #1 100%.avi";
    ASSERT_TRUE(
        Make("/usr/bin/gst-launch-1.0 -q videotestsrc num-buffers=30 ! video/x-raw,width=160,height=120,"
             "framerate=10/1 ! jpegenc ! avimux ! filesink location='" +
             avi.string() + "'"));
    PlaybinMediaPlayer player;
    MediaFacts f;
    std::string error;
    ASSERT_TRUE(player.ReadInfo(avi, false, f, error)) << error;
    EXPECT_TRUE(f.hasVideo);
    EXPECT_EQ(std::pair(f.width, f.height), std::pair(160, 120));
    // 30 pictures at 10 a second last 3 s, that is 3000 ms.
    EXPECT_NEAR(double(f.length), 3000, 5);
    std::atomic<int> frames{0};
    player.Engine().onFrame = [&] { ++frames; };
    MediaSession session(player, window);
    PreviewWindowRecord rec;
    rec.fileType = 500;
    rec.path = avi;
    ASSERT_TRUE(session.OpenByType(rec, false)) << session.Error();
    const auto until = std::chrono::steady_clock::now() + 10s;
    while (frames < 5 && std::chrono::steady_clock::now() < until) std::this_thread::sleep_for(20ms);
    // At least five, not exactly five: more pictures may arrive between two polls.
    EXPECT_GE(frames, 5);
    plat::media::VideoPicture picture;
    ASSERT_TRUE(player.Engine().Picture(picture));
    EXPECT_EQ(std::pair(picture.width, picture.height), std::pair(160, 120));
    // Paused first, because the session ignores the slider while it plays.
    session.PauseCommand();
    // Place 80 of 0 to 100 in a clip of 3 s is 2.4 s. The tolerance of 120 ms below is a little
    // more than one picture, which lasts 100 ms here, and the status text cuts 2.4 to 2.
    session.OnSlider(SliderScroll::ThumbPosition, 0, 0, 100, 80);
    int64_t ns = 0;
    ASSERT_TRUE(player.Position(ns));
    EXPECT_NEAR(double(ns) / 1e6, 2400, 120);
    EXPECT_EQ(window.status[1], "00.02 : 00.03");
}

TEST_F(MediaFiles, BrokenFilesEndWithAReason) {
    // `missing` is only a path; nothing writes a file there.
    const auto empty = dir / "empty.wav", garbage = dir / "garbage.mid", truncated = dir / "cut.avi",
               missing = dir / "missing.wav";
    orv::test::WriteFile(empty, "");
    orv::test::WriteFile(garbage, std::string(4000, '\x5A'));
    const auto full = dir / "full.avi";
    ASSERT_TRUE(Make("/usr/bin/gst-launch-1.0 -q videotestsrc num-buffers=20 ! jpegenc ! avimux ! filesink location=" +
                     full.string()));
    const std::string bytes = orv::test::ReadFile(full);
    orv::test::WriteFile(truncated, bytes.substr(0, 200));
    struct Row {
        const char* name;
        std::filesystem::path file;
        uint16_t code;
    } rows[] = {{"0-length wave", empty, 104},
                {"garbage MIDI", garbage, 105},
                {"AVI cut in its header", truncated, 500},
                {"missing file", missing, 104}};
    // Each row has a player and a session of its own, so an error text left by one row cannot
    // satisfy the next.
    for (const Row& r : rows) {
        PlaybinMediaPlayer player;
        MediaSession session(player, window);
        PreviewWindowRecord rec;
        rec.fileType = r.code;
        rec.path = r.file;
        EXPECT_FALSE(session.OpenByType(rec, false)) << r.name;
        EXPECT_FALSE(session.Error().empty()) << r.name;
        EXPECT_FALSE(session.IsOpen()) << r.name;
    }
}

TEST_F(MediaFiles, AWaveWhoseHeaderLiesPlaysWhatItHolds) {
    const auto wave = dir / "liar.wav";
    ASSERT_TRUE(Make("/usr/bin/sox -n -r 8000 -c 1 -b 16 " + wave.string() + " synth 0.3 sine 300"));
    std::string bytes = orv::test::ReadFile(wave);
    // The data chunk claims ten times what follows it.
    const size_t data = bytes.find("data");
    ASSERT_NE(data, std::string::npos);
    // The chunk's name and its length field take 4 bytes each, so the sound starts 8 bytes after
    // `data`. 0.3 s at 8000 Hz and 2 bytes a sample is 4800 bytes, and the header will claim
    // 48000.
    const uint32_t claimed = 10 * uint32_t(bytes.size() - data - 8);
    // WAVE numbers have their lowest byte first, so byte i takes bits 8 * i and up.
    for (int i = 0; i < 4; ++i) bytes[data + 4 + size_t(i)] = char((claimed >> (8 * i)) & 0xFF);
    orv::test::WriteFile(wave, bytes);
    // The end must be reported after the 0.3 s that are there, though the header now speaks of 3
    // s.
    PlayToEnd(wave, 104);
}
