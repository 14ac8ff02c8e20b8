// Photo Print's preview of a contact sheet: a warm redraw (the page's 42 pictures already decoded
// at their cells' size) beside the first draw of the same page in a freshly opened dialog (every
// picture decoded from a 4000 x 3000 JPEG). Goal: the warm redraw under a tenth of the first.
// Needs a display (run under xvfb-run).
#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/xrc/xmlres.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/SideBySide.h"
#include "common/AppSharedState.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "output/PhotoLayout.h"
#include "output/gui/PhotoPrintDialog.h"
#include "platform/profile/Profile.h"

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

std::vector<std::filesystem::path> Pictures() {
    const auto dir = std::filesystem::temp_directory_path() / "orv-photo-preview-bench";
    std::filesystem::create_directories(dir);
    // ImageMagick under the project's policy (the system one refuses pictures this large).
    setenv("MAGICK_CONFIGURE_PATH", (std::string(ORV_SOURCE_DIR) + "/tools/magick").c_str(), 1);
    const auto first = dir / "p00.jpg";
    if (!std::filesystem::exists(first))
        orv::RunProcess({"/usr/bin/convert", "-size", "4000x3000", "plasma:fractal", "-quality", "90", first.string()});
    std::vector<std::filesystem::path> out;
    for (int i = 0; i < 42; ++i) {
        char name[16];
        std::snprintf(name, sizeof name, "p%02d.jpg", i);
        const auto p = dir / name;
        if (i > 0 && !std::filesystem::exists(p)) std::filesystem::copy_file(first, p);
        out.push_back(p);
    }
    return out;
}

struct World {
    wxFrame* frame = nullptr;
    plat::Profile profile;
    orv::AppSharedState state;
    std::vector<std::filesystem::path> pictures = Pictures();
    World() {
        static int argc = 1;
        static char name[] = "orv_bench_photopreview";
        static char* argv[] = {name, nullptr};
        // No printer: the preview shows the default paper's page.
        setenv("CUPS_SERVER", "/nonexistent/cups.sock", 1);
        wxApp::SetInstance(new BenchApp);
        wxEntryStart(argc, argv);
        wxTheApp->CallOnInit();
        res::RegisterStringTable(OrvixStringTable());
        // The contact sheet in the dialog's settings section (string 111).
        profile.WriteInt(LoadResourceText(111), "photo print layout", orv::output::kPhotoContactSheet);
        frame = new wxFrame(nullptr, wxID_ANY, "bench", wxDefaultPosition, wxSize(300, 200));
        frame->Show();
        Settle();
    }
    static void Settle() {
        for (int i = 0; i < 3; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    // A dialog on the pictures, shown; its preview window.
    wxWindow* Open() {
        orv::output::gui::OpenPhotoPrintDialog(frame, pictures, state, profile);
        Settle();
        wxDialog* dialog = orv::output::gui::PhotoPrintDialogOpen();
        return dialog ? dialog->FindWindow(XRCID("IDC_PHOTO_PREVIEW")) : nullptr;
    }
    static void Close() {
        if (wxDialog* dialog = orv::output::gui::PhotoPrintDialogOpen()) dialog->Destroy();
        Settle();
    }
};
World& W() {
    static World w;
    return w;
}

// One repaint of the window, waited for (a paint the toolkit dropped would cost nothing); its
// seconds.
double Repaint(wxWindow* window) {
    long painted = 0;
    auto count = [&painted](wxPaintEvent& e) {
        ++painted;
        e.Skip();
    };
    window->Bind(wxEVT_PAINT, count);
    const auto start = std::chrono::steady_clock::now();
    window->Refresh(false);
    window->Update();
    for (int i = 0; i < 100000 && painted == 0; ++i) wxTheApp->Yield(true);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    window->Unbind(wxEVT_PAINT, count);
    return painted ? seconds : -1;
}

void WarmRedraw(benchmark::State& state) {
    World& w = W();
    World::Close();
    wxWindow* preview = w.Open();
    if (!preview || Repaint(preview) < 0) return state.SkipWithError("no preview");
    for (auto _ : state) {
        const double s = Repaint(preview);
        if (s < 0) return state.SkipWithError("no paint");
        state.SetIterationTime(s);
    }
    World::Close();
}

void FirstDraw(benchmark::State& state) {
    World& w = W();
    for (auto _ : state) {
        World::Close();
        wxWindow* preview = w.Open();
        const double s = preview ? Repaint(preview) : -1;
        if (s < 0) return state.SkipWithError("no preview");
        state.SetIterationTime(s);
    }
    World::Close();
}

}  // namespace

BENCHMARK(WarmRedraw)->Name("PhotoPreviewRedraw/ours")->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(FirstDraw)->Name("PhotoPreviewRedraw/reference")->UseManualTime()->Unit(benchmark::kMillisecond);
