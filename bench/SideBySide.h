// Side-by-side benchmarks. Register pairs with ORV_BENCH_PAIR(Group, OursFn, ReferenceFn): they
// run as "Group/ours" and "Group/reference", and the program ends with a table of
// ours/reference time ratios (below 1.0: we are faster).
#pragma once

#include <benchmark/benchmark.h>

#define ORV_BENCH_PAIR(group, ours, reference)                            \
    BENCHMARK(ours)->Name(#group "/ours")->Unit(benchmark::kMillisecond); \
    BENCHMARK(reference)->Name(#group "/reference")->Unit(benchmark::kMillisecond)
