// The one-click corrections on a 24-MP picture (6000 x 4000), one core, beside ImageMagick's
// MagickWand with one thread on the same pixels: negative, the grey transform, a 3 x 3
// convolution, a 7 x 7 Gaussian (our smart sharpen adds its combination pass), a 5 x 5 selective
// blur (noise reduction: alike, not equal); and a crop of 4000 x 3000 beside a memcpy of the
// bytes it keeps, into a buffer written before and into fresh memory.
#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/photo/MagickCopy.h"
#include "imaging/Darkroom.h"
#include "imaging/DibImage.h"
#include "photo/CropTool.h"

namespace {

constexpr int kW = 6000, kH = 4000;

struct Source {
    img::CDibImage image;
    std::vector<uint8_t> packed;  // blue, green, red rows from the top
    Source() {
        image.Create(kW, kH, 24);
        uint32_t seed = 11;
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = image.GetPixelAddress(0, y);
            for (int x = 0; x < kW; ++x) {
                seed = seed * 1103515245u + 12345u;
                const int noise = int((seed >> 16) & 15);
                const double v = 120 + 70 * std::sin(x * 0.0021) * std::cos(y * 0.0017);
                row[3 * x] = uint8_t(std::clamp(int(v) + noise, 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(int(v * 0.7) + 30 + noise, 0, 255));
            }
        }
        packed.resize(size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y)
            std::memcpy(packed.data() + size_t(y) * kW * 3, image.GetPixelAddress(0, y), size_t(kW) * 3);
    }
};

Source& Big() {
    static Source s;
    return s;
}

void InitMagick() {
    static bool done = [] {
        setenv("MAGICK_CONFIGURE_PATH", ORV_SOURCE_DIR "/tools/magick", 0);
        MagickWandGenesis();
        MagickSetResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)done;
}

// Our operation on a fresh copy of the picture each time (the copy not timed).
template <typename Op>
void OnOurCopy(benchmark::State& state, Op op) {
    Source& s = Big();
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<img::CDibImage>(s.image, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(op(*copy));
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

template <typename Op>
void OnMagickCopy(benchmark::State& state, Op op) {
    InitMagick();
    orv::bench::OnMagickCopy(state, Big().packed.data(), kW, kH, op);
}

void NegativeOurs(benchmark::State& state) {
    OnOurCopy(state, [](img::CDibImage& i) { return img::Negative(i); });
}
void NegativeMagick(benchmark::State& state) {
    OnMagickCopy(state, [](MagickWand* w) { MagickNegateImage(w, MagickFalse); });
}

void GreyOurs(benchmark::State& state) {
    OnOurCopy(state, [](img::CDibImage& i) { return img::BlackAndWhite(i); });
}
void GreyMagick(benchmark::State& state) {
    OnMagickCopy(state, [](MagickWand* w) { MagickTransformImageColorspace(w, GRAYColorspace); });
}

void BlurOurs(benchmark::State& state) {
    OnOurCopy(state, [](img::CDibImage& i) { return i.Blur(); });
}
void BlurMagick(benchmark::State& state) {
    static const double kernel[9] = {1 / 16., 4 / 16., 1 / 16., 4 / 16., -4 / 16., 4 / 16., 1 / 16., 4 / 16., 1 / 16.};
    OnMagickCopy(state, [](MagickWand* w) { MagickConvolveImage(w, 3, kernel); });
}

void SharpenOurs(benchmark::State& state) {
    OnOurCopy(state, [](img::CDibImage& i) { return img::SmartSharpen(i, 50, 1, 0.03, 3 / 255.0); });
}
void SharpenMagick(benchmark::State& state) {
    OnMagickCopy(state, [](MagickWand* w) { MagickGaussianBlurImage(w, 3, 0.70710678); });
}

void NoiseOurs(benchmark::State& state) {
    OnOurCopy(state, [](img::CDibImage& i) { return img::ReduceNoise(i); });
}
void NoiseMagick(benchmark::State& state) {
    OnMagickCopy(state, [](MagickWand* w) { MagickSelectiveBlurImage(w, 2, 1.0, 0.1 * QuantumRange); });
}

// A crop of 4000 x 3000 out of the middle: the new canvas and the move of the old picture into
// the undo step, beside copying the kept rows alone.
// One crop before the measured ones: freed picture blocks are reused, so the measured crops
// show a session's repeated edits; the first crop of a session pays for fresh memory as
// CropMemcpyFresh does.
void CropOurs(benchmark::State& state) {
    Source& s = Big();
    {
        auto warm = std::make_unique<img::CDibImage>(s.image, true);
        photo::ResizeImageCanvas(*warm, 4000, 3000, -1000, -500, 0, false);
    }
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<img::CDibImage>(s.image, true);
        state.ResumeTiming();
        benchmark::DoNotOptimize(photo::ResizeImageCanvas(*copy, 4000, 3000, -1000, -500, 0, false));
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}
void CropMemcpy(benchmark::State& state) {
    Source& s = Big();
    std::vector<uint8_t> out(size_t(4000) * 3000 * 3);
    for (auto _ : state) {
        for (int y = 0; y < 3000; ++y)
            std::memcpy(out.data() + size_t(y) * 12000, s.packed.data() + (size_t(y + 500) * kW + 1000) * 3, 12000);
        benchmark::DoNotOptimize(out.data());
    }
}
// The same rows copied into memory fresh from the system each time, as a new canvas is: the
// first write of each page costs a page fault.
void CropMemcpyFresh(benchmark::State& state) {
    Source& s = Big();
    for (auto _ : state) {
        std::unique_ptr<uint8_t[]> out(new uint8_t[size_t(4000) * 3000 * 3]);
        for (int y = 0; y < 3000; ++y)
            std::memcpy(out.get() + size_t(y) * 12000, s.packed.data() + (size_t(y + 500) * kW + 1000) * 3, 12000);
        benchmark::DoNotOptimize(out.get());
    }
}

}  // namespace

ORV_BENCH_PAIR(DarkroomNegative, NegativeOurs, NegativeMagick);
ORV_BENCH_PAIR(DarkroomBlackAndWhite, GreyOurs, GreyMagick);
ORV_BENCH_PAIR(DarkroomBlur, BlurOurs, BlurMagick);
ORV_BENCH_PAIR(DarkroomSmartSharpen, SharpenOurs, SharpenMagick);
ORV_BENCH_PAIR(DarkroomReduceNoise, NoiseOurs, NoiseMagick);
ORV_BENCH_PAIR(CropCanvas, CropOurs, CropMemcpy);
ORV_BENCH_PAIR(CropCanvasVsFreshMemory, CropOurs, CropMemcpyFresh);
