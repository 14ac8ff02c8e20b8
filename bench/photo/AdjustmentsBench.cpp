// Picture adjustments on a 24-MP picture (6000 x 4000), one core, beside libraries linked in
// (ImageMagick's MagickWand with one thread, libvips at concurrency 1) and plain loops:
// - the histogram beside a plain counting loop (the floor) and vips_hist_find;
// - a levels table applied to the picture beside a plain 256-entry lookup loop (the floor),
//   a whole live-preview render and commit beside the same floor, MagickLevelImage and
//   vips_maplut;
// - one-call auto levels beside MagickAutoLevelImage;
// - colour balance with kept lightness (reported beside the lookup floor);
// - a render of a 1500 x 1000 reduced copy beside the lookup floor on the same pixels.
#include <wand/MagickWand.h>
#include <vips/vips.h>

#include <array>
#include <cstdlib>
#include <cmath>
#include <cstring>
#include <memory>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/photo/PictureReferences.h"
#include "bench/photo/MagickCopy.h"
#include "imaging/DibImage.h"
#include "imaging/PixelRegion.h"
#include "photo/ColorAdjustments.h"
#include "photo/Histogram.h"
#include "photo/ImageDocumentModel.h"
#include "photo/Levels.h"
#include "photo/LivePreview.h"
#include "photo/LookupTable.h"

namespace {

constexpr int kW = 6000, kH = 4000;

void FillPicture(img::CDibImage& image, int w, int h) {
    image.Create(w, h, 24);
    uint32_t seed = 7;
    for (int y = 0; y < h; ++y) {
        uint8_t* row = image.GetPixelAddress(0, y);
        for (int x = 0; x < w; ++x) {
            seed = seed * 1103515245u + 12345u;
            const int noise = int((seed >> 16) & 15);
            const double v = 120 + 70 * std::sin(x * 0.0017) * std::cos(y * 0.0013);
            row[3 * x] = uint8_t(std::clamp(int(v) + noise, 0, 255));
            row[3 * x + 1] = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
            row[3 * x + 2] = uint8_t(std::clamp(int(v * 0.6) + 40 + noise, 0, 255));
        }
    }
}

// The picture as one packed block of blue, green, red rows from the top (the references' input).
struct Picture {
    img::CDibImage image;
    std::vector<uint8_t> packed;
    Picture(int w, int h) {
        FillPicture(image, w, h);
        packed.resize(size_t(w) * size_t(h) * 3);
        for (int y = 0; y < h; ++y)
            std::memcpy(packed.data() + size_t(y) * size_t(w) * 3, image.GetPixelAddress(0, y), size_t(w) * 3);
    }
};

Picture& Big() {
    static Picture p(kW, kH);
    return p;
}

photo::LevelsSettings Settings() {
    photo::LevelsSettings s;
    s[0] = {12, 235, 1.3, 0, 255};
    s[1].gamma = 0.9;
    return s;
}

void InitReferences() { orv::bench::InitPictureReferences(); }

// --- Histogram ---

void HistogramOurs(benchmark::State& state) {
    Picture& p = Big();
    photo::Histogram h;
    for (auto _ : state) {
        h.CalculateImage(p.image);
        benchmark::DoNotOptimize(h.Value(0, 10));
    }
}

void HistogramLoop(benchmark::State& state) {
    Picture& p = Big();
    for (auto _ : state) {
        std::array<std::array<uint32_t, 256>, 3> bins{};
        const uint8_t* q = p.packed.data();
        const uint8_t* end = q + p.packed.size();
        for (; q < end; q += 3) {
            ++bins[0][q[0]];
            ++bins[1][q[1]];
            ++bins[2][q[2]];
        }
        benchmark::DoNotOptimize(bins);
    }
}

void HistogramVips(benchmark::State& state) {
    InitReferences();
    Picture& p = Big();
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(p.packed.data(), p.packed.size(), kW, kH, 3, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_hist_find(in, &out, nullptr) != 0) state.SkipWithError("vips_hist_find failed");
        size_t size = 0;
        void* bytes = out ? vips_image_write_to_memory(out, &size) : nullptr;
        g_free(bytes);
        if (out) g_object_unref(out);
        g_object_unref(in);
    }
}

// --- Lookup tables ---

void ApplyOurs(benchmark::State& state) {
    Picture& p = Big();
    img::CDibImage out(p.image, true);
    photo::LookupTable t;
    photo::MakeLevelsTable(t, Settings(), 3);
    img::PixelRegion s, d;
    img::InitPixelRegion(s, &p.image, 0, 0, kW, kH, false);
    img::InitPixelRegion(d, &out, 0, 0, kW, kH, true);
    for (auto _ : state) benchmark::DoNotOptimize(t.Apply(s, d));
}

// The floor: a plain 256-entry lookup per byte over the packed pixels.
void LookupLoopOn(benchmark::State& state, Picture& p) {
    std::vector<uint8_t> out(p.packed.size());
    photo::LookupTable t;
    photo::MakeLevelsTable(t, Settings(), 3);
    for (auto _ : state) {
        const uint8_t* q = p.packed.data();
        uint8_t* o = out.data();
        for (size_t i = 0; i < p.packed.size(); i += 3) {
            o[i] = t.Table(0)[q[i]];
            o[i + 1] = t.Table(1)[q[i + 1]];
            o[i + 2] = t.Table(2)[q[i + 2]];
        }
        benchmark::DoNotOptimize(out.data());
    }
}

void LookupLoop(benchmark::State& state) { LookupLoopOn(state, Big()); }

// A whole preview: the saved copy, two renders and the commit into the undo history.
void RenderCommitOurs(benchmark::State& state) {
    Picture& p = Big();
    photo::LookupTable t;
    photo::MakeLevelsTable(t, Settings(), 3);
    auto fn = [&t](const img::PixelRegion& s, img::PixelRegion& d) { t.Apply(s, d); };
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<photo::ImageDocumentModel>();
        doc->Image().CopyFrom(p.image);
        state.ResumeTiming();
        auto preview = photo::CreateLivePreview(doc.get(), &doc->Image(), photo::kTextLevel, true);
        photo::RenderLivePreview(preview.get(), fn);
        photo::CommitLivePreview(preview);
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

// One render of a preview already open (what each slider move costs).
void RenderOnlyOn(benchmark::State& state, Picture& p) {
    photo::LookupTable t;
    photo::MakeLevelsTable(t, Settings(), 3);
    auto fn = [&t](const img::PixelRegion& s, img::PixelRegion& d) { t.Apply(s, d); };
    photo::ImageDocumentModel doc;
    doc.Image().CopyFrom(p.image);
    auto preview = photo::CreateLivePreview(&doc, &doc.Image(), photo::kTextLevel, true);
    // The first render goes straight into the picture and the second makes the scratch every
    // later one renders into: both before the loop.
    photo::RenderLivePreview(preview.get(), fn);
    photo::RenderLivePreview(preview.get(), fn);
    for (auto _ : state) photo::RenderLivePreview(preview.get(), fn);
    photo::AbortLivePreview(preview);
}

void RenderOnlyOurs(benchmark::State& state) { RenderOnlyOn(state, Big()); }

// An ImageMagick operation on a fresh copy of the picture each time (the copy not timed).
template <typename Op>
void OnMagickCopy(benchmark::State& state, Op op) {
    InitReferences();
    orv::bench::OnMagickCopy(state, Big().packed.data(), kW, kH, op);
}

void LevelMagick(benchmark::State& state) {
    OnMagickCopy(
        state, [](MagickWand* w) { MagickLevelImage(w, 12.0 / 255 * QuantumRange, 1.3, 235.0 / 255 * QuantumRange); });
}

void MaplutVips(benchmark::State& state) {
    InitReferences();
    Picture& p = Big();
    photo::LookupTable t;
    photo::MakeLevelsTable(t, Settings(), 1);
    std::array<uint8_t, 256> lut = t.Table(0);
    for (auto _ : state) {
        VipsImage* in = vips_image_new_from_memory(p.packed.data(), p.packed.size(), kW, kH, 3, VIPS_FORMAT_UCHAR);
        VipsImage* table = vips_image_new_from_memory(lut.data(), lut.size(), 256, 1, 1, VIPS_FORMAT_UCHAR);
        VipsImage* out = nullptr;
        if (vips_maplut(in, &out, table, nullptr) != 0) state.SkipWithError("vips_maplut failed");
        size_t size = 0;
        void* bytes = out ? vips_image_write_to_memory(out, &size) : nullptr;
        g_free(bytes);
        if (out) g_object_unref(out);
        g_object_unref(table);
        g_object_unref(in);
    }
}

// --- Auto levels ---

void AutoLevelsOurs(benchmark::State& state) {
    Picture& p = Big();
    for (auto _ : state) {
        state.PauseTiming();
        auto doc = std::make_unique<photo::ImageDocumentModel>();
        doc->Image().CopyFrom(p.image);
        state.ResumeTiming();
        photo::AutoLevelsImage(*doc, doc->Image());
        state.PauseTiming();
        doc.reset();
        state.ResumeTiming();
    }
}

void AutoLevelMagick(benchmark::State& state) {
    OnMagickCopy(state, [](MagickWand* w) { MagickAutoLevelImage(w); });
}

// --- Colour balance and the reduced copy ---

// The colour balance with kept lightness: the adjustment itself (the fastest way this processor
// has), or its kept-lightness step alone in the way given on every row (the AVX2 way on processors
// that also have AVX-512, to see what those without it get).
void ColorBalanceOn(benchmark::State& state, photo::KeptLightnessWay way) {
    if (!photo::KeptLightnessWayAvailable(way)) {
        state.SkipWithError("this processor lacks that way");
        return;
    }
    Picture& p = Big();
    img::CDibImage out(p.image, true);
    photo::ColorBalance cb;
    cb.cyanRed[0] = 30;
    cb.yellowBlue[2] = -20;
    cb.MakeTables();
    img::PixelRegion s, d;
    img::InitPixelRegion(s, &p.image, 0, 0, kW, kH, false);
    img::InitPixelRegion(d, &out, 0, 0, kW, kH, true);
    for (auto _ : state) {
        if (way == photo::KeptLightnessWay::kFastest) {
            cb.Pixels(s, d);
            continue;
        }
        for (int y = 0; y < kH; ++y)
            photo::KeepLightnessRow(p.image.GetPixelAddress(0, y), out.GetPixelAddress(0, y), kW, cb.RedLookup().data(),
                                    cb.GreenLookup().data(), cb.BlueLookup().data(), way);
    }
}

void ColorBalanceOurs(benchmark::State& state) { ColorBalanceOn(state, photo::KeptLightnessWay::kFastest); }

void ColorBalanceAvx2(benchmark::State& state) { ColorBalanceOn(state, photo::KeptLightnessWay::kAvx2); }

Picture& Reduced() {
    static Picture p(1500, 1000);
    return p;
}

void ReducedRenderOurs(benchmark::State& state) { RenderOnlyOn(state, Reduced()); }

void ReducedLookupLoop(benchmark::State& state) { LookupLoopOn(state, Reduced()); }

}  // namespace

ORV_BENCH_PAIR(AdjustHistogramVsLoop, HistogramOurs, HistogramLoop);
ORV_BENCH_PAIR(AdjustHistogramVsVips, HistogramOurs, HistogramVips);
ORV_BENCH_PAIR(AdjustApplyTableVsLoop, ApplyOurs, LookupLoop);
ORV_BENCH_PAIR(AdjustRenderVsLoop, RenderOnlyOurs, LookupLoop);
ORV_BENCH_PAIR(AdjustRenderCommitVsLoop, RenderCommitOurs, LookupLoop);
ORV_BENCH_PAIR(AdjustRenderCommitVsMagickLevel, RenderCommitOurs, LevelMagick);
ORV_BENCH_PAIR(AdjustRenderCommitVsVipsMaplut, RenderCommitOurs, MaplutVips);
ORV_BENCH_PAIR(AdjustAutoLevelsVsMagick, AutoLevelsOurs, AutoLevelMagick);
ORV_BENCH_PAIR(AdjustColorBalanceVsLoop, ColorBalanceOurs, LookupLoop);
ORV_BENCH_PAIR(AdjustColorBalanceAvx2VsLoop, ColorBalanceAvx2, LookupLoop);
ORV_BENCH_PAIR(AdjustReducedRenderVsLoop, ReducedRenderOurs, ReducedLookupLoop);
