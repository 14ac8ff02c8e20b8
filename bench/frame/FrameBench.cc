// The main frame's update answers: one idle update pass over every command with the menus and
// the toolbars shown, beside the same pass answered by empty handlers (the toolkit's own cost);
// and the file-type menu over six groups of 80 records, beside appending the same items to
// plain menus. Needs a display (run under xvfb-run).
#include <wx/app.h>
#include <wx/menu.h>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/core/AppContext.h"
#include "bench/SideBySide.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"

namespace {

class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// One frame for all runs, made on first use.
struct FrameHost {
    plat::Profile profile;
    std::unique_ptr<orv::app::AppContext> ctx;
    orv::app::CMainFrame* frame = nullptr;
    FrameHost() {
        static int argc = 1;
        static char name[] = "orv_bench_frame";
        static char* argv[] = {name, nullptr};
        wxApp::SetInstance(new BenchApp);
        wxEntryStart(argc, argv);
        wxTheApp->CallOnInit();
        res::RegisterStringTable(OrvixStringTable());
        ctx = std::make_unique<orv::app::AppContext>(profile, std::filesystem::temp_directory_path() / "orvbench");
        orv::app::InstallPlaceholderViews(ctx->viewers);
        frame = new orv::app::CMainFrame(*ctx);
        frame->Show();
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
};
FrameHost& Host() {
    static FrameHost host;
    return host;
}

// Answers every update event itself and lets none reach the frame.
class EmptyAnswers : public wxEvtHandler {
public:
    EmptyAnswers() {
        Bind(wxEVT_UPDATE_UI, [](wxUpdateUIEvent&) {});
    }
};

// The frame, its bars and (a frame's pass includes them) its menus.
void UpdatePass(orv::app::CMainFrame* f) { f->UpdateWindowUI(wxUPDATE_UI_RECURSE); }

void IdlePassOurs(benchmark::State& state) {
    orv::app::CMainFrame* f = Host().frame;
    for (auto _ : state) UpdatePass(f);
}

void IdlePassEmpty(benchmark::State& state) {
    orv::app::CMainFrame* f = Host().frame;
    EmptyAnswers empty;
    f->PushEventHandler(&empty);
    for (auto _ : state) UpdatePass(f);
    f->PopEventHandler();
}

std::vector<std::vector<std::string>> Records() {
    std::vector<std::vector<std::string>> r(6);
    for (int g = 0; g < 6; ++g)
        for (int j = 0; j < 80; ++j) r[g].push_back("Type " + std::to_string(g) + "." + std::to_string(j));
    return r;
}

void FileTypeMenuOurs(benchmark::State& state) {
    orv::app::CMainFrame* f = Host().frame;
    const auto records = Records();
    wxMenu menu;
    for (auto _ : state) f->BuildFileTypeMenu(&menu, records);
}

void FileTypeMenuPlain(benchmark::State& state) {
    Host();
    const auto records = Records();
    wxMenu menu;
    for (auto _ : state) {
        while (menu.GetMenuItemCount() > 0) menu.Destroy(menu.FindItemByPosition(0));
        for (size_t g = 0; g < records.size(); ++g) {
            auto* popup = new wxMenu;
            for (size_t j = 0; j < records[g].size(); ++j)
                popup->Append(wxID_HIGHEST + 1 + int(g * 80 + j), wxString::FromUTF8(records[g][j]));
            menu.AppendSubMenu(popup, "Group");
        }
    }
}

}  // namespace

ORV_BENCH_PAIR(FrameIdleUpdatePass, IdlePassOurs, IdlePassEmpty);
ORV_BENCH_PAIR(FileTypeMenu6x80, FileTypeMenuOurs, FileTypeMenuPlain);
