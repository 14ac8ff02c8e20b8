// Pixel-region scaling, feather, grow and shrink, integer convolution and the flatten of a layered
// picture file, ours beside libvips (VIPS_CONCURRENCY=1) and ImageMagick (one thread). The
// references read memory-mapped inputs (.v, MPC) where they can, so their time is mostly the
// operation; process start is included.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/RegionConvolve.h"
#include "imaging/RegionScale.h"
#include "imaging/SelectionOps.h"
#include "imaging/formats/LayeredPsd.h"
#include "imaging/formats/MappedFile.h"
#include "imaging/formats/PsdFile.h"

namespace {

namespace fs = std::filesystem;

// Times region and layered-picture operations on memory buffers or a PSD file, and the same kind
// of work done by command-line tools. Inputs generates the pixels once, keeps them in vectors for
// our side and writes the same pixels to files, which vips and convert then turn into their own
// formats. Our region functions wrap those vectors with Buffer, while Reference starts one process
// per iteration. The vips benchmarks that write a result share the name out.v, so they rely on
// running one after another. Building the inputs falls outside the timed loops, as In() is first
// called before them.
constexpr int kBigW = 6000, kBigH = 4000;      // 24 MP
constexpr int kSmallW = 3000, kSmallH = 2000;  // 6 MP
constexpr int kChanW = 4000, kChanH = 3000;    // 12 MP

// px must hold w * h bytes for grey and three times that for colour, since the header is written
// from w and h but the body from px.size(). The stream closes on return, so a tool started
// afterwards sees the whole file. Nothing is returned: a file that could not be created is noticed
// when the vips copy of it fails.
void WritePpm(const fs::path& path, const std::vector<uint8_t>& px, int w, int h, bool grey) {
    std::ofstream f(path, std::ios::binary);
    f << (grey ? "P5\n" : "P6\n") << w << " " << h << "\n255\n";
    f.write(reinterpret_cast<const char*>(px.data()), std::streamsize(px.size()));
}

std::vector<uint8_t> Smooth(int w, int h, int bytes) {
    std::vector<uint8_t> px(size_t(w) * h * bytes);
    // A fixed seed gives the same pixels on every run, so timings of different runs compare the
    // same work.
    uint32_t seed = 12345;
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            // Bits 16 to 19 give a noise of -8 to 7. It is drawn once per pixel, so the channels
            // of a pixel share it.
            const int noise = int((seed >> 16) & 15) - 8;
            // The waves keep v between 28 and 228. At x = 0, y = 0 it is 128 and the noise is 4,
            // so the three channels become 132, 162 and 192; the clamp matters for the third,
            // which can reach 295.
            const double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.011) + 40 * std::sin((x + y) * 0.21);
            for (int b = 0; b < bytes; ++b)
                px[(size_t(y) * w + x) * bytes + b] = uint8_t(std::clamp(int(v) + noise + 30 * b, 0, 255));
        }
    return px;
}

// A selection channel: blocks and discs of 0 and 255.
std::vector<uint8_t> Selection(int w, int h) {
    std::vector<uint8_t> px(size_t(w) * h);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) {
            // Offsets from the centre of a 400 x 300 tile, so there is one disc of radius 120 in
            // each whole tile.
            const int cx = x % 400 - 200, cy = y % 300 - 150;
            // The != acts as an exclusive or: a 97 x 83 block whose column and row add up to a
            // multiple of 5 inverts what the disc gives. Pixel (0, 0) is outside the disc but in
            // such a block, so 255; (291, 166) is inside the disc and in block 3 + 2 = 5, so 0;
            // (0, 83) is in neither, so 0.
            px[size_t(y) * w + x] = (cx * cx + cy * cy < 120 * 120) != ((x / 97 + y / 83) % 5 == 0) ? 255 : 0;
        }
    return px;
}

struct Inputs {
    fs::path dir;
    std::vector<uint8_t> big, small, channel, colour;
    bool ready = false;
    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-regions-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Set before the first tool starts, as the tools read these from their environment. The
        // last argument replaces a value already set by the user.
        setenv("MAGICK_CONFIGURE_PATH", (fs::path(ORV_SOURCE_DIR) / "tools" / "magick").c_str(), 1);
        setenv("VIPS_CONCURRENCY", "1", 1);
        big = Smooth(kBigW, kBigH, 3);
        small = Smooth(kSmallW, kSmallH, 3);
        channel = Selection(kChanW, kChanH);
        colour = Smooth(kChanW, kChanH, 3);
        WritePpm(dir / "big.ppm", big, kBigW, kBigH, false);
        WritePpm(dir / "small.ppm", small, kSmallW, kSmallH, false);
        WritePpm(dir / "channel.pgm", channel, kChanW, kChanH, true);
        WritePpm(dir / "colour.ppm", colour, kChanW, kChanH, false);
        // The first line gives width, height, scale and offset. The temporary stream is closed at
        // the end of this statement, so the file is complete before vips conv can read it.
        std::ofstream(dir / "kernel.mat") << "5 5 1 0\n"
                                             "1 2 3 2 1\n2 4 6 4 2\n3 6 -9 6 3\n2 4 6 4 2\n1 2 3 2 1\n";
        const auto run = [](std::vector<std::string> argv) { return orv::RunProcess(argv) == 0; };
        const auto d = [this](const char* n) { return (dir / n).string(); };
        // The channel is converted twice, because feathering is compared with vips and growing and
        // shrinking with ImageMagick.
        ready = run({"/usr/bin/vips", "copy", d("big.ppm"), d("big.v")}) &&
                run({"/usr/bin/vips", "copy", d("small.ppm"), d("small.v")}) &&
                run({"/usr/bin/vips", "copy", d("channel.pgm"), d("channel.v")}) &&
                run({"/usr/bin/vips", "copy", d("colour.ppm"), d("colour.v")}) &&
                run({"/usr/bin/convert", d("channel.pgm"), d("channel.mpc")});
        // Thirty layers of 1200 x 900 spread over a 4000 x 3000 ground, PackBits, 8 bits.
        std::vector<std::string> argv = {"/usr/bin/convert", "-size", "4000x3000", "gradient:navy-orange"};
        // With the ground these 29 make thirty layers, in rows of six. They overlap, since the
        // steps of 550 and 500 are smaller than a layer, and stay on the ground: the farthest
        // edges are 2750 + 1200 = 3950 and 2000 + 900 = 2900.
        for (int i = 0; i < 29; ++i) {
            argv.insert(argv.end(), {"-size", "1200x900", "-page",
                                     "+" + std::to_string(i % 6 * 550) + "+" + std::to_string(i / 6 * 500),
                                     i % 2 ? "gradient:red-cyan" : "radial-gradient:white-green"});
        }
        // A PSD carries a merged picture besides its layers, and ImageMagick takes it from the
        // first image of the list. The parentheses flatten a copy of all the layers, and -insert 0
        // puts the result in front.
        argv.insert(argv.end(), {"(", "-clone", "0--1", "-background", "white", "-layers", "flatten", ")", "-insert",
                                 "0", "-depth", "8", "-type", "TrueColor", "-compress", "RLE", d("layers.psd")});
        ready = ready && run(argv);
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

Inputs& In() {
    static Inputs inputs;
    return inputs;
}

// Callers build argv from In().Path, so the inputs exist, or have failed, before this check.
void Reference(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!In().ready) return state.SkipWithError("libvips or ImageMagick could not prepare the inputs");
    for (auto _ : state)
        if (orv::RunProcess(argv) != 0) return state.SkipWithError("reference failed");
}

// Callers keep px alive for as long as they use the region, and size it to w * h * bytes.
img::PixelRegion Buffer(std::vector<uint8_t>& px, int w, int h, int bytes) {
    img::PixelRegion r;
    img::InitBufferRegion(r, px.data(), nullptr, w, h, bytes);
    return r;
}

void ScaleDownOurs(benchmark::State& state) {
    // Allocated once and zero-filled, so its pages are already in memory when the timing starts.
    std::vector<uint8_t> out(size_t(kSmallW) * kSmallH * 3);
    img::PixelRegion s = Buffer(In().big, kBigW, kBigH, 3), d = Buffer(out, kSmallW, kSmallH, 3);
    for (auto _ : state) benchmark::DoNotOptimize(img::ScalePixelRegion(s, d, img::RegionInterpolation::Cubic));
}
void ScaleDownVips(benchmark::State& state) {
    // A factor of 0.5 gives our 3000 x 2000 size. Unlike our side, this also writes the result to
    // a file.
    Reference(state, {"/usr/bin/vips", "resize", In().Path("big.v"), In().Path("out.v"), "0.5", "--kernel", "cubic"});
}
void ScaleUpOurs(benchmark::State& state) {
    std::vector<uint8_t> out(size_t(kBigW) * kBigH * 3);
    img::PixelRegion s = Buffer(In().small, kSmallW, kSmallH, 3), d = Buffer(out, kBigW, kBigH, 3);
    for (auto _ : state) benchmark::DoNotOptimize(img::ScalePixelRegion(s, d, img::RegionInterpolation::Cubic));
}
void ScaleUpVips(benchmark::State& state) {
    Reference(state, {"/usr/bin/vips", "resize", In().Path("small.v"), In().Path("out.v"), "2", "--kernel", "cubic"});
}

// A Gaussian of deviation s falls to 1/255 of its peak at s * sqrt(2 ln 255). For 17 that is about
// 56.6 pixels, which makes the radius comparable with the 17 given to gaussblur.
void FeatherOurs(benchmark::State& state) {
    // The radius whose curve has a deviation of 17.
    const double radius = 17 * std::sqrt(2 * std::log(255.0));
    for (auto _ : state) {
        // Each iteration gets a fresh copy of the channel, so none starts from the previous one's
        // result; the pause keeps the copying out of the time.
        state.PauseTiming();
        std::vector<uint8_t> px = In().channel;
        img::PixelRegion r = Buffer(px, kChanW, kChanH, 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(img::FeatherPixelRegion(r, radius, radius));
    }
}
void FeatherVips(benchmark::State& state) {
    Reference(state, {"/usr/bin/vips", "gaussblur", In().Path("channel.v"), In().Path("out.v"), "17"});
}

// One body serves both directions: true grows by 10 pixels, false shrinks by 10.
template <bool kGrow>
void MorphOurs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        std::vector<uint8_t> px = In().channel;
        img::PixelRegion r = Buffer(px, kChanW, kChanH, 1);
        state.ResumeTiming();
        benchmark::DoNotOptimize(kGrow ? img::GrowPixelRegion(r, 10, 10) : img::ShrinkPixelRegion(r, 10, 10, true));
    }
}
// Growing the white area is a dilation, shrinking it an erosion. null: discards the picture, so no
// output file is timed.
void GrowMagick(benchmark::State& state) {
    Reference(state, {"/usr/bin/convert", In().Path("channel.mpc"), "-limit", "thread", "1", "-morphology", "Dilate",
                      "Disk:10", "null:"});
}
void ShrinkMagick(benchmark::State& state) {
    Reference(state, {"/usr/bin/convert", In().Path("channel.mpc"), "-limit", "thread", "1", "-morphology", "Erode",
                      "Disk:10", "null:"});
}

void ConvolveOurs(benchmark::State& state) {
    // The 25 weights row by row, the same as in kernel.mat; a change to one has to be made in the
    // other.
    const std::vector<int32_t> kernel = {1, 2, 3, 2, 1, 2, 4, 6, 4, 2, 3, 6, -9, 6, 3, 2, 4, 6, 4, 2, 1, 2, 3, 2, 1};
    std::vector<uint8_t> out(In().colour.size());
    img::PixelRegion s = Buffer(In().colour, kChanW, kChanH, 3), d = Buffer(out, kChanW, kChanH, 3);
    for (auto _ : state)
        benchmark::DoNotOptimize(img::ConvolvePixelRegion(s, d, kernel, 5, 60, img::ConvolveMode::Normal));
}
void ConvolveVips(benchmark::State& state) {
    Reference(state, {"/usr/bin/vips", "conv", In().Path("colour.v"), In().Path("out.v"), In().Path("kernel.mat"),
                      "--precision", "integer"});
}

void LayersOurs(benchmark::State& state) {
    // This needs the file ImageMagick made, whereas the region benchmarks above work from the
    // vectors and run without the tools.
    if (!In().ready) return state.SkipWithError("ImageMagick could not write the layered file");
    for (auto _ : state) {
        img::DecodeResult result = img::DecodeResult::Ok;
        auto picture = img::LoadLayeredPsd(fs::path(In().Path("layers.psd")), result);
        if (!picture) return state.SkipWithError("the layered file did not load");
        benchmark::DoNotOptimize(picture.get());
    }
}
void LayersMagick(benchmark::State& state) {
    // Image 0 is the merged picture stored in the file. It is deleted so that the flatten works
    // from the layers alone.
    Reference(state, {"/usr/bin/convert", In().Path("layers.psd"), "-limit", "thread", "1", "-delete", "0",
                      "-background", "white", "-layers", "flatten", "null:"});
}
// The same file through PsdReader, with a new reader each time. Here both sides of the pair run in
// this process, so no process start is counted.
void LayersComposite(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("ImageMagick could not write the layered file");
    for (auto _ : state) {
        img::PsdReader reader;
        benchmark::DoNotOptimize(reader.Load(In().Path("layers.psd")));
    }
}

}  // namespace

ORV_BENCH_PAIR(RegionScaleCubic_24MP_to_6MP_vs_vips, ScaleDownOurs, ScaleDownVips);
ORV_BENCH_PAIR(RegionScaleCubic_6MP_to_24MP_vs_vips, ScaleUpOurs, ScaleUpVips);
ORV_BENCH_PAIR(RegionFeatherSigma17_12MP_vs_vips_gaussblur, FeatherOurs, FeatherVips);
// The template has a single argument, so there is no comma to split it inside the macro.
ORV_BENCH_PAIR(RegionGrow10_12MP_vs_magick_dilate, MorphOurs<true>, GrowMagick);
ORV_BENCH_PAIR(RegionShrink10_12MP_vs_magick_erode, MorphOurs<false>, ShrinkMagick);
ORV_BENCH_PAIR(RegionConvolve5x5_12MP_vs_vips_conv, ConvolveOurs, ConvolveVips);
ORV_BENCH_PAIR(LayeredPsd30Layers_12MP_vs_magick_flatten, LayersOurs, LayersMagick);
ORV_BENCH_PAIR(LayeredPsd30Layers_12MP_vs_composite_reader, LayersOurs, LayersComposite);
