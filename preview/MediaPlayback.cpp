/*
 * Runs one sound or video through its life: OpenByType reads the facts, opens the player and
 * starts it, the commands and slider steer it, and Close releases it. The flags deviceOpen_,
 * playing_ and paused_ decide what each command does, and the record's own flags are kept in step
 * with them. Open but neither playing nor paused means rewound or moved by a seek. While playing,
 * the window's tick calls OnTick, which copies the player's position into the status text and
 * slider. Positions stay in the file's own unit, samples or milliseconds, and become nanoseconds
 * only at the player.
 */
#include "preview/MediaPlayback.h"

#include <algorithm>
#include <cstdio>

#include "common/ResourceText.h"

namespace orv::preview {

namespace {

constexpr unsigned kTextSamples = 132;       // "%lu samples"
constexpr unsigned kTextMonoFormat = 133;    // "; mono/%u bits; %.2f kHz"
constexpr unsigned kTextStereoFormat = 134;  // "; stereo/%u bits; %.2f kHz"

// The loaded text is itself the printf pattern, so a replacement string must keep the fallback's
// conversions in the same order and types. Results over 159 characters are cut.
template <typename... Args>
std::string Format(unsigned id, const char* fallback, Args... args) {
    std::string pattern = LoadResourceText(id);
    if (pattern.empty()) pattern = fallback;
    char buf[160];
    std::snprintf(buf, sizeof buf, pattern.c_str(), args...);
    return buf;
}

// Part seconds are dropped and minutes do not roll over into hours: 3725999 ms is 3725 s, shown as
// 62 and 05. The pattern must take two unsigned long long values.
std::string MinutesSeconds(uint64_t ms, const char* pattern) {
    const uint64_t seconds = ms / 1000;
    char buf[48];
    std::snprintf(buf, sizeof buf, pattern, static_cast<unsigned long long>(seconds / 60),
                  static_cast<unsigned long long>(seconds % 60));
    return buf;
}

}  // namespace

std::string MediaLengthText(const MediaFacts& facts, uint16_t fileType) {
    std::string text = facts.samples ? Format(kTextSamples, "%lu samples", static_cast<unsigned long>(facts.length))
                                     : MinutesSeconds(facts.length, "%02llu:%02llu");
    if (fileType == 104)
        text += facts.channels == 1 ? Format(kTextMonoFormat, "; mono/%u bits; %.2f kHz", facts.bitsPerSample,
                                             facts.samplesPerSecond / 1000.0)
                                    : Format(kTextStereoFormat, "; stereo/%u bits; %.2f kHz", facts.bitsPerSample,
                                             facts.samplesPerSecond / 1000.0);
    return text;
}

std::string MediaPositionText(bool samples, uint64_t position, uint64_t length) {
    if (samples) {
        char buf[64];
        std::snprintf(buf, sizeof buf, "%llu : %llu", static_cast<unsigned long long>(position),
                      static_cast<unsigned long long>(length));
        return buf;
    }
    return MinutesSeconds(position, "%02llu.%02llu") + " : " + MinutesSeconds(length, "%02llu.%02llu");
}

std::optional<int> SliderScrollPosition(SliderScroll code, int position, int minimum, int maximum, int thumb) {
    // With a range of 0 to 100 the page is 10, so PageRight takes 50 to 61 and 95 to 100. A range
    // below 10 divides to 0, which is raised to 1.
    const int page = std::max(1, (maximum - minimum) / 10);
    switch (code) {
    case SliderScroll::LineLeft: return std::max(minimum, position - 1);
    case SliderScroll::LineRight: return std::min(maximum, position + 1);
    case SliderScroll::PageLeft: return std::max(minimum, position - page - 1);
    case SliderScroll::PageRight: return std::min(maximum, position + page + 1);
    case SliderScroll::ThumbPosition:
    case SliderScroll::ThumbTrack: return thumb;
    case SliderScroll::Left: return minimum;
    case SliderScroll::Right: return maximum;
    default: return std::nullopt;
    }
}

MediaSession::~MediaSession() { Close(); }

// The record is kept by pointer and written to by later calls, so it must outlive the open
// session.
bool MediaSession::OpenByType(PreviewWindowRecord& rec, bool soundOff) {
    record_ = &rec;
    soundOff_ = soundOff;
    const uint16_t code = rec.fileType;
    if (code != 104 && code != 105 && code != 500) return code < 104;
    if (OpenAudio() != 0) return false;
    return PlayMedia();
}

// Gives 0 when open, 1 when the facts cannot be read and 2 when the player cannot open the file.
// The length text is set before the open, so it stays visible after a 2.
int MediaSession::OpenAudio() {
    PreviewWindowRecord& rec = *record_;
    error_.clear();
    facts_ = MediaFacts{};
    if (!player_.ReadInfo(rec.path, rec.fileType == 105, facts_, error_)) return 1;
    // A video shows its length alone; the wave format belongs to wave files.
    window_.SetStatusText(0, MediaLengthText(facts_, rec.fileType));
    length_ = facts_.length;
    // Turns a position into slider units of 0 to 100. An unknown length of 0 takes 1.0, because
    // OnSlider divides by this value.
    positionScale_ = length_ ? 100.0 / double(length_) : 1.0;
    // The record's field has 32 bits, so longer lengths are capped there; length_ keeps the full
    // value.
    rec.length = int32_t(std::min<uint64_t>(length_, INT32_MAX));
    rec.positionScale = float(positionScale_);
    if (window_.HasSlider()) window_.SetSliderRange(0, 100);
    if (!player_.Open(rec.path, rec.fileType == 500 && facts_.hasVideo, error_)) return 2;
    deviceOpen_ = true;
    rec.deviceOpen = true;
    position_ = 0;
    // Muting comes after the open but before PlayMedia, so nothing is heard with the sound off.
    if (soundOff_) player_.SetAudio(false);
    return 0;
}

// A failed start closes the player again, so the next PlayCommand takes the path that opens the
// file anew.
bool MediaSession::PlayMedia() {
    if (!player_.Play()) {
        player_.Close();
        deviceOpen_ = false;
        if (record_) record_->deviceOpen = false;
        if (error_.empty()) error_ = "the file could not be played";
        return false;
    }
    playing_ = true;
    paused_ = false;
    if (record_) record_->playing = true;
    window_.StartTick(100);
    return true;
}

// Does nothing unless playing, so a rewound file is not marked as paused.
void MediaSession::Pause() {
    if (!playing_) return;
    playing_ = false;
    paused_ = true;
    if (record_) record_->playing = false;
    player_.Pause();
    window_.KillTick();
}

void MediaSession::Resume() {
    paused_ = false;
    playing_ = true;
    if (record_) record_->playing = true;
    player_.Play();
    // The default speed of 8 gives a tick of 800 ms, and a speed of 0 or less still gives 100 ms.
    window_.StartTick(std::max(1, speed) * 100);
}

// Leaves the file open and clears paused_, which Pause may just have set, so that PlayCommand
// starts it with PlayMedia and not Resume.
void MediaSession::Rewind() {
    if (!deviceOpen_) return;
    if (playing_) Pause();
    player_.SeekTo(0);
    paused_ = false;
    position_ = 0;
    if (window_.HasSlider()) {
        requested_ = 0;
        window_.SetSlider(0);
    }
}

void MediaSession::SeekTo(uint64_t position) {
    if (!deviceOpen_) return;
    if (playing_) Pause();
    // If the player refuses the seek, the old position and the paused state stay.
    if (player_.SeekTo(ToNs(position))) {
        paused_ = false;
        position_ = position;
    }
}

void MediaSession::ReadPosition() {
    int64_t ns = 0;
    // A failed query keeps the last position. The cap at the length applies only when the length
    // is known.
    if (deviceOpen_ && player_.Position(ns)) position_ = std::min(FromNs(ns), length_ ? length_ : FromNs(ns));
}

void MediaSession::ShowPosition() { window_.SetStatusText(1, MediaPositionText(facts_.samples, position_, length_)); }

void MediaSession::UpdateSlider() {
    if (!window_.HasSlider()) return;
    requested_ = position_;
    // The fraction is cut off: 51000 of 200000 ms is 25.5 and puts the slider at 25.
    window_.SetSlider(int(double(position_) * positionScale_));
}

// 22050 samples at 44100 a second become 500000000 ns. A rate of 0 gives the start instead of a
// division by zero.
int64_t MediaSession::ToNs(uint64_t position) const {
    if (facts_.samples) return facts_.samplesPerSecond ? int64_t(position * 1000000000.0 / facts_.samplesPerSecond) : 0;
    return int64_t(position) * 1000000;
}

uint64_t MediaSession::FromNs(int64_t ns) const {
    if (ns < 0) return 0;
    if (facts_.samples) return uint64_t(double(ns) * facts_.samplesPerSecond / 1e9);
    return uint64_t(ns / 1000000);
}

bool MediaSession::CanPauseOrStop() const {
    if (!record_ || !playing_) return false;
    const uint16_t code = record_->fileType;
    return (code >= 100 && code <= 199) || code == 500;
}

// A closed file is opened again from the kept record, a paused one goes on where it stopped, and a
// rewound one is started afresh.
void MediaSession::PlayCommand() {
    if (!record_ || playing_) return;
    if (!deviceOpen_) {
        OpenByType(*record_, soundOff_);
    } else if (paused_) {
        Resume();
    } else if (record_->fileType > 103) {
        PlayMedia();
    }
}

void MediaSession::PauseCommand() {
    Pause();
    ReadPosition();
    ShowPosition();
    UpdateSlider();
}

void MediaSession::StopCommand() {
    // Rewind must come before Close, since it ignores a closed file. The text and slider then show
    // the start.
    Rewind();
    ShowPosition();
    UpdateSlider();
    Close();
}

void MediaSession::SoundCommand(bool soundOff) {
    // Remembered even with no file open; OpenAudio applies it at the next open.
    soundOff_ = soundOff;
    if (deviceOpen_) player_.SetAudio(!soundOff);
}

void MediaSession::OnTick() {
    // Starts an open file that is not playing, so Pause, OnEnd and Close must kill the tick or
    // this would restart what they stopped.
    if (deviceOpen_ && !playing_) PlayMedia();
    ReadPosition();
    ShowPosition();
    UpdateSlider();
}

void MediaSession::OnEnd() {
    window_.KillTick();
    // The end position is shown before Rewind sets it to 0, so the status text keeps the end while
    // the slider returns to the start.
    ReadPosition();
    ShowPosition();
    if (window_.HasSlider()) window_.SetSlider(int(double(position_) * positionScale_));
    if (deviceOpen_ && playing_) {
        Rewind();
        paused_ = false;
    }
}

void MediaSession::OnSlider(SliderScroll code, int position, int minimum, int maximum, int thumb) {
    if (playing_) return;
    const std::optional<int> to = SliderScrollPosition(code, position, minimum, maximum, thumb);
    if (!to) return;
    window_.SetSlider(*to);
    // The reverse of UpdateSlider: 50 on a file of 200000 ms is about 100000 ms. The lower bound
    // keeps a negative value out of the unsigned conversion.
    requested_ = uint64_t(std::max(0.0, double(*to) / positionScale_));
    if (!deviceOpen_) return;
    SeekTo(std::min(requested_, length_ ? length_ : requested_));
    ShowPosition();
}

void MediaSession::Close() {
    if (!deviceOpen_) return;
    // Clearing deviceOpen_ makes a second Close, such as the destructor's, do nothing. record_
    // stays set so that PlayCommand can reopen the file.
    deviceOpen_ = playing_ = paused_ = false;
    if (record_) record_->deviceOpen = record_->playing = false;
    player_.Close();
    window_.KillTick();
}

}  // namespace orv::preview
