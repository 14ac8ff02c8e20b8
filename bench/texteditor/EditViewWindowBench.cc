// The edit view window beside wxStyledTextCtrl with its C lexer, both at 1280x1024 in one run:
// Page Down through a 2 MB C file (system headers) from key to painted frame, and typed keys in
// the middle of the same file (20 frames an iteration). Needs a display (run under xvfb-run).
// The worst frame of each side is reported as the counter "worst_ms".
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/stc/stc.h>
#include <wx/stopwatch.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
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

    Host() {
        static int argc = 1;
        static char name[] = "orv_bench_editview";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new BenchApp);
        wxEntryStart(argc, argv);
        wxTheApp->CallOnInit();
        std::string path = CFile();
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
    static Host host;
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

}  // namespace

BENCHMARK(PageDownOurs)->Name("EditViewPageDown2MB/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(PageDownReference)->Name("EditViewPageDown2MB/reference")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleOurs)->Name("EditViewTypeMiddle/ours")->Unit(benchmark::kMillisecond);
BENCHMARK(TypeMiddleReference)->Name("EditViewTypeMiddle/reference")->Unit(benchmark::kMillisecond);
