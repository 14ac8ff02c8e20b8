// A MagickWand operation timed on a fresh copy of a picture each iteration (the copy itself not
// timed): the reference side of the picture benchmarks. MagickWand must be set up first.
#pragma once

#include <wand/MagickWand.h>

#include <cstdint>

#include "bench/SideBySide.h"

namespace orv::bench {

// `bgr`: w x h pixels of blue, green, red bytes, rows from the top.
template <typename Op>
void OnMagickCopy(benchmark::State& state, const uint8_t* bgr, int w, int h, Op op) {
    MagickWand* source = NewMagickWand();
    MagickConstituteImage(source, size_t(w), size_t(h), "BGR", CharPixel, bgr);
    for (auto _ : state) {
        state.PauseTiming();
        MagickWand* copy = CloneMagickWand(source);
        state.ResumeTiming();
        op(copy);
        state.PauseTiming();
        DestroyMagickWand(copy);
        state.ResumeTiming();
    }
    DestroyMagickWand(source);
}

}  // namespace orv::bench
