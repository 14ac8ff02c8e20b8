// LHA archives extracted by our reader beside reference readers on the same archive: -lh5- on
// 100 MB of mixed data beside bsdtar writing the entry to standard output, and -lh1- on 20 MB
// beside lhasa's lha printing it. The archives are written by the Java LHA writer of the tests
// (tools/lha-writer), compiled here with javac.
#include <filesystem>
#include <fstream>
#include <string>

#include "archives/ExtractLimits.h"
#include "archives/formats/LhaReader.h"
#include "bench/SideBySide.h"
#include "bench/archives/MixedData.h"
#include "common/Process.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;
using namespace orv::archives;

namespace {

fs::path WriteLhaArchive(const std::string& method, size_t size) {
    fs::path folder = orv::ProgramTempFolder() / ("bench-lha" + method);
    fs::create_directories(folder);
    std::string data = orv::bench::MixedBenchData(size);
    std::ofstream(folder / "mixed.bin", std::ios::binary) << data;
    orv::SpawnOptions options;
    options.workingFolder = folder;
    options.searchPath = false;
    orv::RunProcess({"/usr/bin/javac", "-cp", "/usr/share/java/jlha.jar", "-d", folder.string(),
                     std::string(ORV_SOURCE_DIR) + "/tools/lha-writer/LhaWriter.java"},
                    options);
    fs::path a = folder / "mixed.lzh";
    fs::remove(a);
    orv::RunProcess({"/usr/bin/java", "-cp", folder.string() + ":/usr/share/java/jlha.jar", "LhaWriter", a.string(),
                     method, "2", "mixed.bin"},
                    options);
    return a;
}

const fs::path& Lh5Archive() {
    static fs::path a = WriteLhaArchive("-lh5-", 100u << 20);
    return a;
}

const fs::path& Lh1Archive() {
    static fs::path a = WriteLhaArchive("-lh1-", 20u << 20);
    return a;
}

void Extract(benchmark::State& state, const fs::path& in) {
    fs::path out = orv::ProgramTempFolder() / "bench-lha-out";
    for (auto _ : state) {
        fs::remove_all(out);
        ExtractBudget budget;
        if (!ExtractLhaEntry(in, "mixed.bin", 0, true, out, budget)) state.SkipWithError("extraction failed");
    }
}

void Lh5Ours(benchmark::State& state) { Extract(state, Lh5Archive()); }
void Lh5Reference(benchmark::State& state) {
    const fs::path& in = Lh5Archive();
    for (auto _ : state) orv::RunProcessCapture({"/usr/bin/bsdtar", "-xOf", in.string()}, nullptr, size_t(1) << 28);
}

void Lh1Ours(benchmark::State& state) { Extract(state, Lh1Archive()); }
void Lh1Reference(benchmark::State& state) {
    const fs::path& in = Lh1Archive();
    for (auto _ : state) orv::RunProcessCapture({"/usr/bin/lha", "pq", in.string()}, nullptr, size_t(1) << 28);
}

}  // namespace

ORV_BENCH_PAIR(LhaMethod5, Lh5Ours, Lh5Reference);
ORV_BENCH_PAIR(LhaMethod1, Lh1Ours, Lh1Reference);
