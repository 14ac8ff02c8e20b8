#include "platform/sound/SoundPlayer.h"
#include "platform/sound/SoundSink.h"

#include <gst/gst.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

namespace plat {

namespace {

using namespace std::chrono_literals;

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

void PutLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

// The output element: the one named, else the one ORV_SOUND_SINK describes (a GStreamer bin
// description such as "wavenc ! filesink location=/tmp/sound-%n.wav", where %n counts the
// sounds of the process from 1), else the desktop's. A named sink plays in real time (a
// fakesink would otherwise swallow the sound at once).
}  // namespace

GstElement* MakeSoundSink(const std::string& name) {
    if (name.empty()) {
        const char* described = std::getenv("ORV_SOUND_SINK");
        if (!described || !*described) return gst_element_factory_make("autoaudiosink", nullptr);
        static std::atomic<unsigned> made{0};
        std::string text = described;
        const std::string number = std::to_string(++made);
        for (size_t at = text.find("%n"); at != std::string::npos; at = text.find("%n", at + number.size()))
            text.replace(at, 2, number);
        GError* error = nullptr;
        GstElement* bin = gst_parse_bin_from_description(text.c_str(), TRUE, &error);
        g_clear_error(&error);
        return bin;
    }
    GstElement* sink = gst_element_factory_make(name.c_str(), nullptr);
    if (sink && g_object_class_find_property(G_OBJECT_GET_CLASS(sink), "sync"))
        g_object_set(sink, "sync", TRUE, nullptr);
    return sink;
}

namespace {

GstElement* MakeSink(const std::string& name) { return MakeSoundSink(name); }

// Plays `pipeline` until it ends, fails, runs out of `limit` or is stopped; then frees it. The
// bus is read in short slices so a stop is seen within about 50 ms.
bool RunToEnd(GstElement* pipeline, std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
    bool ended = false;
    if (gst_element_set_state(pipeline, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstBus* bus = gst_element_get_bus(pipeline);
        const auto deadline = std::chrono::steady_clock::now() + limit;
        while (!(stop && stop->load())) {
            const auto left = deadline - std::chrono::steady_clock::now();
            if (left <= 0ns) break;
            const auto slice = std::min<std::chrono::nanoseconds>(left, 50ms);
            GstMessage* msg = gst_bus_timed_pop_filtered(bus, GstClockTime(slice.count()),
                                                         GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
            if (msg) {
                ended = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
                gst_message_unref(msg);
                break;
            }
        }
        gst_object_unref(bus);
        // A picture or a video without sound runs to its end as well: only a sound counts.
        if (ended && g_object_class_find_property(G_OBJECT_GET_CLASS(pipeline), "n-audio")) {
            gint streams = 0;
            g_object_get(pipeline, "n-audio", &streams, nullptr);
            ended = streams > 0;
        }
    }
    gst_element_set_state(pipeline, GST_STATE_NULL);
    gst_object_unref(pipeline);
    return ended;
}

// The thread of background sounds: one at a time, stopped and joined at the program's end.
class BackgroundPlayer {
public:
    ~BackgroundPlayer() { Stop(); }
    void Start(std::filesystem::path file, int tone, std::string sink) {
        std::lock_guard lock(m_);
        if (playing_) return;
        if (thread_.joinable()) thread_.join();  // the last one has finished
        stop_ = false;
        playing_ = true;
        thread_ = std::thread([this, file = std::move(file), tone, sink = std::move(sink)] {
            PlaySoundOrChime(file, tone, sink, 20s, &stop_);
            playing_ = false;
        });
    }
    void Stop() {
        std::lock_guard lock(m_);
        stop_ = true;
        if (thread_.joinable()) thread_.join();
    }
    bool Playing() const { return playing_; }

private:
    std::mutex m_;
    std::thread thread_;
    std::atomic<bool> stop_{false};
    std::atomic<bool> playing_{false};
};

BackgroundPlayer& Player() {
    static BackgroundPlayer player;
    return player;
}

std::atomic<int>& MutedState() {
    static std::atomic<int> muted{[] {
        const char* v = std::getenv("ORV_MUTE_SOUNDS");
        return v && *v && std::strcmp(v, "0") != 0 ? 1 : 0;
    }()};
    return muted;
}

}  // namespace

bool PlaySoundFile(const std::filesystem::path& file, const std::string& sinkName, std::chrono::milliseconds limit,
                   const std::atomic<bool>* stop) {
    std::error_code ec;
    // A FIFO or device named like a sound would block the player.
    if (!std::filesystem::is_regular_file(file, ec)) return false;
    InitOnce();
    GError* error = nullptr;
    gchar* uri = g_filename_to_uri(std::filesystem::absolute(file, ec).c_str(), nullptr, &error);
    if (!uri) {
        g_clear_error(&error);
        return false;
    }
    GstElement* play = gst_element_factory_make("playbin", nullptr);
    GstElement* sink = play ? MakeSink(sinkName) : nullptr;
    if (!sink) {
        if (play) gst_object_unref(play);
        g_free(uri);
        return false;
    }
    g_object_set(play, "uri", uri, "audio-sink", sink, nullptr);
    g_free(uri);
    if (GstElement* video = gst_element_factory_make("fakesink", nullptr))
        g_object_set(play, "video-sink", video, nullptr);
    return RunToEnd(play, limit, stop);
}

bool PlaySoundData(const std::string& wave, const std::string& sinkName, std::chrono::milliseconds limit,
                   const std::atomic<bool>* stop) {
    if (wave.empty()) return false;
    InitOnce();
    GstElement* pipeline = gst_pipeline_new(nullptr);
    GstElement* parts[] = {gst_element_factory_make("appsrc", nullptr), gst_element_factory_make("wavparse", nullptr),
                           gst_element_factory_make("audioconvert", nullptr),
                           gst_element_factory_make("audioresample", nullptr), MakeSink(sinkName)};
    bool complete = pipeline != nullptr;
    for (GstElement* e : parts) {
        if (e && pipeline)
            gst_bin_add(GST_BIN(pipeline), e);
        else if (e)
            gst_object_unref(e);
        complete = complete && e;
    }
    if (!complete || !gst_element_link_many(parts[0], parts[1], parts[2], parts[3], parts[4], nullptr)) {
        if (pipeline) gst_object_unref(pipeline);
        return false;
    }
    GstCaps* caps = gst_caps_new_empty_simple("audio/x-wav");
    g_object_set(parts[0], "caps", caps, "format", GST_FORMAT_BYTES, nullptr);
    gst_caps_unref(caps);
    // The whole wave goes in as one buffer, then the end of the stream; the source queues both.
    GstBuffer* buffer = gst_buffer_new_memdup(wave.data(), wave.size());
    GstFlowReturn flow = GST_FLOW_OK;
    g_signal_emit_by_name(parts[0], "push-buffer", buffer, &flow);
    gst_buffer_unref(buffer);
    g_signal_emit_by_name(parts[0], "end-of-stream", &flow);
    return RunToEnd(pipeline, limit, stop);
}

SoundPlayed PlaySoundOrChime(const std::filesystem::path& file, int chimeTone, const std::string& sinkName,
                             std::chrono::milliseconds limit, const std::atomic<bool>* stop) {
    // A file the user named that cannot be played stays silent: the chime is for no file at all.
    if (!file.empty()) return PlaySoundFile(file, sinkName, limit, stop) ? SoundPlayed::File : SoundPlayed::Nothing;
    if (stop && stop->load()) return SoundPlayed::Nothing;
    return PlaySoundData(BuiltInChimeWave(chimeTone), sinkName, limit, stop) ? SoundPlayed::Chime
                                                                             : SoundPlayed::Nothing;
}

void PlaySoundInBackground(const std::filesystem::path& file, int chimeTone, const std::string& sinkName) {
    if (SoundsMuted()) return;
    Player().Start(file, chimeTone, sinkName);
}

void StopBackgroundSound() { Player().Stop(); }

bool BackgroundSoundPlaying() { return Player().Playing(); }

void SetSoundsMuted(bool muted) { MutedState() = muted ? 1 : 0; }

bool SoundsMuted() { return MutedState() != 0; }

std::string BuiltInChimeWave(int tone) {
    constexpr uint32_t kRate = 22050;
    constexpr double kPi = 3.14159265358979323846;
    // Two notes of 120 ms each, faded in and out so they do not click.
    const double notes[2] = {tone == 0 ? 880.0 : 660.0, tone == 0 ? 660.0 : 880.0};
    const uint32_t perNote = kRate * 12 / 100;
    std::string samples;
    for (double f : notes) {
        for (uint32_t i = 0; i < perNote; ++i) {
            const double t = double(i) / kRate;
            const double fade = std::min({1.0, i / 400.0, (perNote - i) / 400.0});
            const auto v = int16_t(std::lround(9000.0 * fade * std::sin(2 * kPi * f * t)));
            PutLe(samples, uint16_t(v), 2);
        }
    }
    std::string wave = "RIFF";
    PutLe(wave, uint32_t(36 + samples.size()), 4);
    wave += "WAVEfmt ";
    PutLe(wave, 16, 4);
    PutLe(wave, 1, 2);  // PCM
    PutLe(wave, 1, 2);  // mono
    PutLe(wave, kRate, 4);
    PutLe(wave, kRate * 2, 4);
    PutLe(wave, 2, 2);
    PutLe(wave, 16, 2);
    wave += "data";
    PutLe(wave, uint32_t(samples.size()), 4);
    return wave + samples;
}

}  // namespace plat
