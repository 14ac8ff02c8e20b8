// The levels window of the batch Fix run on a 24-MP picture (6000 x 4000), one core: one render
// as a slider move makes it (the levels table, the live preview over the whole picture, and the
// repaint's conversion of the 600 x 400 part the preview window shows) beside ImageMagick's
// MagickLevelImage with one thread on the same pixels (goal: at most a quarter of its time); and
// the repaint's conversion on its own (goal: under 10 ms).
#include <wand/MagickWand.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/photo/MagickCopy.h"
#include "bench/photo/PictureReferences.h"
#include "imaging/DibImage.h"
#include "photo/ImageDocumentModel.h"
#include "photo/ImagePreviewLayout.h"
#include "photo/LevelsTool.h"

namespace {

constexpr int kW = 6000, kH = 4000;
constexpr int kPreviewW = 600, kPreviewH = 400;

struct Plasma {
    img::CDibImage image;
    std::vector<uint8_t> packed;  // blue, green, red rows from the top
    Plasma() {
        image.Create(kW, kH, 24);
        packed.resize(size_t(kW) * kH * 3);
        for (int y = 0; y < kH; ++y) {
            uint8_t* row = image.GetPixelAddress(0, y);
            for (int x = 0; x < kW; ++x) {
                const double v = 128 + 110 * std::sin(x * 0.0031 + y * 0.0007) * std::cos(y * 0.0023);
                row[3 * x] = uint8_t(std::clamp(int(v), 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(int(v * 0.8) + 30, 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(int(255 - v), 0, 255));
            }
            std::memcpy(packed.data() + size_t(y) * kW * 3, row, size_t(kW) * 3);
        }
    }
};

Plasma& Picture() {
    static Plasma p;
    return p;
}

// Each iteration moves the gamma marker (two values in turn so that every render is a change):
// the tool without a window renders at once; then the preview's visible part is converted.
void LevelsRenderOurs(benchmark::State& state) {
    auto doc = std::make_unique<photo::ImageDocumentModel>();
    doc->Image().CopyFrom(Picture().image);
    photo::LevelsTool tool(*doc, doc->Image(), nullptr);
    tool.SetLowInput(12);
    tool.SetHighInput(235);
    bool flip = false;
    for (auto _ : state) {
        tool.SetGamma(flip ? 1.3 : 1.4);
        flip = !flip;
        int w = kPreviewW, h = kPreviewH;
        std::vector<uint8_t> shown = photo::PreviewPixels(doc->Image(), (kW - w) / 2, (kH - h) / 2, w, h);
        benchmark::DoNotOptimize(shown.data());
    }
    tool.Finish(photo::kFixCancel);
}

void LevelsRenderMagick(benchmark::State& state) {
    orv::bench::InitPictureReferences();
    orv::bench::OnMagickCopy(state, Picture().packed.data(), kW, kH, [](MagickWand* w) {
        MagickLevelImage(w, 12.0 / 255 * QuantumRange, 1.3, 235.0 / 255 * QuantumRange);
    });
}

// The repaint's conversion alone: the 600 x 400 part of the picture the preview window shows.
void LevelsPreviewRepaint(benchmark::State& state) {
    Plasma& p = Picture();
    for (auto _ : state) {
        int w = kPreviewW, h = kPreviewH;
        std::vector<uint8_t> shown = photo::PreviewPixels(p.image, (kW - w) / 2, (kH - h) / 2, w, h);
        benchmark::DoNotOptimize(shown.data());
    }
}

}  // namespace

ORV_BENCH_PAIR(LevelsToolRenderVsMagickLevel, LevelsRenderOurs, LevelsRenderMagick);
BENCHMARK(LevelsPreviewRepaint)->Name("LevelsPreviewRepaint600x400/ours")->Unit(benchmark::kMillisecond);
