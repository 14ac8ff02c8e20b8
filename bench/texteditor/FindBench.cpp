// The editor's find engine beside its peers, on about 100 MB of real C headers in one buffer.
// Every hit is counted by repeated forward searches (each from the end of the last hit):
//  - plain text with case, without case, whole words: beside grep -F -o (-i, -w) and rg -F -o;
//  - a regular expression that PCRE2 can run too: beside pcre2grep -o and libpcre2-8 in process
//    (interpreter and JIT) over the same lines;
//  - a catastrophic pattern on a 40-byte line: our step budget beside PCRE2's match limit.
// Counters: hits (equal on both sides when the engines agree) and MB/s.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

// Has to come before the include: pcre2.h uses it to map generic names such as pcre2_compile to
// the functions of the 8-bit library.
#define PCRE2_CODE_UNIT_WIDTH 8
#include <pcre2.h>

#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/find/TextSearch.h"

namespace fs = std::filesystem;

namespace {

// The lambda runs once, on the first call, so the file is built a single time and every engine
// searches the same bytes.
const fs::path& HeaderText() {
    static fs::path p = [] {
        fs::path file = orv::ProgramTempFolder() / "bench-headers-100mb.h";
        std::vector<fs::path> headers;
        for (auto& e : fs::recursive_directory_iterator("/usr/include", fs::directory_options::skip_permission_denied))
            if (e.is_regular_file() && e.path().extension() == ".h") headers.push_back(e.path());
        // Directory iteration has no guaranteed order; sorting makes the text the same from run to
        // run as long as the installed headers are.
        std::sort(headers.begin(), headers.end());
        std::string text;
        // One MiB more than the target, because headers are appended whole and the last one may
        // overshoot 100 MiB. The spare room avoids a reallocation near the end unless that
        // overshoot is larger than 1 MiB.
        text.reserve(101u << 20);
        // Round after round over the headers until the text reaches 100 MB.
        while (text.size() < (100u << 20) && !headers.empty()) {
            for (const fs::path& h : headers) {
                FILE* f = std::fopen(h.c_str(), "rb");
                if (!f) continue;
                char buf[65536];
                size_t n;
                while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
                std::fclose(f);
                if (text.size() >= (100u << 20)) break;
            }
        }
        FILE* out = std::fopen(file.c_str(), "wb");
        if (out) {
            std::fwrite(text.data(), 1, text.size(), out);
            std::fclose(out);
        }
        return file;
    }();
    return p;
}

// Loads the text once, for both our search and the in-process PCRE2 runs. The buffer is not freed,
// so the reference stays valid until the process ends.
const orv::CCrystalTextBuffer& HeaderBuffer() {
    static orv::CCrystalTextBuffer* b = [] {
        auto* buffer = new orv::CCrystalTextBuffer;
        buffer->ReadTextFile(HeaderText().string());
        return buffer;
    }();
    return *b;
}

// Counts hits that do not overlap by starting each search where the last hit ended. The same
// SearchState goes into every call, and the length of the hit is read from it. Any result other
// than Found ends the count, running out of steps included, so a lower count than the peer's can
// also mean a search that was cut short.
int64_t CountOurHits(const orv::SearchLineSource& lines, const std::string& find, uint32_t flags) {
    orv::SearchState state;
    orv::TextPos pos{0, 0}, hit;
    int64_t count = 0;
    while (orv::SearchText(lines, state, find, pos, flags, false, hit) == orv::SearchResult::Found) {
        ++count;
        // An empty match counts as one character long, otherwise the next search would start at
        // the same place and find it again forever.
        int length = state.lastMatchLength > 0 ? state.lastMatchLength : 1;
        pos = orv::HitEndPosition(lines, hit, length);
    }
    return count;
}

// Call it after the timing loop, when state.iterations() covers the whole run. All sides use the
// size of the same file, so their rates can be compared directly.
void Finish(benchmark::State& state, int64_t hits) {
    state.counters["hits"] = double(hits);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(fs::file_size(HeaderText())));
}

void RunOurs(benchmark::State& state, const std::string& find, uint32_t flags) {
    // Calling HeaderBuffer here keeps the loading of the file out of the timed loop.
    orv::BufferLineSource lines(HeaderBuffer());
    int64_t hits = 0;
    for (auto _ : state) hits = CountOurHits(lines, find, flags);
    Finish(state, hits);
}

// argv is taken by value because the file path is appended to it; callers end their options with
// "--" so that the path is read as an operand. The first entry must be a full path, since it is
// checked as a file before anything is run.
void RunTool(benchmark::State& state, std::vector<std::string> argv) {
    if (!fs::exists(argv[0])) {
        state.SkipWithError((argv[0] + " missing").c_str());
        return;
    }
    argv.push_back(HeaderText().string());
    int64_t hits = 0;
    for (auto _ : state) {
        std::optional<std::string> out = orv::RunProcessCapture(argv, nullptr, size_t(1) << 30);
        // With -o these tools print each match on its own line, so two hits in one source line
        // give two newlines. A capture that yields no output object is reported as -1 hits; the
        // exit code is not asked for.
        hits = out ? std::count(out->begin(), out->end(), '\n') : -1;
    }
    Finish(state, hits);
}

// Every hit of a PCRE2 pattern over the buffer's lines, as our search counts them.
void RunPcre2(benchmark::State& state, const std::string& pattern, bool jit) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    // Each buffer line is a subject of its own. DOLLAR_ENDONLY makes $ match just at the very end
    // of the subject, and DOTALL lets the dot match any character, newlines included.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_DOTALL | PCRE2_DOLLAR_ENDONLY, &error, &offset, nullptr);
    // pcre2_jit_match needs a pattern that has been through pcre2_jit_compile, so a failure there
    // skips the benchmark instead of falling back to the interpreter.
    if (!code || (jit && pcre2_jit_compile(code, PCRE2_JIT_COMPLETE) != 0)) {
        state.SkipWithError("pcre2 compile failed");
        if (code) pcre2_code_free(code);
        return;
    }
    // Sized for the pattern's capture groups and reused for every match, so no allocation for it
    // falls into the timed loop.
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const orv::CCrystalTextBuffer& b = HeaderBuffer();
    int64_t hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (int l = 0; l < b.QueryLineCount(); ++l) {
            auto subject = reinterpret_cast<PCRE2_SPTR>(b.QueryLineText(l));
            PCRE2_SIZE len = PCRE2_SIZE(b.QueryLineLength(l));
            // On "size_t x, off_t" the first match covers 0 to 6, the next search starts at 6 and
            // finds 10 to 15, and the one from 15 finds nothing and ends the line. The bound
            // includes len because a pattern may match empty at the end of a line.
            for (PCRE2_SIZE s = 0; s <= len;) {
                int rc = jit ? pcre2_jit_match(code, subject, len, s, 0, md, nullptr)
                             : pcre2_match(code, subject, len, s, 0, md, nullptr);
                // A negative code is either no match or an error; both move on to the next line.
                if (rc < 0) break;
                PCRE2_SIZE* ov = pcre2_get_ovector_pointer(md);
                ++hits;
                // After an empty match the start moves one past it, the same rule that
                // CountOurHits applies with its minimum length of 1.
                s = ov[1] > ov[0] ? ov[1] : ov[0] + 1;
            }
        }
    }
    pcre2_match_data_free(md);
    pcre2_code_free(code);
    Finish(state, hits);
}

// One string per engine, as their syntax may differ; both must describe the same matches or the
// hit counters cannot be compared.
const std::string kOurRegexp = "[a-z_]+_t";
const std::string kPcreRegexp = "[a-z_]+_t";

void PlainOurs(benchmark::State& s) { RunOurs(s, "struct", orv::SEARCH_MATCH_CASE); }
void PlainGrep(benchmark::State& s) { RunTool(s, {"/usr/bin/grep", "-F", "-o", "-e", "struct", "--"}); }
// The --no-config option keeps a user's ripgrep settings from changing the result.
void PlainRg(benchmark::State& s) { RunTool(s, {"/usr/bin/rg", "-F", "-o", "--no-config", "-e", "struct", "--"}); }
// Leaving out SEARCH_MATCH_CASE is what makes the search ignore case, as -i does for grep.
void NoCaseOurs(benchmark::State& s) { RunOurs(s, "define", 0); }
void NoCaseGrep(benchmark::State& s) { RunTool(s, {"/usr/bin/grep", "-F", "-o", "-i", "-e", "define", "--"}); }
void WordOurs(benchmark::State& s) { RunOurs(s, "int", orv::SEARCH_MATCH_CASE | orv::SEARCH_WHOLE_WORD); }
void WordGrep(benchmark::State& s) { RunTool(s, {"/usr/bin/grep", "-F", "-o", "-w", "-e", "int", "--"}); }
void RegexpOurs(benchmark::State& s) { RunOurs(s, kOurRegexp, orv::SEARCH_REGEXP | orv::SEARCH_MATCH_CASE); }
void RegexpPcre2grep(benchmark::State& s) { RunTool(s, {"/usr/bin/pcre2grep", "-o", "-e", kPcreRegexp, "--"}); }
void RegexpPcre2(benchmark::State& s) { RunPcre2(s, kPcreRegexp, false); }
void RegexpPcre2Jit(benchmark::State& s) { RunPcre2(s, kPcreRegexp, true); }

// Forty times "a" and no "b", so "(a+)+b" cannot match. The nested repeats can divide the whole
// run into groups in 2^39 ways, about 5.5 * 10^11, and a backtracking engine would try them before
// giving up.
const std::string& CatastrophicLine() {
    static const std::string line(40, 'a');
    return line;
}

void CatastrophicOurs(benchmark::State& state) {
    orv::CCrystalTextBuffer b;
    b.StartEmpty();
    int el, ec;
    b.RawInsertText(nullptr, 0, 0, CatastrophicLine(), el, ec);
    orv::BufferLineSource lines(b);
    for (auto _ : state) {
        // A new state for each iteration, so that nothing from the previous search can shorten
        // this one.
        orv::SearchState st;
        orv::TextPos hit;
        // The time means something only if the search really stopped on its budget, so any other
        // result marks the benchmark as failed.
        if (orv::SearchText(lines, st, "(a+)+b", {0, 0}, orv::SEARCH_REGEXP, false, hit) !=
            orv::SearchResult::OutOfSteps)
            state.SkipWithError("the budget did not end the search");
    }
}

void CatastrophicPcre2(benchmark::State& state) {
    int error = 0;
    PCRE2_SIZE offset = 0;
    const std::string pattern = "(a+)+b";
    // No start-up optimizations: PCRE2 would otherwise see that "b" is missing and not try at all.
    pcre2_code* code = pcre2_compile(reinterpret_cast<PCRE2_SPTR>(pattern.data()), pattern.size(),
                                     PCRE2_NO_START_OPTIMIZE, &error, &offset, nullptr);
    pcre2_match_data* md = pcre2_match_data_create_from_pattern(code, nullptr);
    const std::string& line = CatastrophicLine();
    for (auto _ : state) {
        // No match context is passed, so the library's default match limit applies. The pattern is
        // not JIT-compiled, so this measures the interpreter.
        int rc = pcre2_match(code, reinterpret_cast<PCRE2_SPTR>(line.data()), line.size(), 0, 0, md, nullptr);
        if (rc != PCRE2_ERROR_MATCHLIMIT) state.SkipWithError("pcre2 did not reach its match limit");
    }
    pcre2_match_data_free(md);
    pcre2_code_free(code);
}

}  // namespace

// Our side is registered again with each peer, so PlainOurs runs in two pairs and RegexpOurs in
// three.
ORV_BENCH_PAIR(FindPlainGrep100MB, PlainOurs, PlainGrep);
ORV_BENCH_PAIR(FindPlainRipgrep100MB, PlainOurs, PlainRg);
ORV_BENCH_PAIR(FindNoCaseGrep100MB, NoCaseOurs, NoCaseGrep);
ORV_BENCH_PAIR(FindWholeWordGrep100MB, WordOurs, WordGrep);
ORV_BENCH_PAIR(FindRegexpPcre2grep100MB, RegexpOurs, RegexpPcre2grep);
ORV_BENCH_PAIR(FindRegexpPcre2Interp100MB, RegexpOurs, RegexpPcre2);
ORV_BENCH_PAIR(FindRegexpPcre2Jit100MB, RegexpOurs, RegexpPcre2Jit);
ORV_BENCH_PAIR(FindCatastrophic, CatastrophicOurs, CatastrophicPcre2);
