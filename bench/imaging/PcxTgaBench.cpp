// PCX and TGA files of a 24-megapixel picture: our readers beside pcxtoppm, tgatoppm and
// ImageMagick (one thread, output discarded) and beside reading the file's bytes; our writers
// beside ppmtopcx and pamtotga.
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/ReferenceRuns.h"
#include "common/Process.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/PcxFile.h"
#include "imaging/formats/TgaFile.h"
#include "platform/fs/AtomicWrite.h"

namespace {

namespace fs = std::filesystem;

// Times reading and writing one generated picture as PCX and TGA. The shared inputs are made once,
// at the first call of In: the picture is filled into a bitmap and a PPM side by side, and netpbm
// tools turn the PPM into the files that our readers, the outside tools and the plain byte reads
// then open. Our writers start from the bitmap in memory, the reference tools from the PPM. The
// temporary directory goes when the shared object is destroyed.
constexpr int kWidth = 6000, kHeight = 4000;  // 24 MP

struct Inputs {
    img::PackedDib dib;
    fs::path dir;
    bool ready = false;

    Inputs() {
        dib = img::CreateEmptyDib(kWidth, kHeight, 24);
        std::string ppm = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        ppm.reserve(ppm.size() + size_t(kWidth) * kHeight * 3);
        uint32_t seed = 977;
        for (int y = 0; y < kHeight; ++y) {
            // Rows are fetched by their distance from the top, so line y of the bitmap matches
            // line y of the PPM whatever order the bitmap is stored in.
            uint8_t* row = img::GetDibPixelAddressTopDown(dib.Data(), 0, y);
            for (int x = 0; x < kWidth; ++x) {
                // Smooth bands with some noise: runs for the RLE coders, and places without.
                seed = seed * 1103515245u + 12345u;
                // Bands of 64 rows alternate: rows 0 to 63 are smooth, 64 to 127 get noise from -8
                // to 7. The seed moves on in both.
                const int noise = (y / 64) % 2 ? int((seed >> 16) & 15) - 8 : 0;
                // v stays between 28 and 228, so even with the noise added the clamps below do not
                // flatten the picture.
                const double v = 128 + 60 * std::sin(x * 0.004) + 40 * std::cos(y * 0.003);
                const uint8_t r = uint8_t(std::clamp(int(v) + noise, 0, 255));
                const uint8_t g = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
                // Grows by 9 every 50 rows and wraps at 256: row 1400 gives 28 * 9 = 252, row 1450
                // gives 261, stored as 5.
                const uint8_t b = uint8_t((y / 50) * 9);
                // The bitmap takes blue first, the PPM red first.
                row[3 * x] = b, row[3 * x + 1] = g, row[3 * x + 2] = r;
                ppm += char(r), ppm += char(g), ppm += char(b);
            }
        }
        dir = fs::temp_directory_path() / ("orv-bench-pcxtga-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        // Set before the first tool starts, since child processes inherit the environment; the 1
        // replaces a value already there.
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        // The PPM has to be written first because each tool below reads it. The chain stops at the
        // first failure, and ready is then false.
        ready = plat::WriteFileAtomically(dir / "photo.ppm", ppm) &&
                Make({"/usr/bin/ppmtopcx", "-quiet", "-24bit", Path("photo.ppm")}, "photo.pcx") &&
                Make({"/usr/bin/pamtotga", "-quiet", "-rgb", "-norle", Path("photo.ppm")}, "photo.tga") &&
                Make({"/usr/bin/pamtotga", "-quiet", "-rgb", Path("photo.ppm")}, "rle.tga");
    }
    ~Inputs() {
        // With an error_code a failed removal does not throw, which matters in a destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
    bool Make(const std::vector<std::string>& argv, const char* name) const {
        // The tool's output becomes a file only when it exits with 0; starting at -1 keeps an
        // unset code from passing as success.
        int code = -1;
        auto out = orv::RunProcessCapture(argv, &code, size_t(1) << 30);
        return out && code == 0 && plat::WriteFileAtomically(dir / name, *out);
    }
};

Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
    orv::bench::RunReference(state, In().ready, argv);
}

void Magick(benchmark::State& state, const char* name) {
    // The null: target makes ImageMagick decode the file without writing a picture.
    RunTool(state, {"/usr/bin/convert", In().Path(name), "-limit", "thread", "1", "null:"});
}

// ---- reading ----

void PcxReadOurs(benchmark::State& state) {
    const fs::path path = In().Path("photo.pcx");
    for (auto _ : state) {
        img::PackedDib dib = img::ReadPcxFile(path);
        if (dib.IsNull()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(dib.Data());
    }
}
void PcxReadNetpbm(benchmark::State& state) { RunTool(state, {"/usr/bin/pcxtoppm", In().Path("photo.pcx")}); }
void PcxReadMagick(benchmark::State& state) { Magick(state, "photo.pcx"); }

void TgaRead(benchmark::State& state, const char* name) {
    const fs::path path = In().Path(name);
    for (auto _ : state) {
        img::PackedDib dib = img::TgaReader().Read(path);
        if (dib.IsNull()) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(dib.Data());
    }
}
void TgaReadOurs(benchmark::State& state) { TgaRead(state, "photo.tga"); }
void TgaRleReadOurs(benchmark::State& state) { TgaRead(state, "rle.tga"); }
void TgaReadNetpbm(benchmark::State& state) { RunTool(state, {"/usr/bin/tgatoppm", In().Path("photo.tga")}); }
void TgaRleReadNetpbm(benchmark::State& state) { RunTool(state, {"/usr/bin/tgatoppm", In().Path("rle.tga")}); }
void TgaReadMagick(benchmark::State& state) { Magick(state, "photo.tga"); }
void TgaRleReadMagick(benchmark::State& state) { Magick(state, "rle.tga"); }

// Reading the file's bytes and nothing else.
void ReadBytes(benchmark::State& state, const char* name) {
    const fs::path path = In().Path(name);
    // Kept outside the loop, so a later pass can reuse the memory of the first.
    std::string bytes;
    for (auto _ : state) {
        if (!plat::ReadWholeFile(path, bytes)) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(bytes.data());
    }
}
void TgaReadBytes(benchmark::State& state) { ReadBytes(state, "photo.tga"); }
void TgaRleReadBytes(benchmark::State& state) { ReadBytes(state, "rle.tga"); }

// ---- writing ----

void PcxWriteOurs(benchmark::State& state) {
    const fs::path out = In().dir / "ours.pcx";
    for (auto _ : state)
        if (!img::WritePcxFile(In().dib, out)) state.SkipWithError("write failed");
}
void PcxWriteNetpbm(benchmark::State& state) {
    RunTool(state, {"/usr/bin/ppmtopcx", "-quiet", "-24bit", In().Path("photo.ppm")});
}
void TgaWriteOurs(benchmark::State& state) {
    const fs::path out = In().dir / "ours.tga";
    // Success is 0 here, while WritePcxFile above answers true.
    for (auto _ : state)
        if (img::WriteTgaFile(out, In().dib) != 0) state.SkipWithError("write failed");
}
void TgaWriteNetpbm(benchmark::State& state) {
    RunTool(state, {"/usr/bin/pamtotga", "-quiet", "-rgb", "-norle", In().Path("photo.ppm")});
}

}  // namespace

ORV_BENCH_PAIR(PcxRead_24MP_vs_pcxtoppm, PcxReadOurs, PcxReadNetpbm);
ORV_BENCH_PAIR(PcxRead_24MP_vs_ImageMagick, PcxReadOurs, PcxReadMagick);
// The reference only loads the bytes, so the ratio shows what decoding adds to the file read.
ORV_BENCH_PAIR(TgaRead_24MP_vs_reading_the_file, TgaReadOurs, TgaReadBytes);
ORV_BENCH_PAIR(TgaRead_24MP_vs_tgatoppm, TgaReadOurs, TgaReadNetpbm);
ORV_BENCH_PAIR(TgaRead_24MP_vs_ImageMagick, TgaReadOurs, TgaReadMagick);
ORV_BENCH_PAIR(TgaRleRead_24MP_vs_reading_the_file, TgaRleReadOurs, TgaRleReadBytes);
ORV_BENCH_PAIR(TgaRleRead_24MP_vs_tgatoppm, TgaRleReadOurs, TgaRleReadNetpbm);
ORV_BENCH_PAIR(TgaRleRead_24MP_vs_ImageMagick, TgaRleReadOurs, TgaRleReadMagick);
ORV_BENCH_PAIR(PcxWrite_24MP_vs_ppmtopcx, PcxWriteOurs, PcxWriteNetpbm);
ORV_BENCH_PAIR(TgaWrite_24MP_vs_pamtotga, TgaWriteOurs, TgaWriteNetpbm);
