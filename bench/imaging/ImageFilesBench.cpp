// PNG decoding and level-6 encoding of a 24-megapixel photo, ours beside libpng used directly
// and ImageMagick (one thread); reducing the photo to 256 colours with and without error
// diffusion beside ImageMagick's -colors 256. The quantizer runs also report their PSNR.
#include <png.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/DepthConvert.h"
#include "imaging/DibImage.h"
#include "imaging/formats/PngFile.h"

namespace {

namespace fs = std::filesystem;

// Compares PNG decoding, PNG encoding and reduction to 256 colours with libpng and ImageMagick on
// one synthetic photo. Photo() builds the picture once, writes it to a per-process temporary
// folder as PNG and as ImageMagick's own cache format, and removes the folder at exit. The libpng
// references run in this process, while the ImageMagick ones go through RunTool and start a
// convert process for each iteration. The quantizer runs keep their last result and measure its
// PSNR against the same photo once the timed loop is over.
constexpr int kWidth = 6000, kHeight = 4000;  // 24 MP

struct PngPhoto {
    img::PackedDib dib;
    fs::path dir;
    // Becomes true only when both input files exist. RunTool checks it before it times anything.
    bool ready = false;

    PngPhoto() {
        dib = img::CreateEmptyDib(kWidth, kHeight, 24);
        uint32_t seed = 4321;
        for (int y = 0; y < kHeight; ++y) {
            uint8_t* row = img::GetDibPixelAddressTopDown(dib.Data(), 0, y);
            for (int x = 0; x < kWidth; ++x) {
                // The fixed seed repeats the same picture on each run. Bits 16 to 18 less 4 give
                // noise from -4 to 3, which keeps neighbouring pixels from being a smooth curve
                // that would compress unusually well.
                seed = seed * 1103515245u + 12345u;
                int noise = int((seed >> 16) & 7) - 4;
                double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.011) + 40 * std::sin((x + y) * 0.021);
                row[3 * x] = uint8_t(std::clamp(int(v) + noise, 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(int(v * 0.5 + 60) + noise, 0, 255));
            }
        }
        // The process id in the name keeps two runs at the same time out of each other's files.
        dir = fs::temp_directory_path() / ("orv-bench-files-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        // Set before the first convert starts, since a child process takes its environment from
        // this one at its start. The 1 replaces a value that the caller's environment may already
        // hold.
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        // The && runs convert only after the PNG is written, because convert reads that file. The
        // .mpc copy is ImageMagick's pixel cache on disk, so the encoding and quantizing
        // references can load the photo without decoding a PNG in their timed runs.
        ready = img::WritePngFile(dir / "photo.png", dib, nullptr, false, false, -1, nullptr) &&
                orv::RunProcess({"/usr/bin/convert", (dir / "photo.png").string(), (dir / "photo.mpc").string()}) == 0;
    }
    ~PngPhoto() {
        std::error_code ec;
        // The overload with an error code does not throw on a failed removal; an exception leaving
        // a destructor would end the program.
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }
};

PngPhoto& Photo() {
    static PngPhoto photo;
    return photo;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!Photo().ready) {
        state.SkipWithError("the input could not be prepared");
        return;
    }
    for (auto _ : state)
        if (orv::RunProcess(argv) != 0) {
            state.SkipWithError("reference failed");
            return;
        }
}

// ---- decoding ----

void DecodeOurs(benchmark::State& state) {
    fs::path path = Photo().Path("photo.png");
    for (auto _ : state) {
        int32_t interlaced = 0, transparent = -1, depth = 0;
        auto image = img::ReadPngFile(path, &interlaced, &transparent, &depth, nullptr);
        if (!image) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image);
    }
}

void DecodeLibpng(benchmark::State& state) {
    std::string path = Photo().Path("photo.png");
    // Allocated once outside the loop, so libpng's time holds no allocation of the output, whereas
    // our reader creates and releases its image in each iteration.
    std::vector<uint8_t> pixels(size_t(kWidth) * kHeight * 3);
    for (auto _ : state) {
        png_image image{};
        // The simplified API requires the version before the first call on the structure.
        image.version = PNG_IMAGE_VERSION;
        if (!png_image_begin_read_from_file(&image, path.c_str())) state.SkipWithError("libpng refused the file");
        // Chosen after the header is read, as that call fills in the file's own format, and before
        // the pixels are. BGR is the byte order of a 24-bit DIB. The row stride of 0 below means
        // tightly packed rows, 18,000 bytes each, which matches the size of the buffer.
        image.format = PNG_FORMAT_BGR;
        png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr);
        benchmark::DoNotOptimize(pixels.data());
    }
}

void DecodeMagick(benchmark::State& state) {
    // The null: output discards the picture, so no encoder adds to the time.
    RunTool(state, {"/usr/bin/convert", Photo().Path("photo.png"), "-limit", "thread", "1", "null:"});
}

// ---- encoding at zlib level 6 ----

void EncodeOurs(benchmark::State& state) {
    fs::path out = Photo().dir / "ours.png";
    for (auto _ : state)
        if (!img::WritePngFile(out, Photo().dib, nullptr, false, false, -1, nullptr))
            state.SkipWithError("write failed");
}

void EncodeLibpng(benchmark::State& state) {
    std::string out = Photo().Path("libpng.png");
    const img::PackedDib& dib = Photo().dib;
    for (auto _ : state) {
        std::FILE* f = std::fopen(out.c_str(), "wb");
        png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
        png_infop info = png_create_info_struct(png);
        // libpng reports a fatal error by jumping back here, so this must be armed again for each
        // new write structure. png, info and f are set before it and not changed until the
        // cleanup, so the branch can still use them.
        if (setjmp(png_jmpbuf(png))) {
            state.SkipWithError("libpng failed");
            png_destroy_write_struct(&png, &info);
            std::fclose(f);
            return;
        }
        png_init_io(png, f);
        png_set_compression_level(png, 6);
        png_set_IHDR(png, info, kWidth, kHeight, 8, PNG_COLOR_TYPE_RGB, PNG_INTERLACE_NONE,
                     PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
        png_write_info(png, info);
        // DIB rows store blue first and PNG stores red first. Without this swap, set before the
        // first row, the file would have red and blue exchanged.
        png_set_bgr(png);
        // PNG takes its rows from the top, so each one is looked up by its top-down position.
        for (int y = 0; y < kHeight; ++y)
            png_write_row(png, img::GetDibPixelAddressTopDown(const_cast<uint8_t*>(dib.Data()), 0, y));
        png_write_end(png, info);
        png_destroy_write_struct(&png, &info);
        // Closing inside the loop counts the flush of the buffered output in libpng's time.
        std::fclose(f);
    }
}

void EncodeMagick(benchmark::State& state) {
    // For PNG, ImageMagick reads the quality as two digits: 6 is the zlib level and 5 the adaptive
    // filter choice. PNG24: keeps the output at three 8-bit channels.
    RunTool(state, {"/usr/bin/convert", Photo().Path("photo.mpc"), "-limit", "thread", "1", "-quality", "65",
                    "PNG24:" + Photo().Path("magick.png")});
}

// ---- 256 colours ----

// PSNR of a picture (any depth the image reads) against the photo, over every fourth pixel.
double Psnr(img::CDibImage& b) {
    img::CDibImage a;
    // Attached as a clone, so that the shared photo stays intact for the other benches.
    a.Attach(Photo().dib.Clone());
    double se = 0;
    for (int y = 0; y < kHeight; y += 4)
        for (int x = 0; x < kWidth; x += 4) {
            uint32_t p = 0, q = 0;
            a.GetPixelColor(x, y, p);
            b.GetPixel(x, y, q);
            // At 8 bits or fewer, q holds a palette index rather than a colour and has to be
            // looked up before the channels can be compared.
            if (b.GetBitsPerPixel() <= 8) {
                const img::PaletteEntry& e = (*b.GetPalette())[q];
                q = img::MakeRgb(e.peRed, e.peGreen, e.peBlue);
            }
            for (int ch = 0; ch < 3; ++ch) {
                int d = int((p >> (8 * ch)) & 0xFF) - int((q >> (8 * ch)) & 0xFF);
                se += double(d) * double(d);
            }
        }
    // The divisor is the number of samples, 1500 x 1000 x 3 = 4,500,000, and must follow the step
    // of 4 in both loops. If each sample were off by 5, mse would be 25 and the result about 34.15
    // dB; identical pictures give infinity.
    double mse = se / (double(kWidth / 4) * double(kHeight / 4) * 3);
    return 10 * std::log10(255.0 * 255.0 / mse);
}

void QuantizeOurs(benchmark::State& state, bool dither) {
    img::PackedDib out;
    // Each iteration replaces the previous result, and the last one is measured after the loop, so
    // the PSNR costs no measured time.
    for (auto _ : state) out = img::ConvertDibFormat(Photo().dib, img::BI_RGB, 8, dither, 3, 0, nullptr);
    img::CDibImage reduced;
    if (!out.IsNull() && reduced.Attach(std::move(out))) state.counters["PSNR"] = Psnr(reduced);
}
void QuantizeOursPlain(benchmark::State& state) { QuantizeOurs(state, false); }
void QuantizeOursDither(benchmark::State& state) { QuantizeOurs(state, true); }

void QuantizeMagick(benchmark::State& state, bool dither) {
    std::string out = Photo().Path(dither ? "q-dither.png" : "q.png");
    std::vector<std::string> argv{"/usr/bin/convert", Photo().Path("photo.mpc"), "-limit", "thread", "1"};
    if (dither) {
        argv.insert(argv.end(), {"-dither", "FloydSteinberg"});
    } else {
        // ImageMagick dithers by default when it reduces colours, so the plain run has to turn
        // that off. Either setting must stand before -colors to affect it.
        argv.push_back("+dither");
    }
    argv.insert(argv.end(), {"-colors", "256", "PNG8:" + out});
    RunTool(state, argv);
    int32_t interlaced = 0, transparent = -1, depth = 0;
    // The reference's file is read back with our reader, so both sides are scored by the same
    // Psnr.
    auto result = img::ReadPngFile(out, &interlaced, &transparent, &depth, nullptr);
    if (result) state.counters["PSNR"] = Psnr(*result);
}
void QuantizeMagickPlain(benchmark::State& state) { QuantizeMagick(state, false); }
void QuantizeMagickDither(benchmark::State& state) { QuantizeMagick(state, true); }

}  // namespace

ORV_BENCH_PAIR(PngDecode_24MP_vs_libpng, DecodeOurs, DecodeLibpng);
ORV_BENCH_PAIR(PngDecode_24MP_vs_ImageMagick, DecodeOurs, DecodeMagick);
ORV_BENCH_PAIR(PngEncodeLevel6_24MP_vs_libpng, EncodeOurs, EncodeLibpng);
ORV_BENCH_PAIR(PngEncodeLevel6_24MP_vs_ImageMagick, EncodeOurs, EncodeMagick);
ORV_BENCH_PAIR(Quantize256_24MP_vs_ImageMagick, QuantizeOursPlain, QuantizeMagickPlain);
ORV_BENCH_PAIR(Quantize256Dither_24MP_vs_ImageMagick, QuantizeOursDither, QuantizeMagickDither);
