// Resizing and rotating a 24-megapixel photo, ours beside ImageMagick (one thread) and libvips
// (one thread, VIPS_CONCURRENCY=1). The references read memory-mapped inputs (MPC, .v) and
// ImageMagick writes to null:, so their time is mostly the operation; process start is included.
// Each side runs once before it is timed (our output's memory and the reference's libraries and
// input are then warm), and both print their threads and their processor time per run (cpu_ms:
// ours on this thread, the reference's process with all its threads), which a busy machine moves
// far less than the wall time the ratio is taken from.
#include <sys/resource.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/Resample.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 6000, kHeight = 4000;  // 24 MP

struct Photo {
    img::PackedDib dib;
    fs::path dir;
    bool referencesReady = false;

    Photo() {
        // A smooth photo-like picture with fine detail and noise, the same on every run.
        dib = img::CreateEmptyDib(kWidth, kHeight, 24);
        uint32_t seed = 12345;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = img::GetDibPixelAddressTopDown(dib.Data(), 0, y);
            for (int x = 0; x < kWidth; ++x) {
                seed = seed * 1103515245u + 12345u;
                int noise = int((seed >> 16) & 15) - 8;
                double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.011) + 40 * std::sin((x + y) * 0.21);
                row[3 * x] = uint8_t(std::clamp(int(v) + noise, 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(int(v * 0.5 + 60) + noise, 0, 255));
            }
        }
        dir = fs::temp_directory_path() / ("orv-bench-imaging-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The project's ImageMagick policy: the system one caps memory below this picture's size.
        fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        setenv("VIPS_CONCURRENCY", "1", 1);
        std::string bmp(14, '\0');
        auto* h = reinterpret_cast<uint8_t*>(bmp.data());
        h[0] = 'B';
        h[1] = 'M';
        img::StoreU32LE(h + 2, uint32_t(14 + dib.Size()));
        img::StoreU32LE(h + 10, 14 + 40);
        bmp.append(reinterpret_cast<const char*>(dib.Data()), dib.Size());
        FILE* f = std::fopen((dir / "photo.bmp").c_str(), "wb");
        if (f) {
            std::fwrite(bmp.data(), 1, bmp.size(), f);
            std::fclose(f);
        }
        referencesReady =
            orv::RunProcess({"/usr/bin/convert", (dir / "photo.bmp").string(), (dir / "photo.mpc").string()}) == 0 &&
            orv::RunProcess({"/usr/bin/vips", "copy", (dir / "photo.bmp").string(), (dir / "photo.v").string()}) == 0;
    }
    ~Photo() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Photo& TestPhoto() {
    static Photo photo;
    return photo;
}

double ChildrenCpuMs() {
    rusage u{};
    ::getrusage(RUSAGE_CHILDREN, &u);
    return double(u.ru_utime.tv_sec + u.ru_stime.tv_sec) * 1e3 + double(u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e3;
}

double ThreadCpuMs() {
    timespec t{};
    ::clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
    return double(t.tv_sec) * 1e3 + double(t.tv_nsec) / 1e6;
}

// Both sides of a pair name their threads (one each) and their processor time per run.
void CpuCounters(benchmark::State& state, double cpuMs) {
    state.counters["threads"] = 1;
    state.counters["cpu_ms"] = state.iterations() ? cpuMs / double(state.iterations()) : 0;
}

void RunReference(benchmark::State& state, std::vector<std::string> argv) {
    Photo& p = TestPhoto();
    if (!p.referencesReady) {
        state.SkipWithError("ImageMagick or libvips could not prepare the input");
        return;
    }
    if (orv::RunProcess(argv) != 0) {  // warm
        state.SkipWithError("reference failed");
        return;
    }
    const double cpu = ChildrenCpuMs();
    for (auto _ : state) {
        if (orv::RunProcess(argv) != 0) {
            state.SkipWithError("reference failed");
            return;
        }
    }
    CpuCounters(state, ChildrenCpuMs() - cpu);
}

std::string In(const char* name) { return (TestPhoto().dir / name).string(); }
std::string Out(const char* name) { return (TestPhoto().dir / name).string(); }

void LanczosOurs(benchmark::State& state) {
    const img::PackedDib& src = TestPhoto().dib;
    benchmark::DoNotOptimize(img::ResizeDib(src, 3000, 2000, img::kResizeFiltered));  // warm
    const double cpu = ThreadCpuMs();
    for (auto _ : state) benchmark::DoNotOptimize(img::ResizeDib(src, 3000, 2000, img::kResizeFiltered));
    CpuCounters(state, ThreadCpuMs() - cpu);
}
void LanczosMagick(benchmark::State& state) {
    RunReference(state, {"/usr/bin/convert", In("photo.mpc"), "-limit", "thread", "1", "-filter", "Lanczos", "-resize",
                         "3000x2000!", "null:"});
}
void LanczosVips(benchmark::State& state) {
    RunReference(state, {"/usr/bin/vips", "resize", In("photo.v"), Out("out.v"), "0.5", "--kernel", "lanczos3"});
}

void ThumbOurs(benchmark::State& state) {
    const img::PackedDib& src = TestPhoto().dib;
    for (auto _ : state)
        benchmark::DoNotOptimize(img::ResizeDib(src, 240, 160, img::kResizeFiltered | img::kResizeTriangle));
}
void ThumbMagick(benchmark::State& state) {
    RunReference(state, {"/usr/bin/convert", In("photo.mpc"), "-limit", "thread", "1", "-filter", "Triangle", "-resize",
                         "240x160!", "null:"});
}

void RotateOurs(benchmark::State& state) {
    img::CDibImage image;
    image.Attach(TestPhoto().dib.Clone());
    for (auto _ : state) benchmark::DoNotOptimize(image.RotateRight(true));
}
void RotateVips(benchmark::State& state) {
    RunReference(state, {"/usr/bin/vips", "rot", In("photo.v"), Out("rot.v"), "d90"});
}
void RotateMagick(benchmark::State& state) {
    RunReference(state, {"/usr/bin/convert", In("photo.mpc"), "-limit", "thread", "1", "-rotate", "90", "null:"});
}

}  // namespace

ORV_BENCH_PAIR(Lanczos3_24MP_to_6MP_vs_ImageMagick, LanczosOurs, LanczosMagick);
// A run of each side takes about a quarter of a second: at least two seconds a side, so that a
// moment of a busy machine weighs on a mean of several runs instead of deciding one.
BENCHMARK(LanczosOurs)
    ->Name("Lanczos3_24MP_to_6MP_vs_libvips/ours")
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(LanczosVips)
    ->Name("Lanczos3_24MP_to_6MP_vs_libvips/reference")
    ->UseRealTime()
    ->MinTime(2.0)
    ->Unit(benchmark::kMillisecond);
ORV_BENCH_PAIR(Triangle_24MP_to_thumbnail_vs_ImageMagick, ThumbOurs, ThumbMagick);
ORV_BENCH_PAIR(Rotate90_24MP_vs_libvips, RotateOurs, RotateVips);
ORV_BENCH_PAIR(Rotate90_24MP_vs_ImageMagick, RotateOurs, RotateMagick);
