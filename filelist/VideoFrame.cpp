#include "filelist/VideoFrame.h"

#include <gst/app/gstappsink.h>
#include <gst/gst.h>
#include <gst/video/video.h>

#include <cstring>
#include <mutex>

namespace orv {

namespace {

// The largest frame taken (a 16K picture); bigger caps are refused before any copy.
constexpr int kMaxFrameSide = 16384;

void InitOnce() {
    static std::once_flag once;
    std::call_once(once, [] { gst_init(nullptr, nullptr); });
}

// Links the decoder's video pad to the converter once the decoder knows its streams.
void OnPadAdded(GstElement*, GstPad* pad, gpointer convert) {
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

struct Unref {
    void operator()(GstElement* e) const {
        gst_element_set_state(e, GST_STATE_NULL);
        gst_object_unref(e);
    }
};

img::PackedDib FrameToDib(GstSample* sample, std::string* error) {
    GstVideoInfo info;
    GstCaps* caps = gst_sample_get_caps(sample);
    GstBuffer* buffer = gst_sample_get_buffer(sample);
    if (!caps || !buffer || !gst_video_info_from_caps(&info, caps)) {
        if (error) *error = "the decoder gave no picture";
        return {};
    }
    const int w = GST_VIDEO_INFO_WIDTH(&info), h = GST_VIDEO_INFO_HEIGHT(&info);
    if (w <= 0 || h <= 0 || w > kMaxFrameSide || h > kMaxFrameSide) {
        if (error) *error = "the video's frame size is out of range";
        return {};
    }
    GstVideoFrame frame;
    if (!gst_video_frame_map(&frame, &info, buffer, GST_MAP_READ)) {
        if (error) *error = "the frame could not be read";
        return {};
    }
    img::PackedDib dib = img::CreateEmptyDib(w, h, 24, false);
    if (!dib.IsNull()) {
        const auto* src = static_cast<const uint8_t*>(GST_VIDEO_FRAME_PLANE_DATA(&frame, 0));
        const int srcStride = GST_VIDEO_FRAME_PLANE_STRIDE(&frame, 0);
        uint8_t* dst = img::FindDibPixels(dib.Data());
        const int64_t dstStride = img::DibStride(w, 24);
        // The frame comes top-down in BGR order; the DIB is bottom-up.
        for (int y = 0; y < h; ++y)
            std::memcpy(dst + (h - 1 - y) * dstStride, src + int64_t(y) * srcStride, size_t(w) * 3);
    } else if (error) {
        *error = "out of memory";
    }
    gst_video_frame_unmap(&frame);
    return dib;
}

}  // namespace

img::PackedDib GrabFirstVideoFrame(const std::filesystem::path& path, const std::atomic<bool>* keepGoing,
                                   std::chrono::milliseconds timeLimit, std::string* error) {
    InitOnce();
    auto fail = [&](const char* why) {
        if (error) *error = why;
        return img::PackedDib();
    };
    std::unique_ptr<GstElement, Unref> pipeline(gst_pipeline_new(nullptr));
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
    g_signal_connect(decode, "pad-added", G_CALLBACK(OnPadAdded), convert);

    // Paused is enough: the sink holds the first frame as its preroll.
    if (gst_element_set_state(pipeline.get(), GST_STATE_PAUSED) == GST_STATE_CHANGE_FAILURE)
        return fail("the file could not be opened as a video");
    GstBus* bus = gst_element_get_bus(pipeline.get());
    const auto until = std::chrono::steady_clock::now() + timeLimit;
    GstSample* sample = nullptr;
    const char* why = "the video took too long to decode";
    while (std::chrono::steady_clock::now() < until) {
        if (keepGoing && !keepGoing->load(std::memory_order_relaxed)) {
            why = "stopped";
            break;
        }
        sample = gst_app_sink_try_pull_preroll(GST_APP_SINK(sink), 50 * GST_MSECOND);
        if (sample) break;
        if (GstMessage* m = gst_bus_pop_filtered(bus, GstMessageType(GST_MESSAGE_ERROR | GST_MESSAGE_EOS))) {
            why = GST_MESSAGE_TYPE(m) == GST_MESSAGE_EOS ? "the file holds no video picture"
                                                         : "the file could not be decoded as a video";
            gst_message_unref(m);
            break;
        }
        // Without a video stream the decoder ends with no pad linked and no preroll.
        if (gst_app_sink_is_eos(GST_APP_SINK(sink))) {
            why = "the file holds no video picture";
            break;
        }
    }
    gst_object_unref(bus);
    if (!sample) return fail(why);
    img::PackedDib dib = FrameToDib(sample, error);
    gst_sample_unref(sample);
    return dib;
}

}  // namespace orv
