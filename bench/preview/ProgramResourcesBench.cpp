// The resource list of program files as the preview reads it (version list, Copy, icon save),
// beside wrestool listing the same file: a sound DLL of 20,000 named resources linked by
// mingw-w64, and two crafted files of a few hundred kilobytes that once took gigabytes: 256 named
// types sharing one directory of 256 names sharing one language directory, and 4,096 names that
// all start inside one run of 32,639 characters. wrestool gives up on the crafted files (its
// buffer check ends it); its time to do so is the reference there. The counter rss_MB is the
// growth of the process's peak resident size over the run. Goals (ours / reference): 1 or less;
// rss_MB under the file's size for the crafted files.
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/ReferenceRuns.h"
#include "common/Process.h"
#include "imaging/formats/MappedFile.h"
#include "platform/pe/PeResources.h"

namespace {

namespace fs = std::filesystem;

constexpr int kNamed = 20000;

// A PE32+ file of headers and the resource section `section` at RVA 0x1000.
std::string PeAround(const std::string& section) {
    constexpr uint32_t kHeaders = 0x400;
    std::string file(kHeaders + ((section.size() + 0x1FF) & ~size_t(0x1FF)), '\0');
    auto put16 = [&file](size_t off, uint32_t v) { file[off] = char(v), file[off + 1] = char(v >> 8); };
    auto put32 = [&](size_t off, uint32_t v) { put16(off, v & 0xFFFF), put16(off + 2, v >> 16); };
    put16(0, 0x5A4D), put32(0x3C, 0x40), put32(0x40, 0x00004550), put16(0x44, 0x8664), put16(0x46, 1);
    put16(0x54, 240);
    const size_t opt = 0x58;
    put16(opt, 0x20B), put32(opt + 108, 16), put32(opt + 128, 0x1000), put32(opt + 132, uint32_t(section.size()));
    const size_t sec = opt + 240;
    file.replace(sec, 5, ".rsrc");
    put32(sec + 8, uint32_t(section.size())), put32(sec + 12, 0x1000);
    put32(sec + 16, uint32_t(file.size() - kHeaders)), put32(sec + 20, kHeaders);
    file.replace(kHeaders, section.size(), section);
    return file;
}

// `types` named types pointing at one directory of `names` named resources whose language
// directories are one shared one or one each; every name starts inside one run of U+7F7F.
std::string Crafted(uint32_t types, uint32_t names, bool shareLanguages) {
    std::string s;
    auto put16 = [&s](size_t off, uint32_t v) { s[off] = char(v), s[off + 1] = char(v >> 8); };
    auto put32 = [&](size_t off, uint32_t v) { put16(off, v & 0xFFFF), put16(off + 2, v >> 16); };
    const uint32_t typeDir = 16 + 8 * types, langs = typeDir + 16 + 8 * names;
    const uint32_t langCount = shareLanguages ? 1 : names;
    const uint32_t entry = langs + 24 * langCount, data = entry + 16, area = data + 4;
    const uint32_t units = std::max(types, names) + 0x7F7F + 1;
    s.assign(area + 2 * units, '\0');
    for (uint32_t u = 0; u < units; ++u) put16(area + 2 * u, 0x7F7F);
    put16(12, types);
    for (uint32_t t = 0; t < types; ++t)
        put32(16 + 8 * t, 0x80000000u | (area + 2 * t)), put32(20 + 8 * t, 0x80000000u | typeDir);
    put16(typeDir + 12, names);
    for (uint32_t n = 0; n < names; ++n) {
        put32(typeDir + 16 + 8 * n, 0x80000000u | (area + 2 * n));
        put32(typeDir + 20 + 8 * n, 0x80000000u | (langs + 24 * (shareLanguages ? 0 : n)));
    }
    for (uint32_t l = 0; l < langCount; ++l)
        put16(langs + 24 * l + 14, 1), put32(langs + 24 * l + 16, 1033), put32(langs + 24 * l + 20, entry);
    put32(entry, 0x1000 + data), put32(entry + 4, 4);
    return PeAround(s);
}

struct Inputs {
    fs::path dir, named, shared, overlapping;
    bool ready = false;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-resources-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "data.bin", std::ios::binary) << std::string(64, 'x');
        std::ofstream rc(dir / "named.rc");
        for (int n = 0; n < kNamed; ++n) rc << "RESOURCE_NAME_" << n << " RCDATA \"data.bin\"\n";
        rc.close();
        orv::SpawnOptions in{.workingFolder = dir, .searchPath = false, .nullStdio = true};
        ready = orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-windres", "--preprocessor=/usr/bin/cpp", "named.rc", "-O",
                                 "coff", "-o", "named.o"},
                                in) == 0 &&
                orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-ld", "--dll", "-e", "0", "named.o", "-o", "named.dll"},
                                in) == 0;
        named = dir / "named.dll", shared = dir / "shared.dll", overlapping = dir / "overlapping.dll";
        std::ofstream(shared, std::ios::binary) << Crafted(256, 256, true);
        std::ofstream(overlapping, std::ios::binary) << Crafted(64, 4096, false);
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

const Inputs& In() {
    static Inputs inputs;
    return inputs;
}

// Every resource listed with its type and name, and the last name looked up.
void ListOurs(benchmark::State& state, const fs::path& path, size_t wanted) {
    if (!In().ready) return state.SkipWithError("mingw-w64 could not link the inputs");
    const long before = orv::bench::PeakKb();
    for (auto _ : state) {
        img::MappedFile f;
        if (!f.Open(path)) return state.SkipWithError("open failed");
        std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(f.Bytes());
        if (!pe || pe->Entries().size() < wanted) return state.SkipWithError("not read");
        size_t chars = 0;
        for (const plat::pe::ResourceEntry& e : pe->Entries())
            chars += pe->Id(e.type).name.size() + pe->Id(e.name).name.size();
        benchmark::DoNotOptimize(chars);
        if (!pe->Entries().empty()) {
            const plat::pe::ResourceEntry& last = pe->Entries().back();
            benchmark::DoNotOptimize(pe->Find(pe->Id(last.type), pe->Id(last.name)));
            benchmark::DoNotOptimize(pe->Names(pe->Id(last.type)));
        }
    }
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
}

void NamedOurs(benchmark::State& state) { ListOurs(state, In().named, kNamed); }
void NamedReference(benchmark::State& state) {
    orv::bench::RunReference(state, In().ready, {"/usr/bin/wrestool", "-l", In().named.string()});
}
void SharedOurs(benchmark::State& state) { ListOurs(state, In().shared, 0); }
// wrestool on a crafted file, whatever its end (no core file is written).
void GivingUp(benchmark::State& state, const fs::path& path) {
    orv::SpawnOptions quiet;
    quiet.nullStdio = true;
    for (auto _ : state)
        orv::RunProcess({"/bin/sh", "-c", "ulimit -c 0; exec /usr/bin/wrestool -l \"$0\"", path.string()}, quiet);
}
void SharedReference(benchmark::State& state) { GivingUp(state, In().shared); }
void OverlappingOurs(benchmark::State& state) { ListOurs(state, In().overlapping, 0); }
void OverlappingReference(benchmark::State& state) { GivingUp(state, In().overlapping); }

}  // namespace

ORV_BENCH_PAIR(ProgramResources_20000Named, NamedOurs, NamedReference);
ORV_BENCH_PAIR(ProgramResources_CraftedSharedSubdirectories, SharedOurs, SharedReference);
ORV_BENCH_PAIR(ProgramResources_CraftedOverlappingNames, OverlappingOurs, OverlappingReference);
