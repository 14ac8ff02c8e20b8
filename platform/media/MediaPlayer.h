// Sounds and videos through GStreamer: the facts of a media file (length, channels, rate,
// depth, picture size) read by the discoverer, and a player of our own (a playbin whose sound
// goes to the program's audio output and whose pictures go to an app sink the view paints).
// The path is an element property, never parsed as pipeline text.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace plat::media {

struct MediaFileInfo {
    int64_t durationNs = -1;  // -1: unknown
    bool audio = false, video = false;
    int channels = 0, rate = 0, depth = 0;
    bool adpcm = false;  // a Microsoft or IMA ADPCM wave
    int width = 0, height = 0;
    int fpsNum = 0, fpsDen = 1;
};

// Reads the file's streams; false with the reason in `error` for a file GStreamer cannot
// read (or that held no audio or video stream).
bool DiscoverMediaFile(const std::filesystem::path& path, MediaFileInfo& info, std::string& error,
                       std::chrono::milliseconds timeout = std::chrono::seconds(10));

// A picture of the video in 32-bit BGRx rows, top-down.
struct VideoPicture {
    int width = 0, height = 0, stride = 0;
    std::vector<uint8_t> bgrx;
    uint64_t serial = 0;  // counts the pictures shown since Open
};

class Playbin {
public:
    Playbin();
    ~Playbin();
    Playbin(const Playbin&) = delete;
    Playbin& operator=(const Playbin&) = delete;

    // Called on GStreamer's threads: the end of the file, an error, a new picture.
    std::function<void()> onEnd;
    std::function<void(const std::string&)> onError;
    std::function<void()> onFrame;

    // Opens the file paused at its start (the first picture ready); false with the reason.
    // `audioSink` as for the program's short sounds ("" is the desktop's or ORV_SOUND_SINK's).
    bool Open(const std::filesystem::path& path, bool video, std::string& error, const std::string& audioSink = {});
    bool Play();
    bool Pause();
    // An accurate seek; waits until the picture there is ready. A rewind after the end waits for
    // the next Play.
    bool SeekTo(int64_t ns);
    bool Position(int64_t& ns) const;
    void SetMute(bool mute);
    void Close();
    bool IsOpen() const;
    // The latest picture; false while there is none.
    bool Picture(VideoPicture& out) const;

private:
    bool SeekNow(int64_t ns);
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

}  // namespace plat::media
