// The edit view window beside wxStyledTextCtrl with its C lexer, both at 1280x1024 in one run:
// Page Down through a 2 MB C file (system headers) from key to painted frame, and typed keys in
// the middle of the same file (20 frames an iteration); keys typed through the X server at the top
// and in the middle of a 1,000,000-line file, wrap on and off, to the painted row. Opening 100 MB
// to the first painted frame is set beside the text core's bare load of the same file. Needs a
// display (run under xvfb-run). The worst frame of each side is the counter "worst_ms". The 2 MB
// file printed to PDF (A4, 6-point text) is set beside paps printing it to PostScript.
#include <cairo-pdf.h>
#include <cairo.h>

#include <wx/app.h>
#include <wx/dcgraph.h>
#include <wx/graphics.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/stopwatch.h>
#include <wx/uiaction.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "texteditor/gui/EditViewPrintout.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/parsers/SyntaxParser.h"

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// About 2 MB of C: the system's headers one after another, made once.
std::string CFile() {
    std::filesystem::path out = std::filesystem::temp_directory_path() / "orv_bench_editview.c";
    if (std::filesystem::exists(out) && std::filesystem::file_size(out) >= (2u << 20)) return out.string();
    std::vector<std::filesystem::path> headers;
    for (const auto& e : std::filesystem::recursive_directory_iterator("/usr/include"))
        if (e.is_regular_file() && e.path().extension() == ".h") headers.push_back(e.path());
    std::sort(headers.begin(), headers.end());
    std::ofstream o(out, std::ios::binary);
    size_t written = 0;
    for (const auto& h : headers) {
        std::ifstream in(h, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        o << text;
        written += text.size();
        if (written >= (2u << 20)) break;
    }
    return out.string();
}

void StartToolkit() {
    static bool started = false;
    if (started) return;
    started = true;
    static int argc = 1;
    static char name[] = "orv_bench_editview";
    static char* argv[] = {name, nullptr};
    wxApp::SetInstance(new BenchApp);
    wxEntryStart(argc, argv);
    wxTheApp->CallOnInit();
}

// A file of `lines` short lines of C, made once.
std::string LinesFile(int lines) {
    std::filesystem::path out =
        std::filesystem::temp_directory_path() / ("orv_bench_editview_" + std::to_string(lines) + ".c");
    if (std::filesystem::exists(out) && std::filesystem::file_size(out) > size_t(lines) * 20) return out.string();
    std::ofstream o(out, std::ios::binary);
    for (int i = 0; i < lines; ++i)
        o << "int value" << i << " = " << i % 977 << "; /* line " << i << " of the file */\n";
    return out.string();
}

// About 100 MB: the 2 MB file fifty times, made once.
std::string BigFile() {
    std::filesystem::path out = std::filesystem::temp_directory_path() / "orv_bench_editview_100mb.c";
    if (std::filesystem::exists(out) && std::filesystem::file_size(out) >= (100u << 20)) return out.string();
    std::ifstream in(CFile(), std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::ofstream o(out, std::ios::binary);
    for (size_t written = 0; written < (100u << 20); written += text.size()) o << text;
    return out.string();
}

// Waits until `w` has painted once more than `before` (or a second passed).
void WaitForPaint(wxWindow* w, const int& paints, int before) {
    w->Update();
    wxStopWatch watch;
    while (paints == before && watch.Time() < 1000) wxTheApp->Yield(true);
}

struct Host {
    orv::CCrystalTextBuffer buffer;
    wxFrame* oursFrame = nullptr;
    orv::CEditViewWindow* ours = nullptr;
    wxFrame* refFrame = nullptr;
    wxStyledTextCtrl* ref = nullptr;
    int oursPaints = 0, refPaints = 0;

    explicit Host(const std::string& path) {
        StartToolkit();
        buffer.ReadTextFile(path);

        oursFrame = new wxFrame(nullptr, wxID_ANY, "ours", wxPoint(0, 0), wxSize(1280, 1024));
        ours = new orv::CEditViewWindow(oursFrame);
        ours->View().SetBaseFont("Courier New", 16);
        ours->View().SetParseFunction(orv::ColorizeLineC);
        ours->View().ConnectBuffer(&buffer);
        ours->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++oursPaints;
            e.Skip();
        });
        oursFrame->Show();

        refFrame = new wxFrame(nullptr, wxID_ANY, "reference", wxPoint(0, 0), wxSize(1280, 1024));
        ref = new wxStyledTextCtrl(refFrame);
        ref->SetLexer(wxSTC_LEX_CPP);
        ref->SetKeyWords(0, "int char void return if else for while struct typedef const static extern unsigned");
        ref->StyleSetFont(wxSTC_STYLE_DEFAULT, wxFont(wxFontInfo(12).FaceName("Courier New")));
        ref->StyleSetForeground(wxSTC_C_WORD, *wxBLUE);
        ref->StyleSetForeground(wxSTC_C_COMMENT, wxColour(0, 128, 0));
        ref->StyleSetForeground(wxSTC_C_COMMENTLINE, wxColour(0, 128, 0));
        ref->StyleSetForeground(wxSTC_C_STRING, wxColour(128, 0, 0));
        std::ifstream in(path, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        ref->SetText(wxString::FromUTF8(text));
        ref->Bind(wxEVT_PAINT, [this](wxPaintEvent& e) {
            ++refPaints;
            e.Skip();
        });
        refFrame->Show();
        for (int i = 0; i < 10; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
    }
};
Host& TheHost() {
    static Host host(CFile());
    return host;
}
Host& MillionLines() {
    static Host host(LinesFile(1000000));
    return host;
}

void Raise(wxFrame* f) {
    f->Raise();
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
}

// Times each step from its start to the painted frame; the worst one is a counter. An iteration
// is this many frames.
constexpr int kFramesPerIteration = 20;

template <class Step>
void MeasureFrames(benchmark::State& state, wxWindow* window, const int& paints, Step step) {
    double worst = 0;
    for (auto _ : state) {
        for (int i = 0; i < kFramesPerIteration; ++i) {
            wxStopWatch frame;
            int before = paints;
            step();
            WaitForPaint(window, paints, before);
            worst = std::max(worst, double(frame.TimeInMicro().GetValue()) / 1000.0);
        }
    }
    state.counters["worst_ms"] = worst;
}

void PageDownOurs(benchmark::State& state) {
    Host& h = TheHost();
    Raise(h.oursFrame);
    orv::CCrystalEditView& v = h.ours->View();
    MeasureFrames(state, h.ours, h.oursPaints, [&] {
        int top = v.QueryTopLine();
        v.RunCommand(orv::ID_EDIT_PAGE_DOWN);
        if (v.QueryTopLine() == top) v.RunCommand(orv::ID_EDIT_TEXT_BEGIN);
    });
}

void PageDownReference(benchmark::State& state) {
    Host& h = TheHost();
    Raise(h.refFrame);
    MeasureFrames(state, h.ref, h.refPaints, [&] {
        int top = h.ref->GetFirstVisibleLine();
        h.ref->PageDown();
        if (h.ref->GetFirstVisibleLine() == top) h.ref->DocumentStart();
    });
}

// One typed key in the middle of the file, to its painted row.
void TypeMiddleOurs(benchmark::State& state) {
    Host& h = TheHost();
    Raise(h.oursFrame);
    orv::CCrystalEditView& v = h.ours->View();
    orv::TextPos middle{0, v.QueryLineCount() / 2};
    v.SetAnchor(middle);
    v.SetSelectionRange(middle, middle);
    v.MoveCaretTo(middle);
    v.EnsurePositionVisible(middle);
    MeasureFrames(state, h.ours, h.oursPaints, [&] { v.OnChar('x'); });
}

void TypeMiddleReference(benchmark::State& state) {
    Host& h = TheHost();
    Raise(h.refFrame);
    h.ref->GotoLine(h.ref->GetLineCount() / 2);
    MeasureFrames(state, h.ref, h.refPaints, [&] { h.ref->AddText("x"); });
}

// Keys typed through the X server (press and release of "x") at the top or in the middle of the
// 1,000,000-line file: 1,000 keys an iteration, each timed from its arrival in the window to its
// painted row (the simulator's own waits are not counted). The mean and worst key are counters.
template <class Prepare, class Count>
void TypeKeys(benchmark::State& state, wxFrame* frame, wxWindow* window, const int& paints, Prepare prepare,
              Count typed) {
    Raise(frame);
    prepare();
    window->SetFocus();
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
    long before = typed();
    wxLongLong arrived = 0;
    auto onKey = [&](wxKeyEvent& e) {
        if (arrived == 0) arrived = wxGetUTCTimeUSec();
        e.Skip();
    };
    window->Bind(wxEVT_KEY_DOWN, onKey);
    wxUIActionSimulator keys;
    double worst = 0, total = 0;
    int counted = 0, paintedInSend = 0;
    for (auto _ : state) {
        for (int i = 0; i < 1000; ++i) {
            state.PauseTiming();
            arrived = 0;
            int painted = paints;
            keys.Char('x');
            paintedInSend += paints != painted;
            state.ResumeTiming();
            WaitForPaint(window, paints, painted);
            if (arrived == 0) continue;
            double ms = (wxGetUTCTimeUSec() - arrived).ToDouble() / 1000.0;
            worst = std::max(worst, ms);
            total += ms;
            ++counted;
        }
    }
    window->Unbind(wxEVT_KEY_DOWN, onKey);
    state.counters["worst_ms"] = worst;
    state.counters["mean_ms"] = counted ? total / counted : 0;
    state.counters["painted_in_send"] = paintedInSend;
    for (int i = 0; i < 5; ++i) wxTheApp->Yield(true);
    if (typed() == before) state.SkipWithError("no key reached the window (no keyboard focus?)");
}

void TypeOurs(benchmark::State& state, bool middle, bool wrap) {
    Host& h = MillionLines();
    orv::CCrystalEditView& v = h.ours->View();
    TypeKeys(
        state, h.oursFrame, h.ours, h.oursPaints,
        [&] {
            v.SetWordWrap(wrap);
            orv::TextPos at{0, middle ? v.QueryLineCount() / 2 : 0};
            v.SetAnchor(at);
            v.SetSelectionRange(at, at);
            v.MoveCaretTo(at);
            v.EnsurePositionVisible(at);
        },
        [&] { return long(v.QueryLineLength(middle ? v.QueryLineCount() / 2 : 0)); });
}

void TypeReference(benchmark::State& state, bool middle, bool wrap) {
    Host& h = MillionLines();
    wxStyledTextCtrl* r = h.ref;
    TypeKeys(
        state, h.refFrame, r, h.refPaints,
        [&] {
            r->SetWrapMode(wrap ? wxSTC_WRAP_WORD : wxSTC_WRAP_NONE);
            r->GotoLine(middle ? r->GetLineCount() / 2 : 0);
        },
        [&] { return long(r->GetLineLength(middle ? r->GetLineCount() / 2 : 0)); });
}

void TypeTopOurs(benchmark::State& state) { TypeOurs(state, false, false); }
void TypeTopReference(benchmark::State& state) { TypeReference(state, false, false); }
void TypeMiddleLinesOurs(benchmark::State& state) { TypeOurs(state, true, false); }
void TypeMiddleLinesReference(benchmark::State& state) { TypeReference(state, true, false); }
void TypeTopWrapOurs(benchmark::State& state) { TypeOurs(state, false, true); }
void TypeTopWrapReference(benchmark::State& state) { TypeReference(state, false, true); }
void TypeMiddleWrapOurs(benchmark::State& state) { TypeOurs(state, true, true); }
void TypeMiddleWrapReference(benchmark::State& state) { TypeReference(state, true, true); }

// Opening 100 MB: read, shown and painted once, beside the text core reading the same file.
// The big file read once untimed, so that neither side pays for a cold page cache.
std::string WarmBigFile() {
    static std::string path = [] {
        std::string p = BigFile();
        orv::CCrystalTextBuffer warm;
        warm.ReadTextFile(p);
        return p;
    }();
    return path;
}

void OpenOurs(benchmark::State& state) {
    StartToolkit();
    std::string path = WarmBigFile();
    static wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "open", wxPoint(0, 0), wxSize(1280, 1024));
    static orv::CEditViewWindow* window = nullptr;
    static int paints = 0;
    if (!window) {
        window = new orv::CEditViewWindow(frame);
        window->View().SetBaseFont("Courier New", 16);
        window->View().SetParseFunction(orv::ColorizeLineC);
        window->Bind(wxEVT_PAINT, [](wxPaintEvent& e) {
            ++paints;
            e.Skip();
        });
        frame->Show();
    }
    Raise(frame);
    double viewMs = 0;
    for (auto _ : state) {
        auto buffer = std::make_unique<orv::CCrystalTextBuffer>();
        int before = paints;
        if (!buffer->ReadTextFile(path)) state.SkipWithError("cannot read the file");
        wxStopWatch view;
        window->View().ConnectBuffer(buffer.get());
        window->Refresh(false);
        WaitForPaint(window, paints, before);
        viewMs += view.TimeInMicro().ToDouble() / 1000.0;
        state.PauseTiming();
        window->View().DisconnectBuffer();
        buffer.reset();
        state.ResumeTiming();
    }
    // The view's part: connecting the loaded text and painting it once.
    state.counters["view_ms"] = benchmark::Counter(viewMs / double(state.iterations()));
}

void OpenBareLoad(benchmark::State& state) {
    std::string path = WarmBigFile();
    for (auto _ : state) {
        auto buffer = std::make_unique<orv::CCrystalTextBuffer>();
        if (!buffer->ReadTextFile(path)) state.SkipWithError("cannot read the file");
        state.PauseTiming();
        buffer.reset();
        state.ResumeTiming();
    }
}

// The 2 MB file onto A4 pages of a PDF file, the view's 16 pixels printed at 6 points.
void PrintOurs(benchmark::State& state) {
    Host& h = TheHost();
    std::string pdf = (std::filesystem::temp_directory_path() / "orv_bench_editview.pdf").string();
    int count = 0;
    for (auto _ : state) {
        orv::EditViewPages pages(h.ours->View(), orv::PrintPageSetup{});
        cairo_surface_t* surface = cairo_pdf_surface_create(pdf.c_str(), 595, 842);
        cairo_t* cr = cairo_create(surface);
        wxGraphicsContext* gc = wxGraphicsRenderer::GetCairoRenderer()->CreateContextFromNativeContext(cr);
        {
            wxGCDC dc(gc);
            pages.LayOut(dc, wxRect(0, 0, 595, 842), 72, 96);
            count = pages.PageCount();
            for (int p = 1; p <= count; ++p) {
                pages.DrawPage(dc, p);
                gc->Flush();
                cairo_show_page(cr);
            }
        }
        cairo_destroy(cr);
        cairo_surface_finish(surface);
        cairo_surface_destroy(surface);
    }
    state.counters["pages"] = count;
    std::filesystem::remove(pdf);
}

void PrintPaps(benchmark::State& state) {
    if (!std::filesystem::exists("/usr/bin/paps")) {
        state.SkipWithError("paps is not installed");
        return;
    }
    std::string in = CFile();
    std::string out = (std::filesystem::temp_directory_path() / "orv_bench_editview.ps").string();
    std::string command = "/usr/bin/paps --paper=a4 --font='Courier New 6' '" + in + "' > '" + out + "'";
    for (auto _ : state)
        if (std::system(command.c_str()) != 0) state.SkipWithError("paps failed");
    std::filesystem::remove(out);
}

}  // namespace

BENCHMARK(PageDownOurs)->Name("EditViewPageDown2MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PageDownReference)->Name("EditViewPageDown2MB/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleOurs)->Name("EditViewTypeMiddle/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleReference)->Name("EditViewTypeMiddle/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeTopOurs)->Name("EditViewTypeTop1MLines/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeTopReference)->Name("EditViewTypeTop1MLines/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleLinesOurs)->Name("EditViewTypeMiddle1MLines/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleLinesReference)->Name("EditViewTypeMiddle1MLines/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeTopWrapOurs)->Name("EditViewTypeTop1MLinesWrap/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeTopWrapReference)->Name("EditViewTypeTop1MLinesWrap/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleWrapOurs)->Name("EditViewTypeMiddle1MLinesWrap/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleWrapReference)->Name("EditViewTypeMiddle1MLinesWrap/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenOurs)->Name("EditViewOpen100MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(OpenBareLoad)->Name("EditViewOpen100MB/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(PrintOurs)->Name("EditViewPrint2MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PrintPaps)->Name("EditViewPrint2MB/reference")->Unit(benchmark::kMillisecond);
