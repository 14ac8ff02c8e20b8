// Flood fills, the octree palette, the ordered dither, the nearest resize and the directional
// blurs beside MagickWand with one thread on a copy of the same pixels, and anti-aliased lines
// beside cairo stroking the same lines. Goals (ours / reference): flood fill of 20 MP 0.5, octree
// of 24 MP 1, dither 0.5, nearest 6000 x 4000 to 1500 x 1000 0.5, lines 2. The blurs print the
// cost per sample ("per_sample", seconds) of each side.
#include <cairo.h>
#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/PictureRuns.h"
#include "bench/photo/MagickCopy.h"
#include "imaging/ColorFill.h"
#include "imaging/DibImage.h"
#include "imaging/DirectionalBlurs.h"
#include "imaging/DrawLine.h"
#include "imaging/OctreePalette.h"
#include "imaging/ResizeDitherSmooth.h"

namespace {

// Holds the same pixels twice, as a 24-bit image for our side and as packed bytes for MagickWand,
// so both start from identical input.
struct Picture {
    img::CDibImage image;
    std::vector<uint8_t> packed;  // blue, green, red, rows from the top
    int w, h;
    // `pixel` is called from the top row down and left to right, so a functor that carries its
    // generator's state along gives the same picture in every run.
    template <class Pixel>
    Picture(int width, int height, Pixel pixel) : w(width), h(height) {
        image.Create(w, h, 24);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = image.GetPixelAddress(0, y);
            for (int x = 0; x < w; ++x) pixel(x, y, row + 3 * x);
        }
        packed.resize(size_t(w) * h * 3);
        // Copying row by row leaves out any padding at the row ends: row y lands at byte y * w *
        // 3, so row 1 of the photo starts at 18,000.
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + size_t(y) * w * 3, image.GetPixelAddress(0, y), size_t(w) * 3);
    }
};

// A photo-like 6000 x 4000 picture with noise.
Picture& Photo() {
    static Picture p(6000, 4000, [seed = 7u](int x, int y, uint8_t* q) mutable {
        seed = seed * 1103515245u + 12345u;
        // Bits 16 to 19 give noise of 0 to 15; the lowest bits of such a generator repeat after a
        // few steps and would show as a pattern.
        const int noise = int((seed >> 16) & 15);
        // v stays between 50 and 190, so with the noise blue lies in 50 to 205, green in 40 to 195
        // and red in 70 to 169, and the clamps never flatten the picture.
        const double v = 120 + 70 * std::sin(x * 0.0021) * std::cos(y * 0.0017);
        q[0] = uint8_t(std::clamp(int(v) + noise, 0, 255));
        q[1] = uint8_t(std::clamp(int(230 - v) + noise, 0, 255));
        q[2] = uint8_t(std::clamp(int(v * 0.6) + 40 + noise, 0, 255));
    });
    return p;
}

// A 5000 x 4000 maze, white open 75 % of the time, black walls; the fill starts at (0, 0).
Picture& Maze() {
    static Picture p(5000, 4000, [rng = std::mt19937(81)](int x, int y, uint8_t* q) mutable {
        // The corner is white whatever the generator would give, because both fills start there.
        // An open share of 75 % is well above the 59 % or so at which a square grid gets one open
        // region spanning it, so the maze isn't just small pockets.
        const uint8_t v = (x == 0 && y == 0) || rng() % 100 < 75 ? 255 : 0;
        q[0] = q[1] = q[2] = v;
    });
    return p;
}

template <typename Op>
void Ours(benchmark::State& state, Picture& p, Op op) {
    orv::bench::OnOurCopy(state, p.image, op);
}

template <typename Op>
void Theirs(benchmark::State& state, Picture& p, Op op) {
    // Set here rather than in one benchmark, so a run of any single Magick side is held to one
    // thread too.
    orv::bench::StartMagickOneThread();
    orv::bench::OnMagickCopy(state, p.packed.data(), p.w, p.h, op);
}

void PerSample(benchmark::State& state, double samplesPerPixel, const Picture& p) {
    // The rate multiplies by the iterations and divides by the time, and kInvert turns samples per
    // second into seconds per sample. At 16 samples for each of 24 million pixels, an iteration of
    // 0.384 s gives 1e-9.
    state.counters["per_sample"] = benchmark::Counter(
        samplesPerPixel * p.w * p.h, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void FloodFillOurs(benchmark::State& s) {
    Ours(s, Maze(),
         [](img::CDibImage& i) { return img::FloodFill(i, 0x0000FF, 0, 0xFFFFFF, 0, 0, img::kFloodByColour); });
}
void FloodFillMagick(benchmark::State& s) {
    Theirs(s, Maze(), [](MagickWand* w) {
        PixelWand* red = NewPixelWand();
        PixelSetColor(red, "rgb(255,0,0)");
        // Fuzz 0 and no border colour make Magick replace exactly the colour found at (0, 0),
        // which must therefore be the maze's white.
        MagickFloodfillPaintImage(w, DefaultChannels, red, 0, nullptr, 0, 0, MagickFalse);
        DestroyPixelWand(red);
    });
}
void OctreeOurs(benchmark::State& s) {
    Ours(s, Photo(), [](img::CDibImage& i) {
        // A new octree for each call, so no colours carry over; the first step to fail ends the
        // chain and its false is returned.
        img::OctreePalette octree;
        return octree.Init(256) && octree.AddImage(i) && octree.BuildPalette();
    });
}
void OctreeMagick(benchmark::State& s) {
    // Tree depth 0 leaves the depth to Magick. Dithering and error measuring are off, but its time
    // still includes mapping the pixels to the palette.
    Theirs(s, Photo(), [](MagickWand* w) { MagickQuantizeImage(w, 256, sRGBColorspace, 0, MagickFalse, MagickFalse); });
}
void DitherOurs(benchmark::State& s) {
    Ours(s, Photo(), [](img::CDibImage& i) { return img::DitherToBlackAndWhite(i, 1); });
}
void DitherMagick(benchmark::State& s) {
    Theirs(s, Photo(), [](MagickWand* w) { MagickOrderedPosterizeImage(w, "o8x8"); });
}
void NearestOurs(benchmark::State& s) {
    // The scale is exactly 4 both ways, so one source pixel in 16 is kept.
    Ours(s, Photo(), [](img::CDibImage& i) { return !img::ResizeNearest(i, 1500, 1000, i.width, i.height).IsNull(); });
}
void NearestMagick(benchmark::State& s) {
    Theirs(s, Photo(), [](MagickWand* w) { MagickSampleImage(w, 1500, 1000); });
}
void MotionOurs(benchmark::State& s) {
    Ours(s, Photo(), [](img::CDibImage& i) { return img::MotionBlur(i, 30, 16); });
    PerSample(s, 16, Photo());
}
void MotionMagick(benchmark::State& s) {
    // A radius of 16 pixels: about 16 taps along the angle.
    Theirs(s, Photo(), [](MagickWand* w) { MagickMotionBlurImage(w, 16, 4, 30); });
    PerSample(s, 16, Photo());
}
void SpinOurs(benchmark::State& s) {
    Ours(s, Photo(), [](img::CDibImage& i) { return img::SpinBlur(i, 10); });
    // The pixels far from the centre take every one of the n = 4 theta sqrt(R) + 2 steps.
    const double R = std::sqrt(3000.0 * 3000 + 2000.0 * 2000);
    // R is the distance from the centre to a corner, about 3606, so the count is 4 * 0.1745 *
    // 60.05 + 2, about 44 samples a pixel. SpinMagick uses the same count, which keeps the two
    // figures comparable.
    PerSample(s, 4 * (10 * M_PI / 180) * std::sqrt(R) + 2, Photo());
}
void SpinMagick(benchmark::State& s) {
    Theirs(s, Photo(), [](MagickWand* w) { MagickRotationalBlurImage(w, 10); });
    const double R = std::sqrt(3000.0 * 3000 + 2000.0 * 2000);
    PerSample(s, 4 * (10 * M_PI / 180) * std::sqrt(R) + 2, Photo());
}

// 100,000 lines of half widths 1 to 4 (widths 2 to 8) across a 4000 x 3000 canvas.
struct Line {
    int x0, y0, x1, y1, halfWidth;
    // Red is in the low byte and the top byte is 0; LinesCairo relies on both when it unpacks the
    // colour.
    uint32_t colour;
};
const std::vector<Line>& Lines() {
    static const std::vector<Line> lines = [] {
        std::vector<Line> out;
        std::mt19937 rng(5);
        for (int i = 0; i < 100000; ++i) {
            const int x = int(rng() % 4000), y = int(rng() % 3000);
            const int len = 10 + int(rng() % 90);
            // Tenths of a degree: 900 gives a right angle. Ends can fall up to 99 pixels outside
            // the canvas, so clipping is part of the work on both sides.
            const double a = (rng() % 3600) * M_PI / 1800;
            // Braces evaluate left to right, so the width is drawn before the colour and the list
            // stays the same with any compiler.
            out.push_back({x, y, x + int(len * std::cos(a)), y + int(len * std::sin(a)), 1 + int(rng() % 4),
                           uint32_t(rng() & 0xFFFFFF)});
        }
        return out;
    }();
    return lines;
}

void LinesOurs(benchmark::State& state) {
    const std::vector<Line>& lines = Lines();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4000, 3000);
    // Our lines go straight into the cairo surface's pixels, so that surface is destroyed only
    // after the last one is drawn.
    img::MemorySurface32 surface(cairo_image_surface_get_data(s), 4000, 3000, cairo_image_surface_get_stride(s));
    img::CDrawLine line;
    for (auto _ : state)
        for (const Line& l : lines) {
            line.halfWidth = float(l.halfWidth);
            line.DrawLineOnDc(surface, l.x0, l.y0, l.x1, l.y1, l.colour);
        }
    cairo_surface_destroy(s);
}
void LinesCairo(benchmark::State& state) {
    const std::vector<Line>& lines = Lines();
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 4000, 3000);
    cairo_t* cr = cairo_create(s);
    cairo_set_antialias(cr, CAIRO_ANTIALIAS_DEFAULT);
    cairo_set_line_cap(cr, CAIRO_LINE_CAP_BUTT);
    for (auto _ : state)
        for (const Line& l : lines) {
            cairo_set_source_rgb(cr, (l.colour & 255) / 255.0, ((l.colour >> 8) & 255) / 255.0,
                                 (l.colour >> 16) / 255.0);
            cairo_set_line_width(cr, 2.0 * l.halfWidth);
            // Cairo's whole coordinates lie on pixel edges; the half moves the ends to pixel
            // centres.
            cairo_move_to(cr, l.x0 + 0.5, l.y0 + 0.5);
            cairo_line_to(cr, l.x1 + 0.5, l.y1 + 0.5);
            cairo_stroke(cr);
        }
    cairo_surface_flush(s);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

}  // namespace

ORV_BENCH_PAIR(FloodFill20MP, FloodFillOurs, FloodFillMagick);
ORV_BENCH_PAIR(OctreePalette24MP, OctreeOurs, OctreeMagick);
ORV_BENCH_PAIR(OrderedDither24MP, DitherOurs, DitherMagick);
ORV_BENCH_PAIR(NearestTo1500x1000, NearestOurs, NearestMagick);
ORV_BENCH_PAIR(MotionBlur16, MotionOurs, MotionMagick);
ORV_BENCH_PAIR(SpinBlur10, SpinOurs, SpinMagick);
ORV_BENCH_PAIR(AntialiasedLines100k, LinesOurs, LinesCairo);
