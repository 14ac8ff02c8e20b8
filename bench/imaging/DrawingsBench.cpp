// CGM and WPG drawings drawn at 2000 x 2000 beside the tools that draw the same drawing: a 1 MB
// plotutils CGM beside `plot -T png` of its metafile, a 1 MB generated WPG2 beside wpg2svg and
// rsvg-convert, and a 1000 x 1000 WPG2 gradient figure beside one cairo linear gradient of the
// box. Goals (ours / reference): CGM 1, WPG 1, gradient 10.
#include <cairo.h>

#include <cmath>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "imaging/GdiCanvas.h"
#include "imaging/formats/CgmFile.h"
#include "imaging/formats/WpgFile.h"

namespace {

namespace fs = std::filesystem;

struct Files {
    fs::path dir, meta, cgm, wpg;
    // Only the sizes of these are used, for the "bytes" counters; the timed code reads the files
    // again.
    std::vector<uint8_t> cgmBytes, wpgBytes;
};

// A file that can't be opened gives an empty vector, not an error; the "bytes" counter then shows
// 0.
std::vector<uint8_t> ReadAll(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Goes through sh because the commands use redirections and pipes.
int Shell(const std::string& command) { return orv::RunProcess({"/bin/sh", "-c", command}); }

// Made once: a random walk of 200,000 points plotted by graph as a metafile, the CGM plot makes
// of it, and the generator's WPG2 of 45,000 polylines.
const Files& Drawings() {
    static const Files f = [] {
        Files f;
        f.dir = fs::temp_directory_path() / "orv-bench-drawings";
        fs::create_directories(f.dir);
        f.meta = f.dir / "walk.meta", f.cgm = f.dir / "walk.cgm", f.wpg = f.dir / "big2.wpg";
        {
            // The inner block closes the stream, so all points are on disk before graph reads
            // them.
            std::ofstream data(f.dir / "walk.txt");
            double y = 0;
            unsigned seed = 1;
            for (int i = 0; i < 200000; ++i) {
                seed = seed * 1103515245u + 12345u;
                // The remainder becomes an int before 100 is taken off, as an unsigned one would
                // wrap below zero. Steps run from -1 (remainder 0) to 1 (remainder 200).
                y += double(int((seed >> 16) % 201) - 100) / 100;
                data << i << ' ' << y << '\n';
            }
        }
        // The order matters: graph turns the points into the metafile, and plot makes the CGM from
        // that same metafile, so both sides draw one drawing.
        Shell("/usr/bin/graph -T meta -X Step -Y Walk " + (f.dir / "walk.txt").string() + " > " + f.meta.string());
        Shell("/usr/bin/plot -T cgm " + f.meta.string() + " > " + f.cgm.string());
        // The generator is given only the folder, so the name it writes there has to match f.wpg.
        Shell("/usr/bin/python3 " ORV_SOURCE_DIR "/tools/wpgfixtures/make_wpg.py " + f.dir.string() + " --big 45000");
        f.cgmBytes = ReadAll(f.cgm);
        f.wpgBytes = ReadAll(f.wpg);
        return f;
    }();
    return f;
}

template <typename Draw>
void DrawOnSurface(int size, Draw draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, size, size);
    cairo_t* cr = cairo_create(s);
    // A new RGB24 surface is black, so the white paper has to be painted before the drawing.
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_paint(cr);
    draw(cr);
    cairo_destroy(cr);
    const fs::path out = Drawings().dir / "ours.png";
    // Writing the PNG is part of the measured time, as the command line tools also end with a PNG.
    // In the gradient pair both sides pay for it alike.
    cairo_surface_write_to_png(s, out.c_str());
    cairo_surface_destroy(s);
}

void CgmOurs(benchmark::State& state) {
    const Files& f = Drawings();
    for (auto _ : state)
        DrawOnSurface(2000, [&](cairo_t* cr) {
            // The canvas lives inside the callback, so it is gone before DrawOnSurface destroys
            // the context it draws on.
            img::CairoGdiCanvas canvas(cr);
            img::DrawArea area{0, 0, 2000, 2000};
            // The file is read in every round because the reference tool also reads its input each
            // time.
            img::RenderCgm(canvas, ReadAll(f.cgm), area);
        });
    state.counters["bytes"] = double(f.cgmBytes.size());
}
void CgmReference(benchmark::State& state) {
    const Files& f = Drawings();
    // The time includes starting the shell and plot, which our side doesn't have.
    for (auto _ : state)
        Shell("/usr/bin/plot -T png --bitmap-size 2000x2000 " + f.meta.string() + " > " + (f.dir / "ref.png").string());
}
ORV_BENCH_PAIR(Drawings_Cgm1MB_2000px, CgmOurs, CgmReference);

void WpgOurs(benchmark::State& state) {
    const Files& f = Drawings();
    for (auto _ : state)
        DrawOnSurface(2000, [&](cairo_t* cr) {
            img::CairoGdiCanvas canvas(cr);
            img::RenderWpg(canvas, ReadAll(f.wpg), {0, 0, 2000, 2000});
        });
    state.counters["bytes"] = double(f.wpgBytes.size());
}
void WpgReference(benchmark::State& state) {
    const Files& f = Drawings();
    for (auto _ : state)
        Shell("/usr/bin/wpg2svg " + f.wpg.string() + " 2>/dev/null | /usr/bin/rsvg-convert -w 2000 -h 2000 -o " +
              (f.dir / "ref.png").string());
}
ORV_BENCH_PAIR(Drawings_Wpg1MB_2000px, WpgOurs, WpgReference);

// A WPG2 file of one rectangle filled with a sloped two-colour gradient over its whole extent.
std::vector<uint8_t> GradientFigure() {
    // The length is given because the bytes hold zeros; without it the string would end at the
    // first one.
    std::string b = std::string("\xFFWPC\x10\0\0\0\x01\x16\x02\0\0\0\0\0", 16);
    // The data's length goes into a single byte, so records must stay short; the longest here has
    // 14 bytes.
    auto rec = [&](int type, const std::string& data) {
        b += std::string("\x0F", 1) + char(type) + '\0' + char(data.size()) + data;
    };
    // Low byte first: 1000 is 0x03E8 and becomes E8 03.
    auto u16 = [](std::initializer_list<int> v) {
        std::string s;
        for (int x : v) s += char(x & 0xFF), s += char((x >> 8) & 0xFF);
        return s;
    };
    rec(1, u16({1200, 1200}) + std::string(1, '\0') + u16({0, 0, 1000, 1000}));
    rec(0x31, std::string("\x01", 1) + u16({2}) + std::string("\x00\x00\x80\x00\xFF\xFF\x00\x00", 8));
    rec(0x2F, u16({0, 30}) + u16({16000, 20000}));  // 30 degrees
    rec(0x18, std::string("\x00\x20", 2) + u16({0, 0, 1000, 1000, 0, 0}));
    rec(2, "");
    return {b.begin(), b.end()};
}

void GradientOurs(benchmark::State& state) {
    // Built once before the loop, so only drawing and the PNG are timed.
    const std::vector<uint8_t> bytes = GradientFigure();
    for (auto _ : state)
        DrawOnSurface(1000, [&](cairo_t* cr) {
            img::CairoGdiCanvas canvas(cr);
            img::RenderWpg(canvas, bytes, {0, 0, 1000, 1000});
        });
}
void GradientReference(benchmark::State& state) {
    for (auto _ : state)
        DrawOnSurface(1000, [&](cairo_t* cr) {
            // The axis slopes by the figure's 30 degrees: 1000 * tan(30°) is about 577.
            cairo_pattern_t* p = cairo_pattern_create_linear(0, 0, 1000, 577);
            cairo_pattern_add_color_stop_rgb(p, 0, 0, 0, 0.5);
            cairo_pattern_add_color_stop_rgb(p, 1, 1, 1, 0);
            cairo_set_source(cr, p);
            cairo_rectangle(cr, 0, 0, 1000, 1000);
            cairo_fill(cr);
            cairo_pattern_destroy(p);
        });
}
ORV_BENCH_PAIR(Drawings_Gradient1000px, GradientOurs, GradientReference);

}  // namespace
