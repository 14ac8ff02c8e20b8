// The picture effects on a 24-MP picture (6000 x 4000), one core, beside MagickWand with one
// thread doing the like on a copy of the same pixels. Goals: the point effects (threshold,
// solarize) at most 0.25 of the reference, the others at most 1.
#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/PictureRuns.h"
#include "bench/photo/MagickCopy.h"
#include "imaging/DibImage.h"
#include "imaging/Effects.h"

namespace {

// Times ten picture effects of the imaging library against MagickWand on one synthetic 24-bit
// picture. Picture() builds that picture on first use and holds it twice, as a DIB for our side
// and as tightly packed rows for the wand. Each bench function wraps one effect in a lambda and
// gives it to Ours or Theirs, which pass it on with the shared pixels to the copy runners of the
// bench harness. The pairs at the end register each effect with our function first and the wand's
// second.
constexpr int kW = 6000, kH = 4000;

// A photo-like picture on a flat border (what the trims find), and its pixels packed for the wand.
struct EffectsPicture {
    img::CDibImage image;
    std::vector<uint8_t> packed;
    EffectsPicture() {
        image.Create(kW, kH, 24);
        uint32_t seed = 99;
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = image.GetPixelAddress(0, y);
            for (int x = 0; x < kW; ++x) {
                uint8_t* p = row + 3 * x;
                // The flat border is 100 wide on the left, 120 on the right, 80 high at the top
                // and 60 at the bottom, which leaves 5780 x 3860 of picture. Border pixels skip
                // the generator below, so changing a border width also changes the noise of the
                // pixels that follow.
                if (x < 100 || y < 80 || x >= kW - 120 || y >= kH - 60) {
                    p[0] = p[1] = p[2] = 250;
                    continue;
                }
                // The unsigned product wraps modulo 2^32, and the fixed starting seed gives the
                // same picture on every run. The noise comes from bits 16 to 19 because the lowest
                // bits of such a generator repeat after very few steps.
                seed = seed * 1103515245u + 12345u;
                const int noise = int((seed >> 16) & 15);
                // v stays within 50 to 190, so the brightest channel reaches 190 + 15 = 205. That
                // keeps the inner picture at least 45 below the border's 250 in each channel, so
                // the edge the trims look for stays sharp.
                const double v = 120 + 70 * std::sin(x * 0.0021) * std::cos(y * 0.0017);
                p[0] = uint8_t(std::clamp(int(v) + noise, 0, 255));
                p[1] = uint8_t(std::clamp(int(230 - v) + noise, 0, 255));
                p[2] = uint8_t(std::clamp(int(v * 0.6) + 40 + noise, 0, 255));
            }
        }
        packed.resize(size_t(kW) * kH * 3);
        // Copying row by row through GetPixelAddress makes the packed copy run from the top down
        // without padding, however the DIB orders or pads its own rows.
        for (int y = 0; y < kH; ++y)
            std::memcpy(packed.data() + size_t(y) * kW * 3, image.GetPixelAddress(0, y), size_t(kW) * 3);
    }
};

EffectsPicture& Picture() {
    // Built on the first call and then shared by all the benches. The effects must therefore work
    // on copies, or one bench would change the input of the next.
    static EffectsPicture p;
    return p;
}

template <typename Op>
void Ours(benchmark::State& state, Op op) {
    orv::bench::OnOurCopy(state, Picture().image, op);
}

template <typename Op>
void Theirs(benchmark::State& state, Op op) {
    orv::bench::StartMagickOneThread();
    orv::bench::OnMagickCopy(state, Picture().packed.data(), kW, kH, op);
}

void ThresholdOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::Threshold(i, 128); });
}
void ThresholdMagick(benchmark::State& s) {
    // The wand takes its level on the quantum scale of the ImageMagick build, not on 0 to 255, so
    // half the range is written through QuantumRange.
    Theirs(s, [](MagickWand* w) { MagickThresholdImage(w, QuantumRange / 2); });
}
void SolarizeOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::Solarize(i, 50); });
}
void SolarizeMagick(benchmark::State& s) {
    Theirs(s, [](MagickWand* w) { MagickSolarizeImage(w, QuantumRange / 2); });
}
void FindEdgesOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::FindEdges(i, 1); });
}
void FindEdgesMagick(benchmark::State& s) {
    // The weights add up to 0 (8 - 8 x 1), so a flat area such as the border gives 0 and only
    // differences between neighbours remain. Being static, the array can be used by the lambda
    // without a capture.
    static const double kernel[9] = {-1, -1, -1, -1, 8, -1, -1, -1, -1};
    Theirs(s, [](MagickWand* w) { MagickConvolveImage(w, 3, kernel); });
}
void MedianOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::Median(i, 2); });
}
void MedianMagick(benchmark::State& s) {
    Theirs(s, [](MagickWand* w) { MagickStatisticImage(w, MedianStatistic, 3, 3); });
}
void OilPaintOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::OilPaint(i, 3); });
}
void OilPaintMagick(benchmark::State& s) {
    Theirs(s, [](MagickWand* w) { MagickOilPaintImage(w, 3); });
}
void EmbossOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::Emboss(i, false, 30, 30, 1); });
}
void EmbossMagick(benchmark::State& s) {
    Theirs(s, [](MagickWand* w) { MagickShadeImage(w, MagickTrue, 30, 30); });
}
void PinchOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::Pinch(i, 50, 0xFFFFFF); });
}
void PinchMagick(benchmark::State& s) {
    Theirs(s, [](MagickWand* w) { MagickImplodeImage(w, 0.5); });
}
void BevelOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) { return img::BevelEdges(i, 40, 40, true); });
}
void BevelMagick(benchmark::State& s) {
    Theirs(s, [](MagickWand* w) { MagickRaiseImage(w, 40, 40, 0, 0, MagickTrue); });
}
void FrameOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) {
        img::Rect placed;
        // 6060 x 4060 is the picture with 30 pixels on both sides of each axis. The wand is given
        // just the 30 and works out the same outer size itself.
        return img::AddFrame(i, {30, 30, kW + 60, kH + 60, 8, 10}, img::MakeRgb(200, 100, 0), nullptr, placed);
    });
}
void FrameMagick(benchmark::State& s) {
    Theirs(s, [](MagickWand* w) {
        // The lambda owns this wand and must destroy it, as otherwise each run would leak one.
        PixelWand* colour = NewPixelWand();
        PixelSetColor(colour, "rgb(200,100,0)");
        MagickFrameImage(w, colour, 30, 30, 8, 10);
        DestroyPixelWand(colour);
    });
}
void TrimOurs(benchmark::State& s) {
    Ours(s, [](img::CDibImage& i) {
        img::Rect kept;
        return img::Trim(i, {}, 0, 15, 0, kept);
    });
}
void TrimMagick(benchmark::State& s) {
    // A fuzz of 0 is enough because the border holds exactly one value, 250, in all channels.
    Theirs(s, [](MagickWand* w) { MagickTrimImage(w, 0); });
}

}  // namespace

ORV_BENCH_PAIR(EffectThreshold, ThresholdOurs, ThresholdMagick);
ORV_BENCH_PAIR(EffectSolarize, SolarizeOurs, SolarizeMagick);
ORV_BENCH_PAIR(EffectFindEdges, FindEdgesOurs, FindEdgesMagick);
ORV_BENCH_PAIR(EffectMedian3x3, MedianOurs, MedianMagick);
ORV_BENCH_PAIR(EffectOilPaint3, OilPaintOurs, OilPaintMagick);
ORV_BENCH_PAIR(EffectEmboss, EmbossOurs, EmbossMagick);
ORV_BENCH_PAIR(EffectPinch, PinchOurs, PinchMagick);
ORV_BENCH_PAIR(EffectBevel, BevelOurs, BevelMagick);
ORV_BENCH_PAIR(EffectFrame, FrameOurs, FrameMagick);
ORV_BENCH_PAIR(EffectTrim, TrimOurs, TrimMagick);
