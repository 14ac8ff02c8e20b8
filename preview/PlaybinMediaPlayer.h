// The preview's media player over the program's GStreamer playbin.
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "platform/media/MediaPlayer.h"
#include "preview/MediaPlayback.h"

namespace orv::preview {

class PlaybinMediaPlayer : public IMediaPlayer {
public:
    // `audioSink` as for the program's short sounds ("" is the desktop's or ORV_SOUND_SINK's).
    explicit PlaybinMediaPlayer(std::string audioSink = {}) : audioSink_(std::move(audioSink)) {}

    bool ReadInfo(const std::filesystem::path& path, bool midi, MediaFacts& facts, std::string& error) override;
    bool Open(const std::filesystem::path& path, bool video, std::string& error) override;
    bool Play() override { return playbin_.Play(); }
    bool Pause() override { return playbin_.Pause(); }
    bool SeekTo(int64_t ns) override { return playbin_.SeekTo(ns); }
    bool Position(int64_t& ns) override { return playbin_.Position(ns); }
    void SetAudio(bool on) override { playbin_.SetMute(!on); }
    void Close() override { playbin_.Close(); }

    // The engine, for its events and pictures.
    plat::media::Playbin& Engine() { return playbin_; }

private:
    std::string audioSink_;
    plat::media::Playbin playbin_;
};

// The facts the preview shows for what the discoverer read: ADPCM counts in samples (16 bits
// a sample), everything else in milliseconds; a MIDI sequence has one channel.
MediaFacts MediaFactsOf(const plat::media::MediaFileInfo& info, bool midi);

// The samples of an ADPCM wave file: its "fact" chunk's count, else the data's blocks times the
// samples a block holds (the last block counted by its bytes). Nothing for a file that is not
// such a wave file.
std::optional<uint64_t> AdpcmWaveSamples(const std::filesystem::path& path);

}  // namespace orv::preview
