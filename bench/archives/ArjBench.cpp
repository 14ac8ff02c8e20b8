// An ARJ -m1 archive of 100 MB of mixed data (text, binary, random) extracted by our reader
// beside 7z writing the same entry to standard output.
#include <filesystem>
#include <fstream>
#include <string>

#include "archives/ExtractLimits.h"
#include "archives/formats/ArjReader.h"
#include "bench/SideBySide.h"
#include "bench/archives/MixedData.h"
#include "common/Process.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;
using namespace orv::archives;

namespace {

const fs::path& ArjArchive() {
    static fs::path archive = [] {
        fs::path folder = orv::ProgramTempFolder() / "bench-arj";
        fs::create_directories(folder);
        std::string data = orv::bench::MixedBenchData(100u << 20);
        // The stream is a temporary that closes at the end of this statement, so the file is
        // complete before arj reads it.
        std::ofstream(folder / "mixed.bin", std::ios::binary) << data;
        fs::path a = folder / "mixed.arj";
        // The command "a" adds to an existing archive, so a leftover from an earlier run has to go
        // first.
        fs::remove(a);
        orv::SpawnOptions options;
        // Running in the folder lets the entry be named plain mixed.bin, without a path.
        options.workingFolder = folder;
        orv::RunProcess({"/usr/bin/arj", "a", "-m1", "-y", a.string(), "mixed.bin"}, options);
        return a;
    }();
    return archive;
}

void ArjOurs(benchmark::State& state) {
    const fs::path& in = ArjArchive();
    fs::path out = orv::ProgramTempFolder() / "bench-arj-out";
    for (auto _ : state) {
        fs::remove_all(out);
        ExtractBudget budget;
        // Index 0 is the archive's single entry.
        if (!ExtractArjEntry(in, 0, true, out, budget)) state.SkipWithError("extraction failed");
    }
}

void ArjReference(benchmark::State& state) {
    const fs::path& in = ArjArchive();
    // The last argument, 268,435,456, is well above the 104,857,600 bytes that 7z prints.
    for (auto _ : state) orv::RunProcessCapture({"/usr/bin/7z", "e", "-so", in.string()}, nullptr, size_t(1) << 28);
}

}  // namespace

ORV_BENCH_PAIR(ArjMethod1, ArjOurs, ArjReference);
