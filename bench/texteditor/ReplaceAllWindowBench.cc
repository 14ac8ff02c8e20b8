// Replace All with a regular expression through the shown edit view window, as the Replace
// dialog's Replace All button runs it (the view frozen, the progress window after half a second),
// to the painted frame, beside `sed -E` on the same file: Find `line 0*([1-9][0-9]*) of`, Replace
// `row \1 of`, one hit a line, in 1 MB (20,000 hits) and 100 MB (2,000,000 hits). The counter
// "hits" is the count of replacements (the same on both sides); before the first timing the new
// text is compared with sed's, and a difference ends the run.
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/stopwatch.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "bench/SideBySide.h"
#include "common/Notifier.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "texteditor/find/ReplaceSession.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceDialogs.h"

namespace fs = std::filesystem;

namespace {

constexpr const char* kFind = "line 0*([1-9][0-9]*) of";
constexpr const char* kReplace = "row \\1 of";
constexpr const char* kSedScript = "s/line 0*([1-9][0-9]*) of/row \\1 of/g";

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

void StartToolkit() {
    static bool started = false;
    if (started) return;
    started = true;
    static int argc = 1;
    static char name[] = "orv_bench_replace";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new BenchApp);
    wxEntryStart(argc, argv);
    wxTheApp->CallOnInit();
}

// `lines` lines of about 52 bytes, each with one hit (numbers with leading zeros), made once.
std::string HitsFile(int lines) {
    const fs::path out = orv::ProgramTempFolder() / ("bench-replace-regexp-" + std::to_string(lines) + ".txt");
    if (fs::exists(out)) return out.string();
    std::ofstream o(out, std::ios::binary);
    char line[128];
    for (int i = 1; i <= lines; ++i) {
        const int n = std::snprintf(line, sizeof line, "The quick brown fox jumps, line %07d of the text.\n", i);
        o.write(line, n);
    }
    if (!o) ORV_BENCH_FAIL();
    return out.string();
}

// The closing message goes nowhere here.
class QuietNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string&, const std::string&) override {}
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({}); }
};

struct Window {
    wxFrame* frame = nullptr;
    orv::CEditViewWindow* edit = nullptr;
    int paints = 0;

    Window() {
        StartToolkit();
        frame = new wxFrame(nullptr, wxID_ANY, "replace", wxPoint(0, 0), wxSize(1280, 1024));
        edit = new orv::CEditViewWindow(frame);
        edit->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
        frame->Show();
        for (int i = 0; i < 10; ++i) wxTheApp->Yield(true);
    }
};
Window& TheWindow() {
    static Window window;
    return window;
}

void WaitForPaint(wxWindow* w, const int& paints, int before) {
    w->Update();
    wxStopWatch watch;
    while (paints == before && watch.Time() < 1000) wxTheApp->Yield(true);
}

std::string TextOf(const orv::CCrystalTextBuffer& buffer) {
    std::string text;
    const int last = buffer.QueryLineCount() - 1;
    buffer.CopyText(0, 0, last, buffer.QueryLineLength(last), text, "\n");
    return text;
}

void ReplaceOurs(benchmark::State& state, int lines) {
    const std::string path = HitsFile(lines);
    Window& w = TheWindow();
    QuietNotifier quiet;
    orv::SetNotifier(&quiet);
    orv::CCrystalEditView& view = w.edit->View();
    int hits = 0;
    bool checked = false;
    for (auto _ : state) {
        state.PauseTiming();
        auto buffer = std::make_unique<orv::CCrystalTextBuffer>();
        if (!buffer->ReadTextFile(path)) ORV_BENCH_FAIL();
        view.ConnectBuffer(buffer.get());
        w.edit->Refresh(false);
        WaitForPaint(w.edit, w.paints, w.paints);
        orv::FindCommands commands(view, nullptr, "k");
        orv::ReplaceSession session(commands, view, *buffer);
        session.findText = kFind;
        session.newText = kReplace;
        session.flags = orv::SEARCH_REGEXP | orv::SEARCH_MATCH_CASE;
        const int before = w.paints;
        state.ResumeTiming();
        hits = orv::RunReplaceAll(w.frame, session, [&w](bool on) { on ? w.edit->Freeze() : w.edit->Thaw(); });
        WaitForPaint(w.edit, w.paints, before);
        state.PauseTiming();
        if (!checked) {
            checked = true;
            auto sed = orv::RunProcessCapture({"/usr/bin/sed", "-E", kSedScript, path}, nullptr, size_t(1) << 30);
            if (!sed || TextOf(*buffer) != *sed) {
                std::fprintf(stderr, "orv_bench: Replace All made another text than sed -E\n");
                ORV_BENCH_FAIL();
            }
        }
        view.DisconnectBuffer();
        buffer.reset();
        state.ResumeTiming();
    }
    orv::SetNotifier(nullptr);
    state.counters["hits"] = hits;
}

void ReplaceSed(benchmark::State& state, int lines) {
    const std::string path = HitsFile(lines);
    int hits = 0;
    for (auto _ : state) {
        auto out = orv::RunProcessCapture({"/usr/bin/sed", "-E", kSedScript, path}, nullptr, size_t(1) << 30);
        if (!out) ORV_BENCH_FAIL();
        state.PauseTiming();
        hits = 0;
        for (size_t at = out->find("row "); at != std::string::npos; at = out->find("row ", at + 4)) ++hits;
        state.ResumeTiming();
    }
    state.counters["hits"] = hits;
}

void Ours1MB(benchmark::State& state) { ReplaceOurs(state, 20000); }
void Sed1MB(benchmark::State& state) { ReplaceSed(state, 20000); }
void Ours100MB(benchmark::State& state) { ReplaceOurs(state, 2000000); }
void Sed100MB(benchmark::State& state) { ReplaceSed(state, 2000000); }

}  // namespace

ORV_BENCH_PAIR(ReplaceAllRegexp1MB, Ours1MB, Sed1MB);
ORV_BENCH_PAIR(ReplaceAllRegexp100MB, Ours100MB, Sed100MB);
