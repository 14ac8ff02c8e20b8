// The hex viewer's byte model beside the tools a user would reach for:
//  - the first screen and the last screen (Ctrl+End) of a 10 GiB sparse file, beside xxd -s -64;
//  - an 8-byte pattern near the end of 1 GiB of random bytes, beside grep -obUaF and grep -obUaP;
//  - 64 MiB formatted as view lines, beside xxd -u -g1;
//  - saving 1 GiB with 1,000 scattered edits, beside cp --reflink=never plus sync.
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <random>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "docviewers/HexByteModel.h"
#include "docviewers/HexLayout.h"

namespace fs = std::filesystem;
using namespace orv::docviewers;

namespace {

fs::path MakeFile(const std::string& name, const std::vector<std::string>& argv) {
    fs::path p = orv::ProgramTempFolder() / name;
    if (!fs::exists(p)) orv::RunProcess(argv);
    return p;
}

const fs::path& Sparse10G() {
    static fs::path p = [] {
        fs::path f = orv::ProgramTempFolder() / "hex-sparse-10g";
        orv::RunProcess({"/usr/bin/truncate", "-s", "10G", f.string()});
        return f;
    }();
    return p;
}

const fs::path& Random1G() {
    static fs::path p = [] {
        fs::path f = orv::ProgramTempFolder() / "hex-random-1g";
        orv::RunProcess({"/bin/sh", "-c", "/usr/bin/head -c 1G /dev/urandom > " + f.string()});
        // The pattern 8 bytes that random data is unlikely to hold elsewhere, 4 KiB before the end.
        FILE* out = std::fopen(f.c_str(), "r+b");
        if (out) {
            std::fseek(out, (1L << 30) - 4096, SEEK_SET);
            std::fwrite("Q7#zX!p0", 1, 8, out);
            std::fclose(out);
        }
        return f;
    }();
    return p;
}

const fs::path& Random64M() {
    static fs::path p = MakeFile("hex-random-64m", {"/bin/sh", "-c",
                                                    "/usr/bin/head -c 64M /dev/urandom > " +
                                                        (orv::ProgramTempFolder() / "hex-random-64m").string()});
    return p;
}

// One screen of 60 lines, formatted as the view paints them.
size_t PaintScreen(HexPieceTable& t, uint64_t firstLine) {
    size_t chars = 0;
    const int digits = AddressDigits(t.Length());
    for (int row = 0; row < 60; ++row) {
        uint8_t b[16];
        const uint64_t off = (firstLine + static_cast<uint64_t>(row)) * 16;
        const size_t n = t.GetBytes(off, b, 16);
        HexLineText l = FormatHexLine(off, b, n, digits);
        chars += l.hex.size() + l.chars.size();
    }
    return chars;
}

void TailPaintOurs(benchmark::State& state) {
    for (auto _ : state) {
        // Opening included: a new document each time, its first paint, then Ctrl+End and a paint.
        HexPieceTable t(HexByteSource::Open(Sparse10G()));
        benchmark::DoNotOptimize(PaintScreen(t, 0));
        HexViewState s;
        HandleHexKey(s, HexKey::CtrlEnd, false, t.Length(), 60);
        benchmark::DoNotOptimize(PaintScreen(t, s.firstLine));
    }
}

void TailPaintXxd(benchmark::State& state) {
    for (auto _ : state) {
        auto out = orv::RunProcessCapture({"/usr/bin/xxd", "-s", "-64", Sparse10G().string()});
        benchmark::DoNotOptimize(out);
    }
}

const std::vector<uint8_t> kPattern = {'Q', '7', '#', 'z', 'X', '!', 'p', '0'};

void FindOurs(benchmark::State& state) {
    HexPieceTable t(HexByteSource::Open(Random1G()));
    int64_t hit = -1;
    for (auto _ : state) benchmark::DoNotOptimize(hit = FindInPieces(t, kPattern, 0));
    state.counters["hit"] = static_cast<double>(hit);
}

void FindGrep(benchmark::State& state, const char* mode) {
    for (auto _ : state) {
        auto out = orv::RunProcessCapture(
            {"/usr/bin/env", "LC_ALL=C", "/usr/bin/grep", mode, "Q7#zX!p0", Random1G().string()});
        benchmark::DoNotOptimize(out);
    }
}
void FindGrepF(benchmark::State& state) { FindGrep(state, "-obUaF"); }
void FindGrepP(benchmark::State& state) { FindGrep(state, "-obUaP"); }

void FormatOurs(benchmark::State& state) {
    HexPieceTable t(HexByteSource::Open(Random64M()));
    std::vector<uint8_t> buf(1 << 20);
    // Into one output buffer, as a writer of the whole dump would, written out in 1 MiB pieces.
    constexpr size_t kPiece = 1u << 20;
    std::vector<char> out(kPiece + 2 * kHexLineCapacity);
    for (auto _ : state) {
        size_t used = 0;
        for (uint64_t off = 0; off < t.Length(); off += buf.size()) {
            const size_t n = t.GetBytesDirect(off, buf.data(), buf.size());
            for (size_t i = 0; i < n; i += 16) {
                used += FormatHexLineTo(out.data() + used, off + i, buf.data() + i, std::min<size_t>(16, n - i), 8);
                out[used++] = '\n';
                if (used > kPiece) {
                    benchmark::DoNotOptimize(out.data());
                    used = 0;
                }
            }
        }
        benchmark::DoNotOptimize(used);
    }
}

void FormatXxd(benchmark::State& state) {
    for (auto _ : state)
        orv::RunProcess({"/bin/sh", "-c", "/usr/bin/xxd -u -g1 " + Random64M().string() + " > /dev/null"});
}

void SaveOurs(benchmark::State& state) {
    const fs::path out = orv::ProgramTempFolder() / "hex-save-out";
    for (auto _ : state) {
        HexPieceTable t(HexByteSource::Open(Random1G()));
        std::mt19937_64 rng(1);
        for (int i = 0; i < 1000; ++i) {
            const uint64_t at = rng() % t.Length();
            const uint8_t b = static_cast<uint8_t>(rng());
            t.Overwrite(at, &b, 1);
        }
        benchmark::DoNotOptimize(SaveHexPieces(t, out).ok);
        ::sync();
    }
    fs::remove(out);
}

void SaveCp(benchmark::State& state) {
    const fs::path out = orv::ProgramTempFolder() / "hex-save-cp";
    for (auto _ : state) {
        orv::RunProcess({"/bin/cp", "--reflink=never", Random1G().string(), out.string()});
        ::sync();
    }
    fs::remove(out);
}

}  // namespace

ORV_BENCH_PAIR(HexTailPaint10GiB, TailPaintOurs, TailPaintXxd);
ORV_BENCH_PAIR(HexFindGrepF1GiB, FindOurs, FindGrepF);
ORV_BENCH_PAIR(HexFindGrepP1GiB, FindOurs, FindGrepP);
ORV_BENCH_PAIR(HexFormatXxd64MiB, FormatOurs, FormatXxd);
ORV_BENCH_PAIR(HexSave1GiB1000Edits, SaveOurs, SaveCp);
