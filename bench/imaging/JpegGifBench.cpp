// JPEG, GIF and EXIF readers and the lossless JPEG transform, each beside a reference on the
// same input: libjpeg-turbo called directly for decoding (our layer's overhead), giftopnm for
// GIF, exiftool for the EXIF scan and jpegtran for the rotation (the tools' process start is
// included in their time).
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include <jpeglib.h>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/formats/ExifReader.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/JpegFile.h"
#include "photo/JpegLossless.h"

namespace {

namespace fs = std::filesystem;

// Prepares the inputs of all the benches below in a temporary folder: a 24-megapixel JPEG, a
// smaller JPEG for thumbnails, a 256-colour GIF and 1,000 tiny JPEGs with EXIF. Get() builds them
// on its first call and removes them at exit. An early return from the constructor leaves ready
// false, and each bench tests that before its loop and skips itself. Our side calls the readers in
// this process; the references are DecodeDirect, which uses libjpeg-turbo in process, or
// command-line tools started by RunTool.
struct Inputs {
    fs::path dir, jpeg, thumbSource, gif, exifFolder;
    std::vector<fs::path> exifFiles;
    bool ready = false;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-jpeggif-" + std::to_string(getpid()));
        fs::create_directories(dir);
        jpeg = dir / "photo.jpg";
        thumbSource = dir / "thumb.jpg";
        gif = dir / "big.gif";
        // A 6000 x 4000 photo-like picture, encoded by our writer at quality 90.
        img::PackedDib dib = img::CreateEmptyDib(6000, 4000, 24);
        uint32_t seed = 7;
        for (int y = 0; y < 4000; ++y) {
            uint8_t* row = img::GetDibPixelAddressTopDown(dib.Data(), 0, y);
            for (int x = 0; x < 6000; ++x) {
                // A fixed seed and wrapping 32-bit arithmetic give the same pixels on each run.
                // The noise lies between -8 and 7, and v between 28 and 228.
                seed = seed * 1103515245u + 12345u;
                int noise = int((seed >> 16) & 15) - 8;
                double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.011) + 40 * std::sin((x + y) * 0.21);
                row[3 * x] = uint8_t(std::clamp(int(v) + noise, 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(int(v * 0.5 + 60) + noise, 0, 255));
            }
        }
        if (!img::WriteJpegFile(dib, jpeg, 90, false, nullptr, 0, 0)) return;
        img::PackedDib small = img::CreateEmptyDib(1600, 1200, 24);
        // Copies one unbroken run of 5,760,000 bytes, which is 320 rows of the large picture. A
        // large row has 18,000 bytes and a small one 4,800, so the content is rewrapped rather
        // than cropped. Both row sizes are multiples of 4, so neither DIB has padding that the
        // copy would have to step over.
        std::memcpy(img::LocateDibPixels(small.Data()), img::LocateDibPixels(dib.Data()), 1600 * 3 * 1200);
        if (!img::WriteJpegFile(small, thumbSource, 85, false, nullptr, 0, 0)) return;
        // A 4000 x 3000 GIF of 256 colours.
        img::PackedDib indexed = img::CreateEmptyDib(4000, 3000, 8);
        // The colour table follows the 40-byte bitmap header, with four bytes per entry: blue,
        // green, red and one reserved.
        uint8_t* table = indexed.Data() + 40;
        for (int i = 0; i < 256; ++i) {
            table[4 * i] = uint8_t(i);
            table[4 * i + 1] = uint8_t(255 - i);
            // The cast keeps the low byte, so red runs through its range several times: entry 40
            // gives 280, stored as 24.
            table[4 * i + 2] = uint8_t(i * 7);
        }
        for (int y = 0; y < 3000; ++y) {
            uint8_t* row = img::GetDibPixelAddressTopDown(indexed.Data(), 0, y);
            // Mixes slow steps along x and y with a product term, so runs of equal pixels get
            // shorter away from the top left. At x = 900, y = 700 the sum is 100 + 100 + 615 =
            // 815, and the mask leaves index 47. The largest product is about 12 million and fits
            // an int.
            for (int x = 0; x < 4000; ++x) row[x] = uint8_t((x / 9 + y / 7 + ((x * y) >> 10)) & 255);
        }
        if (!img::WriteGifFile(gif, indexed, false, false, 0, nullptr)) return;
        // 1,000 small JPEGs with EXIF.
        exifFolder = dir / "exif";
        fs::create_directories(exifFolder);
        const fs::path first = exifFolder / "p0000.jpg";
        img::PackedDib tiny = img::CreateEmptyDib(64, 48, 24);
        if (!img::WriteJpegFile(tiny, first, 80, false, nullptr, 0, 0)) return;
        int code = -1;
        // exiftool tags a single file, which is then copied, so the setup starts it once and not
        // 1,000 times. The option -overwrite_original keeps it from leaving a backup beside the
        // file. The tags are the same five that the reference scan asks for.
        orv::RunProcessCapture({"/usr/bin/exiftool", "-q", "-overwrite_original", "-Make=Bench", "-Model=B1",
                                "-ISO=100", "-FNumber=4", "-ExposureTime=0.01", first.string()},
                               &code, 1 << 20);
        // Starts at 1 because p0000.jpg is the source of the copies; the loop after it starts at 0
        // to list all 1,000.
        for (int i = 1; i < 1000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%04d.jpg", i);
            fs::copy_file(first, exifFolder / name, fs::copy_options::overwrite_existing);
        }
        for (int i = 0; i < 1000; ++i) {
            char name[32];
            std::snprintf(name, sizeof name, "p%04d.jpg", i);
            exifFiles.push_back(exifFolder / name);
        }
        // Must stay the last step, as it tells the benches that each input is in place.
        ready = true;
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Inputs& Get() {
    // Each bench calls this before its loop, so the costly setup happens outside the measured
    // time.
    static Inputs inputs;
    return inputs;
}

// libjpeg-turbo on its own: decode into one BGR buffer, optionally scaled.
size_t DecodeDirect(const fs::path& path, unsigned denom) {
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (!f) return 0;
    jpeg_decompress_struct c{};
    jpeg_error_mgr err{};
    // The error manager has to be in place before the decompressor is created, since creation
    // already reports through it.
    c.err = jpeg_std_error(&err);
    jpeg_create_decompress(&c);
    jpeg_stdio_src(&c, f);
    jpeg_read_header(&c, TRUE);
    // Set between reading the header, which fills in default output settings, and the start, which
    // fixes them. The BGR order is a libjpeg-turbo extension and matches a 24-bit DIB.
    c.out_color_space = JCS_EXT_BGR;
    c.scale_num = 1;
    // The output is 1/denom of the picture on each axis: with 8, the 6000 x 4000 photo comes out
    // as 750 x 500.
    c.scale_denom = denom;
    jpeg_start_decompress(&c);
    // The output size is settled by jpeg_start_decompress, so the buffer can only be sized after
    // it. For 750 x 500 it takes 1,125,000 bytes.
    std::vector<uint8_t> buffer(size_t(c.output_width) * 3 * c.output_height);
    while (c.output_scanline < c.output_height) {
        JSAMPROW row = buffer.data() + size_t(c.output_scanline) * c.output_width * 3;
        // This call advances output_scanline, which ends the loop and also places the next row in
        // the buffer.
        jpeg_read_scanlines(&c, &row, 1);
    }
    jpeg_finish_decompress(&c);
    jpeg_destroy_decompress(&c);
    std::fclose(f);
    return buffer.size();
}

bool RunTool(const std::vector<std::string>& argv) {
    // Starts as a failure value, so a run that never reports an exit code does not count as a
    // success.
    int code = -1;
    auto out = orv::RunProcessCapture(argv, &code, size_t(1) << 30);
    return out && code == 0;
}

void JpegDecodeOurs(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state) benchmark::DoNotOptimize(img::ReadJpegFile(Get().jpeg));
}
void JpegDecodeReference(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state) benchmark::DoNotOptimize(DecodeDirect(Get().jpeg, 1));
}
ORV_BENCH_PAIR(Jpeg24MpDecode, JpegDecodeOurs, JpegDecodeReference);

void JpegEighthOurs(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    img::JpegDecodeOptions options;
    // 750 x 500 is exactly one eighth of 6000 x 4000, the size the reference gets from its
    // denominator of 8.
    options.minWidth = 750;
    options.minHeight = 500;
    for (auto _ : state) benchmark::DoNotOptimize(img::ReadJpegFile(Get().jpeg, nullptr, options));
}
void JpegEighthReference(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state) benchmark::DoNotOptimize(DecodeDirect(Get().jpeg, 8));
}
ORV_BENCH_PAIR(Jpeg24MpDecodeEighth, JpegEighthOurs, JpegEighthReference);

// 200 thumbnail-size decodes: ours on 10 threads beside libjpeg-turbo on one.
void ThumbnailsOurs(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state) {
        // Shared by the ten threads of one iteration. Joining them before the iteration ends keeps
        // it alive while they hold a reference to it.
        std::atomic<int> next{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 10; ++t)
            threads.emplace_back([&] {
                img::JpegDecodeOptions options;
                // One eighth of the 1600 x 1200 source is 200 x 150, which still covers 160 x 120;
                // the reference decodes at that eighth.
                options.minWidth = 160;
                options.minHeight = 120;
                // fetch_add returns the value before the increment, so the numbers 0 to 199 are
                // each taken by one thread and exactly 200 decodes are done, however the threads
                // share them out.
                while (next.fetch_add(1) < 200)
                    benchmark::DoNotOptimize(img::ReadJpegFile(Get().thumbSource, nullptr, options));
            });
        for (auto& t : threads) t.join();
    }
}
void ThumbnailsReference(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state)
        for (int i = 0; i < 200; ++i) benchmark::DoNotOptimize(DecodeDirect(Get().thumbSource, 8));
}
ORV_BENCH_PAIR(JpegThumbnails200On10Threads, ThumbnailsOurs, ThumbnailsReference);

void ExifOurs(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state)
        for (const auto& f : Get().exifFiles) benchmark::DoNotOptimize(img::ReadExifInfo(f));
}
void ExifReference(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    // One exiftool process scans the whole folder, so its start is paid once per iteration and
    // spread over 1,000 files.
    for (auto _ : state)
        RunTool({"/usr/bin/exiftool", "-q", "-fast2", "-Make", "-Model", "-ISO", "-FNumber", "-ExposureTime",
                 Get().exifFolder.string()});
}
ORV_BENCH_PAIR(ExifScan1000Files, ExifOurs, ExifReference);

void GifOurs(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    for (auto _ : state) benchmark::DoNotOptimize(img::ReadGifFile(Get().gif));
}
void GifReference(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    // giftopnm writes the picture to its standard output, 36 million bytes of RGB for 4000 x 3000,
    // so collecting that output is part of the reference's time.
    for (auto _ : state) RunTool({"/usr/bin/giftopnm", Get().gif.string()});
}
ORV_BENCH_PAIR(Gif4000x3000Decode, GifOurs, GifReference);

void RotateOurs(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    photo::LosslessJpegOptions options;
    // 6000 and 4000 are both multiples of 16, so the picture consists of whole JPEG blocks at the
    // usual 8 or 16 pixel units and the turn leaves no partial blocks at an edge.
    options.transform = photo::JpegTransform::Rotate90;
    const fs::path out = Get().dir / "rotated-ours.jpg";
    for (auto _ : state) benchmark::DoNotOptimize(photo::TransformJpegLossless(Get().jpeg, out, options));
}
void RotateReference(benchmark::State& state) {
    if (!Get().ready) return state.SkipWithError("inputs");
    // Each side writes to its own file and replaces it in each iteration, so the shared source
    // photo is only read.
    const fs::path out = Get().dir / "rotated-reference.jpg";
    for (auto _ : state)
        RunTool({"/usr/bin/jpegtran", "-copy", "all", "-rotate", "90", "-outfile", out.string(), Get().jpeg.string()});
}
ORV_BENCH_PAIR(JpegLosslessRotate24Mp, RotateOurs, RotateReference);

}  // namespace
