// The bounds-checked reader against raw pointer loads over the same buffer: the cost of safety.
#include <cstring>
#include <vector>

#include "bench/SideBySide.h"
#include "common/ByteReader.h"

namespace {

const std::vector<uint8_t>& Data() {
    // Built once, on the first call, which both benchmarks make before their timed loop starts.
    static std::vector<uint8_t> d = [] {
        std::vector<uint8_t> v(16 << 20);
        // The product is taken before the shift and the cast keeps the low 8 bits: i = 1 gives
        // 2654435761 >> 13 = 324027, stored as 187.
        for (size_t i = 0; i < v.size(); ++i) v[i] = static_cast<uint8_t>(i * 2654435761u >> 13);
        return v;
    }();
    return d;
}

void ReaderOurs(benchmark::State& state) {
    const auto& d = Data();
    for (auto _ : state) {
        // A fresh reader for each pass, since the last one was read to its end.
        orv::ByteReader r(d);
        uint64_t sum = 0;
        while (r.Has(4)) sum += r.U32LE();
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

void ReaderRaw(benchmark::State& state) {
    const auto& d = Data();
    for (auto _ : state) {
        uint64_t sum = 0;
        for (size_t i = 0; i + 4 <= d.size(); i += 4) {
            uint32_t v;
            // Copying the bytes keeps the load valid at any alignment.
            std::memcpy(&v, &d[i], 4);
            sum += v;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(d.size()));
}

}  // namespace

ORV_BENCH_PAIR(ByteReaderU32LE, ReaderOurs, ReaderRaw);
