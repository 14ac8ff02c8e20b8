// Opening sounds and videos beside GStreamer's own player on the same short files: our player
// opened until the first sound is ready and until the first picture is in hand, beside
// `gst-launch-1.0 playbin` into fakesinks (the whole file, a tenth of a second long); and the
// first picture of a video by the frame grab of the list's thumbnails beside the same run.
#include <unistd.h>

#include <filesystem>
#include <string>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "platform/media/MediaPlayer.h"
#include "platform/media/VideoFrameGrab.h"

namespace {

namespace fs = std::filesystem;

const char* kLaunch = "/usr/bin/gst-launch-1.0";

struct Inputs {
    fs::path dir;
    bool made = false;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-media-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const std::string d = dir.string();
        made =
            orv::RunProcess({kLaunch, "-q", "audiotestsrc", "num-buffers=5", "!", "audio/x-raw,rate=44100,channels=2",
                             "!", "wavenc", "!", "filesink", "location=" + d + "/sound.wav"},
                            {.nullStdio = true}) == 0 &&
            orv::RunProcess(
                {kLaunch, "-q", "videotestsrc", "num-buffers=3", "!", "video/x-raw,width=640,height=480,framerate=30/1",
                 "!", "jpegenc", "!", "avimux", "!", "filesink", "location=" + d + "/video.avi"},
                {.nullStdio = true}) == 0;
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Inputs& In() {
    static Inputs in;
    return in;
}

void OpenOurs(benchmark::State& state, const char* file, bool video) {
    if (!In().made) return state.SkipWithError("the media files were not made");
    for (auto _ : state) {
        plat::media::Playbin player;
        std::string error;
        if (!player.Open(In().dir / file, video, error, "fakesink")) return state.SkipWithError(error.c_str());
        if (video) {
            plat::media::VideoPicture picture;
            if (!player.Picture(picture)) return state.SkipWithError("no first picture");
        }
        player.Close();
    }
}

void PlaybinReference(benchmark::State& state, const char* file) {
    if (!In().made) return state.SkipWithError("the media files were not made");
    const std::string uri = "uri=file://" + (In().dir / file).string();
    for (auto _ : state)
        orv::RunProcess({kLaunch, "-q", "playbin", uri, "audio-sink=fakesink", "video-sink=fakesink"},
                        {.nullStdio = true});
}

void BM_SoundOpenOurs(benchmark::State& state) { OpenOurs(state, "sound.wav", false); }
void BM_SoundOpenPlaybin(benchmark::State& state) { PlaybinReference(state, "sound.wav"); }
void BM_VideoOpenOurs(benchmark::State& state) { OpenOurs(state, "video.avi", true); }
void BM_VideoOpenPlaybin(benchmark::State& state) { PlaybinReference(state, "video.avi"); }

void BM_FirstFrameOurs(benchmark::State& state) {
    if (!In().made) return state.SkipWithError("the media files were not made");
    for (auto _ : state) {
        std::string error;
        if (!plat::media::GrabVideoFrame(In().dir / "video.avi", 0, nullptr, std::chrono::seconds(10), &error))
            return state.SkipWithError(error.c_str());
    }
}

}  // namespace

ORV_BENCH_PAIR(MediaOpenToFirstSound, BM_SoundOpenOurs, BM_SoundOpenPlaybin);
ORV_BENCH_PAIR(MediaOpenToFirstFrame, BM_VideoOpenOurs, BM_VideoOpenPlaybin);
ORV_BENCH_PAIR(VideoFirstFrameGrab, BM_FirstFrameOurs, BM_VideoOpenPlaybin);
