// The picture document on a 24-MP photo. Open-to-display: opening the file in a document for a
// 1280 x 1024 view (the reduced decode) and averaging that down to the fitted size (the pixels
// the first paint of a fitted view draws), beside djpeg decoding at 1/4 scale alone (process
// start included). Flips: the document's beside the image library's. Undo memory: a quarter
// turn with the document's undo entry (the inverse turn) beside the same turn recorded as a
// whole-picture snapshot; the bytes each step keeps are reported as counters.
#include <malloc.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/PackedDib.h"
#include "imaging/formats/JpegFile.h"
#include "photo/ImageDocumentModel.h"
#include "photo/ScreenPicture.h"
#include "photo/ZoomState.h"

namespace {

namespace fs = std::filesystem;

struct Photo {
    fs::path dir, jpeg;
    bool ready = false;
    Photo() {
        dir = fs::temp_directory_path() / ("orv-bench-picture-" + std::to_string(getpid()));
        fs::create_directories(dir);
        jpeg = dir / "photo.jpg";
        img::PackedDib dib = img::CreateEmptyDib(6000, 4000, 24);
        for (int y = 0; y < 4000; ++y) {
            uint8_t* row = img::GetDibPixelAddressTopDown(dib.Data(), 0, y);
            for (int x = 0; x < 6000; ++x) {
                const double v = 128 + 60 * std::sin(x * 0.013) * std::cos(y * 0.011) + 40 * std::sin((x + y) * 0.21);
                row[3 * x] = uint8_t(std::clamp(int(v), 0, 255));
                row[3 * x + 1] = uint8_t(std::clamp(int(255 - v), 0, 255));
                row[3 * x + 2] = uint8_t(std::clamp(int(v * 0.5 + 60), 0, 255));
            }
        }
        ready = img::WriteJpegFile(dib, jpeg, 90, false, nullptr, 0, 0);
    }
    ~Photo() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};

Photo& Input() {
    static Photo p;
    return p;
}

void OpenToDisplay(benchmark::State& state) {
    if (!Input().ready) return state.SkipWithError("no input");
    for (auto _ : state) {
        photo::ImageDocumentModel doc;
        if (!doc.OpenForView(Input().jpeg, img::kTypeJpeg, 1280, 1024)) return state.SkipWithError("open failed");
        photo::ZoomState zoom;
        zoom.FitToWindow(doc.PictureWidth(), doc.PictureHeight(), 1280, 1024);
        photo::ScreenPixels screen;
        if (!photo::ReduceToScreen(doc.Image(), zoom.ScaledWidth(doc.PictureWidth()),
                                   zoom.ScaledHeight(doc.PictureHeight()), screen))
            return state.SkipWithError("reduction failed");
        benchmark::DoNotOptimize(screen.rgb.get());
        // The document goes with the iteration; its background full decode is stopped then.
    }
}

void DecodeAtScreenScale(benchmark::State& state) {
    if (!Input().ready) return state.SkipWithError("no input");
    for (auto _ : state) {
        int code = -1;
        auto out = orv::RunProcessCapture({"/usr/bin/djpeg", "-scale", "1/4", "-ppm", Input().jpeg.string()}, &code,
                                          size_t(1) << 30);
        if (code != 0) return state.SkipWithError("djpeg failed");
        benchmark::DoNotOptimize(out);
    }
}

// Bytes in use, large (mapped) blocks included.
size_t HeapInUse() {
    const struct mallinfo2 m = mallinfo2();
    return m.uordblks + m.hblkhd;
}

// The document's own step: the turn records its inverse, no copy of the picture.
void UndoStepOurs(benchmark::State& state) {
    photo::ImageDocumentModel doc;
    if (!doc.Open(Input().jpeg, img::kTypeJpeg)) return state.SkipWithError("open failed");
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        doc.RotateRight();
        state.PauseTiming();
        bytes = double(HeapInUse()) - double(before);
        doc.History().Clear();
        state.ResumeTiming();
    }
    state.counters["bytes_per_step"] = bytes;
}

// The same turn recorded the library's way: a snapshot of the whole picture.
struct SnapshotOwner final : img::IImageOwner {
    std::vector<img::UndoStep> steps;
    void AddUndoStep(img::UndoStep step) override { steps.push_back(std::move(step)); }
    bool Undo() override { return false; }
    void UpdateAfterUndo() override {}
};

void UndoStepSnapshot(benchmark::State& state) {
    photo::ImageDocumentModel doc;
    if (!doc.Open(Input().jpeg, img::kTypeJpeg)) return state.SkipWithError("open failed");
    SnapshotOwner owner;
    img::CDibImage& image = doc.Image();
    image.owner = &owner;
    double bytes = 0;
    for (auto _ : state) {
        const size_t before = HeapInUse();
        image.RotateRight();
        state.PauseTiming();
        bytes = double(HeapInUse()) - double(before);
        owner.steps.clear();
        state.ResumeTiming();
    }
    image.owner = &doc;
    state.counters["bytes_per_step"] = bytes;
}

// Flips: the document's (rows and pixel runs) beside the image library's pixel-by-pixel ones.
void FlipsOurs(benchmark::State& state) {
    photo::ImageDocumentModel doc;
    if (!doc.Open(Input().jpeg, img::kTypeJpeg)) return state.SkipWithError("open failed");
    for (auto _ : state) {
        doc.FlipVertical();
        doc.FlipHorizontal();
        state.PauseTiming();
        doc.History().Clear();
        state.ResumeTiming();
    }
}

void FlipsLibrary(benchmark::State& state) {
    photo::ImageDocumentModel doc;
    if (!doc.Open(Input().jpeg, img::kTypeJpeg)) return state.SkipWithError("open failed");
    for (auto _ : state) {
        doc.Image().FlipVertical(nullptr);
        doc.Image().FlipHorizontal(nullptr);
    }
}

}  // namespace

ORV_BENCH_PAIR(PictureOpenToDisplay24MP, OpenToDisplay, DecodeAtScreenScale);
ORV_BENCH_PAIR(PictureFlips24MP, FlipsOurs, FlipsLibrary);
ORV_BENCH_PAIR(PictureUndoStep24MP, UndoStepOurs, UndoStepSnapshot);
