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

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sys/resource.h>

// Ends a benchmark process that cannot go on (its input could not be made, a step that must work
// did not), saying where and the last system error, such as "No space left on device": the suite
// shows it on the pairs of this process that had not run yet and goes on with the next process.
#define ORV_BENCH_FAIL() ::orv_bench_detail::Fail(__FILE__, __LINE__)

namespace orv_bench_detail {
[[noreturn]] inline void Fail(const char* file, int line) {
    const int error = errno;
    std::fprintf(stderr, "orv_bench: failed at %s:%d%s%s\n", file, line, error ? ": " : "",
                 error ? std::strerror(error) : "");
    std::fflush(stderr);
    std::abort();
}
}  // namespace orv_bench_detail

namespace orv::bench {
// The peak resident memory of this process so far, in kB.
inline long PeakKb() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}
}  // namespace orv::bench
