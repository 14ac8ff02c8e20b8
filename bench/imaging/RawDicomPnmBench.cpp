// Camera raw, DICOM and Netpbm reading beside the reference tools on the same files, in one run:
// a 6000 x 4000 DNG beside dcraw_emu with the same options; a 512 x 512 x 200-frame 16-bit DICOM
// beside dcm2pnm (every frame) and beside reading the file's bytes; a 6000 x 4000 P6 and a
// 16-bit P5 beside pamtopnm and beside reading the file's bytes.
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/imaging/ReferenceRuns.h"
#include "common/Process.h"
#include "imaging/DibImage.h"
#include "imaging/formats/DicomFile.h"
#include "imaging/formats/PnmFile.h"
#include "imaging/formats/RawDecoder.h"
#include "platform/fs/AtomicWrite.h"

namespace {

namespace fs = std::filesystem;

// Times readers of camera raw, DICOM and Netpbm files in this process, and external tools or plain
// file reads on the same inputs. The first call of In() builds the inputs in a scratch directory,
// and that happens outside the timed loops because each benchmark asks for a path or for ready
// before its loop starts. Our side reads the file anew in each iteration. The tool side starts a
// process per iteration through RunReference, while the byte side goes through ReadFileBytes. The
// scratch directory lives until the static Inputs object is destroyed at normal exit.
constexpr int kWidth = 6000, kHeight = 4000;
constexpr int kFrameSide = 512, kFrames = 200;

struct Inputs {
    fs::path dir;
    bool ready = false;

    Inputs() {
        // The process id in the name keeps two runs at the same time out of each other's
        // directory. dir has to be set before the Make functions run, since they build their paths
        // from it.
        dir = fs::temp_directory_path() / ("orv-bench-rawdicompnm-" + std::to_string(getpid()));
        fs::create_directories(dir);
        // The chain stops at the first failure, and the one flag covers the three formats: without
        // python3, for example, the Netpbm and DICOM files are not made either.
        ready = MakeDng() && MakePnm() && MakeDicom();
    }
    ~Inputs() {
        // The error_code overload reports a failed removal through ec instead of throwing out of
        // the destructor.
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
    std::string Path(const char* name) const { return (dir / name).string(); }

    bool MakeDng() {
        const fs::path script = fs::path(ORV_SOURCE_DIR) / "tests" / "imaging" / "codecs" / "make-dng.py";
        return orv::RunProcess({"/usr/bin/python3", script.string(), Path("photo.dng"), "--width",
                                std::to_string(kWidth), "--height", std::to_string(kHeight), "--preview", "none"}) == 0;
    }
    bool MakePnm() {
        // The header is plain text and one newline ends it, with the samples following directly.
        // The maximum value also sets the sample size: 255 means one byte a sample, 65535 means
        // two.
        std::string p6 = "P6\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n255\n";
        std::string p5 = "P5\n" + std::to_string(kWidth) + " " + std::to_string(kHeight) + "\n65535\n";
        p6.reserve(p6.size() + size_t(kWidth) * kHeight * 3);
        p5.reserve(p5.size() + size_t(kWidth) * kHeight * 2);
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                // The casts keep the low eight bits, so the ramps wrap: x = 40, y = 0 gives 280,
                // stored as 24.
                p6 += char(x * 7 + y), p6 += char(x ^ y), p6 += char(y * 3);
                // The largest sum is 5999 * 11 + 3999 * 5 = 85984, which the mask wraps to 20448.
                const unsigned v = unsigned(x * 11 + y * 5) & 0xFFFF;
                // Netpbm stores two-byte samples with the high byte first, the reverse of the
                // DICOM samples below.
                p5 += char(v >> 8), p5 += char(v & 0xFF);
            }
        return plat::WriteFileAtomically(dir / "photo.ppm", p6) && plat::WriteFileAtomically(dir / "deep.pgm", p5);
    }
    bool MakeDicom() {
        std::string samples;
        samples.reserve(size_t(kFrameSide) * kFrameSide * kFrames * 2);
        for (int f = 0; f < kFrames; ++f)
            for (int y = 0; y < kFrameSide; ++y)
                for (int x = 0; x < kFrameSide; ++x) {
                    // Twelve bits are kept, to agree with the bits stored (12) and high bit (11)
                    // in the dump. The last pixel of the last frame is 1533 + 2555 + 3383 = 7471,
                    // masked to 3375.
                    const unsigned v = unsigned(x * 3 + y * 5 + f * 17) & 0x0FFF;
                    // Low byte first, matching the little-endian transfer syntax that +te asks
                    // dump2dcm for.
                    samples += char(v & 0xFF), samples += char(v >> 8);
                }
        // The text form dump2dcm compiles into a DICOM file. A value starting with = before a name
        // is looked up, and for the OW pixel data it names a file to load, so the 100 MiB of
        // samples stay out of the text.
        const std::string dump =
            "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [1.2.3.4]\n"
            "(0028,0002) US 1\n(0028,0004) CS [MONOCHROME2]\n(0028,0008) IS [" +
            std::to_string(kFrames) + "]\n(0028,0010) US " + std::to_string(kFrameSide) + "\n(0028,0011) US " +
            std::to_string(kFrameSide) +
            "\n(0028,0100) US 16\n(0028,0101) US 12\n(0028,0102) US 11\n(0028,0103) US 0\n"
            "(7fe0,0010) OW =" +
            Path("frames.raw") + "\n";
        // The samples and the dump must both be on disk before dump2dcm starts, because it opens
        // the second and follows it to the first.
        return plat::WriteFileAtomically(dir / "frames.raw", samples) &&
               plat::WriteFileAtomically(dir / "frames.dump", dump) &&
               orv::RunProcess({"/usr/bin/dump2dcm", "+te", Path("frames.dump"), Path("frames.dcm")}) == 0;
    }
};

Inputs& In() {
    static Inputs inputs;
    return inputs;
}

void RunTool(benchmark::State& state, const std::vector<std::string>& argv) {
    orv::bench::RunReference(state, In().ready, argv);
}
// Does not look at ready: a missing input shows up as "read failed" from the untimed first read in
// ReadFileBytes.
void ReadBytes(benchmark::State& state, const char* name) { orv::bench::ReadFileBytes(state, In().Path(name)); }

// ---- camera raw: the default settings (camera white balance and matrix, AHD, clip) ----

void DngOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    for (auto _ : state) {
        auto image = img::RawDecoder().DecodeImage(fs::path(In().Path("photo.dng")));
        if (!image) state.SkipWithError("decode failed");
        // Taking the pointer keeps the compiler from dropping the decode as unused.
        benchmark::DoNotOptimize(image.get());
    }
}
void DngEmu(benchmark::State& state) {
    // -w takes the camera white balance, +M the embedded matrix, -q 3 is AHD and -H 0 clips; -Z -
    // sends the picture to standard output, which RunReference discards.
    RunTool(state, {"/usr/bin/dcraw_emu", "-w", "+M", "-q", "3", "-H", "0", "-Z", "-", In().Path("photo.dng")});
}

// ---- DICOM: every frame ----

void DicomOurs(benchmark::State& state) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    for (auto _ : state) {
        auto image = img::ReadDicomFile(In().Path("frames.dcm"), nullptr, {});
        if (!image) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.get());
    }
}
void DicomTool(benchmark::State& state) {
    // +Fa converts every frame, +Wm windows each by its minimum and maximum, and +op writes binary
    // PNM. The last argument is a base name for the frame files, so the tool's time includes
    // writing them into the scratch directory.
    RunTool(state, {"/usr/bin/dcm2pnm", "+Fa", "+Wm", "+op", In().Path("frames.dcm"), In().Path("frame")});
}
void DicomBytes(benchmark::State& state) { ReadBytes(state, "frames.dcm"); }

// ---- Netpbm ----

void Pnm(benchmark::State& state, const char* name) {
    if (!In().ready) return state.SkipWithError("the inputs could not be prepared");
    for (auto _ : state) {
        auto image = img::ReadPnmFile(In().Path(name), nullptr, {});
        if (!image) state.SkipWithError("decode failed");
        benchmark::DoNotOptimize(image.get());
    }
}
void P6Ours(benchmark::State& state) { Pnm(state, "photo.ppm"); }
void P5Ours(benchmark::State& state) { Pnm(state, "deep.pgm"); }
void P6Tool(benchmark::State& state) { RunTool(state, {"/usr/bin/pamtopnm", In().Path("photo.ppm")}); }
void P5Tool(benchmark::State& state) { RunTool(state, {"/usr/bin/pamtopnm", In().Path("deep.pgm")}); }
void P6Bytes(benchmark::State& state) { ReadBytes(state, "photo.ppm"); }
void P5Bytes(benchmark::State& state) { ReadBytes(state, "deep.pgm"); }

}  // namespace

ORV_BENCH_PAIR(DngRead_24MP_vs_dcraw_emu, DngOurs, DngEmu);
ORV_BENCH_PAIR(DicomRead_200x512x512_16bit_vs_dcm2pnm, DicomOurs, DicomTool);
ORV_BENCH_PAIR(DicomRead_200x512x512_16bit_vs_reading_the_file, DicomOurs, DicomBytes);
ORV_BENCH_PAIR(PnmP6Read_24MP_vs_pamtopnm, P6Ours, P6Tool);
ORV_BENCH_PAIR(PnmP6Read_24MP_vs_reading_the_file, P6Ours, P6Bytes);
ORV_BENCH_PAIR(PnmP5Read_24MP_16bit_vs_pamtopnm, P5Ours, P5Tool);
ORV_BENCH_PAIR(PnmP5Read_24MP_16bit_vs_reading_the_file, P5Ours, P5Bytes);
