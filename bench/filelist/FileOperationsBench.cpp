// File operations against the coreutils and GIO tools on the same files, in one run:
//   CopyTree     10,000 files of 4 KiB copied to a new folder     vs  cp -r
//   CopyBigFile  one 2 GiB file                                   vs  cp
//   TrashFiles   10,000 files sent to the trash                   vs  gio trash
//   DeleteTree   10,000 files in a folder deleted                 vs  rm -r
// The trash is a scratch folder ($XDG_DATA_HOME points there for this process and its children).
#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/RemoveTree.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "platform/shell/FileOperations.h"

namespace {

namespace fs = std::filesystem;
constexpr int kFiles = 10000;

const fs::path& Scratch() {
    static const fs::path path = [] {
        std::string templ = (fs::temp_directory_path() / "orv-bench-fileops-XXXXXX").string();
        if (!::mkdtemp(templ.data())) ORV_BENCH_FAIL();
        ::setenv("XDG_DATA_HOME", (fs::path(templ) / "data").c_str(), 1);
        fs::create_directories(fs::path(templ) / "data");
        // Registered before `path` is made, this runs after it is gone: it keeps a path of its own.
        static const fs::path* const removeAtExit = new fs::path(templ);
        std::atexit([] { orv_bench::RemoveTree(*removeAtExit); });
        return fs::path(templ);
    }();
    return path;
}

void WriteBytes(const fs::path& p, size_t size) {
    const int fd = ::open(p.c_str(), O_CREAT | O_WRONLY | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) ORV_BENCH_FAIL();
    std::vector<char> chunk(std::min<size_t>(size, size_t{8} << 20), 'x');
    for (size_t left = size; left > 0;) {
        // A short write is followed by one that says why (a full disk: ENOSPC).
        const ssize_t n = ::write(fd, chunk.data(), std::min(left, chunk.size()));
        if (n <= 0) ORV_BENCH_FAIL();
        left -= static_cast<size_t>(n);
    }
    if (size > (size_t{1} << 20)) ::fsync(fd);  // a big file is on disk before anyone times a copy of it
    ::close(fd);
}

// A folder of kFiles files of `size` bytes; its paths.
std::vector<std::string> MakeFiles(const fs::path& folder, size_t size) {
    fs::create_directories(folder);
    std::vector<std::string> paths;
    paths.reserve(kFiles);
    for (int i = 0; i < kFiles; ++i) {
        paths.push_back((folder / ("f" + std::to_string(i) + ".dat")).string());
        WriteBytes(paths.back(), size);
    }
    return paths;
}

const fs::path& SmallTree() {
    static const fs::path path = [] {
        MakeFiles(Scratch() / "tree", 4096);
        return Scratch() / "tree";
    }();
    return path;
}

const fs::path& BigFile() {
    static const fs::path path = [] {
        WriteBytes(Scratch() / "big.bin", size_t{2} << 30);
        return Scratch() / "big.bin";
    }();
    return path;
}

void Remove(const fs::path& p) { orv_bench::RemoveTree(p); }

void Run(const std::vector<std::string>& argv) {
    int rc = -1;
    orv::RunProcessCapture(argv, &rc);
    if (rc != 0) ORV_BENCH_FAIL();
}

plat::shell::FileOpObserver quiet;

// Times `copy` into a fresh, empty folder `out` (made before the clock runs, removed after).
// Reads every file below `path`, so that each side copies from a warm cache.
void ReadAll(const fs::path& path) {
    std::vector<char> buffer(size_t{1} << 20);
    const auto read = [&](const fs::path& file) {
        const int fd = ::open(file.c_str(), O_RDONLY | O_CLOEXEC);
        if (fd < 0) return;
        while (::read(fd, buffer.data(), buffer.size()) > 0) {
        }
        ::close(fd);
    };
    if (!fs::is_directory(path)) return read(path);
    for (const auto& e : fs::recursive_directory_iterator(path))
        if (e.is_regular_file()) read(e.path());
}

// The source (`source()` makes it on first use) is made before, never inside, the timed runs, and
// read before each copy. A timed run is `rounds` copies: a single copy of a small tree moves by a
// factor of two on a busy machine, and a short run then takes the mean of several.
template <typename Source, typename Copy>
void TimeCopyInto(benchmark::State& state, Source source, const fs::path& out, Copy copy, int rounds = 1) {
    source();
    for (auto _ : state) {
        for (int i = 0; i < rounds; ++i) {
            state.PauseTiming();
            Remove(out);
            ReadAll(source());
            fs::create_directories(out);
            state.ResumeTiming();
            copy();
        }
    }
    Remove(out);
}

constexpr int kTreeRounds = 4;

void Ours(bool ok) {
    if (!ok) ORV_BENCH_FAIL();
}

void CopyTreeOurs(benchmark::State& state) {
    const fs::path out = Scratch() / "copy-ours";
    TimeCopyInto(
        state, SmallTree, out,
        [&] { Ours(plat::shell::CopyItems({SmallTree().string()}, out.string(), quiet).Succeeded()); }, kTreeRounds);
}

void CopyTreeCp(benchmark::State& state) {
    const fs::path out = Scratch() / "copy-cp";
    TimeCopyInto(
        state, SmallTree, out,
        [&] {
            Run({"/bin/cp", "-r", "--", SmallTree().string(), out.string()});
        },
        kTreeRounds);
}

// One copy of a 2 GiB file moves by a factor of two with the other writers of a shared disk, and a
// single timed copy a side made a single sample of each. The two sides therefore take turns, round
// by round (ours first in one round, cp first in the next), each from the same state: both targets
// removed (their pages go with them), everything written back, the source read warm. Each side
// reports the median of its rounds; the rounds are printed.
constexpr int kBigRounds = 5;

struct BigCopyMedians {
    double ours = 0, cp = 0;  // seconds
};

double Median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    return v.size() % 2 ? v[v.size() / 2] : (v[v.size() / 2 - 1] + v[v.size() / 2]) / 2;
}

const BigCopyMedians& BigCopies() {
    static const BigCopyMedians medians = [] {
        const fs::path oursOut = Scratch() / "big-ours", cpOut = Scratch() / "big-cp";
        const auto copyOurs = [&] {
            Ours(plat::shell::CopyItems({BigFile().string()}, oursOut.string(), quiet).Succeeded());
        };
        const auto copyCp = [&] { Run({"/bin/cp", "--", BigFile().string(), cpOut.string()}); };
        const auto timed = [&](const fs::path& out, const auto& copy) {
            Remove(oursOut);
            Remove(cpOut);
            ::sync();
            ReadAll(BigFile());
            fs::create_directories(out);
            const auto start = std::chrono::steady_clock::now();
            copy();
            return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        };
        std::vector<double> ours, cp;
        for (int round = 0; round < kBigRounds; ++round) {
            if (round % 2 == 0) {
                ours.push_back(timed(oursOut, copyOurs));
                cp.push_back(timed(cpOut, copyCp));
            } else {
                cp.push_back(timed(cpOut, copyCp));
                ours.push_back(timed(oursOut, copyOurs));
            }
        }
        Remove(oursOut);
        Remove(cpOut);
        std::string line = "CopyBigFile rounds (ms), ours:";
        for (const double t : ours) line += " " + std::to_string(static_cast<int>(t * 1000));
        line += "; cp:";
        for (const double t : cp) line += " " + std::to_string(static_cast<int>(t * 1000));
        std::fprintf(stderr, "%s\n", line.c_str());
        return BigCopyMedians{Median(ours), Median(cp)};
    }();
    return medians;
}

void CopyBigOurs(benchmark::State& state) {
    const double median = BigCopies().ours;
    for (auto _ : state) state.SetIterationTime(median);
}

void CopyBigCp(benchmark::State& state) {
    const double median = BigCopies().cp;
    for (auto _ : state) state.SetIterationTime(median);
}

void TrashOurs(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Remove(Scratch() / "data" / "Trash");
        const auto paths = MakeFiles(Scratch() / "to-trash", 16);
        state.ResumeTiming();
        if (!plat::shell::TrashItems(paths, quiet).Succeeded()) ORV_BENCH_FAIL();
    }
    Remove(Scratch() / "data" / "Trash");
}

void TrashGio(benchmark::State& state) {
    for (auto _ : state) {
        state.PauseTiming();
        Remove(Scratch() / "data" / "Trash");
        auto argv = MakeFiles(Scratch() / "to-trash", 16);
        argv.insert(argv.begin(), {"/usr/bin/gio", "trash", "--"});
        state.ResumeTiming();
        Run(argv);
    }
    Remove(Scratch() / "data" / "Trash");
}

void DeleteOurs(benchmark::State& state) {
    const fs::path folder = Scratch() / "to-delete";
    for (auto _ : state) {
        state.PauseTiming();
        MakeFiles(folder, 16);
        state.ResumeTiming();
        if (!plat::shell::DeleteItems({folder.string()}, quiet).Succeeded()) ORV_BENCH_FAIL();
    }
}

void DeleteRm(benchmark::State& state) {
    const fs::path folder = Scratch() / "to-delete";
    for (auto _ : state) {
        state.PauseTiming();
        MakeFiles(folder, 16);
        state.ResumeTiming();
        Run({"/bin/rm", "-r", "--", folder.string()});
    }
}

}  // namespace

ORV_BENCH_PAIR(CopyTree, CopyTreeOurs, CopyTreeCp);
BENCHMARK(CopyBigOurs)->Name("CopyBigFile/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(CopyBigCp)->Name("CopyBigFile/reference")->UseManualTime()->Unit(benchmark::kMillisecond);
ORV_BENCH_PAIR(TrashFiles, TrashOurs, TrashGio);
ORV_BENCH_PAIR(DeleteTree, DeleteOurs, DeleteRm);
