// The resource viewer's reader beside wrestool on the same files: a DLL of 5,000 resources
// (windres) listed to the full tree, and a program file of 1 GiB (a data section added by objcopy)
// opened to its first drawn icon. The second prints the bytes the reader read (bytes_read): the
// file's headers and its resource section only, whatever the file's size.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "docviewers/resources/ResourcePicture.h"
#include "docviewers/resources/ResourceTreeModel.h"
#include "platform/pe/PEResourceFile.h"

namespace {

namespace fs = std::filesystem;

// One icon plus 4,999 bitmaps. TreeOurs checks its own count against this number.
constexpr int kResources = 5000;

// Builds the input files in its constructor and removes them in its destructor. The flags many and
// huge become true only when their file was built, and the benchmarks test them before any timing.
struct ResViewInputs {
    fs::path dir;
    bool many = false, huge = false;

    ResViewInputs() {
        // The process id in the name keeps two runs at the same time out of each other's folder.
        dir = fs::temp_directory_path() / ("orv-bench-resview-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Commands run inside the folder, which is why the file names below carry no path.
        const orv::SpawnOptions in{.workingFolder = dir, .searchPath = false, .nullStdio = true};
        // The chain stops at the first command that fails, and the constructor then returns with
        // both flags still false.
        const bool icon =
            orv::RunProcess({"/usr/bin/convert", "-size", "32x32", "xc:#B03080", "PNG32:i.png"}, in) == 0 &&
            orv::RunProcess({"/usr/bin/icotool", "-c", "-o", "i.ico", "i.png"}, in) == 0 &&
            orv::RunProcess({"/usr/bin/convert", "-size", "8x8", "xc:#20A040", "BMP3:b.bmp"}, in) == 0;
        if (!icon) return;
        {
            std::ofstream rc(dir / "many.rc");
            rc << "1 ICON \"i.ico\"\n";
            // The loop writes ids 2 to 5000, since id 1 is the icon above.
            for (int i = 1; i < kResources; ++i) rc << (i + 1) << " BITMAP \"b.bmp\"\n";
        }
        many = Link("many");
        // The temporary stream is closed at the end of this statement, so the script is complete
        // when Link reads it.
        std::ofstream(dir / "one.rc") << "1 ICON \"i.ico\"\n";
        if (!Link("one")) return;
        // 1 GiB of data in a section of its own, written in pieces.
        {
            std::ofstream blob(dir / "blob.bin", std::ios::binary);
            // 1,024 writes of this 1,048,576-byte chunk make 1 GiB while only 1 MiB is held in
            // memory.
            const std::string chunk(1 << 20, '\x5a');
            for (int i = 0; i < 1024; ++i) blob.write(chunk.data(), std::streamsize(chunk.size()));
        }
        huge = orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-objcopy", "--add-section", ".big=blob.bin",
                                "--set-section-flags", ".big=alloc,load,readonly,data", "one.dll", "huge.dll"},
                               in) == 0;
        // objcopy has copied the data into huge.dll by now, so the blob would only take up another
        // 1 GiB of disk.
        fs::remove(dir / "blob.bin");
    }
    ~ResViewInputs() {
        // With an error code the removal reports failure without throwing, which matters in a
        // destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    // Compiles name.rc to a COFF object, then links that alone into name.dll with entry point 0,
    // as it holds no code to start. True only if both tools exit with 0.
    bool Link(const std::string& name) {
        const orv::SpawnOptions in{.workingFolder = dir, .searchPath = false, .nullStdio = true};
        return orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-windres", "--preprocessor=/usr/bin/cpp", name + ".rc",
                                "-O", "coff", "-o", name + ".o"},
                               in) == 0 &&
               orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-ld", "--dll", "-e", "0", name + ".o", "-o", name + ".dll"},
                               in) == 0;
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

// The inputs are built on the first call and removed when the program exits normally.
ResViewInputs& Res() {
    static ResViewInputs inputs;
    return inputs;
}

// Callers work out `ready` through Res(), so the inputs are built before the loop begins.
void Wrestool(benchmark::State& state, bool ready, const char* file) {
    if (!ready) return state.SkipWithError("the input could not be prepared");
    for (auto _ : state)
        if (orv::RunProcess({"/usr/bin/wrestool", "-l", Res().Path(file)}, {.nullStdio = true}) != 0)
            return state.SkipWithError("wrestool failed");
}

void TreeOurs(benchmark::State& state) {
    if (!Res().many) return state.SkipWithError("no dll");
    size_t names = 0;
    for (auto _ : state) {
        plat::pe::PEResourceFile file(Res().Path("many.dll"));
        orv::docviewers::ResourceTreeModel model;
        model.Fill(&file, "many.dll");
        names = 0;
        for (size_t i = 0; i < model.Root()->children.size(); ++i) {
            // Each top node is expanded before its children are counted, so filling the second
            // level is part of the measured time.
            model.Expand(i);
            names += model.Root()->children[i].children.size();
        }
    }
    if (names != kResources) state.SkipWithError("the tree does not list every resource");
    state.counters["names"] = double(names);
}
void TreeReference(benchmark::State& state) { Wrestool(state, Res().many, "many.dll"); }
ORV_BENCH_PAIR(ResourceTree5000, TreeOurs, TreeReference);

void FirstIconOurs(benchmark::State& state) {
    if (!Res().huge) return state.SkipWithError("no file");
    uint64_t read = 0;
    for (auto _ : state) {
        plat::pe::PEResourceFile file(Res().Path("huge.dll"));
        orv::docviewers::ResourcePicture picture;
        if (orv::docviewers::LoadSelectedPicture(file, {3, 1, ""}, picture) != orv::docviewers::PictureResult::Ok)
            return state.SkipWithError("no icon drawn");
        // Overwritten on each pass, so the counter shows what one opening read and not a sum over
        // the passes.
        read = file.BytesRead();
    }
    state.counters["bytes_read"] = double(read);
}
// The reference only lists the resources of the same file; it draws no icon.
void FirstIconReference(benchmark::State& state) { Wrestool(state, Res().huge, "huge.dll"); }
ORV_BENCH_PAIR(FirstIconOf1GiBFile, FirstIconOurs, FirstIconReference);

}  // namespace
