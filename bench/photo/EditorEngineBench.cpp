// The photo editor engine on camera-sized pictures (6000 x 4000), one core:
// - CombineRegions in Normal and Multiply mode, both pictures with alpha, under a soft
//   selection, beside `vips composite2` (over, multiply) and ImageMagick `composite -compose`
//   on the same pixels (their process start and file access are part of their time);
// - CopyPixelRegion beside memcpy of the same bytes (the floor);
// - CChannel::GetBounds of a selection plane beside memchr reading the whole plane;
// - the colour-similarity grow over a large picture beside ImageMagick's flood fill with a fuzz.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/Channel.h"
#include "imaging/Compositor.h"
#include "imaging/PixelRegion.h"

namespace {

namespace fs = std::filesystem;

// Each plane holds 6000 * 4000 = 24,000,000 pixels. The grow runs on a square of its own, 4000 on
// a side, with its start at the centre, (2000, 2000).
constexpr int kW = 6000, kH = 4000;
constexpr int kGrow = 4000;

// The value is cut to a whole number before it is limited, so 127.5 gives 127 and 1530 gives 255.
uint8_t Clamp(double v) { return uint8_t(std::clamp(int(v), 0, 255)); }

// A picture with alpha: smooth waves with a little noise.
std::unique_ptr<img::CDibImage> MakePicture(int w, int h, double phase, uint32_t seed) {
    auto image = std::make_unique<img::CDibImage>();
    if (!image->Create(w, h, 24)) return nullptr;
    // The mask plane has to exist before GetMaskPtr is asked for its rows below; the 255 is then
    // overwritten pixel by pixel.
    image->CreateMask(255);
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image->GetPixelAddress(0, y);
        uint8_t* alpha = image->GetMaskPtr(0, y);
        for (int x = 0; x < w; ++x) {
            // A fixed seed and wrapping 32-bit arithmetic give the same pixels on every run, so
            // timings from different runs compare.
            seed = seed * 1103515245u + 12345u;
            // Three bits of the seed, less 4, give noise from -4 to 3.
            const int noise = int((seed >> 16) & 7) - 4;
            // The waves keep v within 128 ± 90, that is 38 to 218, so even with the noise no
            // colour reaches 0 or 255. Alpha stays between 145 and 255, so no pixel is fully
            // transparent.
            const double v =
                128 + 60 * std::sin(x * 0.0013 + phase) * std::cos(y * 0.0011) + 30 * std::sin((x + y) * 0.002);
            row[3 * x] = Clamp(v + noise);
            row[3 * x + 1] = Clamp(255 - v + noise);
            row[3 * x + 2] = Clamp(v * 0.5 + 60 + noise);
            alpha[x] = Clamp(200 + 55 * std::sin(x * 0.003 + phase));
        }
    }
    return image;
}

// Red, green, blue, alpha interleaved, rows from the top, as a netpbm PAM file.
bool WritePam(const fs::path& path, img::CDibImage& image) {
    std::ofstream out(path, std::ios::binary);
    const int w = image.GetWidth(), h = image.GetHeight();
    out << "P7\nWIDTH " << w << "\nHEIGHT " << h << "\nDEPTH 4\nMAXVAL 255\nTUPLTYPE RGB_ALPHA\nENDHDR\n";
    std::vector<char> row(size_t(w) * 4);
    for (int y = 0; y < h; ++y) {
        const uint8_t* p = image.GetPixelAddress(0, y);
        const uint8_t* a = image.GetMaskPtr(0, y);
        for (int x = 0; x < w; ++x) {
            // The picture's rows run blue, green, red while PAM wants red first, hence the swapped
            // offsets. A picture without a mask is written as opaque.
            row[4 * size_t(x)] = char(p[3 * x + 2]);
            row[4 * size_t(x) + 1] = char(p[3 * x + 1]);
            row[4 * size_t(x) + 2] = char(p[3 * x]);
            row[4 * size_t(x) + 3] = char(a ? a[x] : 255);
        }
        out.write(row.data(), std::streamsize(row.size()));
    }
    // A failed open or write leaves the stream in its failed state, so this one test stands for
    // the checks not made above.
    return bool(out);
}

// The pictures all the benchmarks share, in memory for our engine and as files for the tools. The
// combine and copy benchmarks write into these same objects, so a new benchmark must not count on
// finding the first picture as it was made; the files keep the pixels written here. Whatever reads
// the pictures should test ready first.
struct Inputs {
    fs::path dir;
    std::unique_ptr<img::CDibImage> one, two, selection, grow;
    std::unique_ptr<img::CChannel> channel;
    bool ready = false;

    Inputs() {
        // The process id in the name keeps two runs at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("orv-bench-engine-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Both variables are set before the first tool starts, since a child process can only
        // inherit what is already there. The second holds libvips to one thread; ImageMagick gets
        // its thread limit on the command line instead.
        setenv("MAGICK_CONFIGURE_PATH", (fs::path(ORV_SOURCE_DIR) / "tools" / "magick").c_str(), 1);
        setenv("VIPS_CONCURRENCY", "1", 1);
        // Different phases and seeds make the two pictures differ in colour, alpha and noise.
        one = MakePicture(kW, kH, 0.0, 1);
        two = MakePicture(kW, kH, 1.7, 2);
        // A soft elliptic selection over the middle of the picture.
        selection = std::make_unique<img::CDibImage>();
        selection->CreateGray(kW, kH);
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = selection->GetPixelAddress(0, y);
            for (int x = 0; x < kW; ++x) {
                // Distance from the centre in units of the ellipse's radii, 1800 pixels across and
                // 1200 down.
                const double dx = (x - kW / 2) / (kW * 0.3), dy = (y - kH / 2) / (kH * 0.3);
                // Full selection up to a distance of about 1.0, since 0.2 * 1275 = 255, then a
                // ramp down to nothing at 1.2. At 1.1 the value is about 127.
                row[x] = Clamp((1.2 - std::sqrt(dx * dx + dy * dy)) * 255 * 5);
            }
        }
        channel = img::CreateSelectionChannel(kW, kH, nullptr);
        // The channel holds the hard selection (0 or 255), so memchr for 1 reads the whole plane.
        if (channel)
            for (int y = 0; y < kH; ++y) {
                const uint8_t* from = selection->GetPixelAddress(0, y);
                uint8_t* to = channel->plane->GetPixelAddress(0, y);
                for (int x = 0; x < kW; ++x) to[x] = from[x] >= 128 ? 255 : 0;
            }
        grow = MakePicture(kGrow, kGrow, 0.4, 3);
        // Leaving here keeps ready false, and the benchmarks then report an error instead of using
        // a null picture.
        if (!one || !two || !channel || !grow) return;
        ready = WritePam(dir / "a.pam", *one) && WritePam(dir / "b.pam", *two) && WritePam(dir / "g.pam", *grow);
        for (const char* name : {"a", "b", "g"}) {
            const std::string pam = (dir / (std::string(name) + ".pam")).string();
            // Testing ready first means that after one failure no further tool is started. The
            // .mpc file is ImageMagick's own pixel cache format, which spares the timed runs most
            // of the decoding.
            ready =
                ready && orv::RunProcess({"/usr/bin/convert", pam, (dir / (std::string(name) + ".mpc")).string()}) == 0;
            ready =
                ready && orv::RunProcess({"/usr/bin/convert", pam, (dir / (std::string(name) + ".tif")).string()}) == 0;
        }
        // The .v file is libvips's native format, reached by way of TIFF, so its timed runs have
        // no compressed file to decode.
        ready = ready && orv::RunProcess({"/usr/bin/vips", "copy", Path("a.tif"), Path("a.v")}) == 0 &&
                orv::RunProcess({"/usr/bin/vips", "copy", Path("b.tif"), Path("b.v")}) == 0;
    }
    ~Inputs() {
        // The error_code form of remove_all reports failure without throwing a filesystem error
        // out of the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    static img::PixelRegion Whole(img::CDibImage& image) {
        img::PixelRegion r;
        img::InitPixelRegion(r, &image, 0, 0, image.GetWidth(), image.GetHeight(), true);
        return r;
    }
};

// Built on the first call and kept until the program ends. Each benchmark calls this before its
// timed loop, so the preparation is not measured.
Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    // Each pass starts the tool afresh and waits for its exit code; anything but 0 ends the
    // benchmark with an error.
    for (auto _ : state)
        if (orv::RunProcess(argv) != 0) return state.SkipWithError("reference failed");
}

void Combine(benchmark::State& state, int mode) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    // The regions are set up once, outside the loop. The first picture is passed as both the first
    // and the third region, so no separate output picture is needed.
    img::PixelRegion one = Inputs::Whole(*In().one), two = Inputs::Whole(*In().two);
    img::PixelRegion selection = Inputs::Whole(*In().selection);
    for (auto _ : state)
        if (!img::CombineRegions(one, two, one, &selection, 255, mode, img::kAllActive,
                                 img::kCombineIntensityAlphaBoth))
            return state.SkipWithError("refused");
}

void CombineNormalOurs(benchmark::State& state) { Combine(state, img::kModeNormal); }
void CombineMultiplyOurs(benchmark::State& state) { Combine(state, img::kModeMultiply); }
void CombineOverVips(benchmark::State& state) {
    // The base picture comes first and the overlay second. No selection is passed to the tool.
    RunTool(state, {"/usr/bin/vips", "composite2", In().Path("a.v"), In().Path("b.v"), In().Path("o.v"), "over"});
}
void CombineMultiplyVips(benchmark::State& state) {
    RunTool(state, {"/usr/bin/vips", "composite2", In().Path("a.v"), In().Path("b.v"), In().Path("o.v"), "multiply"});
}
void CombineMultiplyMagick(benchmark::State& state) {
    // ImageMagick's composite takes the overlay before the base, so b and a stand in the reverse
    // of the vips order.
    RunTool(state, {"/usr/bin/composite", "-limit", "thread", "1", "-compose", "Multiply", In().Path("b.mpc"),
                    In().Path("a.mpc"), In().Path("o.mpc")});
}

void CopyOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    img::PixelRegion one = Inputs::Whole(*In().one), two = Inputs::Whole(*In().two);
    for (auto _ : state) {
        img::CopyPixelRegion(two, one);
        // Makes the compiler treat the copied bytes as read, so the writes cannot be dropped.
        benchmark::ClobberMemory();
    }
    // Three colour bytes and one mask byte per pixel: 96,000,000 bytes a pass, counted alike on
    // both sides.
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}
void CopyMemcpy(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    // The same bytes: the pixel rows and the mask plane.
    const size_t bytes = size_t(In().one->stride) * kH, maskBytes = size_t(kW) * kH;
    for (auto _ : state) {
        // The copy goes from the second picture to the first, as in CopyOurs. The length comes
        // from the stride, so any padding at the row ends is copied too.
        std::memcpy(In().one->GetBits(), In().two->GetBits(), bytes);
        std::memcpy(In().one->mask.get(), In().two->mask.get(), maskBytes);
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * kW * kH * 4);
}

void BoundsOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    img::CChannel& channel = *In().channel;
    for (auto _ : state) {
        // Without this, later passes could return the bounds kept from the first one and measure
        // no search.
        channel.InvalidateBounds();
        benchmark::DoNotOptimize(channel.GetBoundsRect());
    }
}
void BoundsMemchr(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    // A byte value the plane does not hold: memchr reads all of it.
    const uint8_t* plane = In().channel->plane->GetBits();
    const size_t bytes = size_t(In().channel->plane->stride) * kH;
    for (auto _ : state) benchmark::DoNotOptimize(std::memchr(plane, 1, bytes));
}

void GrowOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    int64_t selected = 0;
    for (auto _ : state) {
        auto channel =
            img::SelectSimilarColor(nullptr, *In().grow, 30, kGrow / 2, kGrow / 2, img::Rect{0, 0, kGrow, kGrow});
        if (!channel) return state.SkipWithError("no channel");
        const img::Rect r = channel->GetBoundsRect();
        // This is the area of the bounding rectangle, not a count of selected pixels; a grow
        // reaching all four edges gives 16,000,000.
        selected = int64_t(r.Width()) * r.Height();
    }
    state.counters["bounds_area"] = double(selected);
}
void GrowMagick(benchmark::State& state) {
    // Gives "2000,2000", the same start point as GrowOurs.
    const std::string at = std::to_string(kGrow / 2) + "," + std::to_string(kGrow / 2);
    // The fuzz has to come before the draw, because convert applies its settings in the order
    // given. It is a percentage here, while GrowOurs passes a plain 30.
    RunTool(state, {"/usr/bin/convert", "-limit", "thread", "1", In().Path("g.mpc"), "-fuzz", "30%", "-fill", "red",
                    "-draw", "color " + at + " floodfill", In().Path("go.mpc")});
}

}  // namespace

ORV_BENCH_PAIR(EngineCombineNormalVsVips, CombineNormalOurs, CombineOverVips);
// Our multiply is paired twice, once with each tool.
ORV_BENCH_PAIR(EngineCombineMultiplyVsVips, CombineMultiplyOurs, CombineMultiplyVips);
ORV_BENCH_PAIR(EngineCombineMultiplyVsMagick, CombineMultiplyOurs, CombineMultiplyMagick);
ORV_BENCH_PAIR(EngineCopyRegion, CopyOurs, CopyMemcpy);
ORV_BENCH_PAIR(EngineSelectionBounds, BoundsOurs, BoundsMemchr);
ORV_BENCH_PAIR(EngineSimilarityGrow, GrowOurs, GrowMagick);
