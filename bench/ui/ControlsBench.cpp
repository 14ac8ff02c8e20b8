// The controls' cores beside references on the same data: completion of a typed prefix among
// 100,000 history entries beside grep (the whole run of the program), sanitizing a 1 MiB paste
// beside tr, and a drop in a 100,000-row list beside a std::rotate of the rows.
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "ui/core/AutoComplete.h"
#include "ui/core/DragReorder.h"
#include "ui/core/TemplateText.h"

namespace {

namespace fs = std::filesystem;

// The process id in the name keeps two runs at once from writing over each other's inputs. The
// static makes the folder on the first call, and both input files are written into it.
const fs::path& Scratch() {
    static const fs::path dir = [] {
        fs::path d = fs::temp_directory_path() / ("orv-ui-bench-" + std::to_string(::getpid()));
        fs::create_directories(d);
        return d;
    }();
    return dir;
}

// One loop fills the vector and history.txt, so both sides search the same rows in the same order.
// Entry 13 is "folder13/photo_2944", as 13 * 7919 % 100003 = 2944. The names are ASCII, so copying
// char by char gives valid UTF-32.
std::vector<std::u32string>& History() {
    static std::vector<std::u32string> entries = [] {
        std::vector<std::u32string> e;
        std::ofstream out(Scratch() / "history.txt");
        for (int i = 0; i < 100000; ++i) {
            std::string s = "folder" + std::to_string(i) + "/photo_" + std::to_string(i * 7919 % 100003);
            out << s << '\n';
            e.emplace_back(s.begin(), s.end());
        }
        return e;
    }();
    return entries;
}

// The last entry's prefix: every entry before it is compared.
constexpr const char* kPrefix = "FOLDER99999/";

// Both 12s are the length of kPrefix and must change with it.
void CompleteOurs(benchmark::State& state) {
    auto& entries = History();
    std::string p = kPrefix;
    std::u32string typed(p.begin(), p.end());
    for (auto _ : state) benchmark::DoNotOptimize(orv::ui::AutoCompleteStep(entries, typed, 12, 12, true));
}

void CompleteGrep(benchmark::State& state) {
    // Called for its side effect: history.txt must be written before grep runs.
    History();
    orv::SpawnOptions quiet;
    quiet.nullStdio = true;
    // The entries are in small letters and the prefix in capitals, hence -i. Only the last line
    // matches, so -m1 still reads the whole file.
    std::vector<std::string> argv = {"/usr/bin/grep", "-m1", "-i", std::string("^") + kPrefix,
                                     (Scratch() / "history.txt").string()};
    for (auto _ : state) benchmark::DoNotOptimize(orv::RunProcess(argv, quiet));
}

const std::string& Paste() {
    static const std::string text = [] {
        std::string t;
        const char* words[] = {"Ferien:", "2024|", "<Tag>", "\"a\";", "b/c", "Фото", "*", "\t"};
        for (size_t i = 0; t.size() < (1u << 20); ++i) t += words[i % 8];
        // The temporary stream closes at the end of this statement, so the file is complete before
        // tr opens it.
        std::ofstream(Scratch() / "paste.txt") << t;
        return t;
    }();
    return text;
}

void SanitizeOurs(benchmark::State& state) {
    const std::string& text = Paste();
    for (auto _ : state) benchmark::DoNotOptimize(orv::ui::SanitizeTemplatePaste(text));
}

void SanitizeTr(benchmark::State& state) {
    Paste();
    // The single quotes keep the shell from expanding $$ to its process id. The sets pair up one
    // to one: eight characters, with \t read by tr as a tab, and eight dollar signs.
    std::string cmd = "/usr/bin/tr '\"/:;<>|\\t' '$$$$$$$$' < '" + (Scratch() / "paste.txt").string() + "' > /dev/null";
    for (auto _ : state) benchmark::DoNotOptimize(orv::RunProcess({"/bin/sh", "-c", cmd}));
}

std::vector<std::string> Rows() {
    std::vector<std::string> rows;
    for (int i = 0; i < 100000; ++i) rows.push_back("IMG_" + std::to_string(i) + ".jpg");
    return rows;
}

// The rows are built once and each round works on the order the last one left; the list keeps its
// length, so the rounds stay comparable.
void DropOurs(benchmark::State& state) {
    auto rows = Rows();
    for (auto _ : state) {
        orv::ui::MoveDroppedRow(rows, 10, 99990);
        benchmark::DoNotOptimize(rows.data());
    }
}

void DropRotate(benchmark::State& state) {
    auto rows = Rows();
    for (auto _ : state) {
        // Rotating [10, 99991) left by one puts row 10 at 99990 and moves rows 11 to 99990 up by
        // one.
        std::rotate(rows.begin() + 10, rows.begin() + 11, rows.begin() + 99991);
        benchmark::DoNotOptimize(rows.data());
    }
}

}  // namespace

ORV_BENCH_PAIR(UiCompletion100k, CompleteOurs, CompleteGrep);
ORV_BENCH_PAIR(UiTemplatePaste1MiB, SanitizeOurs, SanitizeTr);
ORV_BENCH_PAIR(UiDropIn100kRows, DropOurs, DropRotate);
