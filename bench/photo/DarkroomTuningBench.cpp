// The Darkroom's tunings and the Navigator's thumbnail on a 24-MP picture (6000 x 4000), one
// core: a white balance kept on the picture (the live preview's copy, one render of three channel
// gammas and the undo step) beside MagickWand's per-channel gamma with one thread; one brightness
// step on the reduced copy shown at zoom 0.25 beside the whole brightness commit (the step should
// cost under a tenth; the step renders on the view's reduced copy and converts the changed
// rectangle to screen rows); the thumbnail averaged down to 200 pixels beside libvips's thumbnail of
// the same pixels (concurrency 1).
#include <vips/vips.h>
#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/photo/MagickCopy.h"
#include "bench/photo/PictureReferences.h"
#include "imaging/DibImage.h"
#include "photo/ColorAdjustments.h"
#include "photo/DarkroomModel.h"
#include "photo/ImageDocumentModel.h"
#include "photo/Levels.h"
#include "photo/NavigatorModel.h"
#include "photo/ReducedPreview.h"
#include "photo/ScreenPicture.h"

namespace {

constexpr int kW = 6000, kH = 4000;

struct Tuned {
    img::CDibImage image;
    std::vector<uint8_t> packed;  // blue, green, red rows from the top
    Tuned(int w, int h) {
        image.Create(w, h, 24);
        for (int y = 0; y < h; ++y) {
            uint8_t* row = image.GetPixelAddress(0, y);
            for (int x = 0; x < w; ++x) {
                const double v = 128 + 100 * std::sin(x * 0.0023) * std::cos(y * 0.0019);
                row[3 * x] = uint8_t(std::clamp(int(v), 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(int(255 - v), 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(int(v * 0.6) + 40, 0, 255));
            }
        }
        packed.resize(size_t(w) * h * 3);
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + size_t(y) * w * 3, image.GetPixelAddress(0, y), size_t(w) * 3);
    }
};

Tuned& Big() {
    static Tuned t(kW, kH);
    return t;
}

void InitReferences() { orv::bench::InitPictureReferences(); }

// 3000 K, green 1.20.
std::array<double, 3> Gammas() { return photo::WhiteBalanceGammas(10, 50); }

void WhiteBalanceOurs(benchmark::State& state) {
    Tuned& t = Big();
    const auto g = Gammas();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<photo::ImageDocumentModel>();
        doc->Image().CopyFrom(t.image);
        state.ResumeTiming();
        photo::DarkroomLevels levels;
        levels.Init(doc.get(), &doc->Image(), true);
        levels.SetGammas(g[0], g[1], g[2]);
        levels.Commit();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void WhiteBalanceMagick(benchmark::State& state) {
    InitReferences();
    const auto g = Gammas();
    orv::bench::OnMagickCopy(state, Big().packed.data(), kW, kH, [&g](MagickWand* w) {
        MagickGammaImageChannel(w, RedChannel, g[0]);
        MagickGammaImageChannel(w, GreenChannel, g[1]);
        MagickGammaImageChannel(w, BlueChannel, g[2]);
    });
}

// One step of the brightness bar while the preview runs on the reduced copy of the picture shown
// at zoom 0.25: the render on the copy and the changed rectangle converted to the screen's RGB
// rows, as the view repaints it.
void BrightnessStepReduced(benchmark::State& state) {
    Tuned& t = Big();
    photo::ImageDocumentModel doc;
    doc.Image().CopyFrom(t.image);
    const int w = kW / 4, h = kH / 4;
    std::vector<uint8_t> screen(size_t(w) * h * 3);
    photo::ReducedPreviewCopy* shown = nullptr;
    size_t repainted = 0;
    auto reduced = photo::ReducedPreviewCopy::Make(doc, w, h, [&](const img::Rect& r) {
        img::CDibImage& copy = shown->Image();
        for (int y = std::max(0, int(r.top)); y < std::min(h, int(r.bottom)); ++y) {
            const uint8_t* from = copy.GetPixelAddress(0, y);
            uint8_t* to = screen.data() + size_t(y) * w * 3;
            for (int x = std::max(0, int(r.left)); x < std::min(w, int(r.right)); ++x) {
                to[3 * x] = from[3 * x + 2];
                to[3 * x + 1] = from[3 * x + 1];
                to[3 * x + 2] = from[3 * x];
            }
        }
        ++repainted;
    });
    if (!reduced) return state.SkipWithError("no reduced copy");
    shown = reduced.get();
    photo::BrightnessContrast bc;
    bc.Begin(reduced.get(), &reduced->Image(), true);
    bc.SetPreview(true);
    int b = 0;
    for (auto _ : state) {
        b = b == 40 ? 41 : 40;
        bc.SetBrightness(b);
    }
    if (repainted == 0) state.SkipWithError("the step repainted nothing");
    benchmark::DoNotOptimize(screen.data());
    bc.Cancel();
}

// The brightness kept on the full picture.
void BrightnessCommitFull(benchmark::State& state) {
    Tuned& t = Big();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<photo::ImageDocumentModel>();
        doc->Image().CopyFrom(t.image);
        state.ResumeTiming();
        photo::BrightnessContrast bc;
        bc.Begin(doc.get(), &doc->Image(), true);
        bc.SetBrightness(40);
        bc.Commit();
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void ThumbnailOurs(benchmark::State& state) {
    Tuned& t = Big();
    const photo::ThumbnailGeometry g = photo::NavigatorThumbnail(kW, kH, 200, 150);
    for (auto _ : state) {
        photo::ScreenPixels out;
        if (!photo::ReduceToScreen(t.image, g.width, g.height, out)) state.SkipWithError("no thumbnail");
        benchmark::DoNotOptimize(out.rgb.get());
    }
}

void ThumbnailVips(benchmark::State& state) {
    InitReferences();
    Tuned& t = Big();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(t.packed.data(), t.packed.size(), kW, kH, 3, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_thumbnail_image(in, &out, 200, nullptr) != 0) state.SkipWithError("vips_thumbnail_image failed");
        size_t size = 0;
        void* bytes = out ? vips_image_write_to_memory(out, &size) : nullptr;
        benchmark::DoNotOptimize(bytes);
        g_free(bytes);
        if (out) g_object_unref(out);
        g_object_unref(in);
    }
}

}  // namespace

ORV_BENCH_PAIR(DarkroomWhiteBalanceVsMagickGamma, WhiteBalanceOurs, WhiteBalanceMagick);
ORV_BENCH_PAIR(DarkroomReducedStepVsFullCommit, BrightnessStepReduced, BrightnessCommitFull);
ORV_BENCH_PAIR(NavigatorThumbnailVsVips, ThumbnailOurs, ThumbnailVips);
