// The Image Manager's file work beside the command-line tools on the same files in the same run,
// one file per iteration: a 12 MP JPEG resized to 1,024 pixels with Lanczos-3 and saved, beside
// ImageMagick's mogrify (one thread) and vipsthumbnail; a lossless 90-degree turn of the same
// JPEG beside jpegtran. The references' times include their process start.
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/ImageManagerOps.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/formats/OpeningFilters.h"

namespace {

namespace fs = std::filesystem;

// Times one image job per iteration against an external program doing comparable work on the same
// generated photo. Get() builds the shared Inputs on first use, and its ready flag tells whether
// the photo exists. Job() describes the in-process work for Run() to repeat, while Tool() repeats
// a command line and checks its exit status. Both skip the benchmark when the photo is missing and
// both report files per second, so the two sides of a pair compare directly.
struct Inputs {
    fs::path dir, photo;
    std::unique_ptr<orv::OpeningFilterDatabase> db;
    bool ready = false;

    Inputs() {
        // The process id keeps the folders of two runs at the same time apart; the destructor
        // deletes the whole folder.
        dir = fs::temp_directory_path() / ("orv-bench-imagemanager-" + std::to_string(getpid()));
        fs::create_directories(dir / "out");
        photo = dir / "photo.jpg";
        db = std::make_unique<orv::OpeningFilterDatabase>(orv::OpeningFilterDatabase::Folders{dir, dir}, true);
        db->LoadOpeningFilters();
        orv::SpawnOptions quiet;
        quiet.nullStdio = true;
        // The fixed seed gives the random plasma the same content in each run, so timings stay
        // comparable.
        ready = orv::RunProcess({"/usr/bin/convert", "-seed", "9", "-size", "4000x3000", "plasma:fractal", "-quality",
                                 "90", photo.string()},
                                quiet) == 0;
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Inputs& Get() {
    static Inputs inputs;
    return inputs;
}

// Calls Get(), so the photo is generated while the job is being described, before the timed loop
// starts.
batch::FileJob Job(int operation) {
    batch::FileJob job;
    job.source = Get().photo.string();
    job.target = (Get().dir / "out" / "photo.jpg").string();
    job.saveFormat = 4;
    job.settings.operation = operation;
    job.settings.processMode = 0;
    job.settings.keepFileTime = 0;
    job.settings.rotateChoice = batch::kRotateRight;
    // 1024 x 768 keeps the photo's 4:3 shape: 4000 / 1024 and 3000 / 768 are both 3.90625.
    job.settings.resize.widthText = "1024";
    job.settings.resize.heightText = "768";
    job.settings.resize.resampleQuality = 0;  // Lanczos-3
    return job;
}

void Run(benchmark::State& state, const batch::FileJob& job) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state)
        if (batch::RunFileJob(job).outcome != batch::FileOutcome::Done) return state.SkipWithError("failed");
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void Tool(benchmark::State& state, std::vector<std::string> argv) {
    if (!Get().ready) return state.SkipWithError("inputs");
    orv::SpawnOptions quiet;
    quiet.nullStdio = true;
    for (auto _ : state) {
        state.PauseTiming();
        std::error_code ec;
        // mogrify overwrites its input, so each iteration needs a fresh full-size copy; otherwise
        // the second one would start from a picture already reduced to 1,024 pixels. The copy is
        // made with the clock paused.
        fs::copy_file(Get().photo, Get().dir / "copy.jpg", fs::copy_options::overwrite_existing, ec);
        state.ResumeTiming();
        if (orv::RunProcess(argv, quiet) != 0) return state.SkipWithError("reference failed");
    }
    state.counters["files/s"] = benchmark::Counter(double(state.iterations()), benchmark::Counter::kIsRate);
}

void ResizeOurs(benchmark::State& state) { Run(state, Job(batch::kOpResize)); }
void ResizeMogrify(benchmark::State& state) {
    // The size is a box that the picture is fitted into with its proportions kept, so 4000 x 3000
    // becomes 1024 x 768, as in Job().
    Tool(state, {"/usr/bin/env", "MAGICK_THREAD_LIMIT=1", "/usr/bin/mogrify", "-filter", "Lanczos", "-resize",
                 "1024x1024", (Get().dir / "copy.jpg").string()});
}
void ResizeVips(benchmark::State& state) {
    Tool(state, {"/usr/bin/env", "VIPS_CONCURRENCY=1", "/usr/bin/vipsthumbnail", "--size", "1024", "-o",
                 (Get().dir / "vips.jpg").string(), (Get().dir / "copy.jpg").string()});
}
void RotateOurs(benchmark::State& state) { Run(state, Job(batch::kOpRotate)); }
void RotateJpegtran(benchmark::State& state) {
    Tool(state, {"/usr/bin/jpegtran", "-copy", "all", "-rotate", "90", "-outfile", (Get().dir / "jt.jpg").string(),
                 Get().photo.string()});
}

}  // namespace

ORV_BENCH_PAIR(ImageManagerResizeVsMogrify, ResizeOurs, ResizeMogrify);
ORV_BENCH_PAIR(ImageManagerResizeVsVips, ResizeOurs, ResizeVips);
ORV_BENCH_PAIR(ImageManagerLosslessRotate, RotateOurs, RotateJpegtran);
