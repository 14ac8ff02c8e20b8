#include "platform/media/VideoFrameGrab.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <mutex>
#include <thread>

namespace plat::media {

namespace {

// The largest frame taken (a 16K side, 64 megapixels: an 8K video's frame is 33): caps that
// claim more are refused while the decoders are chosen, before a frame is decoded.
constexpr int kMaxGrabSide = 16384;
constexpr int64_t kMaxGrabPixels = int64_t(1) << 26;

// What the decoder choice saw of the streams, read by the grab's loop.
struct GrabWatch {
    std::atomic<bool> refused{false};  // a stream beyond the frame bounds, or a still picture
    std::atomic<bool> picture{false};
};

// Called for every stream decodebin finds, before it plugs a decoder for it: a stream whose
// caps claim a frame beyond the bounds, and a still picture (image/... without a frame rate: a
// picture named as a video is read by the image library's gate, never by a video decoder), get
// no decoder.
gboolean ContinueAutoplug(GstElement*, GstPad*, GstCaps* caps, gpointer data) {
    GrabWatch* watch = static_cast<std::shared_ptr<GrabWatch>*>(data)->get();
    for (guint i = 0; caps && i < gst_caps_get_size(caps); ++i) {
        const GstStructure* s = gst_caps_get_structure(caps, i);
        // (Motion JPEG streams of a container are image/jpeg too, with the stream's frame rate.)
        if (g_str_has_prefix(gst_structure_get_name(s), "image/") && !gst_structure_has_field(s, "framerate")) {
            watch->picture = true;
            watch->refused = true;
            return FALSE;
        }
        int w = 0, h = 0;
        if (gst_structure_get_int(s, "width", &w) && gst_structure_get_int(s, "height", &h) &&
            (w <= 0 || h <= 0 || w > kMaxGrabSide || h > kMaxGrabSide || int64_t(w) * h > kMaxGrabPixels)) {
            watch->refused = true;
            return FALSE;
        }
    }
    return TRUE;
}

void InitGstForGrab() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Links the decoder's video pad to the converter once the decoder knows its streams.
void LinkVideoPad(GstElement*, GstPad* pad, gpointer convert) {
    GstPad* sink = gst_element_get_static_pad(GST_ELEMENT(convert), "sink");
    if (!gst_pad_is_linked(sink)) {
        GstCaps* caps = gst_pad_get_current_caps(pad);
        if (!caps) caps = gst_pad_query_caps(pad, nullptr);
        const GstStructure* s = caps && gst_caps_get_size(caps) > 0 ? gst_caps_get_structure(caps, 0) : nullptr;
        if (s && g_str_has_prefix(gst_structure_get_name(s), "video/")) gst_pad_link(pad, sink);
        if (caps) gst_caps_unref(caps);
    }
    gst_object_unref(sink);
}

// Ends a pipeline. A decoder that is still inside a frame when the grab gives up (its time
// ran out, or it was stopped) is waited for on a thread of its own: the caller's time limit
// holds while the decoder finishes.
struct PipelineUnref {
    bool* detach = nullptr;
    void operator()(GstElement* e) const {
        if (detach && *detach) {
            std::thread([e] {
                gst_element_set_state(e, GST_STATE_NULL);
                gst_object_unref(e);
            }).detach();
            return;
        }
        gst_element_set_state(e, GST_STATE_NULL);
        gst_object_unref(e);
    }
};

bool CopyFrame(GstSample* sample, VideoFrameBgr& out, int* fpsNum, int* fpsDen, std::string& why) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        why = "the decoder gave no picture";
        return false;
    }
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    if (w <= 0 || h <= 0 || w > kMaxGrabSide || h > kMaxGrabSide) {
        why = "the video's frame size is out of range";
        return false;
    }
    if (fpsNum) *fpsNum = GST_VIDEO_INFO_FPS_N(&info);
    if (fpsDen) *fpsDen = GST_VIDEO_INFO_FPS_D(&info);
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        why = "the frame could not be read";
        return false;
    }
    out.width = w;
    out.height = h;
    out.bgr.resize(size_t(w) * size_t(h) * 3);
    const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
    const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
    for (int y = 0; y < h; ++y)
        std::memcpy(&out.bgr[size_t(y) * size_t(w) * 3], src + int64_t(y) * srcStride, size_t(w) * 3);
    gst_video_frame_unmap(&frame);
    return true;
}

}  // namespace

int ClampVideoFrame(int frame, int frameCount) {
    if (frame < 0) return 0;
    return frameCount > 0 ? std::min(frame, frameCount - 1) : frame;
}

int64_t VideoFrameTimeNs(int frame, int fpsNum, int fpsDen) {
    if (frame <= 0 || fpsNum <= 0 || fpsDen <= 0) return 0;
    return int64_t(gst_util_uint64_scale(uint64_t(frame) * 2 + 1, uint64_t(fpsDen) * GST_SECOND, uint64_t(fpsNum) * 2));
}

std::optional<VideoFrameBgr> GrabVideoFrame(const std::filesystem::path& path, int frame,
                                            const std::atomic<bool>* keepGoing, std::chrono::milliseconds timeLimit,
                                            std::string* error) {
    InitGstForGrab();
    auto fail = [&](const char* why) -> std::optional<VideoFrameBgr> {
        if (error) *error = why;
        return std::nullopt;
    };
    bool detach = false;
    std::unique_ptr<GstElement, PipelineUnref> pipeline(gst_pipeline_new(nullptr), PipelineUnref{&detach});
    auto watch = std::make_shared<GrabWatch>();
    GstElement* source = gst_element_factory_make("filesrc", nullptr);
    GstElement* decode = gst_element_factory_make("decodebin", nullptr);
    GstElement* convert = gst_element_factory_make("videoconvert", nullptr);
    GstElement* sink = gst_element_factory_make("appsink", nullptr);
    if (!pipeline || !source || !decode || !convert || !sink) {
        for (GstElement* e : {source, decode, convert, sink})
            if (e) gst_object_unref(e);
        return fail("the video decoder is not installed");
    }
    gst_bin_add_many(GST_BIN(pipeline.get()), source, decode, convert, sink, nullptr);
    g_object_set(source, "location", path.c_str(), nullptr);
    GstCaps* want = gst_caps_new_simple("video/x-raw", "format", G_TYPE_STRING, "BGR", nullptr);
    g_object_set(sink, "caps", want, "sync", FALSE, "max-buffers", 1, "drop", TRUE, nullptr);
    gst_caps_unref(want);
    if (!gst_element_link(source, decode) || !gst_element_link(convert, sink))
        return fail("the decoder could not be set up");
    g_signal_connect(decode, "pad-added", G_CALLBACK(LinkVideoPad), convert);
    // The watch lives as long as the decoder may call: until the pipeline is gone.
    g_signal_connect_data(
        decode, "autoplug-continue", G_CALLBACK(ContinueAutoplug), new std::shared_ptr<GrabWatch>(watch),
        [](gpointer data, GClosure*) { delete static_cast<std::shared_ptr<GrabWatch>*>(data); }, GConnectFlags(0));

    // Paused is enough: the sink holds the picture as its preroll.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return fail("the file could not be opened as a video");
    GstBus* bus = gst_element_get_bus(pipeline.get());
    const auto until = std::chrono::steady_clock::now() + timeLimit;
    // Waits for the preroll picture; null with the reason.
    auto preroll = [&](const char*& why) -> GstSample* {
        why = "the video took too long to decode";
        while (std::chrono::steady_clock::now() < until) {
            if (keepGoing && !keepGoing->load(std::memory_order_relaxed)) {
                why = "stopped";
                detach = true;
                return nullptr;
            }
            if (watch->refused) {
                why = watch->picture ? "the file is a picture, not a video" : "the video's frame size is out of range";
                detach = true;
                return nullptr;
            }
            if (GstSample* sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 50 * GST_MSECOND)) return sample;
            if (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
                why = GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS ? "the file holds no video picture"
                                                             : "the file could not be decoded as a video";
                // (A stream refused above ends the pipeline with an error of its own.)
                if (watch->refused)
                    why = watch->picture ? "the file is a picture, not a video"
                                         : "the video's frame size is out of range";
                gst_message_unref(m);
                return nullptr;
            }
            // Without a video stream the decoder ends with no pad linked and no preroll.
            if (gst_app_sink_is_eos(GST_APP_SINK(sink))) {
                why = "the file holds no video picture";
                return nullptr;
            }
        }
        detach = true;  // a decoder inside a frame past the time limit is not waited for
        return nullptr;
    };
    const char* why = nullptr;
    GstSample* sample = preroll(why);
    VideoFrameBgr out;
    int fpsNum = 0, fpsDen = 1;
    std::string copyError;
    bool ok = sample && CopyFrame(sample, out, &fpsNum, &fpsDen, copyError);
    if (sample) gst_sample_unref(sample);
    if (ok) {
        gint64 duration = -1;
        if (fpsNum > 0 && fpsDen > 0 && gst_element_query_duration(pipeline.get(), GST_FORMAT_TIME, &duration) &&
            duration > 0)
            out.frameCount = int(std::min<uint64_t>(
                gst_util_uint64_scale_round(uint64_t(duration), uint64_t(fpsNum), uint64_t(fpsDen) * GST_SECOND),
                uint64_t(INT32_MAX)));
        out.index = ClampVideoFrame(frame, out.frameCount);
        if (out.index > 0) {
            // An accurate seek, then the picture there as the new preroll.
            const int64_t at = VideoFrameTimeNs(out.index, fpsNum, fpsDen);
            if (fpsNum <= 0 ||
                !gst_element_seek_simple(pipeline.get(), GST_FORMAT_TIME,
                                         GstSeekFlags(GST_SEEK_FLAG_FLUSH | GST_SEEK_FLAG_ACCURATE), at)) {
                ok = false;
                why = "the video cannot seek to that frame";
            } else if ((sample = preroll(why))) {
                ok = CopyFrame(sample, out, nullptr, nullptr, copyError);
                gst_sample_unref(sample);
            } else {
                ok = false;
            }
        }
    }
    gst_object_unref(bus);
    if (!ok) return fail(!copyError.empty() ? copyError.c_str() : why);
    return out;
}

}  // namespace plat::media
