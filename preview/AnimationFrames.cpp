/*
 * Turns one frame of an FLI/FLC animation or a video into an opaque RGBA picture, and remembers
 * which frame the next print of a file should use. Entered numbers count from 1 and are turned
 * into 0-based indexes before a decoder sees them. The print choices sit in one process-wide map
 * behind a mutex: ChoosePrintFrame stores an entry and the Take functions remove it.
 */
#include "preview/AnimationFrames.h"

#include <map>
#include <mutex>

#include "imaging/formats/FliFile.h"
#include "imaging/formats/MappedFile.h"
#include "platform/media/VideoFrameGrab.h"

namespace orv::preview {

int EnteredFrameIndex(int frameNumber, int frameCount) {
    // Negative numbers also give the first frame. Of 10 frames, 10 gives index 9 and 11 gives -1;
    // an empty animation gives -1 for any number.
    const int index = frameNumber <= 1 ? 0 : frameNumber - 1;
    return index < frameCount ? index : -1;
}

std::optional<RgbaImage> FliFramePicture(std::span<const uint8_t> bytes, int frameNumber) {
    std::optional<img::FliDecoder> fli = img::FliDecoder::Open(bytes);
    if (!fli) return std::nullopt;
    const int index = EnteredFrameIndex(frameNumber, fli->Header().frames);
    if (index < 0 || !fli->SeekTo(index)) return std::nullopt;
    RgbaImage out;
    out.width = fli->Header().width;
    out.height = fli->Header().height;
    const std::vector<uint8_t> rgb = fli->Rgb();
    out.pixels.resize(size_t(out.width) * size_t(out.height) * 4);
    for (size_t i = 0, n = size_t(out.width) * size_t(out.height); i < n; ++i) {
        out.pixels[4 * i] = rgb[3 * i];
        out.pixels[4 * i + 1] = rgb[3 * i + 1];
        out.pixels[4 * i + 2] = rgb[3 * i + 2];
        out.pixels[4 * i + 3] = 255;
    }
    return out;
}

std::optional<RgbaImage> FliFramePictureOfFile(const std::filesystem::path& path, int frameNumber) {
    img::MappedFile f;
    if (!f.Open(path)) return std::nullopt;
    // The mapping ends with this function, which is fine because the picture holds its own pixels.
    return FliFramePicture(f.Bytes(), frameNumber);
}

std::optional<RgbaImage> VideoFramePictureOfFile(const std::filesystem::path& path, int frameNumber, std::string* error,
                                                 int* frameCount) {
    std::optional<plat::media::VideoFrameBgr> frame = plat::media::GrabVideoFrame(
        path, frameNumber <= 1 ? 0 : frameNumber - 1, nullptr, std::chrono::seconds(10), error);
    if (!frame) return std::nullopt;
    // Set before the buffer check below, so a caller can get the count without a picture. When the
    // grab itself fails, it is left untouched.
    if (frameCount) *frameCount = frame->frameCount;
    RgbaImage out;
    out.width = frame->width;
    out.height = frame->height;
    const size_t count = size_t(out.width) * size_t(out.height);
    if (frame->bgr.size() < count * 3) return std::nullopt;
    out.pixels.resize(count * 4);
    for (size_t i = 0; i < count; ++i) {
        // The grabbed frame is in blue, green, red order, so the first and third bytes swap
        // places.
        out.pixels[4 * i] = frame->bgr[3 * i + 2];
        out.pixels[4 * i + 1] = frame->bgr[3 * i + 1];
        out.pixels[4 * i + 2] = frame->bgr[3 * i];
        out.pixels[4 * i + 3] = 255;
    }
    return out;
}

namespace {
std::mutex& PrintFramesMutex() {
    static std::mutex m;
    return m;
}
// Use only while holding PrintFramesMutex. The key is the path as given: a relative and an
// absolute path to one file are separate entries.
std::map<std::filesystem::path, int>& PrintFrames() {
    static std::map<std::filesystem::path, int> frames;
    return frames;
}
}  // namespace

void ChoosePrintFrame(const std::filesystem::path& path, int frameNumber) {
    std::lock_guard lock(PrintFramesMutex());
    // A later choice for the same path replaces one not yet taken.
    PrintFrames()[path] = frameNumber;
}

// Finding and erasing happen under one lock, so two jobs cannot both take the same choice.
std::optional<int> TakeChosenPrintFrame(const std::filesystem::path& path) {
    std::lock_guard lock(PrintFramesMutex());
    auto it = PrintFrames().find(path);
    if (it == PrintFrames().end()) return std::nullopt;
    // Copied first, since erasing makes the iterator invalid.
    const int n = it->second;
    PrintFrames().erase(it);
    return n;
}

int TakePrintFrame(const std::filesystem::path& path) { return TakeChosenPrintFrame(path).value_or(1); }

}  // namespace orv::preview
