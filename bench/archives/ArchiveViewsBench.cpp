// The archive views beside their references: a 100,000-entry ZIP listed to its first rows
// beside zipinfo -1, a header click on 100,000 rows beside `LC_ALL=C sort -f` of the names,
// extraction of 10,000 4-KiB files and of one 100 MB file beside unzip -q -o, and zipping them
// beside zip -r -5 and zip -5.
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archives/ArchiveListing.h"
#include "archives/ArchiveViewModel.h"
#include "archives/UnzipRun.h"
#include "archives/ZipEngine.h"
#include "archives/ZipRun.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;
using namespace orv::archives;

namespace {

// Ends the whole process instead of skipping one benchmark, and the timed loops call it too, so a
// failed step never leaves a time behind.
[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what.c_str());
    std::abort();
}

// The programs register the ZIP content test at start-up; so does this benchmark.
const bool kTypesRegistered = (RegisterFileTypeTests(), true);

// Everything here shares one temporary folder, so each caller needs a name of its own; otherwise
// one benchmark would delete or overwrite another's input.
fs::path Scratch(const std::string& name) { return orv::ProgramTempFolder() / ("views-" + name); }

// Waits for the program and aborts on any exit code but 0. The failure message reads argv[1], so
// pass at least one argument after the program.
void Run(const std::vector<std::string>& argv, const fs::path& folder = {}) {
    orv::SpawnOptions o;
    o.workingFolder = folder;
    o.nullStdio = true;
    if (orv::RunProcess(argv, o) != 0) Fail(argv[0] + " " + argv[1]);
}

// 100,000 entries with mixed names, made by zip from a file list.
const fs::path& HundredThousandZip() {
    // The lambda runs once per process, at the first call. Callers fetch the path before their
    // timed loop, so making the archive costs no measured time.
    static fs::path zip = [] {
        fs::path src = Scratch("100k-src");
        fs::create_directories(src);
        std::mt19937 rng(7);
        const char* exts[] = {".txt", ".jpg", ".c", ".Html", ""};
        for (int d = 0; d < 100; ++d) {
            fs::path folder = src / ("Folder" + std::to_string(d));
            fs::create_directories(folder);
            for (int i = 0; i < 1000; ++i) {
                // The running number keeps names unique within a folder when the random part
                // repeats: name5_1.txt and name5_2.txt stay two files.
                std::ofstream(folder /
                              ("name" + std::to_string(rng() % 100000) + "_" + std::to_string(i) + exts[rng() % 5]))
                    << "x";
            }
        }
        fs::path out = Scratch("100k.zip");
        // zip adds to an archive that already exists, so one left from an earlier run would keep
        // its old entries.
        fs::remove(out);
        Run({"/usr/bin/zip", "-q", "-r", "-0", out.string(), "."}, src);
        fs::remove_all(src);
        return out;
    }();
    return zip;
}

void ViewOpenOurs(benchmark::State& state) {
    const fs::path& zip = HundredThousandZip();
    for (auto _ : state) {
        ListingContext ctx;
        if (!ListArchive(ctx, zip, kArchiveDetect)) Fail("listing " + zip.string());
        ArchiveViewModel model;
        model.Load(ctx);
        size_t chars = 0;
        // Listing and loading cover the whole archive, but text is asked for 40 rows only, about a
        // first screenful. Summing the lengths gives the calls a result that must be kept.
        for (size_t row = 0; row < 40; ++row)
            for (int c = 0; c < kViewColumnCount; ++c) chars += model.ColumnText(row, c).size();
        benchmark::DoNotOptimize(chars);
    }
}

void ViewOpenZipinfo(benchmark::State& state) {
    const fs::path& zip = HundredThousandZip();
    for (auto _ : state) {
        auto out = orv::RunProcessCapture({"/usr/bin/zipinfo", "-1", zip.string()});
        benchmark::DoNotOptimize(out);
    }
}
ORV_BENCH_PAIR(ViewOpen100k, ViewOpenOurs, ViewOpenZipinfo);

void HeaderClickOurs(benchmark::State& state) {
    ListingContext ctx;
    if (!ListArchive(ctx, HundredThousandZip(), kArchiveDetect)) Fail("listing");
    ArchiveViewModel model;
    model.Load(ctx);
    // Listing and loading are done by now, so the loop times sorting alone. The same model is
    // sorted again in each pass and carries over the state the previous one left.
    for (auto _ : state) {
        model.SortBy(kColName);
        benchmark::DoNotOptimize(model.PositionAt(0));
    }
}

void HeaderClickSort(benchmark::State& state) {
    fs::path names = Scratch("100k-names.txt");
    {
        auto list = orv::RunProcessCapture({"/usr/bin/zipinfo", "-1", HundredThousandZip().string()});
        // The temporary stream closes at the end of this statement, so the names are fully written
        // before sort opens the file.
        std::ofstream(names) << *list;
    }
    for (auto _ : state) {
        // The time includes starting the processes, reading the names and capturing the sorted
        // output.
        auto out = orv::RunProcessCapture({"/usr/bin/env", "LC_ALL=C", "/usr/bin/sort", "-f", names.string()});
        benchmark::DoNotOptimize(out);
    }
}
ORV_BENCH_PAIR(HeaderClick100k, HeaderClickOurs, HeaderClickSort);

// 10,000 files of 4 KiB in 10 folders, and one 100 MB file of mixed text and noise.
const fs::path& SmallFiles() {
    static fs::path src = [] {
        fs::path s = Scratch("small-src");
        // SmallZip packs the whole tree, so stray files from an earlier run would change the
        // workload.
        fs::remove_all(s);
        std::mt19937 rng(3);
        for (int d = 0; d < 10; ++d) {
            fs::create_directories(s / "tree" / ("d" + std::to_string(d)));
            for (int i = 0; i < 1000; ++i) {
                std::string bytes(4096, ' ');
                // Eight equally likely letters carry 3 bits each, so 4096 bytes hold about 1536
                // bytes of information: the files shrink, but not to almost nothing.
                for (char& c : bytes) c = char('a' + rng() % 8);
                std::ofstream(s / "tree" / ("d" + std::to_string(d)) / ("f" + std::to_string(i) + ".txt")) << bytes;
            }
        }
        return s;
    }();
    return src;
}

const fs::path& BigFile() {
    static fs::path src = [] {
        fs::path s = Scratch("big-src");
        fs::create_directories(s);
        std::mt19937 rng(5);
        std::ofstream out(s / "big.bin", std::ios::binary);
        std::string block(1 << 20, ' ');
        for (int m = 0; m < 100; ++m) {
            for (size_t i = 0; i < block.size(); ++i)
                block[i] = (i / 4096) % 3 == 0 ? char(rng()) : char('a' + (i % 23));
            out << block;
        }
        // The stream is closed as the lambda returns, so the file is complete before a caller can
        // use the path.
        return s;
    }();
    return src;
}

const fs::path& SmallZip() {
    static fs::path zip = [] {
        fs::path z = Scratch("small.zip");
        fs::remove(z);
        // Running inside the source folder stores names that start with "tree/" instead of the
        // full temporary path.
        Run({"/usr/bin/zip", "-q", "-r", "-5", z.string(), "tree"}, SmallFiles());
        return z;
    }();
    return zip;
}

const fs::path& BigZip() {
    static fs::path zip = [] {
        fs::path z = Scratch("big.zip");
        fs::remove(z);
        Run({"/usr/bin/zip", "-q", "-5", z.string(), "big.bin"}, BigFile());
        return z;
    }();
    return zip;
}

void ExtractOurs(benchmark::State& state, const fs::path& zip, const char* label) {
    fs::path out = Scratch(std::string("x-ours-") + label);
    for (auto _ : state) {
        state.PauseTiming();
        // Clearing the last output is untimed, and it makes each pass create its files anew
        // instead of overwriting them.
        fs::remove_all(out);
        state.ResumeTiming();
        UnzipSettings s;
        s.folder = out.string();
        ExtractRun run(s, nullptr);
        if (run.ExtractArchive(zip) != kUnzipOk) Fail(run.ErrorDetail());
    }
    fs::remove_all(out);
}

void ExtractUnzip(benchmark::State& state, const fs::path& zip, const char* label) {
    fs::path out = Scratch(std::string("x-unzip-") + label);
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove_all(out);
        state.ResumeTiming();
        // -o keeps unzip from stopping to ask about existing files. Process start counts in this
        // time, while our side runs inside the benchmark.
        Run({"/usr/bin/unzip", "-q", "-o", zip.string(), "-d", out.string()});
    }
    fs::remove_all(out);
}

// The archive argument is evaluated before ExtractOurs begins, so a first call builds the ZIP
// outside the timed loop.
void Extract10kOurs(benchmark::State& s) { ExtractOurs(s, SmallZip(), "small"); }
void Extract10kUnzip(benchmark::State& s) { ExtractUnzip(s, SmallZip(), "small"); }
void Extract100MBOurs(benchmark::State& s) { ExtractOurs(s, BigZip(), "big"); }
void Extract100MBUnzip(benchmark::State& s) { ExtractUnzip(s, BigZip(), "big"); }
ORV_BENCH_PAIR(Extract10k, Extract10kOurs, Extract10kUnzip);
ORV_BENCH_PAIR(Extract100MB, Extract100MBOurs, Extract100MBUnzip);

void ZipOurs(benchmark::State& state, const fs::path& item, bool recurse, const char* label) {
    fs::path out = Scratch(std::string("z-ours-") + label + ".zip");
    for (auto _ : state) {
        state.PauseTiming();
        // Each pass must write a new archive; with the old one in place it would be an update,
        // which is different work.
        fs::remove(out);
        state.ResumeTiming();
        // Settings not named here keep their defaults, while the zip side is told -5, so a changed
        // default would shift the comparison.
        ZipSettings s;
        s.path = true;
        s.relativePath = true;
        s.recurse = recurse;
        ZipCommandRecord r;
        // Filling the record is timed along with the zipping, much as zip's reading of its command
        // line is on the other side.
        FillZipRecord(r, s, out, {item}, "", false);
        if (dzipS(r) != kZipOk) Fail(r.errorDetail);
    }
    fs::remove(out);
}

void ZipInfoZip(benchmark::State& state, const fs::path& folder, const std::string& item, bool recurse,
                const char* label) {
    fs::path out = Scratch(std::string("z-zip-") + label + ".zip");
    for (auto _ : state) {
        state.PauseTiming();
        fs::remove(out);
        state.ResumeTiming();
        if (recurse)
            Run({"/usr/bin/zip", "-q", "-r", "-5", out.string(), item}, folder);
        else
            Run({"/usr/bin/zip", "-q", "-5", out.string(), item}, folder);
    }
    fs::remove(out);
}

void Zip10kOurs(benchmark::State& s) { ZipOurs(s, SmallFiles() / "tree", true, "small"); }
// Both sides pack the same tree: ours gets its full path, zip the parent folder to run in and the
// name below it.
void Zip10kZip(benchmark::State& s) { ZipInfoZip(s, SmallFiles(), "tree", true, "small"); }
void Zip100MBOurs(benchmark::State& s) { ZipOurs(s, BigFile() / "big.bin", false, "big"); }
void Zip100MBZip(benchmark::State& s) { ZipInfoZip(s, BigFile(), "big.bin", false, "big"); }
ORV_BENCH_PAIR(Zip10k, Zip10kOurs, Zip10kZip);
ORV_BENCH_PAIR(Zip100MB, Zip100MBOurs, Zip100MBZip);

}  // namespace
