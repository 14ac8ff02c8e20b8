// Metafiles: an enhanced metafile of 10,000 records drawn at 2000 x 2000 beside emf2svg-conv on
// the same file and beside our Windows metafile player on the same drawing as a Windows
// metafile; and a plug-in's GetWMF through the child process beside the same call in process.
// Goals (ours / reference): EMF beside emf2svg-conv 1, EMF beside WMF 1.5, the child process
// under 20 ms more than in process.
#include <cairo.h>
#include <dlfcn.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/ReferenceRuns.h"
#include "common/ByteWriter.h"
#include "common/Process.h"
#include "imaging/GdiCanvas.h"
#include "imaging/formats/EmfFile.h"
#include "imaging/formats/MetaFile.h"
#include "preview/ViewerPlugins.h"

namespace {

namespace fs = std::filesystem;

// Times metafile playback on a cairo surface and a plug-in's GetWMF call. Inputs builds the shared
// data on first use: MakeDrawings puts the same figures into EMF and WMF bytes, the EMF also goes
// to disk for the outside converter, and a small plug-in is compiled. Our players parse those
// bytes once and then repeat only the playback through Draw2000. The plug-in benchmarks stop with
// an error when the compile did not succeed; the drawing ones do not depend on it.
struct Files {
    fs::path dir, emf, plugins;
    std::vector<uint8_t> emfBytes, wmfBytes;
    bool pluginReady = false;
};

void Write(const fs::path& p, const std::vector<uint8_t>& bytes) {
    std::ofstream(p, std::ios::binary)
        .write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// The same drawing both ways: 3,333 figures (a brush, then a rectangle, an ellipse or a polygon)
// in a 2000 x 2000 frame.
void MakeDrawings(Files& f) {
    orv::ByteWriter emf, wmf;
    uint32_t emfRecords = 0, wmfWords = 0;
    // An EMF record's size is in bytes and counts its own 8 bytes of type and size: a rectangle
    // with 4 parameters gives 8 + 16 = 24.
    auto emfRec = [&](uint32_t type, std::initializer_list<int32_t> params) {
        emf.U32LE(type), emf.U32LE(uint32_t(8 + 4 * params.size()));
        for (int32_t p : params) emf.I32LE(p);
        ++emfRecords;
    };
    // A WMF record's size is in 16-bit words and counts the 3 words of size and function: the same
    // rectangle gives 3 + 4 = 7. The sum goes into the file header later.
    auto wmfRec = [&](uint16_t function, std::initializer_list<int> params) {
        wmf.U32LE(uint32_t(3 + params.size())), wmf.U16LE(function);
        for (int p : params) wmf.U16LE(uint16_t(p));
        wmfWords += uint32_t(3 + params.size());
    };
    wmfRec(0x020C, {2000, 2000});
    unsigned seed = 7;
    auto next = [&](int n) {
        // The fixed seed makes the same drawing on each run. The upper half is used because the
        // low bits of such a generator repeat quickly: seed 7 becomes 3429651764, whose upper half
        // 52332 gives 52332 % 256 = 108 as the first red.
        seed = seed * 1103515245u + 12345u;
        return int((seed >> 16) % unsigned(n));
    };
    for (int i = 0; i < 3333; ++i) {
        const int r = next(256), g = next(256), b = next(256);
        // The furthest edge is 1799 + 199 = 1998, inside the 2000 frame and small enough for the
        // 16-bit coordinates used below.
        const int x = next(1800), y = next(1800), w = 20 + next(180), h = 20 + next(180);
        emfRec(39, {1, 0, r | (g << 8) | (b << 16), 0});
        emfRec(37, {1});
        // A WMF create record names no slot and takes the lowest free one, so slot 0 is freed
        // first and the brush lands there again; the EMF record names its handle, 1, itself.
        wmfRec(0x01F0, {0});
        wmfRec(0x02FC, {0, r | (g << 8), b, 0});
        wmfRec(0x012D, {0});
        switch (i % 3) {
        case 0:
            emfRec(43, {x, y, x + w, y + h});
            wmfRec(0x041B, {y + h, x + w, y, x});
            break;
        case 1:
            emfRec(42, {x, y, x + w, y + h});
            wmfRec(0x0418, {y + h, x + w, y, x});
            break;
        default:
            // Four values of bounds and the point count come first, then each point in one 32-bit
            // value with x in the low half, which little-endian order puts before y.
            emfRec(86, {0, 0, 0, 0, 3, x | ((y + h) << 16), (x + w / 2) | (y << 16), (x + w) | ((y + h) << 16)});
            wmfRec(0x0324, {3, x, y + h, x + w / 2, y, x + w, y + h});
            break;
        }
    }
    emf.U32LE(14), emf.U32LE(20), emf.U32LE(0), emf.U32LE(16), emf.U32LE(20);
    // The header holds the total size and the record count, so the body is finished first. The
    // count adds the header and the end record: 3333 * 3 + 2 = 10001.
    std::vector<uint8_t> body = emf.Take();
    orv::ByteWriter head;
    head.U32LE(1), head.U32LE(108);
    // The frame is in hundredths of a millimetre: 2000 pixels at 960 pixels per 254 mm are 529.17
    // mm, hence 52917.
    for (int32_t v : {0, 0, 1999, 1999, 0, 0, 52917, 52917}) head.I32LE(v);
    head.U32LE(0x464D4520), head.U32LE(0x10000), head.U32LE(uint32_t(108 + body.size())), head.U32LE(emfRecords + 2);
    head.U16LE(2), head.U16LE(0);
    for (int32_t v : {0, 0, 0, 960, 960, 254, 254, 0, 0, 0, 254000, 254000}) head.I32LE(v);
    f.emfBytes = head.Take();
    f.emfBytes.insert(f.emfBytes.end(), body.begin(), body.end());

    wmf.U32LE(3), wmf.U16LE(0);
    std::vector<uint8_t> records = wmf.Take();
    orv::ByteWriter wh;
    wh.U16LE(1), wh.U16LE(9), wh.U16LE(0x300), wh.U32LE(9 + wmfWords + 3), wh.U16LE(1), wh.U32LE(8), wh.U16LE(0);
    f.wmfBytes = wh.Take();
    f.wmfBytes.insert(f.wmfBytes.end(), records.begin(), records.end());
}

const Files& Inputs() {
    static const Files f = [] {
        Files f;
        f.dir = fs::temp_directory_path() / "orv-bench-metafiles";
        f.plugins = f.dir / "plugins";
        fs::create_directories(f.plugins);
        // Replaces the mode, so the directory ends as 0700 whatever the umask or an earlier run
        // left.
        fs::permissions(f.plugins, fs::perms::owner_all);
        MakeDrawings(f);
        f.emf = f.dir / "figures.emf";
        Write(f.emf, f.emfBytes);
        // A plug-in that answers a small metafile.
        std::ofstream(f.dir / "wmf.c") << "#include <stdlib.h>\n#include <string.h>\n"
                                          "static const unsigned char m[] = {1,0,9,0,0,3,12,0,0,0,0,0,3,0,0,0,0,0,"
                                          "3,0,0,0,0,0};\n"
                                          "unsigned char* GetWMF(const char* p, size_t* s) { unsigned char* b = "
                                          "malloc(sizeof m); memcpy(b, m, sizeof m); *s = sizeof m; return b; }\n"
                                          "void FreeWMF(unsigned char* b) { free(b); }\n";
        f.pluginReady = orv::RunProcess({"/usr/bin/cc", "-shared", "-fPIC", "-o", (f.plugins / "wmf.so").string(),
                                         (f.dir / "wmf.c").string()}) == 0;
        return f;
    }();
    return f;
}

// The surface is made once outside the timing. The white fill and the new context of each pass are
// timed, and keep pixels, clip or transform of one playback out of the next.
template <typename Draw>
void Draw2000(benchmark::State& state, Draw draw) {
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 2000, 2000);
    for (auto _ : state) {
        cairo_t* cr = cairo_create(s);
        cairo_set_source_rgb(cr, 1, 1, 1);
        cairo_paint(cr);
        draw(cr);
        cairo_destroy(cr);
        cairo_surface_flush(s);
    }
    cairo_surface_destroy(s);
}

void EmfOurs(benchmark::State& state) {
    const Files& f = Inputs();
    img::EmfFile emf;
    if (emf.Parse(f.emfBytes) != img::DecodeResult::Ok) return state.SkipWithError("EMF not read");
    Draw2000(state, [&](cairo_t* cr) {
        img::CairoGdiCanvas canvas(cr);
        img::PlayEmf(canvas, emf, 0, 0, 2000, 2000);
    });
}

void EmfReference(benchmark::State& state) {
    const Files& f = Inputs();
    orv::bench::RunReference(state, fs::exists(f.emf),
                             {"/usr/bin/emf2svg-conv", "-i", f.emf.string(), "-o", (f.dir / "figures.svg").string(),
                              "-w", "2000", "-h", "2000"});
}

void EmfAsWmf(benchmark::State& state) {
    const Files& f = Inputs();
    img::CMetaFile meta;
    if (!meta.LoadFromBytes(f.wmfBytes)) return state.SkipWithError("WMF not read");
    Draw2000(state, [&](cairo_t* cr) { meta.Play(cr, {0, 0, 2000, 2000}, 10); });
}

void GetWmfChild(benchmark::State& state) {
    const Files& f = Inputs();
    if (!f.pluginReady) return state.SkipWithError("no plug-in");
    const orv::preview::PluginRow row{85, "wmf.so", f.plugins};
    for (auto _ : state)
        if (!orv::preview::RunGetWmf(row, f.emf)) return state.SkipWithError("GetWMF failed");
}

void GetWmfInProcess(benchmark::State& state) {
    const Files& f = Inputs();
    if (!f.pluginReady) return state.SkipWithError("no plug-in");
    const orv::preview::PluginRow row{85, "wmf.so", f.plugins};
    for (auto _ : state) {
        void* library = orv::preview::LoadPluginLibrary(orv::preview::OpenTrustedPlugin(row));
        auto get =
            library ? reinterpret_cast<unsigned char* (*)(const char*, size_t*)>(dlsym(library, "GetWMF")) : nullptr;
        auto release = library ? reinterpret_cast<void (*)(unsigned char*)>(dlsym(library, "FreeWMF")) : nullptr;
        size_t size = 0;
        unsigned char* bytes = get ? get(f.emf.c_str(), &size) : nullptr;
        std::vector<uint8_t> copy(bytes, bytes + size);
        benchmark::DoNotOptimize(copy.data());
        // The buffer goes back through the plug-in's own function, which has to run before dlclose
        // unmaps its code; the bytes were copied out before that.
        if (release && bytes) release(bytes);
        if (library) dlclose(library);
        // Tested only after the release and dlclose, so a failed call leaves no library open.
        if (!bytes) return state.SkipWithError("GetWMF failed");
    }
}

}  // namespace

ORV_BENCH_PAIR(Metafiles_Emf10k_2000px, EmfOurs, EmfReference);
ORV_BENCH_PAIR(Metafiles_EmfBesideWmf_2000px, EmfOurs, EmfAsWmf);
ORV_BENCH_PAIR(Metafiles_GetWmfChildProcess, GetWmfChild, GetWmfInProcess);
