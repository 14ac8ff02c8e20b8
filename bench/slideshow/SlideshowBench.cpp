// The slideshow's per-change costs, each beside a reference on the same input:
//   SlideChange24MpJpeg  a 6000 x 4000 JPEG read and fitted on a 1920 x 1080 screen   vs  vipsthumbnail --size
//   1920x1080 (one thread) TransitionStep1080p  the heaviest step of a transition over a 1920 x 1080 frame  vs  a
//   memcpy of that frame FadeFrame1080p       one fade-in frame (the picture over black) at 1920 x 1080    vs  a memcpy
//   of that frame
// The vipsthumbnail side runs as a process, so its time includes a program start.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "slideshow/core/SlideDecode.h"
#include "slideshow/core/SlideshowPlayer.h"
#include "slideshow/core/Transitions.h"

namespace {

namespace fs = std::filesystem;
constexpr int kW = 1920, kH = 1080;

struct Inputs {
    fs::path dir;
    bool ready = false;
    std::vector<uint8_t> frame, out;
    Inputs() : frame(size_t(kW) * kH * 4, 0x5A), out(frame.size()) {
        dir = fs::temp_directory_path() / ("orv-bench-slides-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        setenv("VIPS_CONCURRENCY", "1", 1);
        ready = orv::RunProcess({"/usr/bin/convert", "-seed", "1", "-size", "6000x4000", "xc:gray", "+noise", "Random",
                                 "-quality", "90", (dir / "big.jpg").string()}) == 0;
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void SlideOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be made");
    for (auto _ : state) {
        bool ok = false;
        auto frame = orv::slideshow::LoadSlideFrame(In().dir / "big.jpg", kW, kH, &ok);
        if (!ok) state.SkipWithError("no slide");
        benchmark::DoNotOptimize(frame);
    }
}

void SlideVips(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be made");
    for (auto _ : state)
        if (orv::RunProcess({"/usr/bin/vipsthumbnail", "--size", "1920x1080", "-o", (In().dir / "out-%s.ppm").string(),
                             (In().dir / "big.jpg").string()}) != 0)
            state.SkipWithError("the reference failed");
}

void StepOurs(benchmark::State& state) {
    using namespace orv::slideshow;
    const TransitionPlan plan(TransitionKind::kTriangleFan, 0, 0, kW, kH);
    int tick = 0;
    for (auto _ : state) {
        for (const Polyline& line : plan.TickFigures(tick))
            InvertPolyline(In().frame.data(), kW, kH, size_t(kW) * 4, line, 4);
        tick = (tick + 1) % kTransitionTicks;
        benchmark::ClobberMemory();
    }
}

void FrameCopy(benchmark::State& state) {
    for (auto _ : state) {
        std::memcpy(In().out.data(), In().frame.data(), In().frame.size());
        benchmark::ClobberMemory();
    }
}

void FadeOurs(benchmark::State& state) {
    int alpha = orv::slideshow::kFadeStart;
    for (auto _ : state) {
        orv::slideshow::BlendOverBlack(In().frame.data(), In().out.data(), In().frame.size(), alpha);
        alpha = alpha >= 255 ? orv::slideshow::kFadeStart : orv::slideshow::NextFadeAlpha(alpha);
        benchmark::ClobberMemory();
    }
}

}  // namespace

ORV_BENCH_PAIR(SlideChange24MpJpeg, SlideOurs, SlideVips);
ORV_BENCH_PAIR(TransitionStep1080p, StepOurs, FrameCopy);
ORV_BENCH_PAIR(FadeFrame1080p, FadeOurs, FrameCopy);
