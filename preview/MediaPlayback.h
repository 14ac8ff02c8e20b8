// Sounds and videos in the preview, without a display: the player's states (open, playing,
// paused, rewound at the end), the status texts of length, format and position, the position
// slider's arithmetic and the media commands, over an IMediaPlayer (GStreamer in the program, a
// fake in tests) and an IMediaWindow (the view).
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>

#include "preview/PreviewCore.h"

namespace orv::preview {

// What a media file tells about itself before it plays.
struct MediaFacts {
    uint16_t channels = 0;
    bool samples = false;  // the length and positions count samples (ADPCM), not milliseconds
    uint32_t samplesPerSecond = 0;
    uint32_t bitsPerSample = 0;
    uint64_t length = 0;  // in samples or milliseconds, see `samples`
    bool hasVideo = false;
    int width = 0, height = 0;
};

// The playing engine. Times are nanoseconds from the start.
class IMediaPlayer {
public:
    virtual ~IMediaPlayer() = default;
    // Reads the facts of a file (`midi`: a MIDI sequence); false when it is not something the
    // player can play.
    virtual bool ReadInfo(const std::filesystem::path& path, bool midi, MediaFacts& facts, std::string& error) = 0;
    // Opens the file at its start, not playing; false with the reason in `error`.
    virtual bool Open(const std::filesystem::path& path, bool video, std::string& error) = 0;
    virtual bool Play() = 0;
    virtual bool Pause() = 0;
    virtual bool SeekTo(int64_t ns) = 0;
    virtual bool Position(int64_t& ns) = 0;
    virtual void SetAudio(bool on) = 0;
    virtual void Close() = 0;
};

// What the player needs of its window.
class IMediaWindow {
public:
    virtual ~IMediaWindow() = default;
    virtual void SetStatusText(int part, const std::string& text) = 0;
    virtual bool HasSlider() const = 0;
    virtual void SetSliderRange(int minimum, int maximum) = 0;
    virtual void SetSlider(int position) = 0;
    // The media tick: every `ms` milliseconds until killed.
    virtual void StartTick(int ms) = 0;
    virtual void KillTick() = 0;
};

// Part 0 of the status bar: "03:25" or "1234 samples", and for a wave file (code 104) its
// channels, bits and rate ("; stereo/16 bits; 44.10 kHz").
std::string MediaLengthText(const MediaFacts& facts, uint16_t fileType);
// Part 1: "<position> : <length>", in samples ("%lu : %lu") or as minutes.seconds ("02.05").
std::string MediaPositionText(bool samples, uint64_t position, uint64_t length);

// The position slider's scroll codes.
enum class SliderScroll { LineLeft, LineRight, PageLeft, PageRight, ThumbPosition, ThumbTrack, Left, Right, Other };
// The slider's new position for a scroll, or nothing for a code that moves nothing. The page
// step is a tenth of the range (at least 1) and a page moves one further.
std::optional<int> SliderScrollPosition(SliderScroll code, int position, int minimum, int maximum, int thumb);

class MediaSession {
public:
    MediaSession(IMediaPlayer& player, IMediaWindow& window) : player_(player), window_(window) {}
    ~MediaSession();

    // Opens the record's file and starts it: sounds (104, 105) and videos (500). Codes below
    // 104 do nothing and answer true; other codes answer false. The reason of a failure is in
    // Error().
    bool OpenByType(PreviewWindowRecord& rec, bool soundOff);

    bool IsOpen() const { return deviceOpen_; }
    bool IsPlaying() const { return playing_; }
    bool IsPaused() const { return paused_; }
    uint64_t Position() const { return position_; }
    uint64_t Length() const { return length_; }
    const MediaFacts& Facts() const { return facts_; }
    const std::string& Error() const { return error_; }

    bool CanPlay() const { return record_ && !playing_; }
    bool CanPauseOrStop() const;
    // The commands: Play (open, resume or start again), Pause, Stop (rewind and close) and
    // Sound (the new "sound off" state).
    void PlayCommand();
    void PauseCommand();
    void StopCommand();
    void SoundCommand(bool soundOff);

    // The media tick and the end of play (rewound, open, not playing).
    void OnTick();
    void OnEnd();
    // The user moved the slider: ignored while playing.
    void OnSlider(SliderScroll code, int position, int minimum, int maximum, int thumb);

    // Ends play and closes the file.
    void Close();

    // The resume tick in units of 100 ms.
    int speed = 8;

private:
    int OpenAudio();
    bool PlayMedia();
    void Pause();
    void Resume();
    void Rewind();
    void SeekTo(uint64_t position);
    void ReadPosition();
    void ShowPosition();
    void UpdateSlider();
    int64_t ToNs(uint64_t position) const;
    uint64_t FromNs(int64_t ns) const;

    IMediaPlayer& player_;
    IMediaWindow& window_;
    PreviewWindowRecord* record_ = nullptr;
    MediaFacts facts_;
    bool deviceOpen_ = false, playing_ = false, paused_ = false, soundOff_ = false;
    uint64_t length_ = 0, position_ = 0, requested_ = 0;
    double positionScale_ = 1.0;
    std::string error_;
};

}  // namespace orv::preview
