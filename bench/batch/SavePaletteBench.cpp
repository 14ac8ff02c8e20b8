// Save palettes of a 24 MP picture written as 8-bit files, beside ImageMagick on the same picture
// in the same run (one thread): adaptive and perceptual 256-colour GIFs against
// "-colors 256 +dither", a web-safe 8-bit PNG against "-remap netscape:". ImageMagick's time
// includes reading the picture (a PPM, the cheapest file it reads) and its process start.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/OptimizeSave.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/PackedDib.h"
#include "platform/fs/AtomicWrite.h"

namespace {

namespace fs = std::filesystem;
// Synthesises one 24-bit picture in two forms, a DIB in memory for the batch save code and a PPM
// file for ImageMagick, then times saving it with a reduced palette. Get() builds both forms on
// first use. Ours() turns its arguments into OptimizeSettings and saves in process, while
// Reference() assembles a convert command line and repeats it. Both rates count 24.0 megapixels
// per iteration, which is 6000 x 4000, so a change of size here has to be carried into both
// counters.
constexpr int kWidth = 6000, kHeight = 4000;

struct Inputs {
    fs::path dir, ppm;
    img::CDibImage picture;
    bool ready = false;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-savepalette-" + std::to_string(getpid()));
        fs::create_directories(dir);
        ppm = dir / "photo.ppm";
        img::PackedDib dib = img::CreateEmptyDib(kWidth, kHeight, 24);
        std::string ppmBytes = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        // Room for the header and 72,000,000 pixel bytes, so the byte-by-byte appends below never
        // reallocate.
        ppmBytes.reserve(ppmBytes.size() + size_t(kWidth) * kHeight * 3);
        uint32_t seed = 7;
        for (int y = 0; y < kHeight; ++y) {
            // Rows are addressed from the top because the PPM is written top row first; both forms
            // then show the same picture the same way up.
            uint8_t* row = img::GetDibPixelAddressTopDown(dib.Data(), 0, y);
            for (int x = 0; x < kWidth; ++x) {
                // Unsigned arithmetic wraps at 32 bits by definition, so the sequence, and with it
                // the picture, is the same in each run.
                seed = seed * 1103515245u + 12345u;
                // Takes bits 16 to 19, a value from 0 to 15, and shifts it to -8 to 7. The lowest
                // bits of such a generator repeat after very few steps.
                const int noise = int((seed >> 16) & 15) - 8;
                // The two waves add at most 60 and 40, so v stays within 28 to 228, and with the
                // noise blue stays within 20 to 235.
                const double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.011) + 40 * std::sin((x + y) * 0.21);
                const uint8_t b = uint8_t(std::clamp(int(v) + noise, 0, 255));
                const uint8_t g = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
                const uint8_t r = uint8_t(std::clamp(int(v * 0.5 + 60) + noise, 0, 255));
                // The DIB stores blue, green, red, while the PPM bytes appended next go red,
                // green, blue.
                row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
                ppmBytes += char(r);
                ppmBytes += char(g);
                ppmBytes += char(b);
            }
        }
        // The PPM is written only if the picture was attached; a failure of either leaves ready
        // false and the benchmarks skip.
        ready = picture.Attach(std::move(dib)) && plat::WriteFileAtomically(ppm, ppmBytes);
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Inputs& Get() {
    static Inputs inputs;
    return inputs;
}

void Ours(benchmark::State& state, int format, int paletteType, const char* name) {
    if (!Get().ready) return state.SkipWithError("inputs");
    batch::OptimizeSettings s;
    s.formatIndex = format;
    s.indexMode = 1;
    s.paletteType = paletteType;
    s.colorCountIndex = 8;
    s.colorCount = 256;
    // Runs after the fields above are set, since it works from their values.
    s.UpdateDerivedSettings();
    const fs::path out = Get().dir / name;
    img::LogPalette palette;
    // An empty result means the save succeeded; anything else ends the benchmark, so a failed save
    // is not timed as a fast one.
    for (auto _ : state)
        if (!batch::SaveWithOptimizeSettings(Get().picture, out, s, {}, palette).empty())
            return state.SkipWithError("save failed");
    state.counters["MP/s"] = benchmark::Counter(24.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void Reference(benchmark::State& state, std::vector<std::string> options, const char* name) {
    if (!Get().ready) return state.SkipWithError("inputs");
    // convert takes the input first, then the options applied to it, then the output name; env
    // sets the thread limit for this child process alone.
    std::vector<std::string> argv = {"/usr/bin/env", "MAGICK_THREAD_LIMIT=1", "/usr/bin/convert", Get().ppm.string()};
    argv.insert(argv.end(), options.begin(), options.end());
    argv.push_back((Get().dir / name).string());
    orv::SpawnOptions quiet;
    quiet.nullStdio = true;
    for (auto _ : state)
        if (orv::RunProcess(argv, quiet) != 0) return state.SkipWithError("reference failed");
    state.counters["MP/s"] = benchmark::Counter(24.0 * double(state.iterations()), benchmark::Counter::kIsRate);
}

void AdaptiveOurs(benchmark::State& state) { Ours(state, batch::kFormatGif, batch::kPaletteAdaptive, "a.gif"); }
void PerceptualOurs(benchmark::State& state) { Ours(state, batch::kFormatGif, batch::kPalettePerceptual, "p.gif"); }
void WebSafeOurs(benchmark::State& state) { Ours(state, batch::kFormatPng, batch::kPaletteWebSafe, "w.png"); }
void ColorsReference(benchmark::State& state) { Reference(state, {"-colors", "256", "+dither"}, "r.gif"); }
// "netscape:" is ImageMagick's built-in map of the 216 web-safe colours.
void RemapReference(benchmark::State& state) { Reference(state, {"+dither", "-remap", "netscape:"}, "r.png"); }

}  // namespace

ORV_BENCH_PAIR(AdaptivePalette24MpGif, AdaptiveOurs, ColorsReference);
ORV_BENCH_PAIR(PerceptualPalette24MpGif, PerceptualOurs, ColorsReference);
ORV_BENCH_PAIR(WebSafe24MpPng, WebSafeOurs, RemapReference);
