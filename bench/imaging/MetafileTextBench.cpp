// Metafile text at sizes whose glyph images would take gigabytes, beside librsvg (rsvg-convert)
// drawing the same window of the same text from an SVG: a line of capitals 1000 units tall in a
// box of 4000 (384 pixels opened) drawn as an 800 x 600 window at the largest zoom, 6400 %; and a
// metafile whose font is 9,500 units in a box of 1000, opened on an 800 x 600 screen (its letters
// 5700 pixels tall). The counter rss_MB is the growth of the process's peak resident size over
// the run. Goals (ours / reference): 1 or less; rss_MB under 64.
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/ReferenceRuns.h"
#include "common/ByteWriter.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/DrawingFile.h"
#include "photo/DrawingRedraw.h"
#include "photo/ImageDocumentModel.h"

namespace {

namespace fs = std::filesystem;

constexpr char kCapitals[] = "HIJKLMNOPQRSTUVWXYZ";
constexpr int kZoom = 64, kWhole = 384 * kZoom;
// The window: from the line's start, below the capitals' top.
constexpr int kLeft = kWhole * 100 / 4000, kTop = kWhole * 1500 / 4000 + 96 * kZoom * 3 / 10;

// A placeable metafile: a box `units` square at `perInch` units an inch, a font `height` units
// tall, and the capitals at x, y (their cells' top).
std::vector<uint8_t> TextMetafile(int units, int perInch, int height, int x, int y) {
    std::vector<std::vector<int>> records{{0x02FB, height, 0, 0, 0, 400, 0, 0, 0, 0}, {0x012D, 0}};
    std::vector<int> text{0x0521, int(sizeof kCapitals - 1)};
    for (size_t i = 0; i + 1 < sizeof kCapitals; i += 2)
        text.push_back(uint8_t(kCapitals[i]) | (i + 2 < sizeof kCapitals ? uint8_t(kCapitals[i + 1]) << 8 : 0));
    text.push_back(y), text.push_back(x);
    records.push_back(text);
    orv::ByteWriter w;
    uint32_t words = 9 + 3, largest = 3;
    for (const auto& r : records) words += uint32_t(r.size()) + 2, largest = std::max(largest, uint32_t(r.size()) + 2);
    w.U32LE(0x9AC6CDD7), w.U16LE(0), w.U16LE(0), w.U16LE(0), w.U16LE(uint16_t(units)), w.U16LE(uint16_t(units));
    w.U16LE(uint16_t(perInch)), w.U32LE(0), w.U16LE(0);
    w.U16LE(1), w.U16LE(9), w.U16LE(0x300), w.U32LE(words), w.U16LE(1), w.U32LE(largest), w.U16LE(0);
    for (const auto& r : records) {
        w.U32LE(uint32_t(r.size()) + 2);
        for (int v : r) w.U16LE(uint16_t(v));
    }
    w.U32LE(3), w.U16LE(0);
    return w.Data();
}

// The same text as an SVG of the window: `size` pixels a letter, its cells' top at x, y.
std::string TextSvg(int width, int height, double size, double x, double y) {
    return "<svg xmlns='http://www.w3.org/2000/svg' width='" + std::to_string(width) + "' height='" +
           std::to_string(height) + "'><rect width='100%' height='100%' fill='white'/><text x='" + std::to_string(x) +
           "' y='" + std::to_string(y) + "' font-family='sans-serif' font-size='" + std::to_string(size) +
           "' dominant-baseline='text-before-edge'>" + kCapitals + "</text></svg>";
}

struct Inputs {
    fs::path dir, capitals, font, capitalsSvg, fontSvg;
    std::unique_ptr<photo::ImageDocumentModel> opened;

    Inputs() {
        dir = fs::temp_directory_path() / ("orv-bench-metatext-" + std::to_string(getpid()));
        fs::create_directories(dir);
        capitals = dir / "capitals.wmf", font = dir / "font.wmf";
        Write(capitals, TextMetafile(4000, 1000, 1000, 100, 1500));
        Write(font, TextMetafile(1000, 1, 9500, -100, -2500));
        // 6.144 pixels a unit at 6400 %; 0.6 for the opened 9,500-unit font.
        capitalsSvg = dir / "capitals.svg", fontSvg = dir / "font.svg";
        const double scale = 0.096 * kZoom;
        std::ofstream(capitalsSvg) << TextSvg(800, 600, 1000 * scale, 100 * scale - kLeft, 1500 * scale - kTop);
        std::ofstream(fontSvg) << TextSvg(600, 600, 9500 * 0.6, -100 * 0.6, -2500 * 0.6);
        opened = std::make_unique<photo::ImageDocumentModel>();
        opened->screenWidth = 800, opened->screenHeight = 600;
        if (!opened->Open(capitals, img::kTypeWmf) || !opened->Drawing()) opened.reset();
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    static void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
        std::ofstream(p, std::ios::binary)
            .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    }
};

const Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void ZoomedOurs(benchmark::State& state) {
    if (!In().opened) return state.SkipWithError("the metafile did not open");
    const long before = orv::bench::PeakKb();
    for (auto _ : state) {
        photo::ScreenPixels px;
        if (!photo::DrawDrawingPart(*In().opened->Drawing(), kWhole, kWhole, kLeft, kTop, 800, 600, px))
            return state.SkipWithError("not drawn");
        benchmark::DoNotOptimize(px.rgb.get());
    }
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
}

void ZoomedReference(benchmark::State& state) {
    orv::bench::RunReference(
        state, fs::exists(In().capitalsSvg),
        {"/usr/bin/rsvg-convert", "-o", (In().dir / "capitals.png").string(), In().capitalsSvg.string()});
}

void HugeFontOurs(benchmark::State& state) {
    const long before = orv::bench::PeakKb();
    for (auto _ : state) {
        photo::ImageDocumentModel doc;
        doc.screenWidth = 800, doc.screenHeight = 600;
        if (!doc.Open(In().font, img::kTypeWmf)) return state.SkipWithError("not opened");
    }
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
}

void HugeFontReference(benchmark::State& state) {
    orv::bench::RunReference(state, fs::exists(In().fontSvg),
                             {"/usr/bin/rsvg-convert", "-o", (In().dir / "font.png").string(), In().fontSvg.string()});
}

}  // namespace

ORV_BENCH_PAIR(MetafileText_Capitals6400pct_800x600, ZoomedOurs, ZoomedReference);
ORV_BENCH_PAIR(MetafileText_Font9500Units_Opened, HugeFontOurs, HugeFontReference);
