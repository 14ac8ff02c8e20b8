/*
 * Reads the facts of a media file and plays one through a GStreamer playbin. Discovery is a single
 * blocking call that keeps no state. In the player, Open builds the pipeline and waits for it to
 * pause; decoded pictures then arrive on GStreamer's threads, are copied by Keep into one buffer
 * under a mutex, and are copied out again by Picture. Bus messages take a second path, from the
 * posting thread straight to the owner's hooks. Play, SeekTo and Position share the ended and
 * rewindPending flags, which hold back a rewind after the end.
 */
#include "platform/media/MediaPlayer.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/pbutils/pbutils.h>
#include <gst/video/video.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <mutex>

#include "platform/sound/SoundSink.h"

namespace plat::media {

namespace {

// Bounds each side of a picture, in discovery and again for each frame in Keep. At the limit a
// BGRx picture takes 16384 * 4 * 16384 bytes = 1 GiB, and its stride of 65536 still fits an int.
constexpr int kMaxPictureSide = 16384;
// General MIDI instruments for the synthesizer of MIDI files.
constexpr const char* kSoundFonts[] = {"/usr/share/sounds/sf2/TimGM6mb.sf2", "/usr/share/sounds/sf2/FluidR3_GM.sf2",
                                       "/usr/share/sounds/sf3/default-GM.sf3"};

// Must run before any other GStreamer call, so both entry points, DiscoverMediaFile and
// Playbin::Open, start with it; call_once lets them do so from several threads.
void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Escapes the path into a file URI. An empty result means failure and is the only case in which
// `error` is written.
std::string UriOf(const std::filesystem::path& path, std::string& error) {
    GError* e = nullptr;
    gchar* uri = gst_filename_to_uri(path.c_str(), &e);
    if (!uri) {
        error = e && e->message ? e->message : "the file's name cannot be used";
        g_clear_error(&e);
        return {};
    }
    std::string out = uri;
    g_free(uri);
    return out;
}

// The synthesizer takes its instruments from the first sound font installed.
void OnElementSetup(GstElement*, GstElement* element, gpointer) {
    GstElementFactory* factory = gst_element_get_factory(element);
    // The signal comes for each element the playbin creates, so the factory name picks out the
    // synthesizer; an object's own name carries a running number.
    if (!factory || std::strcmp(GST_OBJECT_NAME(factory), "fluiddec") != 0) return;
    for (const char* font : kSoundFonts)
        if (std::filesystem::exists(font)) {
            g_object_set(element, "soundfont", font, nullptr);
            return;
        }
}

}  // namespace

bool DiscoverMediaFile(const std::filesystem::path& path, MediaFileInfo& info, std::string& error,
                       std::chrono::milliseconds timeout) {
    InitOnce();
    info = MediaFileInfo{};
    std::error_code ec;
    // The error_code overload turns a failed lookup into false instead of an exception, so a
    // missing file, a folder and an unreachable path all end here.
    if (!std::filesystem::is_regular_file(path, ec)) {
        error = "the file cannot be found";
        return false;
    }
    const std::string uri = UriOf(path, error);
    if (uri.empty()) return false;
    GError* e = nullptr;
    // The discoverer counts in nanoseconds: the default 10 s arrives as 10000 ms and becomes
    // 10,000,000,000.
    GstDiscoverer* discoverer = gst_discoverer_new(GstClockTime(timeout.count()) * GST_MSECOND, &e);
    if (!discoverer) {
        error = e && e->message ? e->message : "the media reader is not installed";
        g_clear_error(&e);
        return false;
    }
    GstDiscovererInfo* found = gst_discoverer_discover_uri(discoverer, uri.c_str(), &e);
    bool ok = false;
    if (found && gst_discoverer_info_get_result(found) == GST_DISCOVERER_OK) {
        const GstClockTime d = gst_discoverer_info_get_duration(found);
        info.durationNs = GST_CLOCK_TIME_IS_VALID(d) ? int64_t(d) : -1;
        GList* audio = gst_discoverer_info_get_audio_streams(found);
        // Only the first audio stream is described; further ones, such as other languages, are
        // ignored.
        if (audio) {
            auto* a = GST_DISCOVERER_AUDIO_INFO(audio->data);
            info.audio = true;
            info.channels = int(gst_discoverer_audio_info_get_channels(a));
            info.rate = int(gst_discoverer_audio_info_get_sample_rate(a));
            info.depth = int(gst_discoverer_audio_info_get_depth(a));
            if (GstCaps* caps = gst_discoverer_stream_info_get_caps(GST_DISCOVERER_STREAM_INFO(a))) {
                const GstStructure* s = gst_caps_get_size(caps) ? gst_caps_get_structure(caps, 0) : nullptr;
                // The structure belongs to the caps, so it and its strings may be used only until
                // the unref below.
                if (s) {
                    info.adpcm = gst_structure_has_name(s, "audio/x-adpcm");
                    if (const gchar* format = gst_structure_get_string(s, "format")) {
                        GstAudioFormat f = gst_audio_format_from_string(format);
                        // A raw sample format names its depth exactly (S24_32LE: 24 bits in 32-bit
                        // samples) and overrides the discoverer's figure; an unknown format leaves
                        // that figure alone.
                        if (f != GST_AUDIO_FORMAT_UNKNOWN)
                            info.depth = GST_AUDIO_FORMAT_INFO_DEPTH(gst_audio_format_get_info(f));
                    }
                }
                gst_caps_unref(caps);
            }
        }
        gst_discoverer_stream_info_list_free(audio);
        GList* video = gst_discoverer_info_get_video_streams(found);
        for (GList* v = video; v; v = v->next) {
            auto* vi = GST_DISCOVERER_VIDEO_INFO(v->data);
            // Cover art in a music file is listed as a video stream holding an image. Skipping it
            // keeps such a file sound only, and a file with nothing but a still picture fails
            // below.
            if (gst_discoverer_video_info_is_image(vi)) continue;
            info.video = true;
            info.width = int(gst_discoverer_video_info_get_width(vi));
            info.height = int(gst_discoverer_video_info_get_height(vi));
            info.fpsNum = int(gst_discoverer_video_info_get_framerate_num(vi));
            info.fpsDen = int(gst_discoverer_video_info_get_framerate_denom(vi));
            // Keeps the denominator usable as a divisor when the stream gives no frame rate.
            if (info.fpsDen <= 0) info.fpsDen = 1;
            break;
        }
        gst_discoverer_stream_info_list_free(video);
        ok = info.audio || info.video;
        if (!ok) error = "the file holds no sound and no video";
        // The size check comes last, so `info` stays filled even though the result is false.
        if (info.width > kMaxPictureSide || info.height > kMaxPictureSide) {
            error = "the video's picture is too large";
            ok = false;
        }
    } else {
        // The general message is set first; the two results below replace it with a plainer
        // reason.
        error = e && e->message ? e->message : "the file could not be read as sound or video";
        if (found && gst_discoverer_info_get_result(found) == GST_DISCOVERER_MISSING_PLUGINS)
            error = "no decoder for this kind of file is installed";
        if (found && gst_discoverer_info_get_result(found) == GST_DISCOVERER_TIMEOUT)
            error = "the file took too long to read";
    }
    g_clear_error(&e);
    if (found) gst_discoverer_info_unref(found);
    g_object_unref(discoverer);
    return ok;
}

struct Playbin::Impl {
    GstElement* playbin = nullptr;
    GstElement* appsink = nullptr;
    // Lets the static callbacks reach the hooks. A Playbin can be neither copied nor moved, so the
    // pointer stays right.
    Playbin* owner = nullptr;
    // Guards `picture` and `havePicture` only, which GStreamer's threads write and Picture reads.
    mutable std::mutex m;
    VideoPicture picture;
    bool havePicture = false;
    // The stream has ended; a rewind is then kept until the next play, so the sinks end their
    // stream whole (an output written to a file is finished) and stay untouched until then.
    std::atomic<bool> ended{false};
    bool rewindPending = false;

    static GstFlowReturn OnSample(GstAppSink* sink, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (GstSample* sample = gst_app_sink_pull_sample(sink)) {
            impl->Keep(sample);
            gst_sample_unref(sample);
        }
        // Called even when Keep turned the sample away, so a listener should compare `serial` to
        // know whether the picture is new.
        if (impl->owner->onFrame) impl->owner->onFrame();
        return GST_FLOW_OK;
    }
    // A paused pipeline hands over its picture as a preroll, not as a sample; this is how a
    // picture appears after Open or a seek without playing.
    static GstFlowReturn OnPreroll(GstAppSink* sink, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        if (GstSample* sample = gst_app_sink_pull_preroll(sink)) {
            impl->Keep(sample);
            gst_sample_unref(sample);
        }
        if (impl->owner->onFrame) impl->owner->onFrame();
        return GST_FLOW_OK;
    }
    void Keep(GstSample* sample) {
        GstVideoInfo vi;
        GstCaps* caps = gst_sample_get_caps(sample);
        GstBuffer* buffer = gst_sample_get_buffer(sample);
        if (!caps || !buffer || !gst_video_info_from_caps(&vi, caps)) return;
        const int w = GST_VIDEO_INFO_WIDTH(&vi), h = GST_VIDEO_INFO_HEIGHT(&vi);
        // A frame that fails a check leaves the previous picture in place.
        if (w <= 0 || h <= 0 || w > kMaxPictureSide || h > kMaxPictureSide) return;
        GstVideoFrame frame;
        if (!gst_video_frame_map(&frame, &vi, buffer, GST_MAP_READ)) return;
        {
            // Locked only for the copy, after the frame is mapped, so a painting thread waits as
            // briefly as possible.
            std::lock_guard lock(m);
            picture.width = w;
            picture.height = h;
            // Rows are stored without padding, whatever the source stride: 1920 x 1080 gives a
            // stride of 7680 and 8,294,400 bytes.
            picture.stride = w * 4;
            picture.bgrx.resize(size_t(w) * 4 * size_t(h));
            const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
            const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
            for (int y = 0; y < h; ++y)
                std::memcpy(&picture.bgrx[size_t(y) * picture.stride], src + int64_t(y) * srcStride, size_t(w) * 4);
            ++picture.serial;
            havePicture = true;
        }
        gst_video_frame_unmap(&frame);
    }
    static GstBusSyncReply OnBus(GstBus*, GstMessage* msg, gpointer self) {
        auto* impl = static_cast<Impl*>(self);
        switch (GST_MESSAGE_TYPE(msg)) {
        case GST_MESSAGE_EOS:
            // Set before the hook runs, so a rewind made in answer to onEnd is already seen as one
            // after the end.
            impl->ended = true;
            if (impl->owner->onEnd) impl->owner->onEnd();
            break;
        case GST_MESSAGE_ERROR: {
            GError* e = nullptr;
            gst_message_parse_error(msg, &e, nullptr);
            const std::string text = e && e->message ? e->message : "the file could not be played";
            g_clear_error(&e);
            if (impl->owner->onError) impl->owner->onError(text);
            break;
        }
        default: break;
        }
        return GST_BUS_DROP;
    }
    // Waits for a state change to settle; false when it failed.
    bool Settle(std::chrono::milliseconds limit = std::chrono::seconds(10)) {
        // Only an outright failure gives false. If the limit passes while the change is still
        // under way, the answer is ASYNC and this returns true.
        GstState state;
        return gst_element_get_state(playbin, &state, nullptr, GstClockTime(limit.count()) * GST_MSECOND) !=
               GST_STATE_CHANGE_FAILURE;
    }
};

Playbin::Playbin() : impl_(std::make_unique<Impl>()) { impl_->owner = this; }

Playbin::~Playbin() { Close(); }

bool Playbin::Open(const std::filesystem::path& path, bool video, std::string& error, const std::string& audioSink) {
    InitOnce();
    // Allows reopening: the old pipeline and its picture are gone before the new one is built, and
    // a failed Open leaves the player closed.
    Close();
    const std::string uri = UriOf(path, error);
    if (uri.empty()) return false;
    GstElement* playbin = gst_element_factory_make("playbin", nullptr);
    if (!playbin) {
        error = "the media player is not installed";
        return false;
    }
    // Turns the new element's floating reference into one we own, which Close gives back.
    impl_->playbin = GST_ELEMENT(gst_object_ref_sink(playbin));
    g_object_set(playbin, "uri", uri.c_str(), nullptr);
    // Sound and pictures only: no subtitles, no visualisation of sounds.
    g_object_set(playbin, "flags", 0x3, nullptr);
    if (GstElement* sink = plat::MakeSoundSink(audioSink)) g_object_set(playbin, "audio-sink", sink, nullptr);
    if (video) {
        GstElement* appsink = gst_element_factory_make("appsink", nullptr);
        GstCaps* want = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGRx", nullptr);
        // When the two-picture queue is full the oldest is dropped, so a slow reader never holds
        // up the decoder.
        g_object_set(appsink, "caps", want, "sync", TRUE, "max-buffers", 2, "drop", TRUE, nullptr);
        gst_caps_unref(want);
        GstAppSinkCallbacks callbacks{};
        callbacks.new_sample = &Impl::OnSample;
        callbacks.new_preroll = &Impl::OnPreroll;
        // The sink and the bus get a bare pointer to the Impl, so the pipeline must be stopped
        // before the Impl is destroyed; the destructor's Close sees to that.
        gst_app_sink_set_callbacks(GST_APP_SINK(appsink), &callbacks, impl_.get(), nullptr);
        impl_->appsink = appsink;
        g_object_set(playbin, "video-sink", appsink, nullptr);
    } else {
        // With no sink set, playbin would choose a video output itself and could open a window.
        g_object_set(playbin, "video-sink", gst_element_factory_make("fakesink", nullptr), nullptr);
    }
    g_signal_connect(playbin, "element-setup", G_CALLBACK(OnElementSetup), nullptr);
    GstBus* bus = gst_element_get_bus(playbin);
    // Installed before the state change, so an error met while opening also reaches onError.
    gst_bus_set_sync_handler(bus, &Impl::OnBus, impl_.get(), nullptr);
    gst_object_unref(bus);
    if (gst_element_set_state(playbin, GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE || !impl_->Settle()) {
        error = "the file could not be opened for playing";
        Close();
        return false;
    }
    return true;
}

bool Playbin::Play() {
    if (!impl_->playbin) return false;
    // The kept rewind has to be carried out first, or playing would resume at the end of the
    // stream.
    if (impl_->rewindPending && !SeekNow(0)) return false;
    return gst_element_set_state(impl_->playbin, GST_STATE_PLAYING) != GST_STATE_CHANGE_FAILURE;
}

bool Playbin::Pause() {
    return impl_->playbin && gst_element_set_state(impl_->playbin, GST_STATE_PAUSED) != GST_STATE_CHANGE_FAILURE;
}

bool Playbin::SeekTo(int64_t ns) {
    if (!impl_->playbin) return false;
    // After the end, SeekTo(0) only marks the rewind, while SeekTo of five seconds seeks at once.
    if (ns <= 0 && impl_->ended) {
        impl_->rewindPending = true;
        return true;
    }
    return SeekNow(ns);
}

bool Playbin::SeekNow(int64_t ns) {
    // Both flags are cleared before the seek: a seek close to the end can bring a new end of
    // stream from another thread at once, and clearing afterwards would lose it.
    impl_->rewindPending = false;
    impl_->ended = false;
    if (!gst_element_seek_simple(impl_->playbin, GST_FORMAT_TIME,
                                 GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), std::max<int64_t>(0, ns)))
        return false;
    return impl_->Settle();
}

bool Playbin::Position(int64_t& ns) const {
    gint64 at = 0;
    // The pipeline still stands at the end while a rewind is kept, so the position the caller
    // asked for is reported instead.
    if (impl_->playbin && impl_->rewindPending) {
        ns = 0;
        return true;
    }
    if (!impl_->playbin || !gst_element_query_position(impl_->playbin, GST_FORMAT_TIME, &at)) return false;
    ns = at;
    return true;
}

void Playbin::SetMute(bool mute) {
    if (impl_->playbin) g_object_set(impl_->playbin, "mute", mute ? TRUE : FALSE, nullptr);
}

void Playbin::Close() {
    if (!impl_->playbin) return;
    // Going to NULL stops the streaming threads and waits for them, so no callback runs during the
    // teardown below. For the same reason Close must not be called from the hooks, which can run
    // on those threads.
    gst_element_set_state(impl_->playbin, GST_STATE_NULL);
    GstBus* bus = gst_element_get_bus(impl_->playbin);
    gst_bus_set_sync_handler(bus, nullptr, nullptr, nullptr);
    gst_object_unref(bus);
    gst_object_unref(impl_->playbin);
    impl_->playbin = nullptr;
    impl_->appsink = nullptr;
    impl_->ended = false;
    impl_->rewindPending = false;
    // Taken only now: holding it while the pipeline stops could deadlock with a thread waiting in
    // Keep.
    std::lock_guard lock(impl_->m);
    impl_->havePicture = false;
    impl_->picture = VideoPicture{};
}

bool Playbin::IsOpen() const { return impl_->playbin != nullptr; }

bool Playbin::Picture(VideoPicture& out) const {
    std::lock_guard lock(impl_->m);
    if (!impl_->havePicture) return false;
    // A full copy, so the caller may paint from it while newer frames arrive or after Close.
    out = impl_->picture;
    return true;
}

}  // namespace plat::media
