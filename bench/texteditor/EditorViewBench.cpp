// The editor view model with word wrap at 80 columns over a 1,000,000-line file of real source
// (the system's C headers, repeated), beside:
//  - the first full wrap pass: `fold -s -w 80 FILE`, its lines counted (the one-pass floor);
//  - keystrokes (Down, page moves, keeping random lines visible, Enter mid-file): the same view
//    answering its row queries by walking every line's cached row count, as a plain array
//    (LinearWalkView below, the reference);
//  - the same keystrokes over 1,000 lines, to compare the cost per keystroke at both sizes;
//  - the display list of a 60-row screen of C source beside parsing those 60 lines alone.
// Report: the time per operation is the benchmark time divided by the operations in the name.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "bench/texteditor/BenchTexts.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "texteditor/TextBuffer.h"
#include "texteditor/parsers/SyntaxParser.h"
#include "texteditor/view/CrystalTextView.h"

namespace fs = std::filesystem;
using namespace orv;

namespace {

using NullOwner = bench::NullViewOwner;

// The reference: row queries as walks over every line's row count, kept in step with edits.
class LinearWalkView : public CCrystalTextView {
public:
    using CCrystalTextView::CCrystalTextView;
    // One entry per buffer line, holding how many screen rows that line wraps to. Snapshot fills
    // it, OnBufferChanged keeps it in step with edits, and the three row queries read it whenever
    // word wrap is on, so it must be filled before they are asked.
    std::vector<int> rows;

    // Takes the counts afresh from ComputeRowsOfLine, so it has to run after the view has its
    // buffer, its size and word wrap. A later change of width would need another call, as nothing
    // else here refills the whole array.
    void Snapshot() {
        rows.resize(size_t(QueryLineCount()));
        for (int l = 0; l < QueryLineCount(); ++l) rows[size_t(l)] = ComputeRowsOfLine(l);
    }
    int CountScreenRows() override {
        if (!IsWordWrapOn()) return QueryLineCount();
        long sum = 0;
        for (int r : rows) sum += r;
        return int(sum);
    }
    int LineToFirstScreenRow(int line) override {
        if (!IsWordWrapOn()) return line;
        line = std::clamp(line, 0, int(rows.size()) - 1);
        long sum = 0;
        for (int l = 0; l < line; ++l) sum += rows[size_t(l)];
        return int(sum);
    }
    void ScreenRowToLine(int row, int& line, int& rowInLine) override {
        if (!IsWordWrapOn()) {
            line = row;
            rowInLine = 0;
            return;
        }
        long sum = 0;
        line = 0;
        while (line < int(rows.size()) && sum + rows[size_t(line)] <= row) sum += rows[size_t(line++)];
        rowInLine = int(row - sum);
    }
    // Brings rows up to date before the base class handles the change, because any row query made
    // from there lands in the overrides above and reads rows. A change without a context leaves
    // the array as it is.
    void OnBufferChanged(TextBufferView* source, const BufferChangeContext* context, unsigned flags,
                         int line) override {
        if (context && int(rows.size()) != QueryLineCount()) {
            int span = context->m_end.y - context->m_start.y;
            auto at = rows.begin() + context->m_start.y + 1;
            if (int(rows.size()) < QueryLineCount())
                rows.insert(at, size_t(span), 1);
            else
                rows.erase(at, at + span);
        }
        // The inserted 1s are placeholders, and the start line's own text has changed too, so the
        // whole range is computed again. The upper bound is clamped because after a deletion the
        // end line may lie past the shortened array.
        if (context) {
            for (int l = context->m_start.y; l <= std::min(context->m_end.y, int(rows.size()) - 1); ++l)
                rows[size_t(l)] = ComputeRowsOfLine(l);
        }
        CCrystalTextView::OnBufferChanged(source, context, flags, line);
    }
};

// Writes the test file on the first call for a given line count and returns the remembered path
// after that, so both sides of a pair read the same text. The returned reference stays valid
// because std::map does not move its entries when others are added.
const fs::path& SourceFile(int lines) {
    static std::map<int, fs::path> files;
    auto it = files.find(lines);
    if (it != files.end()) return it->second;
    fs::path file = ProgramTempFolder() / ("bench-view-" + std::to_string(lines) + ".c");
    std::vector<std::string> source;
    for (const char* dir : {"/usr/include", "/usr/include/linux", "/usr/include/x86_64-linux-gnu/bits"}) {
        if (!fs::is_directory(dir)) continue;
        for (auto& e : fs::directory_iterator(dir)) {
            if (e.path().extension() != ".h" || !e.is_regular_file()) continue;
            FILE* f = std::fopen(e.path().c_str(), "rb");
            if (!f) continue;
            // A source line longer than 4095 bytes arrives from fgets in several pieces, and each
            // piece becomes a line of its own.
            char buf[4096];
            while (std::fgets(buf, sizeof buf, f)) {
                std::string l(buf);
                while (!l.empty() && (l.back() == '\n' || l.back() == '\r')) l.pop_back();
                source.push_back(l);
            }
            std::fclose(f);
        }
    }
    // Keeps source non-empty, since the loop below takes the index modulo its size.
    if (source.empty()) source.push_back("int main(void) { return 0; } /* no headers found */");
    std::string text;
    for (int i = 0; i < lines; ++i) {
        text += source[size_t(i) % source.size()];
        text += '\n';
    }
    FILE* f = std::fopen(file.c_str(), "wb");
    if (f) {
        std::fwrite(text.data(), 1, text.size(), f);
        std::fclose(f);
    }
    return files[lines] = file;
}

// A view of 80 columns and 50 rows over its own buffer, wrapped, every row count known.
template <class View>
struct Rig {
    // The view holds pointers to owner and buffer, so both are declared before it: members are
    // destroyed in reverse order, and the view goes first.
    NullOwner owner;
    CCrystalTextBuffer buffer;
    std::unique_ptr<View> view;
    explicit Rig(int lines) {
        buffer.ReadTextFile(SourceFile(lines).string(), LINE_END_LF);
        view = std::make_unique<View>(&owner);
        view->ConnectBuffer(&buffer);
        // 660 by 800: 80 columns of 8 and 50 rows of 16, with 20 more in the width.
        view->OnSize(20 + 8 * 80, 16 * 50);
        view->SetWordWrap(true);
        // Has the plain view count its rows during set-up, so that the first timed keystroke does
        // not pay for the full wrap pass. For LinearWalkView this call just sums a still empty
        // array; Snapshot does the counting there.
        view->CountScreenRows();
        if constexpr (std::is_same_v<View, LinearWalkView>) view->Snapshot();
        view->OnSetFocus();
    }
};

// Hands out one rig per view type and line count, built on first use and kept for the rest of the
// process, because loading and wrapping a million lines is slow. Cursor, scroll position and text
// therefore carry over from one benchmark to the next: a benchmark that needs a certain start must
// jump there, and one that edits must restore the text.
template <class View>
Rig<View>& SharedRig(int lines) {
    static std::map<int, std::unique_ptr<Rig<View>>> rigs;
    auto& r = rigs[lines];
    if (!r) r = std::make_unique<Rig<View>>(lines);
    return *r;
}

// --- first full wrap pass ------------------------------------------------------------------

void WrapPassOurs(benchmark::State& state) {
    auto& rig = SharedRig<CCrystalTextView>(1'000'000);
    for (auto _ : state) {
        // Discards the cached line data inside the timed loop, so that each iteration wraps the
        // text again instead of reading the counts of the one before.
        rig.view->DropLineCaches(0, -1);
        benchmark::DoNotOptimize(rig.view->CountScreenRows());
    }
    state.counters["rows"] = rig.view->CountScreenRows();
}

// The time here includes starting the process, reading the file and passing the output back, while
// the view's side works on text already in memory. Each newline in the output is one folded row,
// which makes the counter comparable with the view's row count.
void WrapPassFold(benchmark::State& state) {
    std::string file = SourceFile(1'000'000).string();
    for (auto _ : state) {
        int code = 0;
        auto out = RunProcessCapture({"/usr/bin/fold", "-s", "-w", "80", file}, &code, size_t(1) << 30);
        if (!out || code != 0) {
            state.SkipWithError("fold failed");
            return;
        }
        state.counters["rows"] = double(std::count(out->begin(), out->end(), '\n'));
    }
}

// --- keystrokes ----------------------------------------------------------------------------

template <class View, int Lines>
void Down10k(benchmark::State& state) {
    auto& rig = SharedRig<View>(Lines);
    // In the large file the run starts 10,000 lines before the middle: 500,000 - 10,000 = 490,000.
    // The small file starts at its first line, and as it has fewer lines than there are key
    // presses, later presses may find the cursor already at the end.
    int start = Lines > 20'000 ? Lines / 2 - 10'000 : 0;
    for (auto _ : state) {
        state.PauseTiming();
        rig.view->JumpToLine(start + 1, false);
        state.ResumeTiming();
        for (int i = 0; i < 10'000; ++i) rig.view->RunCommand(ID_EDIT_LINE_DOWN);
    }
}

// Goes 100 pages down and 100 up from the middle of the file. The jump back to the middle is kept
// out of the time.
template <class View, int Lines>
void PageMoves200(benchmark::State& state) {
    auto& rig = SharedRig<View>(Lines);
    for (auto _ : state) {
        state.PauseTiming();
        rig.view->JumpToLine(Lines / 2, false);
        state.ResumeTiming();
        for (int i = 0; i < 100; ++i) rig.view->RunCommand(ID_EDIT_PAGE_DOWN);
        for (int i = 0; i < 100; ++i) rig.view->RunCommand(ID_EDIT_PAGE_UP);
    }
}

// The fixed seed gives both views the same sequence of lines. The generator lives outside the
// loop, so later iterations go on with new lines instead of repeating the first 1000. The modulo
// keeps the line within 0 to Lines - 1.
template <class View, int Lines>
void EnsureVisible1k(benchmark::State& state) {
    auto& rig = SharedRig<View>(Lines);
    std::mt19937 rng(1);
    for (auto _ : state)
        for (int i = 0; i < 1000; ++i) rig.view->EnsurePositionVisible({0, int(rng() % unsigned(Lines))});
}

// Enter in the middle of the file and the Backspace that joins the lines again.
template <class View, int Lines>
void EnterMidFile100(benchmark::State& state) {
    auto& rig = SharedRig<View>(Lines);
    int line = Lines / 2;
    for (auto _ : state) {
        rig.view->JumpToLine(line + 1, false);
        // Each round leaves the text as it found it, which the shared rig relies on. The break at
        // column 0 pushes the line's text down to line + 1, and deleting from the start of line to
        // the start of line + 1 takes that break out again. Both edits name the view as their
        // source, and a position is made visible after each so that the row queries run on the
        // changed text.
        for (int i = 0; i < 100; ++i) {
            int el, ec;
            rig.buffer.InsertTextAt(rig.view.get(), line, 0, "\r\n", el, ec, UNDO_TYPING);
            rig.view->EnsurePositionVisible({0, line + 1});
            rig.buffer.DeleteTextRange(rig.view.get(), line, 0, line + 1, 0, UNDO_BACKSPACE);
            rig.view->EnsurePositionVisible({0, line});
        }
    }
}

// --- a screen of C source ------------------------------------------------------------------

void Screen60Ours(benchmark::State& state) {
    // Uses its own view and buffer instead of a shared rig, as it needs a parser and a different
    // size and does not turn on word wrap.
    NullOwner owner;
    CCrystalTextBuffer buffer;
    buffer.ReadTextFile(SourceFile(1000).string(), LINE_END_LF);
    CCrystalTextView view(&owner);
    view.ConnectBuffer(&buffer);
    view.SetParseFunction(ColorizeLineC);
    view.OnSize(20 + 8 * 100, 16 * 60);
    view.ScrollTopToRow(200);
    DisplayList list;
    for (auto _ : state) {
        // Nothing changes between iterations, so whatever the view keeps from an earlier draw is
        // reused, whereas the other side parses its lines anew each time.
        view.OnDraw(list);
        benchmark::DoNotOptimize(list.data());
    }
    state.counters["items"] = double(list.size());
}

void Screen60ParseOnly(benchmark::State& state) {
    CCrystalTextBuffer buffer;
    buffer.ReadTextFile(SourceFile(1000).string(), LINE_END_LF);
    std::vector<ColorBlock> blocks;
    for (auto _ : state) {
        ParseState s = 0;
        for (int l = 200; l < 260; ++l)
            s = ParseLineToBlocks(ColorizeLineC, s, buffer.QueryLineText(l), buffer.QueryLineLength(l), blocks);
        benchmark::DoNotOptimize(s);
    }
}

}  // namespace

ORV_BENCH_PAIR(ViewWrapPass1M, WrapPassOurs, WrapPassFold);
// The parentheses keep the comma between the template arguments from splitting one macro argument
// into two.
ORV_BENCH_PAIR(ViewDown10k_1M, (Down10k<CCrystalTextView, 1'000'000>), (Down10k<LinearWalkView, 1'000'000>));
ORV_BENCH_PAIR(ViewDown10k_1k, (Down10k<CCrystalTextView, 1000>), (Down10k<LinearWalkView, 1000>));
ORV_BENCH_PAIR(ViewPageMoves200_1M, (PageMoves200<CCrystalTextView, 1'000'000>),
               (PageMoves200<LinearWalkView, 1'000'000>));
ORV_BENCH_PAIR(ViewPageMoves200_1k, (PageMoves200<CCrystalTextView, 1000>), (PageMoves200<LinearWalkView, 1000>));
ORV_BENCH_PAIR(ViewEnsureVisible1k_1M, (EnsureVisible1k<CCrystalTextView, 1'000'000>),
               (EnsureVisible1k<LinearWalkView, 1'000'000>));
ORV_BENCH_PAIR(ViewEnsureVisible1k_1k, (EnsureVisible1k<CCrystalTextView, 1000>),
               (EnsureVisible1k<LinearWalkView, 1000>));
ORV_BENCH_PAIR(ViewEnter100_1M, (EnterMidFile100<CCrystalTextView, 1'000'000>),
               (EnterMidFile100<LinearWalkView, 1'000'000>));
ORV_BENCH_PAIR(ViewEnter100_1k, (EnterMidFile100<CCrystalTextView, 1000>), (EnterMidFile100<LinearWalkView, 1000>));
ORV_BENCH_PAIR(ViewScreen60C, Screen60Ours, Screen60ParseOnly);
