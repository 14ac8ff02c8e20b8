// Sounds the program played, captured as wave files: the player's output is pointed at
// "wavenc ! filesink location=<folder>/sound-%n.wav" through ORV_SOUND_SINK, so each sound of
// the process lands in its own numbered file.
#pragma once

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>

namespace orv::test {

inline void CaptureSoundsInto(const std::filesystem::path& folder) {
    const std::string sink = "wavenc ! filesink location=\"" + (folder / "sound-%n.wav").string() + "\"";
    ::setenv("ORV_SOUND_SINK", sink.c_str(), 1);
}

inline void StopCapturingSounds() { ::unsetenv("ORV_SOUND_SINK"); }

// The playing time of a RIFF wave file in milliseconds, from its "fmt " byte rate and the size of
// its "data" chunk; -1 when it is no complete wave file.
inline int64_t WaveMillis(const std::filesystem::path& file) {
    std::ifstream in(file, std::ios::binary);
    const std::string b((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    auto le = [&](size_t at, int n) {
        uint64_t v = 0;
        for (int i = n - 1; i >= 0; --i) v = v << 8 | static_cast<unsigned char>(b[at + size_t(i)]);
        return v;
    };
    if (b.size() < 12 || b.compare(0, 4, "RIFF") != 0 || b.compare(8, 4, "WAVE") != 0) return -1;
    uint64_t byteRate = 0;
    for (size_t at = 12; at + 8 <= b.size();) {
        const std::string id = b.substr(at, 4);
        const uint64_t size = le(at + 4, 4);
        if (id == "fmt " && at + 16 <= b.size()) byteRate = le(at + 8 + 8, 4);
        if (id == "data") {
            if (byteRate == 0 || at + 8 + size > b.size()) return -1;
            return int64_t(size * 1000 / byteRate);
        }
        at += 8 + size + (size & 1);
    }
    return -1;
}

// Waits until `file` is a complete wave file (the player closes it at the end of the sound).
inline bool WaitForWave(const std::filesystem::path& file, std::chrono::milliseconds limit) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < until) {
        if (WaveMillis(file) >= 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

}  // namespace orv::test
