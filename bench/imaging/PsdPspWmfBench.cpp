// Layered picture files, paint program files and Windows metafiles: a 24-megapixel RGB
// composite (raw and PackBits) beside ImageMagick reading it (one thread) and beside reading the
// file (also as a first load, into fresh memory); a 24-megapixel paint program file of LZ77
// channels beside zlib inflating the same channels; a metafile of 50,000 records played on a
// cairo surface beside wmf2gd.
#include <cairo.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/ReferenceRuns.h"
#include "common/ByteWriter.h"
#include "common/GlobalBlock.h"
#include "imaging/DibImage.h"
#include "imaging/PixelMemory.h"
#include "imaging/formats/MetaFile.h"
#include "imaging/formats/PsdFile.h"
#include "imaging/formats/PspFile.h"
#include "platform/fs/AtomicWrite.h"

namespace {

namespace fs = std::filesystem;

// Builds two PSD files, a PSP file and a WMF field by field from generated data and times our
// readers on them against outside tools, zlib or plain file reads. The first call of In makes
// everything in a fixed order: the color planes, their deflated streams, then the files, since Psd
// reads the planes and Psp the streams. Our readers' benchmarks stop with an error unless all four
// files were written. Several chunk sizes inside the formats are constants, so a changed field
// needs its size changed too.
constexpr int kWidth = 6000, kHeight = 4000;  // 24 MP
constexpr int kRecords = 50000;

std::string Str(std::vector<uint8_t> v) { return std::string(v.begin(), v.end()); }

struct Inputs {
    fs::path dir;
    std::vector<std::vector<uint8_t>> planes;  // red, green, blue
    std::vector<std::string> streams;          // the planes deflated
    bool ready = false;

    Inputs() {
        planes.assign(3, std::vector<uint8_t>(size_t(kWidth) * kHeight));
        uint32_t seed = 977;
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // Smooth bands with some noise: runs for PackBits, and places without.
                seed = seed * 1103515245u + 12345u;
                const int noise = (y / 64) % 2 ? int((seed >> 16) & 15) - 8 : 0;
                const double v = 128 + 60 * std::sin(x * 0.004) + 40 * std::cos(y * 0.003);
                const size_t i = size_t(y) * kWidth + size_t(x);
                planes[0][i] = uint8_t(std::clamp(int(v) + noise, 0, 255));
                planes[1][i] = uint8_t(std::clamp(int(255 - v) + noise, 0, 255));
                // Blue has one value per row: PackBits turns its 6000 bytes into 46 runs of 128
                // and one of 112, which is 94 bytes.
                planes[2][i] = uint8_t((y / 50) * 9);
            }
        dir = fs::temp_directory_path() / ("orv-bench-psdpsp-" + std::to_string(getpid()));
        fs::create_directories(dir);
        fs::path policy = fs::path(ORV_SOURCE_DIR) / "tools" / "magick";
        setenv("MAGICK_CONFIGURE_PATH", policy.c_str(), 1);
        for (const auto& p : planes) {
            // compressBound gives the worst-case size, so the output has room enough; compress2
            // then overwrites size with the real length, to which the string is cut.
            uLongf size = compressBound(uLong(p.size()));
            std::string out(size, '\0');
            compress2(reinterpret_cast<Bytef*>(out.data()), &size, p.data(), uLong(p.size()), 6);
            out.resize(size);
            streams.push_back(std::move(out));
        }
        ready = plat::WriteFileAtomically(dir / "raw.psd", Psd(false)) &&
                plat::WriteFileAtomically(dir / "rle.psd", Psd(true)) &&
                plat::WriteFileAtomically(dir / "lz77.psp", Psp()) &&
                plat::WriteFileAtomically(dir / "many.wmf", Wmf());
    }
    ~Inputs() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    std::string Psd(bool packBits) const {
        orv::ByteWriter w;
        w.Text("8BPS");
        w.U16BE(1);
        for (int i = 0; i < 6; ++i) w.U8(0);
        w.U16BE(3);
        w.U32BE(kHeight);
        w.U32BE(kWidth);
        w.U16BE(8);
        w.U16BE(3);
        // Three empty sections, each only a zero length: color table, image resources, and layers
        // with masks. The file thus holds just the composite.
        w.U32BE(0);
        w.U32BE(0);
        w.U32BE(0);
        w.U16BE(packBits ? 1 : 0);
        if (!packBits) {
            for (const auto& p : planes) w.Bytes(p.data(), p.size());
            return Str(w.Take());
        }
        // Rows as PackBits: runs of 3 or more repeated, the rest literal.
        std::vector<std::string> rows;
        // Rows are packed plane by plane because the length table written later lists them in this
        // order: 3 * 4000 = 12000 entries.
        for (const auto& p : planes)
            for (int y = 0; y < kHeight; ++y) {
                const uint8_t* row = p.data() + size_t(y) * kWidth;
                std::string out;
                for (int x = 0; x < kWidth;) {
                    int run = 1;
                    while (x + run < kWidth && run < 128 && row[x + run] == row[x]) ++run;
                    if (run >= 3) {
                        // A repeat is stored as 257 - run: 3 gives 254 and 128 gives 129. The
                        // limit of 128 matters, as a run of 129 would give 128, which PackBits
                        // treats as no operation.
                        out += char(257 - run), out += char(row[x]);
                        x += run;
                    } else {
                        // A literal starts with one byte, so x always advances, and ends at 128
                        // bytes, at the row's end or where three equal bytes begin. A row 5 5 9 9
                        // 9 gives a literal of 2 (count byte 1), then 254 and 9.
                        int n = 1;
                        while (x + n < kWidth && n < 128 &&
                               !(x + n + 2 < kWidth && row[x + n] == row[x + n + 1] && row[x + n] == row[x + n + 2]))
                            ++n;
                        out += char(n - 1);
                        out.append(reinterpret_cast<const char*>(row + x), size_t(n));
                        x += n;
                    }
                }
                rows.push_back(std::move(out));
            }
        // All row lengths come before the first packed row. Even a row of literals only takes 6000
        // + 47 count bytes = 6047, which fits 16 bits.
        for (const auto& r : rows) w.U16BE(uint16_t(r.size()));
        std::string b = Str(w.Take());
        for (const auto& r : rows) b += r;
        return b;
    }

    std::string Psp() const {
        // Wraps data as a block: a 10-byte header whose length counts the data alone, so an outer
        // block's length covers the headers of those inside it.
        auto block = [](uint16_t id, const std::string& data) {
            orv::ByteWriter w;
            // The explicit length 4 keeps the final zero byte, which a plain literal would lose.
            w.Text(std::string_view("~BK\0", 4));
            w.U16LE(id);
            w.U32LE(uint32_t(data.size()));
            return Str(w.Take()) + data;
        };
        orv::ByteWriter attrs;
        // The chunk's size with this field: 12 bytes for size, width and height, 9 for the
        // resolution and its unit, 25 for the rest.
        attrs.U32LE(46);
        attrs.I32LE(kWidth);
        attrs.I32LE(kHeight);
        attrs.U64LE(0x4052000000000000ull);  // 72.0
        attrs.U8(1);
        attrs.U16LE(2);  // LZ77
        attrs.U16LE(24);
        attrs.U16LE(1);
        attrs.U32LE(1u << 24);
        attrs.U8(0);
        attrs.U32LE(0);
        attrs.I32LE(0);
        attrs.U16LE(1);
        attrs.U32LE(0);
        orv::ByteWriter info;
        // Must equal the bytes written up to the next chunk, this field included: 83 in all. The
        // first 5 is the length of the name, so another layer name changes it here and in the
        // field below.
        const uint32_t infoSize = 4 + 2 + 5 + 1 + 32 + 5 + 32 + 2;
        info.U32LE(infoSize);
        info.U16LE(5);
        info.Text("Layer");
        info.U8(1);
        for (int k = 0; k < 2; ++k) {
            info.I32LE(0), info.I32LE(0), info.I32LE(kWidth), info.I32LE(kHeight);
        }
        for (int v : {255, 0, 1, 0, 0}) info.U8(uint8_t(v));
        for (int k = 0; k < 8; ++k) info.I32LE(0);
        info.U8(0), info.U8(0);
        // A second small chunk: its own size 8, then one bitmap and three channels, which the loop
        // below has to supply.
        info.U32LE(8);
        info.U16LE(1);
        info.U16LE(3);
        std::string layer = Str(info.Take());
        for (int c = 0; c < 3; ++c) {
            orv::ByteWriter ch;
            // This chunk's size is 4 + 4 + 4 + 2 + 2 = 16. It gives the packed and the unpacked
            // length, and the channel numbers start at 1 for red.
            ch.U32LE(16);
            ch.U32LE(uint32_t(streams[size_t(c)].size()));
            ch.U32LE(uint32_t(kWidth) * kHeight);
            ch.U16LE(0);
            ch.U16LE(uint16_t(c + 1));
            layer += block(5, Str(ch.Take()) + streams[size_t(c)]);
        }
        orv::ByteWriter head;
        head.Text("Paint Shop Pro Image File\n\x1a");
        // Pads the signature from 27 characters to 32.
        for (int i = 0; i < 5; ++i) head.U8(0);
        head.U16LE(5);
        head.U16LE(0);
        // Blocks are built from the inside out, since each header needs its data's final length:
        // channels (5) in a layer (4) in the layer bank (3), after the attributes (0).
        return Str(head.Take()) + block(0, Str(attrs.Take())) + block(3, block(4, layer));
    }

    // 50,000 records: pens and brushes made, selected and deleted, and shapes between them.
    std::string Wmf() const {
        orv::ByteWriter r;
        auto rec = [&](uint16_t fn, std::initializer_list<int> params) {
            r.U32LE(uint32_t(3 + params.size()));
            r.U16LE(fn);
            for (int p : params) r.U16LE(uint16_t(p));
        };
        rec(0x020B, {0, 0});
        // Height comes before width: the window is 2000 wide and 1000 high.
        rec(0x020C, {1000, 2000});
        int n = 2;
        // Each pass adds 4 records. From 2, n reaches 49998 after 12499 passes and one more makes
        // 50002; with the end record the file has 50003.
        for (int i = 0; n < kRecords - 1; ++i) {
            const int x = (i * 37) % 1900, y = (i * 53) % 900, c = (i * 97) & 0xFF;
            rec(0x02FC, {0, c | ((255 - c) << 8), (i * 13) & 0xFF, 0});
            rec(0x012D, {0});
            switch (i % 3) {
            case 0: rec(0x041B, {y + 90, x + 90, y, x}); break;
            case 1: rec(0x0418, {y + 80, x + 100, y, x}); break;
            default: rec(0x0324, {3, x, y, x + 80, y + 20, x + 30, y + 90}); break;
            }
            // Frees slot 0 so that the next brush takes it again; the header declares a table of
            // one object.
            rec(0x01F0, {0});
            n += 4;
        }
        const std::string records = Str(r.Take()) + std::string("\x03\0\0\0\0\0", 6);
        orv::ByteWriter h;
        h.U32LE(img::kPlaceableMagic);
        h.U16LE(0);
        for (int v : {0, 0, 2000, 1000}) h.U16LE(uint16_t(v));
        h.U16LE(1000);
        h.U32LE(0);
        h.U16LE(0);
        h.U16LE(1);
        h.U16LE(9);
        h.U16LE(0x300);
        // The size in 16-bit words of the 18-byte header and the records; the 22-byte placeable
        // header before them is not counted.
        h.U32LE(uint32_t((18 + records.size()) / 2));
        h.U16LE(1);
        h.U32LE(8);
        h.U16LE(0);
        return Str(h.Take()) + records;
    }
};

Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void Magick(benchmark::State& state, const char* name) {
    // The [0] asks ImageMagick for the first image only, which in a PSD is the composite.
    orv::bench::RunReference(state, In().ready,
                             {"/usr/bin/convert", In().Path(name) + "[0]", "-limit", "thread", "1", "null:"});
}

void PsdRead(benchmark::State& state, const char* name) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    const fs::path path = In().Path(name);
    for (auto _ : state) {
        img::PsdReader reader;
        if (reader.Load(path) != img::kPsdDone) state.SkipWithError("decode failed");
        img::PackedDib dib = reader.TakeBitmap();
        benchmark::DoNotOptimize(dib.Data());
    }
}
// A first load: the picture in fresh memory (no freed block to reuse), beside reading the file
// into a fresh buffer of its size. Both pay the page faults of the memory they fill.
void PsdRleFreshOurs(benchmark::State& state) {
    // The normal limits have to come back afterwards, or later benchmarks would run without the
    // cache as well. PsdRead also returns here when it reports an error, so the restore is still
    // reached.
    orv::SetCachedBlockLimits(0, 0);
    PsdRead(state, "rle.psd");
    orv::SetCachedBlockLimits(orv::kMaxCachedBlocks, orv::kMaxCachedBytes);
}
void PsdRleFreshBytes(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    const fs::path path = In().Path("rle.psd");
    const size_t size = size_t(fs::file_size(path));
    for (auto _ : state) {
        // Mapped for each read (the allocator would hand back the same warm pages), with huge
        // pages asked for as the picture's memory is.
        void* buffer = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (buffer != MAP_FAILED) img::AdviseHugePages(buffer, size);
        const int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC);
        size_t got = 0;
        // A read may return less than asked, so it repeats until the size is reached; n starts at
        // 1 only to enter the loop, and 0 or -1 ends it. A failed open or mmap leaves got at 0,
        // which the check below reports.
        for (ssize_t n = 1; fd >= 0 && buffer != MAP_FAILED && got < size && n > 0; got += size_t(n > 0 ? n : 0))
            n = read(fd, static_cast<char*>(buffer) + got, size - got);
        if (fd >= 0) close(fd);
        if (got != size) state.SkipWithError("read failed");
        benchmark::DoNotOptimize(buffer);
        if (buffer != MAP_FAILED) munmap(buffer, size);
    }
}
void PsdRawOurs(benchmark::State& state) { PsdRead(state, "raw.psd"); }
void PsdRleOurs(benchmark::State& state) { PsdRead(state, "rle.psd"); }
void PsdRawMagick(benchmark::State& state) { Magick(state, "raw.psd"); }
void PsdRleMagick(benchmark::State& state) { Magick(state, "rle.psd"); }
void PsdRawBytes(benchmark::State& state) { orv::bench::ReadFileBytes(state, In().Path("raw.psd")); }
void PsdRleBytes(benchmark::State& state) { orv::bench::ReadFileBytes(state, In().Path("rle.psd")); }

void PspOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    const fs::path path = In().Path("lz77.psp");
    for (auto _ : state) {
        auto image = img::ReadPspFile(path, nullptr);
        if (!image) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.get());
    }
}
void PspInflate(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    std::vector<uint8_t> out(size_t(kWidth) * kHeight);
    for (auto _ : state)
        for (const auto& s : In().streams) {
            // uncompress takes size as the room available and overwrites it with the length
            // produced, so it is set again for each stream. One buffer serves all three channels,
            // and no file read is timed.
            uLongf size = uLongf(out.size());
            uncompress(out.data(), &size, reinterpret_cast<const Bytef*>(s.data()), uLong(s.size()));
            benchmark::DoNotOptimize(out.data());
        }
}

void WmfOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    const fs::path path = In().Path("many.wmf");
    for (auto _ : state) {
        img::CMetaFile meta;
        if (!meta.LoadWmfFile(path)) state.SkipWithError("read failed");
        // Half the window's 2000 x 1000, so the drawing keeps its shape. Loading, making the
        // surface and playing are all timed.
        cairo_surface_t* surface = cairo_image_surface_create(CAIRO_FORMAT_RGB24, 1000, 500);
        cairo_t* cr = cairo_create(surface);
        meta.Play(cr, {0, 0, 1000, 500}, 10);
        cairo_destroy(cr);
        cairo_surface_destroy(surface);
    }
}
void WmfGd(benchmark::State& state) {
    orv::bench::RunReference(state, In().ready,
                             {"/usr/bin/wmf2gd", "--maxwidth=1000", "--maxheight=500", "--maxsize", "-t", "png", "-o",
                              In().Path("gd.png"), In().Path("many.wmf")});
}

}  // namespace

ORV_BENCH_PAIR(PsdRawRead_24MP_vs_ImageMagick, PsdRawOurs, PsdRawMagick);
ORV_BENCH_PAIR(PsdRawRead_24MP_vs_reading_the_file, PsdRawOurs, PsdRawBytes);
ORV_BENCH_PAIR(PsdRleRead_24MP_vs_ImageMagick, PsdRleOurs, PsdRleMagick);
ORV_BENCH_PAIR(PsdRleRead_24MP_vs_reading_the_file, PsdRleOurs, PsdRleBytes);
ORV_BENCH_PAIR(PsdRleRead_24MP_fresh_memory_vs_reading_the_file, PsdRleFreshOurs, PsdRleFreshBytes);
ORV_BENCH_PAIR(PspLz77Read_24MP_vs_zlib_inflate, PspOurs, PspInflate);
ORV_BENCH_PAIR(WmfPlay_50000_records_vs_wmf2gd, WmfOurs, WmfGd);
