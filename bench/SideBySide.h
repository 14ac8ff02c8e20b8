// Side-by-side benchmarks. Register pairs with ORV_BENCH_PAIR(Group, OursFn, ReferenceFn): they
// run as "Group/ours" and "Group/reference", and the program ends with a table of
// ours/reference time ratios (below 1.0: we are faster).
#pragma once

#include <benchmark/benchmark.h>

// Both sides run until the same wall time has passed: the processor time of this thread would
// run a reference that works in a child process (or our code that works on a thread of its own)
// far more often than the other side.
#define ORV_BENCH_PAIR(group, ours, reference)                                           \
    BENCHMARK(ours)->Name(#group "/ours")->UseRealTime()->Unit(benchmark::kMillisecond); \
    BENCHMARK(reference)->Name(#group "/reference")->UseRealTime()->Unit(benchmark::kMillisecond)
