// TIFF reading and writing beside libtiff used directly (the floor: strips decoded into a
// buffer), libvips and libtiff-tools: a 24-megapixel RGB photo stored LZW with the predictor, a
// 3307 x 4677 G4 fax page, LZW-with-predictor writing beside tiffcp, and our own writer beside
// tiffcp -c lzw. Peak memory of a load is measured in a child process and reported beside the
// picture's own size; file sizes beside the reference's.
#include <sys/resource.h>
#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/formats/TiffFile.h"

namespace {

namespace fs = std::filesystem;

// Times TIFF loading and saving for a colour photo and a two-level fax page. TiffInputs draws both
// once: the photo is saved uncompressed by our writer and recompressed by tiffcp, the page is
// drawn and compressed by convert. LoadOurs and LoadLibtiff then decode in this process, while
// RunTool starts a process per iteration. After its timed loop LoadOurs forks a child to measure
// memory, and the write benchmarks report the size of the last file written. Ready or
// Inputs().Path is called before the loops, so preparing the inputs is not timed.
constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kFaxWidth = 3307, kFaxHeight = 4677;

struct TiffInputs {
    img::PackedDib rgbDib;  // red-green-blue rows, as a TIFF save gets them
    fs::path dir;
    bool ready = false;

    TiffInputs() {
        // Smooth bands with a little grain: what a scanned photo gives LZW with the predictor.
        rgbDib = img::CreateEmptyDib(kWidth, kHeight, 24);
        // The fixed start value repeats the same grain on every run, which also keeps the
        // compressed sizes comparable.
        uint32_t grain = 99;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* px = img::GetDibPixelAddressTopDown(rgbDib.Data(), 0, y);
            for (int x = 0; x < kWidth; ++x, px += 3) {
                grain = grain * 22695477u + 1u;
                // The top three bits give 0 to 7. The low bits of such a generator repeat after
                // short cycles and would make poor grain.
                const int g = int(grain >> 29);
                // The sums wrap at 256. With x = 70, y = 22 and g = 3 the bytes are 10 + 2 + 3 =
                // 15, 0 + 3 = 3, and 255 - 1 + 3 = 257, stored as 1.
                px[0] = uint8_t((x / 7 + y / 11 + g) & 0xFF);
                px[1] = uint8_t((x * y / 4096 + g) & 0xFF);
                px[2] = uint8_t((255 - y / 16 + g) & 0xFF);
            }
        }
        dir = fs::temp_directory_path() / ("orv-bench-tiff-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        // raw.tif stays uncompressed because it is the source tiffcp reads, both here and in the
        // write benchmarks.
        img::ImageDocValues none;
        none.tiffCompression = COMPRESSION_NONE;
        // A fax page of text-like strokes: short black bars on lines, mostly white.
        std::string draw;
        for (int line = 0; line < 110; ++line)
            for (int word = 0; word < 24; ++word) {
                const int x = 200 + word * 120 + (line * 37 + word * 11) % 40, y = 250 + line * 38;
                // The 2640 bars travel in one argument of at most 30 characters each, about 79 KB
                // together. Linux limits a single argument to 128 KiB, so many more bars would
                // keep convert from starting.
                draw += "rectangle " + std::to_string(x) + "," + std::to_string(y) + " " +
                        std::to_string(x + 60 + (word * 13 + line) % 40) + "," + std::to_string(y + 22) + " ";
            }
        // raw.tif has to be written before tiffcp reads it. lzw:2 is LZW with the horizontal
        // predictor, and Group 4 takes only one-bit pictures, hence -monochrome.
        ready = img::WriteTiffFile(dir / "raw.tif", rgbDib, nullptr, &none) &&
                orv::RunProcess({"/usr/bin/tiffcp", "-c", "lzw:2", Path("raw.tif"), Path("lzw.tif")}) == 0 &&
                orv::RunProcess({"/usr/bin/convert", "-size",
                                 std::to_string(kFaxWidth) + "x" + std::to_string(kFaxHeight), "xc:white", "-fill",
                                 "black", "-draw", draw, "-monochrome", "-compress", "group4", Path("fax.tif")}) == 0;
    }
    ~TiffInputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

TiffInputs& Inputs() {
    static TiffInputs inputs;
    return inputs;
}

// The first call builds the inputs. On false the benchmark is already marked as skipped, and the
// caller has to return without entering its loop.
bool Ready(benchmark::State& state) {
    if (Inputs().ready) return true;
    state.SkipWithError("the inputs could not be prepared");
    return false;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!Ready(state)) return;
    for (auto _ : state)
        if (orv::RunProcess(argv) != 0) {
            state.SkipWithError("reference failed");
            return;
        }
}

// Peak resident memory (MiB) of `work` run in a child process, above the child's start.
double PeakMiB(const std::function<void()>& work) {
    // The peak of a process never falls, so in the parent the loads already timed would hide the
    // growth. The child counts from its own start and sends the difference back through the pipe.
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        rusage before{};
        getrusage(RUSAGE_SELF, &before);
        work();
        rusage after{};
        getrusage(RUSAGE_SELF, &after);
        const long grown = after.ru_maxrss - before.ru_maxrss;
        (void)!write(fds[1], &grown, sizeof grown);
        // _exit runs no static destructors. A normal exit would destroy the child's copy of
        // TiffInputs and delete the directory the parent still uses.
        _exit(0);
    }
    // With the parent's write end closed, a child that dies early gives end of file instead of a
    // read that waits forever; kb then stays -1.
    close(fds[1]);
    long kb = -1;
    (void)!read(fds[0], &kb, sizeof kb);
    close(fds[0]);
    waitpid(pid, nullptr, 0);
    // Linux counts ru_maxrss in KiB, so this gives MiB.
    return kb / 1024.0;
}

// libtiff alone: every strip decoded into one buffer.
void DecodeWithLibtiff(const std::string& path) {
    TIFF* t = TIFFOpen(path.c_str(), "r");
    if (!t) return;
    const tmsize_t stripSize = TIFFStripSize(t);
    // TIFFStripSize is the decoded size of a full strip. The last strip may be shorter, so this is
    // an upper bound, and strip s starts at s * stripSize.
    std::vector<uint8_t> buffer(size_t(stripSize) * TIFFNumberOfStrips(t));
    for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s)
        TIFFReadEncodedStrip(t, s, buffer.data() + size_t(s) * size_t(stripSize), stripSize);
    benchmark::DoNotOptimize(buffer.data());
    TIFFClose(t);
}

// bits also selects the dimensions: 1 means the fax page, any other value the photo.
void LoadOurs(benchmark::State& state, const char* name, int bits) {
    if (!Ready(state)) return;
    const fs::path path = Inputs().Path(name);
    for (auto _ : state) {
        auto image = img::ReadTiffFile(path, nullptr);
        if (!image) {
            state.SkipWithError("load failed");
            return;
        }
        benchmark::DoNotOptimize(image->GetBits());
    }
    // The size of the decoded picture with its row padding: 3307 bits take 416 bytes a row, about
    // 1.86 MiB for the page, and the photo takes 68.7 MiB. It is the yardstick for peakMiB.
    const double picture =
        double(img::DibStride(bits == 1 ? kFaxWidth : kWidth, bits)) * (bits == 1 ? kFaxHeight : kHeight) / (1 << 20);
    state.counters["pictureMiB"] = picture;
    // One extra load after the loop, so the fork and the measuring do not count as load time.
    state.counters["peakMiB"] = PeakMiB([&] { benchmark::DoNotOptimize(img::ReadTiffFile(path, nullptr).get()); });
}

void LoadLibtiff(benchmark::State& state, const char* name) {
    if (!Ready(state)) return;
    const std::string path = Inputs().Path(name);
    for (auto _ : state) DecodeWithLibtiff(path);
}

void LzwLoadOurs(benchmark::State& state) { LoadOurs(state, "lzw.tif", 24); }
void LzwLoadLibtiff(benchmark::State& state) { LoadLibtiff(state, "lzw.tif"); }
void LzwLoadVips(benchmark::State& state) {
    // The constructor sets only the ImageMagick variable, so the thread limit for vips is set here
    // before it starts.
    setenv("VIPS_CONCURRENCY", "1", 1);
    // avg has to read every pixel but writes no picture, which keeps the reference close to a
    // plain load.
    RunTool(state, {"/usr/bin/vips", "avg", Inputs().Path("lzw.tif")});
}
void FaxLoadOurs(benchmark::State& state) { LoadOurs(state, "fax.tif", 1); }
void FaxLoadLibtiff(benchmark::State& state) { LoadLibtiff(state, "fax.tif"); }
void FaxLoadTiff2Rgba(benchmark::State& state) {
    // tiff2rgba expands each pixel to four bytes and writes them, about 59 MiB for this page, so
    // its time covers more than the decoding.
    RunTool(state, {"/usr/bin/tiff2rgba", "-c", "none", Inputs().Path("fax.tif"), Inputs().Path("fax-rgba.tif")});
}
// The page decoded and written out uncompressed by tiffcp, and read by ImageMagick (one thread).
void FaxLoadTiffcp(benchmark::State& state) {
    RunTool(state, {"/usr/bin/tiffcp", "-c", "none", Inputs().Path("fax.tif"), Inputs().Path("fax-none.tif")});
}
void FaxLoadMagick(benchmark::State& state) {
    RunTool(state, {"/usr/bin/convert", Inputs().Path("fax.tif"), "-limit", "thread", "1", "null:"});
}

// Called after the loop, when the file holds the output of the last iteration.
void ReportSize(benchmark::State& state, const char* name) {
    std::error_code ec;
    state.counters["fileMiB"] = double(fs::file_size(Inputs().dir / name, ec)) / (1 << 20);
}

void LzwWriteOurs(benchmark::State& state) {
    if (!Ready(state)) return;
    img::ImageDocValues doc;
    doc.tiffCompression = COMPRESSION_LZW;
    for (auto _ : state)
        if (!img::WriteTiffFile(Inputs().dir / "ours-lzw.tif", Inputs().rgbDib, nullptr, &doc)) {
            state.SkipWithError("write failed");
            return;
        }
    ReportSize(state, "ours-lzw.tif");
}
void LzwWriteTiffcp(benchmark::State& state) {
    RunTool(state, {"/usr/bin/tiffcp", "-c", "lzw:2", Inputs().Path("raw.tif"), Inputs().Path("tiffcp-lzw.tif")});
    ReportSize(state, "tiffcp-lzw.tif");
}

void OwnWriterOurs(benchmark::State& state) {
    if (!Ready(state)) return;
    img::CTiffWriter writer;
    for (auto _ : state)
        if (!writer.WriteFile(Inputs().dir / "own-lzw.tif", Inputs().rgbDib, true)) {
            state.SkipWithError("write failed");
            return;
        }
    ReportSize(state, "own-lzw.tif");
}
void OwnWriterTiffcp(benchmark::State& state) {
    // Plain lzw has no predictor, unlike lzw:2 above, so the file sizes of the two write pairs are
    // not comparable with each other.
    RunTool(state, {"/usr/bin/tiffcp", "-c", "lzw", Inputs().Path("raw.tif"), Inputs().Path("tiffcp-plain.tif")});
    ReportSize(state, "tiffcp-plain.tif");
}

}  // namespace

ORV_BENCH_PAIR(TiffLzwLoad_24MP_vs_libtiff, LzwLoadOurs, LzwLoadLibtiff);
ORV_BENCH_PAIR(TiffLzwLoad_24MP_vs_vips_avg, LzwLoadOurs, LzwLoadVips);
ORV_BENCH_PAIR(TiffG4Load_fax_vs_libtiff, FaxLoadOurs, FaxLoadLibtiff);
ORV_BENCH_PAIR(TiffG4Load_fax_vs_tiff2rgba, FaxLoadOurs, FaxLoadTiff2Rgba);
ORV_BENCH_PAIR(TiffG4Load_fax_vs_tiffcp, FaxLoadOurs, FaxLoadTiffcp);
ORV_BENCH_PAIR(TiffG4Load_fax_vs_ImageMagick, FaxLoadOurs, FaxLoadMagick);
ORV_BENCH_PAIR(TiffLzwWrite_24MP_vs_tiffcp, LzwWriteOurs, LzwWriteTiffcp);
ORV_BENCH_PAIR(TiffOwnWriterLzw_24MP_vs_tiffcp, OwnWriterOurs, OwnWriterTiffcp);
