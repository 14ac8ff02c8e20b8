// Program files made to hurt the icon readers, beside wrestool listing the same file: a group
// icon of 65,535 entries that all name one 917 KB image (60 GB if each were copied), read for its
// icon and for printing; and 65,535 group icons, listed and the last one looked up. The counter
// rss_MB is the growth of the process's peak resident size over the run. Goals (ours / reference):
// 1 or less; rss_MB under the file's size.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/ReferenceRuns.h"
#include "common/Process.h"
#include "imaging/formats/MappedFile.h"
#include "platform/pe/PeResources.h"
#include "preview/IconResource.h"

namespace {

namespace fs = std::filesystem;

// A group icon's directory: `count` entries of 32 x 32 at 32 bits, each naming icon 1.
std::string GroupOfOne(size_t count) {
    std::string out{0, 0, 1, 0, char(count), char(count >> 8)};
    for (size_t i = 0; i < count; ++i) out += std::string{32, 32, 0, 0, 1, 0, 32, 0, 0, 0, 0, 0, 1, 0};
    return out;
}

struct Inputs {
    fs::path dir, oneImage, manyGroups;
    bool ready = false;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-icons-" + std::to_string(getpid()));
        fs::create_directories(dir);
        std::ofstream(dir / "group.bin", std::ios::binary) << GroupOfOne(65535);
        std::ofstream(dir / "small.bin", std::ios::binary) << GroupOfOne(1);
        std::ofstream(dir / "image.bin", std::ios::binary) << std::string(4264, '\0');
        // The group's own 917 KB are its image too.
        std::ofstream(dir / "one.rc") << "1 3 \"group.bin\"\n1 14 \"group.bin\"\n";
        std::ofstream many(dir / "many.rc");
        many << "1 3 \"image.bin\"\n";
        for (int n = 1; n <= 65535; ++n) many << n << " 14 \"small.bin\"\n";
        many.close();
        ready = Link("one") && Link("many");
        oneImage = dir / "one.dll";
        manyGroups = dir / "many.dll";
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    bool Link(const std::string& name) {
        orv::SpawnOptions in{.workingFolder = dir, .searchPath = false, .nullStdio = true};
        return orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-windres", "--preprocessor=/usr/bin/cpp", name + ".rc",
                                "-O", "coff", "-o", name + ".o"},
                               in) == 0 &&
               orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-ld", "--dll", "-e", "0", name + ".o", "-o", name + ".dll"},
                               in) == 0;
    }
};

const Inputs& In() {
    static Inputs inputs;
    return inputs;
}

// The icon as the preview's Copy and Save read it, then the picture printing takes.
void OneImageOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("mingw-w64 could not link the inputs");
    const long before = orv::bench::PeakKb();
    for (auto _ : state) {
        img::MappedFile f;
        if (!f.Open(In().oneImage)) return state.SkipWithError("open failed");
        std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(f.Bytes());
        if (!pe) return state.SkipWithError("not read");
        benchmark::DoNotOptimize(orv::preview::ReadIconGroup(*pe, plat::pe::ResId::Number(1)));
        benchmark::DoNotOptimize(orv::preview::ProgramIconPictureOfFile(In().oneImage));
    }
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
}

void OneImageReference(benchmark::State& state) {
    orv::bench::RunReference(state, In().ready, {"/usr/bin/wrestool", "-l", In().oneImage.string()});
}

// The group list the preview offers, and the last group's icon.
void ManyGroupsOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("mingw-w64 could not link the inputs");
    const long before = orv::bench::PeakKb();
    for (auto _ : state) {
        img::MappedFile f;
        if (!f.Open(In().manyGroups)) return state.SkipWithError("open failed");
        std::optional<plat::pe::PeResources> pe = plat::pe::PeResources::Parse(f.Bytes());
        if (!pe) return state.SkipWithError("not read");
        const std::vector<plat::pe::ResId> groups = pe->Names(plat::pe::ResId::Number(plat::pe::kRtGroupIcon));
        if (groups.size() != 65535) return state.SkipWithError("groups missing");
        benchmark::DoNotOptimize(orv::preview::ReadIconGroup(*pe, groups.back()));
    }
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
}

void ManyGroupsReference(benchmark::State& state) {
    orv::bench::RunReference(state, In().ready, {"/usr/bin/wrestool", "-l", In().manyGroups.string()});
}

}  // namespace

ORV_BENCH_PAIR(ProgramIcons_GroupOf65535EntriesOneImage, OneImageOurs, OneImageReference);
ORV_BENCH_PAIR(ProgramIcons_65535Groups, ManyGroupsOurs, ManyGroupsReference);
