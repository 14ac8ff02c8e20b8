// The two sides of the picture benchmarks: our operation on a fresh copy of a picture each
// iteration, and MagickWand set up once with one thread (the copy itself is not timed).
#pragma once

#include <wand/MagickWand.h>

#include <cstdlib>
#include <memory>

#include "bench/SideBySide.h"
#include "bench/photo/MagickCopy.h"
#include "imaging/DibImage.h"

namespace orv::bench {

template <typename Op>
void OnOurCopy(benchmark::State& state, const img::CDibImage& picture, Op op) {
    for (auto _ : state) {
        state.PauseTiming();
        auto copy = std::make_unique<img::CDibImage>(picture, true);
        state.ResumeTiming();
        if (!op(*copy)) state.SkipWithError("the operation refused");
        state.PauseTiming();
        copy.reset();
        state.ResumeTiming();
    }
}

// MagickWand with the project's policy and one thread.
inline void StartMagickOneThread() {
    static const bool ready = [] {
        setenv("MAGICK_CONFIGURE_PATH", ORV_SOURCE_DIR "/tools/magick", 0);
        MagickWandGenesis();
        MagickSetResourceLimit(ThreadResource, 1);
        return true;
    }();
    (void)ready;
}

}  // namespace orv::bench
