#include "platform/sound/SoundPlayer.h"

#include <gst/gst.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <thread>

namespace plat {

namespace {

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

void PutLe(std::string& out, uint32_t v, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(char((v >> (8 * i)) & 0xFF));
}

}  // namespace

bool PlaySoundFile(const std::filesystem::path& file, const std::string& sinkName, std::chrono::milliseconds limit) {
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
    if (!play) {
        g_free(uri);
        return false;
    }
    g_object_set(play, "uri", uri, nullptr);
    g_free(uri);
    if (GstElement* video = gst_element_factory_make("fakesink", nullptr)) g_object_set(play, "video-sink", video, nullptr);
    if (!sinkName.empty()) {
        GstElement* sink = gst_element_factory_make(sinkName.c_str(), nullptr);
        if (!sink) {
            gst_object_unref(play);
            return false;
        }
        g_object_set(play, "audio-sink", sink, nullptr);
    }
    bool ended = false;
    if (gst_element_set_state(play, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE) {
        GstBus* bus = gst_element_get_bus(play);
        GstMessage* msg = gst_bus_timed_pop_filtered(
            bus, GstClockTime(std::chrono::duration_cast<std::chrono::nanoseconds>(limit).count()),
            GstMessageType(GST_MESSAGE_EOS | GST_MESSAGE_ERROR));
        if (msg) {
            ended = GST_MESSAGE_TYPE(msg) == GST_MESSAGE_EOS;
            gst_message_unref(msg);
        }
        gst_object_unref(bus);
    }
    gst_element_set_state(play, GST_STATE_NULL);
    gst_object_unref(play);
    return ended;
}

void PlaySoundFileInBackground(const std::filesystem::path& file) {
    static std::atomic<bool> playing{false};
    if (playing.exchange(true)) return;
    std::thread([file] {
        PlaySoundFile(file, std::string(), std::chrono::seconds(20));
        playing = false;
    }).detach();
}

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
