// The frame's services beside their references: a 1 MB entry put back into a 1 GB ZIP beside
// zip doing the same, and a 300-dpi colour page from the SANE test back end (its largest area)
// beside scanimage writing it to a file.
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "archives/ZipEntryUpdate.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "common/UserFolders.h"
#include "platform/scan/ScanHelper.h"

namespace fs = std::filesystem;

namespace {

[[noreturn]] void Fail(const std::string& what) {
    std::fprintf(stderr, "benchmark setup failed: %s\n", what.c_str());
    std::abort();
}

void Run(const std::vector<std::string>& argv, const fs::path& folder = {}) {
    orv::SpawnOptions o;
    o.workingFolder = folder;
    o.nullStdio = true;
    if (orv::RunProcess(argv, o) != 0) Fail(argv[0] + " " + argv[1]);
}

void WriteRandom(const fs::path& file, size_t size, uint32_t seed) {
    std::mt19937 rng(seed);
    std::vector<uint32_t> block(1 << 18);
    std::ofstream out(file, std::ios::binary);
    for (size_t done = 0; done < size; done += block.size() * 4) {
        for (uint32_t& v : block) v = rng();
        out.write(reinterpret_cast<const char*>(block.data()),
                  std::streamsize(std::min(block.size() * 4, size - done)));
    }
}

// A folder with "big.bin" (1 GB, stored) and "dir/a.bin" (1 MB), and one archive of both per side.
struct UpdateSetup {
    fs::path src, ours, reference;
    UpdateSetup() {
        src = orv::ProgramTempFolder() / "services-zip-src";
        fs::create_directories(src / "dir");
        WriteRandom(src / "big.bin", size_t(1) << 30, 1);
        WriteRandom(src / "dir" / "a.bin", size_t(1) << 20, 2);
        ours = src.parent_path() / "services-ours.zip";
        reference = src.parent_path() / "services-reference.zip";
        fs::remove(ours);
        Run({"/usr/bin/zip", "-q", "-0", ours.string(), "big.bin"}, src);
        Run({"/usr/bin/zip", "-q", ours.string(), "dir/a.bin"}, src);
        fs::copy_file(ours, reference, fs::copy_options::overwrite_existing);
        // One untimed update on each side: the first one after the set-up also has to find a
        // gigabyte of memory for the new archive among the set-up's cached files, which would
        // fall to whichever side runs first. Then the set-up's gigabytes go to the disk now, not
        // into the first side's time.
        std::string why;
        if (orv::archives::UpdateZipEntry(src / "dir" / "a.bin", "dir/a.bin", ours, &why) !=
            orv::archives::ZipUpdateResult::Updated)
            Fail(why);
        Run({"/usr/bin/zip", "-q", reference.string(), "dir/a.bin"}, src);
        ::sync();
    }
};

UpdateSetup& Update() {
    static UpdateSetup s;
    return s;
}

void UpdateEntry_Ours(benchmark::State& state) {
    UpdateSetup& s = Update();
    for (auto _ : state) {
        std::string why;
        if (orv::archives::UpdateZipEntry(s.src / "dir" / "a.bin", "dir/a.bin", s.ours, &why) !=
            orv::archives::ZipUpdateResult::Updated)
            Fail(why);
    }
}

void UpdateEntry_Reference(benchmark::State& state) {
    UpdateSetup& s = Update();
    for (auto _ : state) Run({"/usr/bin/zip", "-q", s.reference.string(), "dir/a.bin"}, s.src);
}

ORV_BENCH_PAIR(ZipEntryUpdate1MBIn1GB, UpdateEntry_Ours, UpdateEntry_Reference);

// The test back end's largest area (200 x 200 mm) at 300 dpi in colour: 2362 x 2362 pixels.
void Scan_Ours(benchmark::State& state) {
    plat::scan::ScanRequest r{
        "test", "Color", 300, "", {{"br-x", "200"}, {"br-y", "200"}, {"test-picture", "Color pattern"}}};
    std::atomic<bool> cancel{false};
    for (auto _ : state) {
        size_t bytes = 0;
        // Through the scanning program, as the main program scans.
        const auto out = plat::scan::ScanHelper(orv::GetModuleFolder() / "OrvixScan")
                             .Scan(
                                 r, [&](std::vector<uint8_t> dib) { bytes += dib.size(); }, cancel);
        if (out.result != plat::scan::ScanResult::Done) Fail(out.why);
        benchmark::DoNotOptimize(bytes);
    }
}

void Scan_Reference(benchmark::State& state) {
    const fs::path out = orv::ProgramTempFolder() / "services-scan.pnm";
    for (auto _ : state)
        Run({"/usr/bin/scanimage", "-d", "test", "--mode", "Color", "--resolution", "300", "-x", "200", "-y", "200",
             "--test-picture=Color pattern", "--format=pnm", "-o", out.string()});
}

ORV_BENCH_PAIR(ScanColourPage300dpi, Scan_Ours, Scan_Reference);

}  // namespace
