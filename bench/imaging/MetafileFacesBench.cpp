// A metafile of 120 faces whose letters stand 250 pixels (just under the size once drawn from
// kept glyph images), each drawing the 94 printable characters across a 1280 x 1024 window,
// drawn as the viewer draws it, beside cairo drawing the same characters in the same faces and
// sizes straight from its glyph images. The counter rss_MB is the growth of the process's peak
// resident size over the run; kept_MB what stays allocated once the drawings are gone (glyphs
// kept for later drawings). Ours fills these glyphs from their outlines each time, where cairo
// keeps an image of each (over 400 MB for this file) and copies it. Goals (ours / reference): 3
// or less; rss_MB and kept_MB under 100.
#include <cairo.h>
#include <malloc.h>

#include <algorithm>
#include <optional>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/ByteWriter.h"
#include "imaging/formats/DrawingFile.h"

namespace {

constexpr int kFaces = 120, kPixels = 250, kWidth = 1280, kHeight = 1024;

long LiveKb() {
    const struct mallinfo2 m = mallinfo2();
    return long((m.uordblks + m.hblkhd) / 1024);
}

std::string Face(int f) { return "Kestrel Face " + std::to_string(f); }
int CharX(int c) { return (c * 97) % (kWidth - kPixels); }
int CharY(int c) { return (c * 61) % (kHeight - kPixels); }

std::vector<uint8_t> FacesMetafile() {
    orv::ByteWriter body;
    uint32_t words = 9 + 3, largest = 3;
    auto rec = [&](uint16_t function, const std::vector<uint16_t>& params) {
        const uint32_t size = uint32_t(params.size()) + 3;
        body.U32LE(size), body.U16LE(function);
        for (uint16_t p : params) body.U16LE(p);
        words += size, largest = std::max(largest, size);
    };
    for (int f = 0; f < kFaces; ++f) {
        std::vector<uint16_t> font = {uint16_t(-kPixels), 0, 0, 0, 400, 0, 0, 0, 0};
        std::string name = Face(f);
        name.resize(32, '\0');
        for (size_t i = 0; i < name.size(); i += 2)
            font.push_back(uint16_t(uint8_t(name[i]) | uint8_t(name[i + 1]) << 8));
        rec(0x02FB, font);
        rec(0x012D, {0});
        for (int c = 33; c < 127; ++c) rec(0x0521, {1, uint16_t(c), uint16_t(CharY(c)), uint16_t(CharX(c))});
        rec(0x01F0, {0});
    }
    orv::ByteWriter w;
    w.U32LE(0x9AC6CDD7), w.U16LE(0), w.U16LE(0), w.U16LE(0), w.U16LE(kWidth), w.U16LE(kHeight), w.U16LE(96);
    w.U32LE(0), w.U16LE(0);
    w.U16LE(1), w.U16LE(9), w.U16LE(0x300), w.U32LE(words), w.U16LE(1), w.U32LE(largest), w.U16LE(0);
    const std::vector<uint8_t> records = body.Data();
    w.Bytes(records.data(), records.size());
    w.U32LE(3), w.U16LE(0);
    return w.Data();
}

void DrawOnce(void (*draw)(cairo_t*)) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, kWidth, kHeight);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    cairo_surface_destroy(s);
}

// One drawing first, untimed (the faces are found and loaded then), counted in the memory.
void Measure(benchmark::State& state, void (*draw)(cairo_t*)) {
    const long before = orv::bench::PeakKb(), liveBefore = LiveKb();
    DrawOnce(draw);
    for (auto _ : state) DrawOnce(draw);
    state.counters["rss_MB"] = double(orv::bench::PeakKb() - before) / 1024;
    state.counters["kept_MB"] = double(LiveKb() - liveBefore) / 1024;
}

void Ours(benchmark::State& state) {
    static const std::optional<img::DrawingFile> drawing =
        img::DrawingFile::FromBytes(FacesMetafile(), img::DrawingKind::Wmf);
    if (!drawing) return state.SkipWithError("the metafile did not read");
    Measure(state, [](cairo_t* cr) { drawing->Draw(cr, {0, 0, kWidth, kHeight}); });
}

void Reference(benchmark::State& state) {
    Measure(state, [](cairo_t* cr) {
        cairo_set_source_rgb(cr, 0, 0, 0);
        for (int f = 0; f < kFaces; ++f) {
            cairo_select_font_face(cr, Face(f).c_str(), CAIRO_FONT_SLANT_NORMAL, CAIRO_FONT_WEIGHT_NORMAL);
            cairo_set_font_size(cr, kPixels);
            cairo_font_extents_t fe;
            cairo_font_extents(cr, &fe);
            for (int c = 33; c < 127; ++c) {
                const char text[2] = {char(c), 0};
                cairo_move_to(cr, CharX(c), CharY(c) + fe.ascent);
                cairo_show_text(cr, text);
            }
        }
    });
}

}  // namespace

ORV_BENCH_PAIR(MetafileFaces_120Faces250px_1280x1024, Ours, Reference);
