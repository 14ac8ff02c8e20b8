// Short sounds of the program: a wave file played once through the desktop's audio output.
#pragma once

#include <chrono>
#include <filesystem>
#include <string>

namespace plat {

// Plays `file` to its end through the audio sink element `sinkName` ("" picks the desktop's
// output). False when the file is not a regular file or not a sound, when there is no output,
// or when it did not end within `limit`.
bool PlaySoundFile(const std::filesystem::path& file, const std::string& sinkName, std::chrono::milliseconds limit);

// Plays `file` once on a thread of its own and returns at once; a sound still playing makes this
// one do nothing. Nothing is reported.
void PlaySoundFileInBackground(const std::filesystem::path& file);

// A short chime of our own as a RIFF wave file (16-bit mono PCM at 22,050 Hz): `tone` 0 falls
// (the end of a transfer), 1 rises (a connection made).
std::string BuiltInChimeWave(int tone);

}  // namespace plat
