// The text editor core beside its floors and peers:
//  - loading and saving a 100 MB, 2-million-line file beside wc -l and a plain copy (the I/O floor),
//    and each half alone (the save beside a copy that flushes to disk, as the save does);
//  - colouring every line of a large C source beside pygmentize (null formatter);
//  - 100,000 single-character inserts and their undos beside plain string inserts without undo.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <filesystem>
#include <string>
#include <vector>

#include <unistd.h>

#include "bench/SideBySide.h"
#include "bench/texteditor/BenchTexts.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/parsers/SyntaxParser.h"

namespace fs = std::filesystem;

namespace {

void WriteBytes(const fs::path& p, const std::string& bytes) {
    FILE* f = std::fopen(p.c_str(), "wb");
    if (!f) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    // On disk before any side is timed: neither side competes with its write-back.
    std::fflush(f);
    ::fsync(::fileno(f));
    std::fclose(f);
}

const fs::path& BigTextFile() {
    static fs::path p = [] {
        fs::path file = orv::ProgramTempFolder() / "bench-100mb.txt";
        std::string text;
        text.reserve(105u << 20);
        const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon "};
        for (int line = 0; line < 2'000'000; ++line) {
            for (int w = 0; w < 9; ++w) text += words[(line + w) % 5];
            text += line % 7 == 0 ? "\r\n" : "\r\n";
        }
        WriteBytes(file, text);
        return file;
    }();
    return p;
}

const fs::path& BigCSource() {
    static fs::path p = [] {
        fs::path file = orv::ProgramTempFolder() / "bench-source.c";
        const std::string text = orv::bench::SystemHeadersText(2u << 20);
        WriteBytes(file, text);
        return file;
    }();
    return p;
}

// Each side does one round before the timed ones, so that both start warm (the input read, the
// output file there to be replaced). A single round of either side moves by a factor of two on a
// busy machine (the first touch of fresh memory, the disk): each timed run is kRounds rounds, so
// that even a short run takes the mean of several.
constexpr int kRounds = 4;

void LoadSaveOurs(benchmark::State& state) {
    const fs::path& in = BigTextFile();
    fs::path out = orv::ProgramTempFolder() / "bench-out.txt";
    const auto round = [&] {
        orv::CCrystalTextBuffer b;
        if (!b.ReadTextFile(in.string()) || !b.WriteTextFile(out.string())) state.SkipWithError("load/save failed");
    };
    round();
    for (auto _ : state)
        for (int i = 0; i < kRounds; ++i) round();
    state.SetBytesProcessed(int64_t(state.iterations()) * kRounds * int64_t(fs::file_size(in)) * 2);
}

void LoadSaveFloor(benchmark::State& state) {
    const fs::path& in = BigTextFile();
    fs::path out = orv::ProgramTempFolder() / "bench-out-cat.txt";
    const auto round = [&] {
        // wc -l reads and counts the lines; dd copies the file as cat would: one read, one write,
        // then flushes it to disk, as the editor's save does before the new file replaces the old.
        orv::RunProcess({"/usr/bin/wc", "-l", in.string()}, {.nullStdio = true});
        orv::RunProcess(
            {"/usr/bin/dd", "if=" + in.string(), "of=" + out.string(), "bs=1M", "conv=fsync", "status=none"});
    };
    round();
    for (auto _ : state)
        for (int i = 0; i < kRounds; ++i) round();
    state.SetBytesProcessed(int64_t(state.iterations()) * kRounds * int64_t(fs::file_size(in)) * 2);
}

std::map<long, fs::path>& MadeTextFiles() {
    static std::map<long, fs::path> made;
    return made;
}

// The two halves apart. The save flushes the new file to disk before it replaces the old one, so
// its floor is a copy that flushes too (dd conv=fsync).
void SaveOurs(benchmark::State& state) {
    orv::CCrystalTextBuffer b;
    if (!b.ReadTextFile(BigTextFile().string())) state.SkipWithError("load failed");
    fs::path out = orv::ProgramTempFolder() / "bench-out.txt";
    for (auto _ : state)
        if (!b.WriteTextFile(out.string())) state.SkipWithError("save failed");
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(BigTextFile())));
}

void SaveDdSync(benchmark::State& state) {
    const fs::path& in = BigTextFile();
    fs::path out = orv::ProgramTempFolder() / "bench-out-dd.txt";
    for (auto _ : state)
        orv::RunProcess(
            {"/usr/bin/dd", "if=" + in.string(), "of=" + out.string(), "bs=1M", "conv=fsync", "status=none"});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(in)));
}

// The file is made before the timed runs on both sides.
void LoadOurs(benchmark::State& state) {
    const std::string in = BigTextFile().string();
    for (auto _ : state) {
        orv::CCrystalTextBuffer b;
        if (!b.ReadTextFile(in)) state.SkipWithError("load failed");
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(in)));
}

void LoadWc(benchmark::State& state) {
    const std::string in = BigTextFile().string();
    for (auto _ : state) orv::RunProcess({"/usr/bin/wc", "-l", in}, {.nullStdio = true});
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(in)));
}

// Text of `mb` megabytes in lines as BigTextFile's, made once per size (again after ForgetTextFile).
const fs::path& TextFileOf(long mb) {
    std::map<long, fs::path>& made = MadeTextFiles();
    auto it = made.find(mb);
    if (it != made.end()) return it->second;
    const fs::path file = orv::ProgramTempFolder() / ("bench-" + std::to_string(mb) + "mb.txt");
    FILE* f = std::fopen(file.c_str(), "wb");
    if (!f) ORV_BENCH_FAIL();
    const char* words[] = {"alpha ", "beta ", "gamma ", "delta ", "epsilon "};
    std::string chunk;
    const size_t target = size_t(mb) << 20;
    for (size_t written = 0, line = 0; written < target; written += chunk.size()) {
        chunk.clear();
        for (int l = 0; l < 1000; ++l, ++line) {
            for (size_t w = 0; w < 9; ++w) chunk += words[(line + w) % 5];
            chunk += "\r\n";
        }
        std::fwrite(chunk.data(), 1, chunk.size(), f);
    }
    std::fclose(f);
    return made.emplace(mb, file).first->second;
}

// The load alone of 10, 100 and 1,000 MB: the cost per MB (per_entry_us), which should not grow
// with the file.
void LoadGrowth(benchmark::State& state) {
    const long mb = state.range(0);
    const fs::path& in = TextFileOf(mb);
    const auto start = std::chrono::steady_clock::now();
    for (auto _ : state) {
        orv::CCrystalTextBuffer b;
        if (!b.ReadTextFile(in.string())) state.SkipWithError("load failed");
    }
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    state.counters["per_entry_us"] = spent.count() / (double(mb) * double(state.iterations()));
    // The benchmark may be run again with more iterations: the file is made again then.
    fs::remove(in);
    MadeTextFiles().erase(mb);
}

void ColorCOurs(benchmark::State& state) {
    orv::CCrystalTextBuffer b;
    b.ReadTextFile(BigCSource().string());
    std::vector<orv::ColorBlock> blocks;
    for (auto _ : state) {
        orv::ParseState s = 0;
        for (int l = 0; l < b.QueryLineCount(); ++l)
            s = orv::ParseLineToBlocks(orv::ColorizeLineC, s, b.QueryLineText(l), b.QueryLineLength(l), blocks);
        benchmark::DoNotOptimize(s);
    }
    state.counters["lines/s"] =
        benchmark::Counter(double(b.QueryLineCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void ColorCPygments(benchmark::State& state) {
    const fs::path& src = BigCSource();
    if (!fs::exists("/usr/bin/pygmentize")) {
        state.SkipWithError("/usr/bin/pygmentize missing");
        return;
    }
    for (auto _ : state)
        orv::RunProcess({"/usr/bin/pygmentize", "-l", "c", "-f", "null", "-o", "/dev/null", src.string()});
    orv::CCrystalTextBuffer b;
    b.ReadTextFile(src.string());
    state.counters["lines/s"] =
        benchmark::Counter(double(b.QueryLineCount()) * double(state.iterations()), benchmark::Counter::kIsRate);
}

void InsertUndoOurs(benchmark::State& state) {
    for (auto _ : state) {
        orv::CCrystalTextBuffer b;
        b.StartEmpty();
        int el, ec;
        for (int i = 0; i < 100000; ++i) {
            b.InsertTextAt(nullptr, 0, b.QueryLineLength(0) % 200, "x", el, ec, orv::UNDO_TYPING);
            if (i % 200 == 199) b.InsertTextAt(nullptr, 0, 0, "\r\n", el, ec, orv::UNDO_TYPING);
        }
        orv::TextPos caret;
        while (b.HasUndo()) b.UndoLastGroup(caret);
        benchmark::DoNotOptimize(b.QueryLineCount());
    }
}

void InsertUndoPlainStrings(benchmark::State& state) {
    for (auto _ : state) {
        std::vector<std::string> lines(1);
        std::vector<std::pair<int, int>> log;
        for (int i = 0; i < 100000; ++i) {
            std::string& l = lines[0];
            int at = int(l.size() % 200);
            l.insert(size_t(at), 1, 'x');
            log.emplace_back(0, at);
            if (i % 200 == 199) lines.insert(lines.begin(), std::string());
        }
        benchmark::DoNotOptimize(lines.size());
    }
}

}  // namespace

ORV_BENCH_PAIR(TextLoadSave100MB, LoadSaveOurs, LoadSaveFloor);
ORV_BENCH_PAIR(TextLoad100MB, LoadOurs, LoadWc);
ORV_BENCH_PAIR(TextSave100MB, SaveOurs, SaveDdSync);
BENCHMARK(LoadGrowth)->Name("PerMBTextLoad")->Arg(10)->Arg(100)->Arg(1000)->Unit(benchmark::kMillisecond);
ORV_BENCH_PAIR(ColorizeCSource, ColorCOurs, ColorCPygments);
ORV_BENCH_PAIR(InsertAndUndo100k, InsertUndoOurs, InsertUndoPlainStrings);
