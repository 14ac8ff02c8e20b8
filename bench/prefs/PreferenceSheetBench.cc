// The preference sheet: opening it with its pages (the editor's made as the program makes it) and
// painting the first one, beside a property sheet of eleven empty pages in a tree (the toolkit's
// floor); and OK storing every page (one atomic save with fsync), beside dd writing a file of the
// same size with conv=fsync. Needs a display (run under xvfb-run).
#include <wx/app.h>
#include <wx/bookctrl.h>
#include <wx/frame.h>
#include <wx/panel.h>
#include <wx/propdlg.h>
#include <wx/textctrl.h>
#include <wx/treebook.h>

#include <filesystem>

#include "app/core/MeasureUnits.h"
#include "bench/SideBySide.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/gui/EditorOptionsPage.h"
#include "ui/PreferenceSheet.h"

namespace {

namespace fs = std::filesystem;

// A minimal application object: World installs it and starts the toolkit, but no event loop is
// ever run here, so Settle has to push events through by hand.
class BenchApp : public wxApp {
public:
    bool OnInit() override { return true; }
};

// Answers the sheet's calls back into the program with fixed values or with nothing, so opening
// and storing pages needs no main window. Only the two length conversions do real work.
class Host : public orv::prefs::PrefHost {
public:
    bool TrayIconOn() const override { return false; }
    void ToggleTrayIcon() override {}
    fs::path ProgramPath() const override { return "/usr/bin/Orvix"; }
    void UnmarkPanes() override {}
    void ClearPaneHistories(bool) override {}
    void ReopenFtpLog() override {}
    void RepaintImageViews() override {}
    void TextFontChanged() override {}
    orv::TextLogFont EditorFont() const override { return {}; }
    void SetEditorFont(const orv::TextLogFont&) override {}
    // A fresh MeasureUnits for each call carries just the unit index passed in, so one conversion
    // leaves no unit setting behind for the next.
    std::string TwipsToText(int twips, int unit) const override {
        orv::app::MeasureUnits u;
        u.unitIndex = unit;
        return u.TwipsToText(twips, 2);
    }
    bool TextToTwips(std::string_view text, int unit, int& twips) const override {
        orv::app::MeasureUnits u;
        u.unitIndex = unit;
        return u.TextToTwips(text, twips);
    }
};

// Everything the four benchmarks share. The order of members matters: env is built from profile,
// options, state, app and host, and since members are destroyed in reverse order it goes before
// them.
struct World {
    fs::path dir = fs::temp_directory_path() / ("orv-bench-prefs-" + std::to_string(::getpid()));
    std::unique_ptr<plat::Profile> profile;
    orv::GeneralOptions options;
    orv::AppSharedState state;
    orv::prefs::AppValues app;
    orv::SourceTypeTable sourceTypes{orv::EditorProgram::Orvix};
    Host host;
    std::unique_ptr<orv::prefs::PrefEnv> env;
    wxFrame* frame = nullptr;
    World() {
        // The toolkit takes argc by reference and may keep argv, so both are static and outlive
        // this constructor. The name is a writable array because argv holds plain char pointers.
        static int argc = 1;
        static char name[] = "orv_bench_prefs";
        static char* argv[] = {name, nullptr};
        // The instance has to be set before wxEntryStart, which otherwise looks for a registered
        // application factory, and this program declares none.
        wxApp::SetInstance(new BenchApp);
        wxEntryStart(argc, argv);
        // wxEntryStart does not call OnInit; that is normally the work of wxEntry, which would
        // also enter the event loop.
        wxTheApp->CallOnInit();
        res::RegisterStringTable(OrvixStringTable());
        fs::create_directories(dir);
        // Launchers go to the scratch folder, not to the user's desktop.
        setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
        setenv("XDG_CONFIG_HOME", (dir / "config").c_str(), 1);
        profile = std::make_unique<plat::Profile>(dir / "Orvella.ini");
        env = std::make_unique<orv::prefs::PrefEnv>(orv::prefs::PrefEnv{*profile, options, state, app, host});
        frame = new wxFrame(nullptr, wxID_ANY, "bench");
        frame->Show();
    }
    // The error_code overload keeps a failed removal from throwing out of a destructor.
    ~World() {
        std::error_code ec;
        fs::remove_all(dir, ec);
    }
};
// Built on first use, so a run filtered to other benchmarks starts no toolkit. Later calls get the
// same world, because the toolkit is started once per process, and with it the same profile file.
World& W() {
    static World w;
    return w;
}

// Paints what is pending, then runs queued events and idle handlers. Three rounds let work queued
// by one round run in the next, while the fixed count ends even if an idle handler keeps asking
// for more.
void Settle(wxWindow* w) {
    w->Update();
    for (int i = 0; i < 3; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();
    }
}

void OpenOurs(benchmark::State& state) {
    World& w = W();
    for (auto _ : state) {
        // The sheet lives inside the iteration, so building and destroying it are both timed, as
        // they are for the plain sheet in OpenFloor.
        orv::prefs::CPreferenceSheet sheet(w.frame, "Preference", *w.env);
        sheet.AddStandardPages(
            nullptr, [&w](wxWindow* parent) { return new orv::CEditorOptionsPage(parent, w.sourceTypes, nullptr); },
            [] { return true; }, [] {});
        sheet.LayoutDialog();
        sheet.Show();
        Settle(&sheet);
        sheet.Hide();
    }
}

void OpenFloor(benchmark::State& state) {
    World& w = W();
    for (auto _ : state) {
        wxPropertySheetDialog sheet;
        // The style must be set before Create, which makes the book control from it; this is also
        // what makes the cast to wxTreebook below valid.
        sheet.SetSheetStyle(wxPROPSHEET_TREEBOOK);
        sheet.Create(w.frame, wxID_ANY, "Preference");
        sheet.CreateButtons(wxOK | wxCANCEL | wxHELP);
        auto* book = static_cast<wxTreebook*>(sheet.GetBookCtrl());
        for (int i = 0; i < 11; ++i) {
            // Pages 0, 3, 6 and 8 are top entries and the other seven hang under the latest one: 1
            // and 2 under 0, 4 and 5 under 3, 7 under 6, 9 and 10 under 8. Index 0 must be a top
            // entry, as a sub page needs a parent.
            if (i == 0 || i == 3 || i == 6 || i == 8)
                book->AddPage(new wxPanel(book), "Page");
            else
                book->AddSubPage(new wxPanel(book), "Sub page");
        }
        sheet.LayoutDialog();
        sheet.Show();
        Settle(&sheet);
        sheet.Hide();
    }
}

// Every page shown once, then OK as often as the run lasts.
void SaveOurs(benchmark::State& state) {
    World& w = W();
    orv::prefs::CPreferenceSheet sheet(w.frame, "Preference", *w.env);
    sheet.AddStandardPages(nullptr, nullptr, {}, {});
    for (size_t i = 0; i < sheet.BookCtrl()->GetPageCount(); ++i)
        if (orv::prefs::CPrefPage* page = sheet.PageAt(i)) page->EnsureLoaded();
    // Each OK changes one value, so each writes the file.
    sheet.BookCtrl()->SetSelection(sheet.BookCtrl()->FindPage(sheet.FindPage("FTP::Connection")));
    auto* retry = dynamic_cast<wxTextCtrl*>(sheet.FindPage("FTP::Connection")->Field("IDC_RETRY"));
    int n = 0;
    for (auto _ : state) {
        // n is raised first, so the field gets "4", "5", "4" and so on. ChangeValue, unlike
        // SetValue, sends no text event.
        retry->ChangeValue(++n % 2 ? "4" : "5");
        if (!sheet.CheckAndStore()) state.SkipWithError("a page refused");
    }
    state.counters["bytes"] = double(fs::file_size(w.profile->File()));
}

// Uses the profile's present size, so a 9000-byte profile gives bs=9000 and one synced block. A
// missing or empty file falls back to 4096 bytes. Starting the dd process is part of the time.
void SaveFloor(benchmark::State& state) {
    World& w = W();
    std::error_code ec;
    const auto size = fs::file_size(w.profile->File(), ec);
    const std::string count = std::to_string(ec || size == 0 ? 4096 : size);
    const std::string out = (w.dir / "dd.out").string();
    for (auto _ : state)
        orv::RunProcess(
            {"/usr/bin/dd", "if=/dev/zero", "of=" + out, "bs=" + count, "count=1", "conv=fsync", "status=none"});
}

}  // namespace

ORV_BENCH_PAIR(PreferenceSheetOpen, OpenOurs, OpenFloor);
ORV_BENCH_PAIR(PreferenceSheetSave, SaveOurs, SaveFloor);
