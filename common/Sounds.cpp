/*
 * Turns a sound setting into background playback: a named wave file or a built-in chime is handed
 * to the sound player, and nothing here waits for it to end.
 */
#include "common/Sounds.h"

#include <string>

#include "common/GeneralOptions.h"
#include "platform/sound/SoundPlayer.h"

namespace orv {

namespace {

// The chime tones of plat::BuiltInChimeWave: 0 falls, 1 rises.
int ChimeToneOf(int id) { return id == kEndSoundWave ? 0 : id == kConnectSoundWave ? 1 : -1; }

void PlaySetting(int on, const std::string& wave, int id) {
    if (on == 0) return;
    if (wave.empty())
        PlayWaveResource(id);
    else
        plat::PlaySoundInBackground(wave, ChimeToneOf(id));
}

}  // namespace

bool PlayWaveResource(int id) {
    const int tone = ChimeToneOf(id);
    // An id other than the two constants has tone -1, so nothing is started.
    if (tone < 0) return false;
    plat::PlaySoundInBackground({}, tone);
    return true;
}

void PlayConnectSound(const FtpOptions& options) {
    PlaySetting(options.connectSound, options.connectSoundWave, kConnectSoundWave);
}

void PlayEndSound(const FtpOptions& options) { PlaySetting(options.endSound, options.endSoundWave, kEndSoundWave); }

}  // namespace orv
