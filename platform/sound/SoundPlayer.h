// Short sounds of the program: a wave file (or a chime of our own) played once through the
// desktop's audio output.
#pragma once

#include <atomic>
#include <chrono>
#include <filesystem>
#include <string>

namespace plat {

// Plays `file` to its end through the audio sink element `sinkName` ("" picks the output that
// ORV_SOUND_SINK describes, else the desktop's). False when the file is not a regular file or not a sound, when there
// is no output, when it did not end within `limit`, or when `stop` turned true on the way.
bool PlaySoundFile(const std::filesystem::path& file, const std::string& sinkName, std::chrono::milliseconds limit,
                   const std::atomic<bool>* stop = nullptr);

// Plays the bytes of a RIFF wave file held in memory, like PlaySoundFile.
bool PlaySoundData(const std::string& wave, const std::string& sinkName, std::chrono::milliseconds limit,
                   const std::atomic<bool>* stop = nullptr);

enum class SoundPlayed { Nothing, File, Chime };

// Plays `file`, or the built-in chime `chimeTone` (see BuiltInChimeWave) when `file` is empty. A
// file that cannot be played (missing, not a regular file, not a sound) plays nothing. Never
// asks or reports anything.
SoundPlayed PlaySoundOrChime(const std::filesystem::path& file, int chimeTone, const std::string& sinkName,
                             std::chrono::milliseconds limit, const std::atomic<bool>* stop = nullptr);

// PlaySoundOrChime on a thread of its own; returns at once. Nothing happens while sounds are
// muted or while another background sound still plays. A sound stops after 20 seconds.
void PlaySoundInBackground(const std::filesystem::path& file, int chimeTone, const std::string& sinkName = {});
// Ends the background sound, if one plays, and waits for its thread. The program's end does
// this as well, so no player thread outlives it.
void StopBackgroundSound();
bool BackgroundSoundPlaying();

// While muted, background sounds are not played. The first state is muted when the environment
// variable ORV_MUTE_SOUNDS is set to anything but "" or "0" (the test runner sets it).
void SetSoundsMuted(bool muted);
bool SoundsMuted();

// A short chime of our own as a RIFF wave file (16-bit mono PCM at 22,050 Hz): `tone` 0 falls
// (the end of a transfer), 1 rises (a connection made).
std::string BuiltInChimeWave(int tone);

}  // namespace plat
