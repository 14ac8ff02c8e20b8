#include "preview/PlaybinMediaPlayer.h"

#include <algorithm>
#include <fstream>

namespace orv::preview {

MediaFacts MediaFactsOf(const plat::media::MediaFileInfo& info, bool midi) {
    MediaFacts f;
    const int64_t ns = info.durationNs > 0 ? info.durationNs : 0;
    f.samples = info.adpcm && info.rate > 0;
    f.samplesPerSecond = midi ? 0 : uint32_t(std::max(0, info.rate));
    f.channels = midi ? 1 : uint16_t(std::max(0, info.channels));
    f.bitsPerSample = midi ? 0 : f.samples ? 16 : uint32_t(std::max(0, info.depth));
    f.length =
        f.samples ? uint64_t((ns * static_cast<__int128>(info.rate) + 500000000) / 1000000000) : uint64_t(ns / 1000000);
    f.hasVideo = info.video;
    f.width = info.width;
    f.height = info.height;
    return f;
}

namespace {

uint32_t Le(const char* p, int bytes) {
    uint32_t v = 0;
    for (int i = bytes - 1; i >= 0; --i) v = (v << 8) | uint8_t(p[i]);
    return v;
}

}  // namespace

std::optional<uint64_t> AdpcmWaveSamples(const std::filesystem::path& path) {
    std::ifstream in(path, std::ios::binary);
    char riff[12];
    if (!in.read(riff, 12) || std::string_view(riff, 4) != "RIFF" || std::string_view(riff + 8, 4) != "WAVE")
        return std::nullopt;
    uint32_t tag = 0, blockAlign = 0, samplesPerBlock = 0, channels = 0;
    std::optional<uint64_t> fact;
    // Chunks until the data: at most a few dozen in any real file.
    for (int chunk = 0; chunk < 64; ++chunk) {
        char head[8];
        if (!in.read(head, 8)) return std::nullopt;
        const std::string_view id(head, 4);
        const uint32_t size = Le(head + 4, 4);
        const std::streamoff next = std::streamoff(in.tellg()) + std::streamoff(size) + (size & 1);
        if (id == "fmt " && size >= 20) {
            char fmt[20];
            if (!in.read(fmt, 20)) return std::nullopt;
            tag = Le(fmt, 2);
            if (tag != 2 && tag != 0x11) return std::nullopt;
            channels = Le(fmt + 2, 2);
            blockAlign = Le(fmt + 12, 2);
            samplesPerBlock = Le(fmt + 18, 2);
        } else if (id == "fact" && size >= 4) {
            char count[4];
            if (!in.read(count, 4)) return std::nullopt;
            fact = Le(count, 4);
        } else if (id == "data") {
            if (!blockAlign || !samplesPerBlock || !channels) return std::nullopt;
            if (fact) return fact;
            // The data's size as the file holds it: a header may claim more than follows.
            in.seekg(0, std::ios::end);
            const uint64_t held =
                std::min<uint64_t>(size, uint64_t(std::streamoff(in.tellg()) - (next - size - (size & 1))));
            const uint64_t blocks = held / blockAlign, rest = held % blockAlign;
            // A block starts with a header of 7 bytes a channel that holds two samples (IMA: 4
            // bytes and one sample); each further byte holds two samples of one channel.
            const uint32_t header = channels * (tag == 2 ? 7 : 4);
            uint64_t tail = 0;
            if (rest >= header) tail = (tag == 2 ? 2 : 1) + (rest - header) * 2 / channels;
            return blocks * samplesPerBlock + std::min<uint64_t>(tail, samplesPerBlock);
        }
        in.seekg(next);
        if (!in) return std::nullopt;
    }
    return std::nullopt;
}

bool PlaybinMediaPlayer::ReadInfo(const std::filesystem::path& path, bool midi, MediaFacts& facts, std::string& error) {
    plat::media::MediaFileInfo info;
    if (!plat::media::DiscoverMediaFile(path, info, error)) return false;
    facts = MediaFactsOf(info, midi);
    // The discoverer estimates an ADPCM sound's length from its bit rate; the header counts it.
    if (facts.samples)
        if (std::optional<uint64_t> samples = AdpcmWaveSamples(path)) facts.length = *samples;
    return true;
}

bool PlaybinMediaPlayer::Open(const std::filesystem::path& path, bool video, std::string& error) {
    return playbin_.Open(path, video, error, audioSink_);
}

}  // namespace orv::preview
