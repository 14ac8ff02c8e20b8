// The program's two notification sounds: the FTP client's connect and end-of-queue sounds, each
// the user's own wave file or one of the program's built-in chimes.
#pragma once

namespace orv {

struct FtpOptions;

// The built-in wave resources.
inline constexpr int kEndSoundWave = 362;      // the end of a transfer queue
inline constexpr int kConnectSoundWave = 364;  // a connection made

// Starts the built-in wave `id` in the background and returns at once; false when there is no
// such wave. Sounds play one at a time: one due while another plays is dropped.
bool PlayWaveResource(int id);

// "Connect Sound" off: nothing. Otherwise the file "Connect Sound Wave" names, or the built-in
// connect chime when it names none; a named file that cannot be played stays silent. The sound
// plays in the background, at most 20 seconds.
void PlayConnectSound(const FtpOptions& options);
// The same with "End Sound", "End Sound Wave" and the end chime.
void PlayEndSound(const FtpOptions& options);

}  // namespace orv
