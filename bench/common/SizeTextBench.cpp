// Size and number texts beside the C libraries' own:
//   ByteSizeText   FormatByteSize over 10 million sizes spread over every magnitude  vs
//                  GLib's g_format_size_full (IEC units) over the same sizes
//   NumberText     FormatNumberText with two decimals and grouping under de_DE.UTF-8  vs
//                  snprintf "%'.2f" over the same values
// Each reports ns_per_call.
#include <glib.h>

#include <clocale>
#include <cmath>
#include <cstring>
#include <cstdio>
#include <random>
#include <vector>

#include "bench/SideBySide.h"
#include "common/ByteSizeText.h"

namespace {

constexpr size_t kSizes = 10000000;
constexpr size_t kNumbers = 1000000;

const std::vector<uint64_t>& Sizes() {
    static const std::vector<uint64_t> sizes = [] {
        std::mt19937_64 rng(42);
        std::vector<uint64_t> v(kSizes);
        for (uint64_t& s : v) s = rng() >> (rng() % 64);
        return v;
    }();
    return sizes;
}

const std::vector<double>& Numbers() {
    static const std::vector<double> numbers = [] {
        std::mt19937_64 rng(43);
        std::uniform_real_distribution<double> exponent(0.0, 12.0);
        std::vector<double> v(kNumbers);
        for (double& d : v) d = std::pow(10.0, exponent(rng));
        return v;
    }();
    return numbers;
}

void PerCall(benchmark::State& state, size_t calls) {
    // Seconds per call, shown with its SI prefix ("102n" for 102 ns).
    state.counters["ns_per_call"] =
        benchmark::Counter(double(calls), benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

void ByteSizeOurs(benchmark::State& state) {
    const auto& sizes = Sizes();
    for (auto _ : state) {
        size_t length = 0;
        for (uint64_t s : sizes) length += orv::FormatByteSize(s).size();
        benchmark::DoNotOptimize(length);
    }
    PerCall(state, sizes.size());
}

void ByteSizeGlib(benchmark::State& state) {
    const auto& sizes = Sizes();
    for (auto _ : state) {
        size_t length = 0;
        for (uint64_t s : sizes) {
            gchar* text = g_format_size_full(s, G_FORMAT_SIZE_IEC_UNITS);
            length += std::strlen(text);
            g_free(text);
        }
        benchmark::DoNotOptimize(length);
    }
    PerCall(state, sizes.size());
}

// Both sides under the German locale: "." groups, "," separates the decimals.
class GermanNumbers {
public:
    GermanNumbers() : ok_(std::setlocale(LC_ALL, "de_DE.UTF-8") != nullptr) {}
    ~GermanNumbers() { std::setlocale(LC_ALL, "C"); }
    bool Ok() const { return ok_; }

private:
    bool ok_;
};

void NumberOurs(benchmark::State& state) {
    GermanNumbers german;
    if (!german.Ok()) return state.SkipWithError("de_DE.UTF-8 missing (locales-all)");
    const auto& numbers = Numbers();
    for (auto _ : state) {
        size_t length = 0;
        for (double d : numbers) length += orv::FormatNumberText(d, 2, true).size();
        benchmark::DoNotOptimize(length);
    }
    PerCall(state, numbers.size());
}

void NumberPrintf(benchmark::State& state) {
    GermanNumbers german;
    if (!german.Ok()) return state.SkipWithError("de_DE.UTF-8 missing (locales-all)");
    const auto& numbers = Numbers();
    for (auto _ : state) {
        size_t length = 0;
        char text[64];
        for (double d : numbers) length += size_t(std::snprintf(text, sizeof text, "%'.2f", d));
        benchmark::DoNotOptimize(length);
    }
    PerCall(state, numbers.size());
}

}  // namespace

ORV_BENCH_PAIR(ByteSizeText, ByteSizeOurs, ByteSizeGlib);
ORV_BENCH_PAIR(NumberText, NumberOurs, NumberPrintf);
