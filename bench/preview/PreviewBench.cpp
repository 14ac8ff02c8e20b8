// The general preview's readers beside reference tools on the same input: decoding every image of
// a multi-size icon with 256-pixel images beside ImageMagick (convert x.ico png:-), the version
// read of a 50 MB program file beside python3-pefile, and a 1,000,000-record dBASE table (open,
// first screen, last screen) beside `dbfdump > /dev/null`.
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/LocaleDates.h"
#include "common/Process.h"
#include "imaging/formats/MappedFile.h"
#include "preview/DbaseTable.h"
#include "preview/IconResource.h"
#include "preview/VersionInfo.h"

namespace {

namespace fs = std::filesystem;

// Times three preview readers in-process against command-line tools run on the same files. The
// constructor builds the inputs in a temporary folder named after the process id, and one flag per
// input records whether it was made. A benchmark tests its flag first and skips with an error
// instead of timing a missing file. The reference sides go through RunTool, which starts a process
// in each iteration, so their times include program start.
struct Inputs {
    fs::path dir;
    bool icon = false, dll = false, table = false;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-preview-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // Must come before the first convert run; it stays set for the later reference runs.
        setenv("MAGICK_CONFIGURE_PATH", (fs::path(ORV_SOURCE_DIR) / "tools" / "magick").c_str(), 1);
        const std::string d = dir.string();
        // Opacity rises from 0.3 at the left edge towards 1 at the right (0.65 at column 128), so
        // the images carry real alpha. The icon holds six sizes, 256 down to 16.
        icon = orv::RunProcess({"/usr/bin/convert", "-size", "256x256", "plasma:fractal", "-seed", "7", "-alpha", "set",
                                "-channel", "A", "-fx", "0.3+0.7*i/w", "+channel", "-define",
                                "icon:auto-resize=256,128,64,48,32,16", d + "/multi.ico"},
                               {.nullStdio = true}) == 0;
        MakeDll();
        MakeTable();
    }
    // The error_code overload keeps a failed removal from throwing out of the destructor.
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    void MakeDll() {
        {
            // The inner block closes the stream, so all 50 x 1,048,576 = 52,428,800 bytes are
            // flushed before windres reads the file.
            std::ofstream blob(dir / "blob.bin", std::ios::binary);
            std::string chunk(1 << 20, '\x5a');
            for (int i = 0; i < 50; ++i) blob.write(chunk.data(), std::streamsize(chunk.size()));
        }
        std::ofstream rc(dir / "big.rc");
        rc << "2 RCDATA \"blob.bin\"\n1 VERSIONINFO\nFILEVERSION 1,2,3,4\nBEGIN\n BLOCK \"StringFileInfo\"\n BEGIN\n"
              "  BLOCK \"040904b0\"\n  BEGIN\n   VALUE \"FileVersion\", \"1.2.3.4\"\n   VALUE \"CompanyName\", \"K\"\n"
              "  END\n END\nEND\n";
        // Closed by hand because the stream would otherwise live to the end of the method, and
        // windres could read an incomplete script.
        rc.close();
        orv::SpawnOptions in{.workingFolder = dir, .searchPath = false};
        // The linker runs only if windres returned 0. The DLL holds resources and no code, hence
        // the entry address 0.
        dll =
            orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-windres", "--preprocessor=/usr/bin/cpp", "big.rc", "-O",
                             "coff", "-o", "big.o"},
                            in) == 0 &&
            orv::RunProcess({"/usr/bin/x86_64-w64-mingw32-ld", "--dll", "-e", "0", "big.o", "-o", "big.dll"}, in) == 0;
    }
    void MakeTable() {
        const uint32_t n = 1000000;
        std::string t(32, '\0');
        t[0] = 3, t[1] = 125, t[2] = 1, t[3] = 1;
        // Little-endian record count: 1,000,000 is 0x0F4240, stored as 40 42 0F 00.
        for (int i = 0; i < 4; ++i) t[4 + i] = char(n >> (8 * i));
        // The header is 129 bytes: 32 fixed, three 32-byte field descriptors and the 0x0D
        // terminator. A record is 41: the deletion flag plus the field widths. Both must change
        // together with the fields below.
        const uint16_t header = 32 + 3 * 32 + 1, record = 1 + 20 + 8 + 12;
        t[8] = char(header), t[9] = char(header >> 8), t[10] = char(record);
        const std::pair<const char*, std::pair<char, int>> fields[] = {
            {"NAME", {'C', 20}}, {"COUNT", {'N', 8}}, {"CITY", {'C', 12}}};
        for (const auto& [name, f] : fields) {
            std::string d(32, '\0');
            d.replace(0, std::strlen(name), name);
            d[11] = f.first;
            d[16] = char(f.second);
            t += d;
        }
        t += '\x0D';
        t.reserve(t.size() + size_t(n) * record + 1);
        char rec[64];
        for (uint32_t i = 0; i < n; ++i) {
            // The leading space marks the record as not deleted. The widths must match the
            // descriptors; the largest count, 2,999,997, has 7 digits and fits its 8 columns.
            std::snprintf(rec, sizeof rec, " %-20s%8u%-12s", ("Name " + std::to_string(i)).c_str(), i * 3,
                          i % 2 ? "Koeln" : "Bonn");
            // Appends exactly 41 bytes, leaving out the terminating null.
            t.append(rec, record);
        }
        t += '\x1A';
        std::ofstream(dir / "big.dbf", std::ios::binary).write(t.data(), std::streamsize(t.size()));
        table = true;
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

// Built on the first call, which the benchmarks make ahead of their loops, so preparation is not
// timed.
Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void RunTool(benchmark::State& state, bool ready, const std::vector<std::string>& argv) {
    if (!ready) {
        state.SkipWithError("the input could not be prepared");
        return;
    }
    for (auto _ : state)
        if (orv::RunProcess(argv, {.nullStdio = true}) != 0) {
            state.SkipWithError("reference failed");
            return;
        }
}

void IconOurs(benchmark::State& state) {
    if (!In().icon) return state.SkipWithError("no icon");
    for (auto _ : state) {
        std::optional<orv::preview::IconResource> icon = orv::preview::ReadIconFromIcoFile(In().Path("multi.ico"));
        if (!icon) return state.SkipWithError("not read");
        // Every decoded image goes to DoNotOptimize, so the compiler cannot drop the work.
        for (const auto& im : icon->images) benchmark::DoNotOptimize(orv::preview::DecodeIconImage(im));
    }
}
void IconReference(benchmark::State& state) {
    RunTool(state, In().icon, {"/usr/bin/convert", In().Path("multi.ico"), "png:-"});
}
ORV_BENCH_PAIR(MultiSizeIconDecode, IconOurs, IconReference);

void VersionOurs(benchmark::State& state) {
    if (!In().dll) return state.SkipWithError("no dll");
    for (auto _ : state) {
        orv::preview::FileVersionInfo info;
        if (!orv::preview::CQvlVersionInfo().ReadFileVersion(info, In().Path("big.dll")))
            return state.SkipWithError("not read");
    }
}
void VersionReference(benchmark::State& state) {
    // The getattr default lets file-info blocks without a StringTable pass as empty.
    RunTool(state, In().dll,
            {"/usr/bin/python3", "-c",
             "import pefile,sys\np=pefile.PE(sys.argv[1])\nprint([t.entries for f in p.FileInfo[0] for t in "
             "getattr(f,'StringTable',[])])",
             In().Path("big.dll")});
}
ORV_BENCH_PAIR(VersionOf50MbDll, VersionOurs, VersionReference);

void TableOurs(benchmark::State& state) {
    if (!In().table) return state.SkipWithError("no table");
    const orv::DateLocale& locale = orv::DateLocale::User();
    for (auto _ : state) {
        // Mapped anew in each iteration so that opening counts. Declared before the table, it is
        // destroyed after it.
        img::MappedFile f;
        f.Open(In().Path("big.dbf"));
        std::optional<orv::preview::DbaseTable> t = orv::preview::DbaseTable::Open(f.Bytes());
        if (!t) return state.SkipWithError("not read");
        const uint64_t n = t->LineCount();
        for (uint64_t i = 0; i < 50; ++i) benchmark::DoNotOptimize(t->Line(i, locale));
        // The subtraction is unsigned, so it relies on a table of at least 50 lines.
        for (uint64_t i = n - 50; i < n; ++i) benchmark::DoNotOptimize(t->Line(i, locale));
    }
}
void TableReference(benchmark::State& state) { RunTool(state, In().table, {"/usr/bin/dbfdump", In().Path("big.dbf")}); }
ORV_BENCH_PAIR(MillionRecordTable, TableOurs, TableReference);

}  // namespace
