// Printing from the main program's windows: File > Print File, Print File Preview and Page Setup
// of a text window, Print File and Print File Preview of an HTML window's rendered page, and the
// pictures a print job makes of a program file and of a video (read back from the PDF it hands
// on).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/aui/auibar.h>
#include <wx/generic/prntdlgg.h>
#include <wx/menu.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include <fstream>
#include <set>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/PrintPictures.h"
#include "app/core/AppContext.h"
#include "app/core/CommandIds.h"
#include "app/core/FrameCommands.h"
#include "app/frames/ViewerFrames.h"
#include "common/LocaleDates.h"
#include "common/NameForDisplay.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/gui/PrintPreviewHome.h"
#include "imaging/formats/OpeningFilters.h"
#include "output/PrintJob.h"
#include "platform/profile/Profile.h"
#include "preview/AnimationFrames.h"
#include "preview/gui/HtmlView.h"
#include "tests/app/gui/PrintDialogWatch.h"
#include "tests/platform/PeFixtures.h"
#include "tests/support/TestSupport.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceViewer.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace {

struct PrintFixture {
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    plat::Profile profile;
    AppContext ctx{profile, scratch.Path()};
    orv::OpeningFilterDatabase filters{{scratch / "userdata", scratch / "program"}, true};
    CMainFrame* frame = nullptr;

    PrintFixture() {
        filters.LoadOpeningFilters();
        ctx.options.editorLimit = 0;
        InstallPlaceholderViews(ctx.viewers);
        orv::RegisterSourceViewer(ctx.viewers, {});
        frame = new CMainFrame(ctx);
        frame->Show();
    }
    ~PrintFixture() {
        orv::gui::CloseOpenPrintPreviews();
        frame->Destroy();
        Pump();
        orv::PublishOpeningPatternTable(nullptr);
    }
    void Pump() {
        for (int i = 0; i < 10; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
        }
    }
    ViewerChildFrame* Open(const fs::path& p) {
        ctx.state.scratchPath = p;
        ctx.state.currentPath = p;
        ViewerDocument* doc = frame->OpenCurrentFile(false, false);
        Pump();
        return doc ? frame->FrameOf(doc) : nullptr;
    }
    // A menu item of the frame chosen (the frame hands it to the active window first).
    // A click on the menu bar's item (a key comes by another route).
    void Choose(int command) {
        wxCommandEvent e(wxEVT_MENU, frame->UiId(command));
        wxMenu* menu = nullptr;
        if (frame->GetMenuBar()) frame->GetMenuBar()->FindItem(e.GetId(), &menu);
        e.SetEventObject(menu ? static_cast<wxObject*>(menu) : frame);
        frame->ProcessWindowEvent(e);
        Pump();
    }
};

orv::CEditViewWindow* EditViewOf(wxWindow* w) {
    if (auto* v = dynamic_cast<orv::CEditViewWindow*>(w)) return v;
    for (wxWindow* c : w->GetChildren())
        if (orv::CEditViewWindow* v = EditViewOf(c)) return v;
    return nullptr;
}

// The focus in a pane of the HTML window as a menu of the menu bar finds it: the window's own
// focus stays in the pane, while the toolkit's focus tracking names no window of the frame (the
// open menu has the keyboard). A window of another frame stands for the menu.
void FocusAsAMenuFindsIt(wxWindow* pane, wxWindow* menu) {
    pane->SetFocus();
    menu->SetFocus();
}

}  // namespace

TEST(PrintCommands, TextWindowPrintsPreviewsAndKeepsPageSetup) {
    PrintFixture f;
    const fs::path text = f.scratch / "notes.txt";
    orv::test::WriteFile(text, "first line\nsecond line\n");
    ViewerChildFrame* child = f.Open(text);
    ASSERT_TRUE(child);
    orv::CEditViewWindow* view = EditViewOf(child);
    ASSERT_TRUE(view);
    view->SetFocus();
    f.Pump();

    // The viewer's Edit menu carries Print File Preview and Page Setup.
    std::unique_ptr<wxMenu> edit(static_cast<wxMenu*>(f.ctx.viewers[ViewerKind::Source].makeEditMenu()));
    std::set<int> items;
    for (wxMenuItem* item : edit->GetMenuItems())
        if (!item->IsSeparator()) items.insert(ProgramCommandIds().CommandOf(item->GetId()));
    EXPECT_TRUE(items.count(orv::ID_FILE_PRINT_PREVIEW));
    EXPECT_TRUE(items.count(orv::ID_FILE_PAGE_SETUP));

    // File > Print File: the print dialog of the text's printout (it offers a preview).
    {
        orv::test::PrintDialogWatch watch;
        f.Choose(cmd::kPrintFile);
        EXPECT_EQ(watch.shown, 1);
        EXPECT_TRUE(watch.withPreview);
    }
    // Print File Preview: the pages in the preview window.
    ASSERT_FALSE(orv::gui::IsPrintPreviewOpen());
    f.Choose(orv::ID_FILE_PRINT_PREVIEW);
    EXPECT_TRUE(orv::gui::IsPrintPreviewOpen());
    orv::gui::CloseOpenPrintPreviews();
    f.Pump();

    // Page Setup: its dialog, whose margins the next printout takes.
    bool setupShown = false;
    wxTimer timer;
    timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
        for (wxWindow* w : wxTopLevelWindows)
            if (auto* dialog = dynamic_cast<wxGenericPageSetupDialog*>(w); dialog && dialog->IsModal() && !setupShown) {
                setupShown = true;
                dialog->EndModal(wxID_CANCEL);
            }
    });
    timer.Start(100);
    f.Choose(orv::ID_FILE_PAGE_SETUP);
    timer.Stop();
    EXPECT_TRUE(setupShown);
}

TEST(PrintCommands, HtmlWindowPrintsThePageWhereTheFocusIs) {
    PrintFixture f;
    const fs::path file = f.scratch / "page.html";
    orv::test::WriteFile(file, "<html><body><p>printed page</p></body></html>\n");
    auto* html = dynamic_cast<CHtmlChildWnd*>(f.Open(file));
    ASSERT_TRUE(html);
    ASSERT_TRUE(html->HtmlView() && html->HtmlView()->HasPage()) << html->HtmlView()->PageError();
    for (int i = 0; i < 500 && html->HtmlView()->IsBusy(); ++i) {
        f.Pump();
        wxMilliSleep(10);
    }
    ASSERT_FALSE(html->HtmlView()->GetChildren().empty());
    wxWindow* page = html->HtmlView()->GetChildren().front();
    auto* elsewhere = new wxFrame(nullptr, wxID_ANY, "menu");
    wxWindow* menu = new wxTextCtrl(elsewhere, wxID_ANY);
    elsewhere->Show();
    struct Close {
        wxFrame* f;
        ~Close() { f->Destroy(); }
    } close{elsewhere};
    struct Row {
        const char* name;
        bool inPage;
        bool withPreview;  // the text printout's dialog, not the engine's
    } rows[] = {{"focus in the page: the engine prints the page", true, false},
                {"focus in the source: the text prints", false, true}};
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FocusAsAMenuFindsIt(r.inPage ? page : static_cast<wxWindow*>(EditViewOf(html)), menu);
        f.Pump();
        orv::test::PrintDialogWatch watch;
        f.Choose(cmd::kPrintFile);
        for (int i = 0; i < 100 && watch.shown == 0; ++i) {
            f.Pump();
            wxMilliSleep(10);
        }
        EXPECT_EQ(watch.shown, 1);
        EXPECT_EQ(watch.withPreview, r.withPreview);
    }
    // Print File Preview with the focus in the page: the pages as the engine prints them, once
    // they are made (the source pane leaves the command to the page).
    FocusAsAMenuFindsIt(page, menu);
    f.Pump();
    ASSERT_FALSE(orv::gui::IsPrintPreviewOpen());
    f.Choose(orv::ID_FILE_PRINT_PREVIEW);
    for (int i = 0; i < 6000 && !orv::gui::IsPrintPreviewOpen(); ++i) {
        f.Pump();
        wxMilliSleep(10);
    }
    EXPECT_TRUE(orv::gui::IsPrintPreviewOpen());
}

// With the page the HTML window's active pane, File > Print File shows enabled and the bar's
// Print prints the page, as the engine lays it out; also when the click on the bar took the
// keyboard focus. With the source the active pane, the bar prints the text.
TEST(PrintCommands, HtmlPageMenuItemAndBarButtonPrintThePage) {
    PrintFixture f;
    const fs::path file = f.scratch / "page.html";
    orv::test::WriteFile(file, "<html><body><p>printed page</p></body></html>\n");
    auto* html = dynamic_cast<CHtmlChildWnd*>(f.Open(file));
    ASSERT_TRUE(html);
    ASSERT_TRUE(html->HtmlView() && html->HtmlView()->HasPage()) << html->HtmlView()->PageError();
    for (int i = 0; i < 500 && html->HtmlView()->IsBusy(); ++i) {
        f.Pump();
        wxMilliSleep(10);
    }
    ASSERT_FALSE(html->HtmlView()->GetChildren().empty());
    wxWindow* page = html->HtmlView()->GetChildren().front();
    auto* bar = dynamic_cast<wxAuiToolBar*>(f.frame->Aui().GetPane(kPaneContextBar).window);
    ASSERT_TRUE(bar);
    ASSERT_TRUE(bar->FindTool(f.frame->UiId(cmd::kPrintFile))) << "no Print on the bar";
    auto* elsewhere = new wxFrame(nullptr, wxID_ANY, "menu");
    wxWindow* menu = new wxTextCtrl(elsewhere, wxID_ANY);
    elsewhere->Show();
    struct Close {
        wxFrame* f;
        ~Close() { f->Destroy(); }
    } close{elsewhere};
    // The state an item of the menu bar, or a button of the bar, shows.
    const auto shownEnabled = [&](wxEvtHandler* from) {
        wxUpdateUIEvent u(f.frame->UiId(cmd::kPrintFile));
        u.SetEventObject(from);
        if (from == bar)
            bar->GetEventHandler()->ProcessEvent(u);
        else
            f.frame->ProcessWindowEvent(u);
        return !u.GetSetEnabled() || u.GetEnabled();
    };

    FocusAsAMenuFindsIt(page, menu);
    f.Pump();
    wxMenuBar* menus = f.frame->GetMenuBar();
    ASSERT_TRUE(menus);
    wxMenu* fileMenu = nullptr;
    ASSERT_TRUE(menus->FindItem(f.frame->UiId(cmd::kPrintFile), &fileMenu));
    EXPECT_TRUE(shownEnabled(fileMenu)) << "File > Print File is off with the focus in the page";
    EXPECT_TRUE(shownEnabled(bar)) << "the bar's Print is off with the focus in the page";

    struct Row {
        const char* name;
        wxWindow* pane;
        bool barTakesFocus;
        bool withPreview;  // the text printout's dialog, not the engine's
    } rows[] = {
        {"page active: the engine prints the page", page, false, false},
        {"page active, the bar took the focus: the page all the same", page, true, false},
        {"source active, the bar took the focus: the text prints", EditViewOf(html), true, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FocusAsAMenuFindsIt(r.pane, menu);
        if (r.barTakesFocus) bar->SetFocus();
        f.Pump();
        orv::test::PrintDialogWatch watch;
        wxCommandEvent click(wxEVT_MENU, f.frame->UiId(cmd::kPrintFile));
        click.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(click);
        for (int i = 0; i < 100 && watch.shown == 0; ++i) {
            f.Pump();
            wxMilliSleep(10);
        }
        EXPECT_EQ(watch.shown, 1);
        EXPECT_EQ(watch.withPreview, r.withPreview);
    }
}

namespace {

// The PDFs a job hands on, kept.
class KeptDocuments : public orv::output::PrintSpooler {
public:
    explicit KeptDocuments(fs::path folder) : folder_(std::move(folder)) {}
    std::string Destination() override { return "pdf"; }
    std::string DeviceUri() override { return "file:///dev/null"; }
    bool Submit(const fs::path& pdf, const std::string&, std::string&) override {
        documents.push_back(folder_ / ("job" + std::to_string(documents.size() + 1) + ".pdf"));
        fs::copy_file(pdf, documents.back());
        return true;
    }
    std::vector<fs::path> documents;

private:
    fs::path folder_;
};

class QuietObserver : public orv::output::PrintJobObserver {
public:
    void Report(unsigned id, const std::string& detail) override {
        reports.push_back(id);
        details.push_back(detail);
    }
    std::vector<unsigned> reports;
    std::vector<std::string> details;
};

// How many pixels of the PDF's page, rastered at 20 dpi, are near the colour.
int PixelsOf(const fs::path& pdf, const fs::path& folder, int r, int g, int b) {
    const fs::path stem = folder / "page";
    if (orv::RunProcess({"/usr/bin/pdftoppm", "-r", "20", "-singlefile", pdf.string(), stem.string()}) != 0) return -1;
    std::ifstream in(stem.string() + ".ppm", std::ios::binary);
    std::string magic;
    int w = 0, h = 0, max = 0;
    in >> magic >> w >> h >> max;
    in.get();
    std::vector<unsigned char> px(size_t(w) * size_t(h) * 3);
    in.read(reinterpret_cast<char*>(px.data()), std::streamsize(px.size()));
    int n = 0;
    for (size_t i = 0; i + 2 < px.size(); i += 3)
        n += std::abs(px[i] - r) < 60 && std::abs(px[i + 1] - g) < 60 && std::abs(px[i + 2] - b) < 60;
    return n;
}

}  // namespace

TEST(PrintPictures, ProgramFilePrintsItsIconAndAVideoTheChosenFrame) {
    for (const char* t : {"/usr/bin/convert", "/usr/bin/ffmpeg", "/usr/bin/pdftoppm"})
        if (!orv::test::HaveTool(t)) ORV_SKIP_MISSING() << t;
    if (!orv::test::HavePeTools()) ORV_SKIP_MISSING() << "mingw-w64";
    orv::test::ScratchDir dir;
    // A program whose icon is a red 32 x 32 image with a small blue one beside it.
    ASSERT_EQ(orv::RunProcess({"/usr/bin/convert", "-size", "32x32", "xc:#FF0000", (dir / "big.png").string()}), 0);
    ASSERT_EQ(orv::RunProcess({"/usr/bin/convert", "-size", "16x16", "xc:#0000FF", (dir / "small.png").string()}), 0);
    ASSERT_EQ(orv::RunProcess({"/usr/bin/convert", (dir / "small.png").string(), (dir / "big.png").string(),
                               (dir / "app.ico").string()}),
              0);
    const fs::path program = orv::test::MakePe(dir.Path(), "tool", "1 ICON \"app.ico\"\n", true);
    // A video of ten red frames, then ten green ones.
    const fs::path video = dir / "clip.avi";
    ASSERT_EQ(
        orv::RunProcess({"/usr/bin/ffmpeg", "-v", "error", "-f", "lavfi", "-i", "color=c=0xFF0000:s=64x48:r=10:d=1",
                         "-f", "lavfi", "-i", "color=c=0x00C000:s=64x48:r=10:d=1", "-filter_complex",
                         "[0][1]concat=n=2:v=1", "-c:v", "mjpeg", "-q:v", "2", "-y", video.string()}),
        0);

    RegisterPrintPictureMakers();
    struct Row {
        const char* name;
        fs::path file;
        uint16_t code;
        int chosenFrame;  // 0: none chosen
        bool red, green, blue;
    } rows[] = {
        {"a program file: its largest icon image", program, 5, 0, true, false, false},
        {"a video printed from the list: its first frame", video, 100, 0, true, false, false},
        {"a video after Enter Frame 15: that frame", video, 100, 15, false, true, false},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        if (r.chosenFrame) orv::preview::ChoosePrintFrame(r.file, r.chosenFrame);
        orv::output::PrintOptions options;
        options.dpi = 100;
        KeptDocuments spooler(dir.Path());
        QuietObserver observer;
        orv::output::PrintJobRunner runner(options, spooler, observer, orv::DateLocale::User());
        EXPECT_EQ(runner.PrintFile(r.file, r.code), orv::output::PrintOutcome::Picture);
        EXPECT_TRUE(observer.reports.empty()) << observer.reports.front();
        ASSERT_EQ(spooler.documents.size(), 1u);
        // Best fit: the picture fills the width of the page; a colour that is there covers most of it.
        const int red = PixelsOf(spooler.documents[0], dir.Path(), 255, 0, 0);
        const int green = PixelsOf(spooler.documents[0], dir.Path(), 0, 192, 0);
        const int blue = PixelsOf(spooler.documents[0], dir.Path(), 0, 0, 255);
        EXPECT_EQ(red > 5000, r.red) << red;
        EXPECT_EQ(green > 5000, r.green) << green;
        EXPECT_EQ(blue > 5000, r.blue) << blue;
        fs::remove(spooler.documents[0]);
    }
}

// Print Files over a program whose icon group names an image the file lacks, between two that
// print: the damaged one is said by name (not refused as a binary file) and the others print.
TEST(PrintPictures, AProgramWithADamagedIconIsSaidByNameAndTheOthersPrint) {
    if (!orv::test::HaveTool("/usr/bin/pdftoppm")) ORV_SKIP_MISSING() << "poppler-utils";
    orv::test::ScratchDir dir;
    auto le32 = [](uint32_t v) { return std::string{char(v), char(v >> 8), char(v >> 16), char(v >> 24)}; };
    // A red 32 x 32 image at 32 bits (rows bottom up, blue green red alpha), its mask all shown.
    std::string red = le32(40) + le32(32) + le32(64) + std::string{1, 0, 32, 0} + std::string(24, '\0');
    for (int i = 0; i < 32 * 32; ++i) red += std::string{0, 0, char(0xFF), char(0xFF)};
    red += std::string(4 * 32, '\0');
    using orv::test::BuildResourcePe;
    using orv::test::IconGroupDirectory;
    const std::string good = BuildResourcePe({{3, 1, red}, {14, 1, IconGroupDirectory({1})}});
    orv::test::WriteFile(dir / "first.dll", good);
    orv::test::WriteFile(dir / "broken \xE9.dll", BuildResourcePe({{3, 1, red}, {14, 1, IconGroupDirectory({1, 9})}}));
    orv::test::WriteFile(dir / "last.dll", good);

    RegisterPrintPictureMakers();
    orv::output::PrintOptions options;
    options.dpi = 100;
    KeptDocuments spooler(dir.Path());
    QuietObserver observer;
    orv::output::PrintJobRunner runner(options, spooler, observer, orv::DateLocale::User());
    struct Row {
        const char* file;
        orv::output::PrintOutcome outcome;
    } rows[] = {
        {"first.dll", orv::output::PrintOutcome::Picture},
        {"broken \xE9.dll", orv::output::PrintOutcome::Failed},
        {"last.dll", orv::output::PrintOutcome::Picture},
    };
    for (const Row& r : rows) EXPECT_EQ(runner.PrintFile(dir / r.file, 5), r.outcome) << r.file;
    ASSERT_EQ(observer.reports.size(), 1u);
    EXPECT_EQ(LoadResourceText(observer.reports[0]), "The file is damaged and cannot be printed: %s");
    EXPECT_EQ(observer.details[0], orv::NameForDisplay((dir / "broken \xE9.dll").native()));
    EXPECT_FALSE(observer.details[0].empty());
    ASSERT_EQ(spooler.documents.size(), 2u);
    for (const fs::path& pdf : spooler.documents) EXPECT_GT(PixelsOf(pdf, dir.Path(), 255, 0, 0), 5000) << pdf;
}
