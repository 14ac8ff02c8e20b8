// The Save As dialog's preview decode (the picture shrunk into the 196 x 146 pane), each beside a
// reference on the same file:
//   SavePreview24MpJpeg      a 6000 x 4000 JPEG  vs  vipsthumbnail --size 256
//   SavePreview24MpJpegDjpeg the same            vs  djpeg -scale 1/8 (the decode floor)
//   SavePreviewPsd           a 6000 x 4000 PSD   vs  ImageMagick's -thumbnail 256x256 of its composite
// The references run as processes, so each of their times includes a program start.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "filelist/PictureThumbnails.h"
#include "imaging/LoadDispatch.h"

namespace {

namespace fs = std::filesystem;

struct PreviewInputs {
    fs::path dir;
    bool ready = false;
    uint16_t jpegCode = 0, psdCode = 0;
    PreviewInputs() {
        dir = fs::temp_directory_path() / ("orv-bench-savepreview-" + std::to_string(getpid()));
        fs::create_directories(dir);
        const fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        ready = orv::RunProcess({"/usr/bin/convert", "-seed", "1", "-size", "6000x4000", "xc:gray", "+noise", "Random",
                                 "-quality", "90", (dir / "big.jpg").string()}) == 0 &&
                orv::RunProcess({"/usr/bin/convert", "-size", "6000x4000", "gradient:red-blue", "-swirl", "90",
                                 (dir / "big.psd").string()}) == 0;
        if (!ready) return;
        // The dialog sniffs the type of a file the opening filters do not name.
        const auto jpeg = img::SniffImageSignatures(dir / "big.jpg");
        const auto psd = img::SniffImageSignatures(dir / "big.psd");
        jpegCode = jpeg.empty() ? 0 : jpeg.front();
        psdCode = psd.empty() ? 0 : psd.front();
        ready = jpegCode && psdCode;
    }
    ~PreviewInputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

PreviewInputs& Inputs() {
    static PreviewInputs inputs;
    return inputs;
}

void Preview(benchmark::State& state, const char* name, uint16_t code) {
    if (!Inputs().ready) return state.SkipWithError("the inputs could not be made");
    for (auto _ : state) {
        auto image = orv::LoadPictureFitted(Inputs().dir / name, code, 196, 146);
        if (!image) state.SkipWithError("no preview");
        benchmark::DoNotOptimize(image);
    }
}

void Tool(benchmark::State& state, const std::vector<std::string>& argv) {
    if (!Inputs().ready) return state.SkipWithError("the inputs could not be made");
    for (auto _ : state)
        if (orv::RunProcess(argv) != 0) state.SkipWithError("the reference failed");
}

void JpegOurs(benchmark::State& state) { Preview(state, "big.jpg", Inputs().jpegCode); }
void JpegVips(benchmark::State& state) {
    Tool(state, {"/usr/bin/vipsthumbnail", "--size", "256", "-o", (Inputs().dir / "out-%s.jpg").string(),
                 (Inputs().dir / "big.jpg").string()});
}
void JpegOurs2(benchmark::State& state) { Preview(state, "big.jpg", Inputs().jpegCode); }
void JpegDjpeg(benchmark::State& state) {
    Tool(state, {"/usr/bin/sh", "-c", "/usr/bin/djpeg -scale 1/8 \"$1\" > /dev/null", "sh",
                 (Inputs().dir / "big.jpg").string()});
}
void PsdOurs(benchmark::State& state) { Preview(state, "big.psd", Inputs().psdCode); }
void PsdMagick(benchmark::State& state) {
    Tool(state, {"/usr/bin/convert", (Inputs().dir / "big.psd").string() + "[0]", "-thumbnail", "256x256",
                 (Inputs().dir / "out-psd.png").string()});
}

}  // namespace

ORV_BENCH_PAIR(SavePreview24MpJpeg, JpegOurs, JpegVips);
ORV_BENCH_PAIR(SavePreview24MpJpegDjpeg, JpegOurs2, JpegDjpeg);
ORV_BENCH_PAIR(SavePreviewPsd, PsdOurs, PsdMagick);
