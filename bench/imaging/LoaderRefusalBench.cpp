// Pictures under names without a reader of their own (.pct, .pic) go to the desktop's picture
// loaders: a 35-byte GIF and a 60 KB PNG claiming 20000 x 20000, opened as the viewer opens them
// (refused as too large), beside the loaders' own header probe of the same file
// (gdk_pixbuf_get_file_info), which reads the size and makes no pixel. The counter rss_MB is the
// growth of the process's peak resident size over the run (the refused pictures would take 1.2
// to 1.6 GB). Ours runs the loader in a helper program of its own (orv-picture-loader), so its
// time is mostly that program's start. Goals: ours under 50 ms a file; rss_MB under 16.
#include <gdk-pixbuf/gdk-pixbuf.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "bench/SideBySide.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"

namespace {

namespace fs = std::filesystem;

void U16(std::string& s, uint32_t v) { s += char(v), s += char(v >> 8); }
void Be32(std::string& s, uint32_t v) { s += char(v >> 24), s += char(v >> 16), s += char(v >> 8), s += char(v); }

std::string ClaimingGif() {
    std::string gif = "GIF89a";
    U16(gif, 20000), U16(gif, 20000), gif += std::string("\x80\x00\x00\x00\x00\x00\xff\xff\xff,", 10);
    U16(gif, 0), U16(gif, 0), U16(gif, 20000), U16(gif, 20000), gif += std::string("\x00\x02\x02\x44\x01\x00;", 7);
    return gif;
}

// 20000 x 20000 RGB, its data one row of zeros, stored.
std::string ClaimingPng() {
    auto crc = [](const std::string& bytes) {
        uint32_t c = 0xFFFFFFFFu;
        for (unsigned char b : bytes) {
            c ^= b;
            for (int k = 0; k < 8; ++k) c = (c >> 1) ^ (0xEDB88320u & (0u - (c & 1)));
        }
        return ~c;
    };
    auto chunk = [&](std::string& png, const std::string& type, const std::string& data) {
        Be32(png, uint32_t(data.size()));
        png += type + data;
        Be32(png, crc(type + data));
    };
    std::string png = "\x89PNG\r\n\x1a\n", ihdr, idat = "\x78\x01\x01";
    Be32(ihdr, 20000), Be32(ihdr, 20000), ihdr += std::string("\x08\x02\x00\x00\x00", 5);
    const std::string row(1 + 3 * 20000, '\0');
    U16(idat, uint32_t(row.size())), U16(idat, uint32_t(~row.size() & 0xFFFF)), idat += row;
    Be32(idat, (uint32_t(row.size() % 65521) << 16) | 1);
    chunk(png, "IHDR", ihdr), chunk(png, "IDAT", idat), chunk(png, "IEND", "");
    return png;
}

struct Inputs {
    fs::path dir, gif, png;
    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-refusal-" + std::to_string(getpid()));
        fs::create_directories(dir);
        gif = dir / "claim.pct", png = dir / "claim.pic";
        std::ofstream(gif, std::ios::binary) << ClaimingGif();
        std::ofstream(png, std::ios::binary) << ClaimingPng();
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void Ours(benchmark::State& state, const fs::path& path) {
    const long before = orv::bench::PeakKb();
    for (auto _ : state) {
        img::CDibImage image;
        if (image.LoadFile(path, img::kTypePict, true) || image.lastLoadResult != img::DecodeResult::TooLarge)
            return state.SkipWithError("not refused as too large");
    }
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
}

void Probe(benchmark::State& state, const fs::path& path) {
    const long before = orv::bench::PeakKb();
    for (auto _ : state) {
        int w = 0, h = 0;
        if (!gdk_pixbuf_get_file_info(path.c_str(), &w, &h) || w != 20000) return state.SkipWithError("no size probed");
    }
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
}

void GifOurs(benchmark::State& state) { Ours(state, In().gif); }
void GifProbe(benchmark::State& state) { Probe(state, In().gif); }
void PngOurs(benchmark::State& state) { Ours(state, In().png); }
void PngProbe(benchmark::State& state) { Probe(state, In().png); }

}  // namespace

ORV_BENCH_PAIR(LoaderRefusal_Gif35Bytes20000x20000AsPct, GifOurs, GifProbe);
ORV_BENCH_PAIR(LoaderRefusal_Png20000x20000AsPic, PngOurs, PngProbe);
