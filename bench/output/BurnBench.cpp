// Burning beside xorriso on the same input, in one run: 700 MB in 1,000 files written with MD5s
// to a file-backed drive (xorriso -outdev stdio:ref -md5 on -joliet on -map src /), then the
// written image verified against its recorded MD5s (xorriso -check_md5_r), and a selection of
// 100,000 small files in 100 folders walked into the disc tree and written. The MB/s of each side
// is the bytes_per_second column. xorriso records and loads MD5s only with -md5 on before the
// drive is named.
#include <unistd.h>

#include <cstring>

#include <filesystem>
#include <fstream>
#include <future>
#include <random>
#include <string>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "output/DiscKit.h"
#include "output/DiscTree.h"

namespace {

namespace fs = std::filesystem;
using namespace orv::output;

// Times DiscKit in this process against xorriso started as a child process, over inputs kept in a
// temporary folder between runs. The DiscKit side selects drive 0, clears the project, adds files,
// starts the job and blocks on a promise that the job's callback fulfils. Inputs are built on
// first use through function-local statics, and the benchmarks ask for them before their timed
// loops, so that cost stays out of the figures. Each benchmark has an image name of its own, so
// none overwrites another's output.
constexpr int kFiles = 1000;
// Keep this a multiple of 8: the fill loop in Sources writes whole 8-byte words, here 87,500 of
// them, and a remainder would stay zero bytes.
constexpr size_t kFileBytes = 700u * 1000u;

const fs::path& Folder() {
    static const fs::path dir = [] {
        const fs::path d = fs::temp_directory_path() / "orv-burn-bench";
        fs::create_directories(d / "src");
        return d;
    }();
    return dir;
}

// The source tree, made once: files of random bytes (nothing a writer could skip or compress).
const std::vector<fs::path>& Sources() {
    static const std::vector<fs::path> files = [] {
        std::vector<fs::path> out;
        std::mt19937_64 rng(76);
        std::string data(kFileBytes, '\0');
        for (int i = 0; i < kFiles; ++i) {
            const fs::path p = Folder() / "src" / ("file" + std::to_string(i) + ".bin");
            // Presence and size decide whether a file is reused, so one cut short by an
            // interrupted run is made again. The generator advances only for files that are
            // written: if file5 alone is missing, it gets the bytes file0 gets in a full build.
            if (!fs::exists(p) || fs::file_size(p) != kFileBytes) {
                for (size_t k = 0; k + 8 <= data.size(); k += 8) {
                    const uint64_t v = rng();
                    std::memcpy(&data[k], &v, 8);
                }
                std::ofstream(p, std::ios::binary).write(data.data(), static_cast<std::streamsize>(data.size()));
            }
            out.push_back(p);
        }
        return out;
    }();
    return files;
}

// Widened before multiplying: 1,000 x 700,000 is 700,000,000 bytes a round, and the product with
// the iteration count passes 32 bits by the seventh round.
const uint64_t kTotalBytes = uint64_t(kFiles) * kFileBytes;

// xorriso's write: MD5s on before the drive is named, or none are recorded.
std::vector<std::string> ReferenceWrite(const fs::path& image) {
    // Mapping the src folder onto / puts its files at the top of the image, the same place
    // WriteOurs adds them.
    return {"/usr/bin/xorriso",
            "-report_about",
            "SORRY",
            "-md5",
            "on",
            "-outdev",
            "stdio:" + image.string(),
            "-joliet",
            "on",
            "-map",
            (Folder() / "src").string(),
            "/"};
}

// Turns the callback-driven write into a blocking call that is true only if the job started and
// reported no failure. The lambda holds a reference to the promise on this stack frame, so the
// function has to wait for the callback before it returns.
bool WriteOurs(DiscKit& kit, const fs::path& image) {
    kit.SelectDrive(0);
    kit.ClearProject();
    for (const fs::path& p : Sources()) kit.AddFile("/", p.filename().string(), p);
    std::promise<bool> done;
    // A job that did not start returns here, because waiting on a promise nobody fulfils would
    // block forever.
    if (!kit.StartWriting([&](bool failed) { done.set_value(!failed); })) return false;
    return done.get_future().get();
}

void BurnOurs(benchmark::State& state) {
    // Builds the files ahead of the loop; the call inside WriteOurs then just returns the finished
    // list.
    Sources();
    const fs::path image = Folder() / "ours.iso";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(image);
        // Construction is outside the timing, but the kit is destroyed at the end of the loop
        // body, after the clock has resumed, so its teardown is counted.
        DiscKit kit({"stdio:" + image.string()}, false);
        state.ResumeTiming();
        if (!WriteOurs(kit, image)) state.SkipWithError("the write failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void BurnReference(benchmark::State& state) {
    Sources();
    const fs::path image = Folder() / "ref.iso";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(image);
        state.ResumeTiming();
        if (orv::RunProcess(ReferenceWrite(image), {.nullStdio = true}) != 0) state.SkipWithError("xorriso failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void VerifyOurs(benchmark::State& state) {
    const fs::path image = Folder() / "ours-verify.iso";
    fs::remove(image);
    // This one kit both writes the image and verifies it in every round; the write happens before
    // the loop and is not timed.
    DiscKit kit({"stdio:" + image.string()}, false);
    if (!WriteOurs(kit, image)) {
        state.SkipWithError("the write failed");
        return;
    }
    for (auto _ : state) {
        std::promise<bool> done;
        kit.SelectDrive(0);
        // The callback also receives results for single files, with an index of 0 or more. Only a
        // negative index ends the wait, since a promise can be set just once, which is also why
        // each round makes a new one. If the start is refused, the || skips get(), which would
        // otherwise never return.
        if (!kit.StartVerifying([&](int file, bool failed) {
                if (file < 0) done.set_value(!failed);
            }) ||
            !done.get_future().get())
            state.SkipWithError("the verify failed");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

void VerifyReference(benchmark::State& state) {
    const fs::path image = Folder() / "ref-verify.iso";
    fs::remove(image);
    // ReferenceWrite only names the src folder, so the files must exist before xorriso maps it.
    Sources();
    orv::RunProcess(ReferenceWrite(image), {.nullStdio = true});
    for (auto _ : state) {
        if (orv::RunProcess({"/usr/bin/xorriso", "-report_about", "SORRY", "-md5", "on", "-indev",
                             "stdio:" + image.string(), "-check_md5_r", "sorry", "/", "--"},
                            {.nullStdio = true}) != 0)
            state.SkipWithError("xorriso found a mismatch");
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations() * kTotalBytes));
}

// 100,000 files of 100 bytes in 100 folders, made once.
const fs::path& SmallFiles() {
    static const fs::path root = [] {
        const fs::path r = Folder() / "small";
        const std::string data(100, 'x');
        for (int d = 0; d < 100; ++d) {
            const fs::path dir = r / ("folder" + std::to_string(d));
            fs::create_directories(dir);
            for (int i = 0; i < 1000; ++i) {
                const fs::path p = dir / ("note" + std::to_string(i) + ".txt");
                // Existing notes are kept without a size check, so a partly filled folder is
                // completed, not rebuilt.
                if (!fs::exists(p)) std::ofstream(p, std::ios::binary) << data;
            }
        }
        return r;
    }();
    return root;
}

// The selection as the wizard takes it: walked into the disc tree, handed to the kit folder by
// folder, written.
bool WriteTree(DiscKit& kit, const DiscFolder& folder, const std::string& path) {
    for (const DiscFileEntry& e : folder.Files())
        if (!kit.AddFile(path, e.name, e.source)) return false;
    // Each folder is created in the kit before the recursion adds anything under its path. The
    // first refusal unwinds through all levels as false.
    for (const auto& sub : folder.Subfolders()) {
        if (!kit.CreateFolder(path, sub->Name())) return false;
        if (!WriteTree(kit, *sub, JoinDiscPath(path, sub->Name()))) return false;
    }
    return true;
}

void SmallFilesOurs(benchmark::State& state) {
    const fs::path src = SmallFiles();
    const fs::path image = Folder() / "ours-small.iso";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(image);
        DiscKit kit({"stdio:" + image.string()}, false);
        state.ResumeTiming();
        // The walk over the 100,000 files is inside the timing, because xorriso also walks the
        // folder itself during its run.
        DiscFolder root;
        AddSelectionToDiscFolder(root, {src}, [](const std::string&) {});
        kit.SelectDrive(0);
        kit.ClearProject();
        std::promise<bool> done;
        // The order of the tests matters: nothing is written unless the whole tree was accepted,
        // and nothing is waited for unless the write started.
        if (!WriteTree(kit, root, "/") || !kit.StartWriting([&](bool failed) { done.set_value(!failed); }) ||
            !done.get_future().get())
            state.SkipWithError("the write failed");
    }
}

void SmallFilesReference(benchmark::State& state) {
    const fs::path src = SmallFiles();
    const fs::path image = Folder() / "ref-small.iso";
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(image);
        state.ResumeTiming();
        if (orv::RunProcess({"/usr/bin/xorriso", "-report_about", "SORRY", "-md5", "on", "-outdev",
                             "stdio:" + image.string(), "-joliet", "on", "-map", src.string(), "/small"},
                            {.nullStdio = true}) != 0)
            state.SkipWithError("xorriso failed");
    }
}

}  // namespace

ORV_BENCH_PAIR(BurnHundredThousandSmallFiles, SmallFilesOurs, SmallFilesReference);
ORV_BENCH_PAIR(BurnSevenHundredMegabytes, BurnOurs, BurnReference);
ORV_BENCH_PAIR(VerifySevenHundredMegabytes, VerifyOurs, VerifyReference);
