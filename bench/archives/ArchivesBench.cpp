// Archive readers beside their references: our DEFLATE decoder beside zlib's inflate on the
// same 100 MB, listing a 100,000-entry ZIP beside zipinfo -1, TAR extraction beside GNU tar,
// and extracting every one of 200,000 small entries of a ZIP and a TAR beside bsdtar -xf.
#include <zip.h>
#include <zlib.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/ExtractLimits.h"
#include "archives/ZipEngine.h"
#include "archives/formats/Inflate.h"
#include "archives/formats/TarReader.h"
#include "bench/RemoveTree.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"

namespace fs = std::filesystem;
using namespace orv::archives;

namespace {

// 100 MB of text, random bytes and already-compressed data, deflated by zlib at level 6.
struct DeflateInput {
    // Raw DEFLATE data with no zlib header or checksum, so both decoders must be set up for a bare
    // stream.
    std::vector<uint8_t> packed;
    // Length of the data before compression. Both benchmarks compare their output count with it
    // and base their throughput on it.
    size_t size = 0;
};

// Builds the input on the first call and returns the same object afterwards. Both callers fetch it
// before their timed loop, so the building is not measured. The fixed seed makes the random draws
// repeat from run to run.
const DeflateInput& Input() {
    static DeflateInput in = [] {
        std::mt19937 rng(1);
        std::vector<uint8_t> data;
        data.reserve(100 << 20);
        const char* words[] = {"archive ", "entry ", "the ", "window ", "of ", "deflate\n", "data ", "1234 "};
        std::vector<uint8_t> noise(1 << 20);
        for (auto& b : noise) b = uint8_t(rng());
        // compressBound gives the worst-case output size, which random bytes need because they do
        // not shrink. compress2 then overwrites cap with the real length, and the resize drops the
        // unused tail.
        uLongf cap = compressBound(uLong(noise.size()));
        std::vector<uint8_t> precompressed(cap);
        compress2(precompressed.data(), &cap, noise.data(), uLong(noise.size()), 9);
        precompressed.resize(cap);
        while (data.size() < (100u << 20)) {
            switch (rng() % 3) {
            case 0:
                for (int i = 0; i < 20000; ++i) {
                    const char* w = words[rng() % 8];
                    data.insert(data.end(), w, w + std::strlen(w));
                }
                break;
            // Takes 65,536 to 131,071 bytes from the start of the 1 MB noise block, so the slice
            // stays inside it. When two such slices follow each other, equal bytes lie at least
            // 65,536 apart, beyond DEFLATE's 32 KB window, so the repeats give no matches.
            case 1: data.insert(data.end(), noise.begin(), noise.begin() + 65536 + rng() % 65536); break;
            default: data.insert(data.end(), precompressed.begin(), precompressed.begin() + 65536); break;
            }
        }
        // The last chunk usually overshoots the limit, so the data is cut to exactly 104,857,600
        // bytes.
        data.resize(100u << 20);
        DeflateInput r;
        r.size = data.size();
        z_stream z{};
        // The negative window size selects a raw stream with a 32 KB window. InflateZlib has to
        // pass the same -15, or zlib would look for a header that is not there.
        deflateInit2(&z, 6, Z_DEFLATED, -15, 8, Z_DEFAULT_STRATEGY);
        // deflateBound is asked after deflateInit2 because the bound depends on the stream's
        // settings. With that much room, one deflate call with Z_FINISH can take all the input,
        // and total_out then gives the length to keep.
        r.packed.resize(deflateBound(&z, uLong(data.size())));
        z.next_in = data.data();
        z.avail_in = uInt(data.size());
        z.next_out = r.packed.data();
        z.avail_out = uInt(r.packed.size());
        deflate(&z, Z_FINISH);
        r.packed.resize(z.total_out);
        deflateEnd(&z);
        return r;
    }();
    return in;
}

// Throws the decoded bytes away and keeps just their count and the last one, so the benchmark
// measures decoding without disk writes or a 100 MB output buffer.
class CountingSink : public InflateOutput {
public:
    bool Write(const uint8_t* d, size_t n) override {
        bytes += n;
        last = d[n - 1];
        return true;
    }
    uint64_t bytes = 0;
    uint8_t last = 0;
};

void InflateOurs(benchmark::State& state) {
    const DeflateInput& in = Input();
    // The decoder object is reused across iterations, so its construction is not timed. The input
    // buffer and the sink are made anew in each pass, so that reading starts at the first byte and
    // the count at zero.
    Inflater inflater;
    for (auto _ : state) {
        InputBuffer buffer(std::span<const uint8_t>(in.packed.data(), in.packed.size()));
        CountingSink sink;
        if (inflater.InflateData(buffer, sink) != InflateResult::Ok || sink.bytes != in.size)
            state.SkipWithError("decode failed");
        // Using a decoded byte keeps the compiler from discarding the work as unused.
        benchmark::DoNotOptimize(sink.last);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size));
}

void InflateZlib(benchmark::State& state) {
    const DeflateInput& in = Input();
    // One 256 KB block is overwritten again and again, since the output is not kept, much as
    // CountingSink drops its data.
    std::vector<uint8_t> out(256 << 10);
    for (auto _ : state) {
        z_stream z{};
        inflateInit2(&z, -15);
        z.next_in = const_cast<uint8_t*>(in.packed.data());
        z.avail_in = uInt(in.packed.size());
        uint64_t total = 0;
        int rc;
        // Z_OK means progress with more to come, so the loop hands inflate an empty buffer again.
        // 104,857,600 bytes fill the 262,144-byte buffer 400 times. Z_STREAM_END leaves the loop
        // as success and any other code leaves it as failure, which the check after inflateEnd
        // tells apart.
        do {
            z.next_out = out.data();
            z.avail_out = uInt(out.size());
            rc = inflate(&z, Z_NO_FLUSH);
            // avail_out holds the space left unused, so the difference is what this call produced.
            total += out.size() - z.avail_out;
        } while (rc == Z_OK);
        inflateEnd(&z);
        if (rc != Z_STREAM_END || total != in.size) state.SkipWithError("zlib failed");
        benchmark::DoNotOptimize(out[0]);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(in.size));
}

ORV_BENCH_PAIR(Inflate100MB, InflateOurs, InflateZlib);

// Writes 100 folders of 1,000 one-byte entries, once per process. The entries are stored
// uncompressed, as listing does not need their contents.
const fs::path& BigZip() {
    static fs::path path = [] {
        fs::path p = orv::ProgramTempFolder() / "bench-100k.zip";
        int err = 0;
        zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        static const char payload[] = "x";
        for (int i = 0; i < 100000; ++i) {
            // Entry 12345 becomes folder12/file12345.txt.
            std::string name = "folder" + std::to_string(i / 1000) + "/file" + std::to_string(i) + ".txt";
            // The final 0 tells libzip not to free the payload. libzip reads it when zip_close
            // writes the archive, so the array must live until then, which its static storage
            // ensures.
            zip_source_t* s = zip_source_buffer(za, payload, 1, 0);
            zip_int64_t idx = zip_file_add(za, name.c_str(), s, 0);
            zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_STORE, 0);
        }
        zip_close(za);
        return p;
    }();
    return path;
}

// Drives dunzipS through one record: r.function picks the operation, the count request comes
// first, and the entry requests then fill e. The loop rereads r.returnCount on each pass, so it
// relies on those calls leaving the count in place.
void ZipListOurs(benchmark::State& state) {
    const fs::path& zip = BigZip();
    for (auto _ : state) {
        UnzipCommandRecord r;
        InitUnzipCommand(r);
        r.zipFile = zip.string();
        r.function = kUnzipCount;
        dunzipS(r);
        ZIPINFO e;
        r.zipInfo = &e;
        r.function = kUnzipNextEntry;
        for (uint32_t i = 0; i < r.returnCount; ++i) dunzipS(r);
        benchmark::DoNotOptimize(e.crc);
    }
}

void ZipListZipinfo(benchmark::State& state) {
    const fs::path& zip = BigZip();
    for (auto _ : state) {
        // The time includes starting the process and collecting its output.
        auto out = orv::RunProcessCapture({"/usr/bin/zipinfo", "-1", zip.string()});
        benchmark::DoNotOptimize(out);
    }
}

ORV_BENCH_PAIR(ZipList100k, ZipListOurs, ZipListZipinfo);

// 200 files of 512 KB.
const fs::path& BigTar() {
    static fs::path path = [] {
        fs::path src = orv::ProgramTempFolder() / "bench-tar-src";
        fs::create_directories(src);
        std::mt19937 rng(2);
        std::string block(512 << 10, '\0');
        for (int i = 0; i < 200; ++i) {
            for (auto& c : block) c = char(rng());
            FILE* f = std::fopen((src / ("f" + std::to_string(i))).c_str(), "wb");
            std::fwrite(block.data(), 1, block.size(), f);
            std::fclose(f);
        }
        fs::path tar = orv::ProgramTempFolder() / "bench.tar";
        orv::SpawnOptions o;
        // Running tar inside the source folder lets it archive ".", which keeps the names relative
        // and free of the temporary path. The folder itself is an entry too, so the extractor asks
        // for the count instead of assuming 200.
        o.workingFolder = src;
        orv::RunProcess({"/usr/bin/tar", "-cf", tar.string(), "."}, o);
        return tar;
    }();
    return path;
}

void TarExtractOurs(benchmark::State& state) {
    const fs::path& tar = BigTar();
    fs::path out = orv::ProgramTempFolder() / "bench-tar-ours";
    int n = CountTarEntries(tar);
    for (auto _ : state) {
        // Clearing the old output is inside the timed loop here and in TarExtractGnuTar, so both
        // sides pay for it.
        fs::remove_all(out);
        // One budget covers all entries of a pass, and a new one is made for the next pass so that
        // nothing carries over.
        ExtractBudget budget;
        TarArchive archive(tar);
        for (int i = 0; i < n; ++i) archive.Extract("", i, true, out, budget);
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(tar)));
}

void TarExtractGnuTar(benchmark::State& state) {
    const fs::path& tar = BigTar();
    fs::path out = orv::ProgramTempFolder() / "bench-tar-gnu";
    for (auto _ : state) {
        fs::remove_all(out);
        // tar's -C changes into the folder, so it has to exist first.
        fs::create_directories(out);
        orv::RunProcess({"/usr/bin/tar", "-xf", tar.string(), "-C", out.string()});
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(tar)));
}

ORV_BENCH_PAIR(TarExtract100MB, TarExtractOurs, TarExtractGnuTar);

// 200,000 entries of a few bytes each, in folders of 1,000: the cost per entry. For a shorter
// run ORV_BENCH_ENTRIES sets another count.
const int kManyEntries = [] {
    // An unset variable, text without leading digits, zero and negative numbers all give the
    // default of 200,000.
    const char* env = std::getenv("ORV_BENCH_ENTRIES");
    int n = env ? std::atoi(env) : 0;
    return n > 0 ? n : 200000;
}();

// Entry 12345 is d12/entry12345.txt. The Python script in TarOf builds the same names, so the ZIP
// and the TAR have the same layout.
std::string ManyName(int i) { return "d" + std::to_string(i / 1000) + "/entry" + std::to_string(i) + ".txt"; }

const fs::path& ManyZip() {
    static fs::path path = [] {
        fs::path p = orv::ProgramTempFolder() / "bench-many.zip";
        int err = 0;
        zip_t* za = zip_open(p.c_str(), ZIP_CREATE | ZIP_TRUNCATE, &err);
        static const char payload[] = "small entry\n";
        for (int i = 0; i < kManyEntries; ++i) {
            // Subtracting 1 leaves out the terminating zero, which gives 12 bytes, the size TarOf
            // uses too.
            zip_source_t* s = zip_source_buffer(za, payload, sizeof payload - 1, 0);
            zip_int64_t idx = zip_file_add(za, ManyName(i).c_str(), s, 0);
            zip_set_file_compression(za, zip_uint64_t(idx), ZIP_CM_DEFLATE, 6);
        }
        zip_close(za);
        return p;
    }();
    return path;
}

// A TAR of `entries` entries of 12 bytes, in folders of 1,000.
fs::path TarOf(int entries) {
    // The count is part of the file name, so archives of different sizes do not overwrite each
    // other.
    fs::path p = orv::ProgramTempFolder() / ("bench-many-" + std::to_string(entries) + ".tar");
    orv::RunProcess({"/usr/bin/python3", "-c",
                     "import io,sys,tarfile\n"
                     "t=tarfile.open(sys.argv[1],'w',format=tarfile.GNU_FORMAT)\n"
                     "for i in range(int(sys.argv[2])):\n"
                     "    f=tarfile.TarInfo('d%d/entry%d.txt'%(i//1000,i)); f.size=12\n"
                     "    t.addfile(f, io.BytesIO(b'small entry\\n'))\n"
                     "t.close()",
                     p.string(), std::to_string(entries)});
    return p;
}

const fs::path& ManyTar() {
    static fs::path path = TarOf(kManyEntries);
    return path;
}

// Lists the archive and extracts every entry into `out` in one run, as "extract all" does. False
// (and the run marked failed) on an error or when the archive does not hold `entries`.
bool ExtractAll(benchmark::State& state, const fs::path& archive, int32_t kind, size_t entries, const fs::path& out) {
    ListingContext ctx;
    if (!ListArchive(ctx, archive, kind)) state.SkipWithError("listing failed");
    auto block = ctx.TakeListingBlock();
    // The count check keeps a short or partial listing from passing as a fast run.
    if (!block || block->size() != entries) {
        state.SkipWithError("wrong entry count");
        return false;
    }
    // The driver receives a pointer to the listing block, so the block must outlive it. Being
    // declared earlier in this function, it is destroyed later.
    ExtractDriver driver({ctx.listing.kind, archive, &*block}, {}, out);
    if (driver.ExtractSelectedEntryWithRest({0}, block->size(), kExtractToTempFolder)) return true;
    state.SkipWithError("extraction failed");
    return false;
}

void ExtractManyOurs(benchmark::State& state, const fs::path& archive, int32_t kind, const char* label) {
    fs::path out = orv::ProgramTempFolder() / (std::string("bench-many-ours-") + label);
    // Emptying the output folder is excluded from the time, while listing and extraction are both
    // measured. Leaving the loop on failure matters because SkipWithError does not end a
    // range-based loop by itself.
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(out);
        fs::create_directories(out);
        state.ResumeTiming();
        if (!ExtractAll(state, archive, kind, size_t(kManyEntries), out)) break;
    }
    orv_bench::RemoveTree(out);
}

void ExtractManyBsdtar(benchmark::State& state, const fs::path& archive, const char* label) {
    fs::path out = orv::ProgramTempFolder() / (std::string("bench-many-bsdtar-") + label);
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(out);
        fs::create_directories(out);
        state.ResumeTiming();
        orv::RunProcess({"/usr/bin/bsdtar", "-xf", archive.string(), "-C", out.string()});
    }
    orv_bench::RemoveTree(out);
}

void Zip200kOurs(benchmark::State& state) { ExtractManyOurs(state, ManyZip(), kArchiveZip, "zip"); }
void Zip200kBsdtar(benchmark::State& state) { ExtractManyBsdtar(state, ManyZip(), "zip"); }
void Tar200kOurs(benchmark::State& state) { ExtractManyOurs(state, ManyTar(), kArchiveTar, "tar"); }
void Tar200kBsdtar(benchmark::State& state) { ExtractManyBsdtar(state, ManyTar(), "tar"); }

// "Extract all" of TARs of 10,000, 100,000 and 1,000,000 small entries: the cost per entry
// (per_entry_us), which should not grow with the archive.
void ExtractGrowth(benchmark::State& state) {
    const int entries = static_cast<int>(state.range(0));
    const fs::path tar = TarOf(entries);
    const fs::path out = orv::ProgramTempFolder() / "bench-growth-out";
    // Summed separately from the library's own timing, because the per-entry counter needs the raw
    // total. A failed pass breaks out before adding its time.
    double spentUs = 0;
    for (auto _ : state) {
        state.PauseTiming();
        orv_bench::RemoveTree(out);
        fs::create_directories(out);
        state.ResumeTiming();
        const auto start = std::chrono::steady_clock::now();
        if (!ExtractAll(state, tar, kArchiveTar, size_t(entries), out)) break;
        spentUs += std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start).count();
    }
    // With 10,000 entries, 2 iterations and 1,000,000 microseconds in total, this gives 50 per
    // entry.
    state.counters["per_entry_us"] = spentUs / (double(entries) * double(state.iterations()));
    orv_bench::RemoveTree(out);
    // TarOf writes the archive again on each call of this function, so it can be deleted here,
    // which frees the space before the next size.
    fs::remove(tar);
}

ORV_BENCH_PAIR(ExtractZip200k, Zip200kOurs, Zip200kBsdtar);
BENCHMARK(ExtractGrowth)
    ->Name("PerEntryExtractTar")
    ->Arg(10000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
ORV_BENCH_PAIR(ExtractTar200k, Tar200kOurs, Tar200kBsdtar);

}  // namespace
