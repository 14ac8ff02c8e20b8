// The Select Color sheet's custom page: one full repaint of its colour picture (wheel, bar, RGB
// picture, markers and the box), painted and flushed to the display, beside a window of the same
// size whose paint draws one ready bitmap of that size (the toolkit's floor for a buffered full
// repaint). The goal is an absolute one: at most 4 ms a repaint. Needs a display (run under
// xvfb-run).
#include <wx/app.h>
#include <wx/dcbuffer.h>
#include <wx/frame.h>

#include "bench/SideBySide.h"
#include "common/ResourceText.h"
#include "ui/ColorSheet.h"
#include "ui/core/HtmlColors.h"

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// A window that paints one bitmap of its own size, buffered as the custom page paints.
class Floor : public wxWindow {
public:
    Floor(wxWindow* parent, wxSize size) : wxWindow(parent, wxID_ANY, wxPoint(0, 0), size) {
        SetBackgroundStyle(wxBG_STYLE_PAINT);
        wxImage image(size);
        for (int y = 0; y < size.y; ++y)
            for (int x = 0; x < size.x; ++x) image.SetRGB(x, y, uint8_t(x), uint8_t(y), uint8_t(x ^ y));
        bitmap_ = wxBitmap(image);
        Bind(wxEVT_PAINT, [this](wxPaintEvent&) {
            wxAutoBufferedPaintDC dc(this);
            dc.DrawBitmap(bitmap_, 0, 0);
        });
    }

private:
    wxBitmap bitmap_;
};

struct World {
    wxFrame* frame = nullptr;
    orv::ui::CCustomColorPage* page = nullptr;
    Floor* floor = nullptr;
    uint32_t color = orv::ui::MakeColorRef(153, 102, 51);
    std::string text;
    World() {
        static int argc = 1;
        static char name[] = "orv_bench_colors";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new BenchApp);
        wxEntryStart(argc, argv);
        wxTheApp->CallOnInit();
        res::RegisterStringTable(OrvixStringTable());
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(900, 700));
        page = new orv::ui::CCustomColorPage(frame, &color, &text);
        page->SetSize(page->GetBestSize());
        page->OnSetActive();
        floor = new Floor(frame, page->Canvas()->GetSize());
        floor->Hide();
        frame->Show();
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
};
World& W() {
    static World w;
    return w;
}

// Each run asks for a repaint and waits until the window has painted (a paint the toolkit
// dropped would make a run cost nothing).
void Repaint(benchmark::State& state, wxWindow* window) {
    long painted = 0;
    auto count = [&painted](wxPaintEvent& e) {
        ++painted;
        e.Skip();
    };
    window->Bind(wxEVT_PAINT, count);
    long runs = 0;
    for (auto _ : state) {
        const long before = painted;
        window->Refresh(false);
        window->Update();
        for (int i = 0; i < 1000 && painted == before; ++i) wxTheApp->Yield(true);
        ++runs;
    }
    window->Unbind(wxEVT_PAINT, count);
    state.counters["paints_per_run"] = runs ? double(painted) / double(runs) : 0;
    state.counters["width"] = window->GetSize().x;
    state.counters["height"] = window->GetSize().y;
}

void CustomPageOurs(benchmark::State& state) {
    World& w = W();
    w.floor->Hide();
    w.page->Show();
    World::Settle();
    Repaint(state, w.page->Canvas());
}

void CustomPageFloor(benchmark::State& state) {
    World& w = W();
    w.page->Hide();
    w.floor->Show();
    World::Settle();
    Repaint(state, w.floor);
}

}  // namespace

ORV_BENCH_PAIR(ColorCustomPageRepaint, CustomPageOurs, CustomPageFloor);
