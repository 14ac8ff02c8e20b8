// Real files, made at test time by the real tools, opened through the main frame as a user
// opens them: each lands in the viewer window of its kind; plus the window limit with its save
// question, the hex fallback, the split commands of the HTML window and its rendered page.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <gtk/gtk.h>

#include <wx/animate.h>
#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/listbox.h>
#include <wx/listctrl.h>
#include <wx/menu.h>
#include <wx/settings.h>
#include <wx/stattext.h>
#include <wx/splitter.h>
#include <wx/statusbr.h>
#include <wx/textctrl.h>
#include <wx/utils.h>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/frames/ViewerFrames.h"
#include "app/core/AppContext.h"
#include "app/core/CommandIds.h"
#include "app/core/MainMenu.h"
#include "archives/ZipEngine.h"
#include "common/ResourceText.h"
#include "docviewers/gui/DocumentTextViewer.h"
#include "docviewers/gui/HexView.h"
#include "docviewers/gui/HexViewer.h"
#include "docviewers/gui/RtfViewer.h"
#include "common/Process.h"
#include "filelist/ListCommands.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "photo/gui/ImageViewer.h"
#include "photo/gui/PictureTools.h"
#include "imaging/formats/OpeningFilters.h"
#include "platform/profile/Profile.h"
#include "preview/gui/HtmlView.h"
#include "preview/gui/PreviewView.h"
#include "tests/support/GuiPump.h"
#include "tests/support/ModalAnswer.h"
#include "tests/support/TestSupport.h"
#include "texteditor/gui/SourceViewer.h"
#include "ui/IconStatusBar.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace {

// A document with unsaved changes, for the save question of the window limit.
class ChangedDocument : public PlaceholderDocument {
public:
    explicit ChangedDocument(ViewerKind k) : PlaceholderDocument(k) {}
    bool IsModified() const override { return true; }
    bool Save() override { return ++saves, true; }
    static inline int saves = 0;
};

// A viewer that cannot show anything.
class BrokenDocument : public PlaceholderDocument {
public:
    explicit BrokenDocument(ViewerKind k) : PlaceholderDocument(k) {}
    bool Open(const fs::path&) override { return false; }
};

bool IsDescendantOf(wxWindow* w, wxWindow* ancestor) {
    for (; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

struct OpenFixture {
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    plat::Profile profile;
    AppContext ctx{profile, scratch.Path()};
    orv::OpeningFilterDatabase filters{{scratch / "userdata", scratch / "program"}, true};
    CMainFrame* frame = nullptr;

    OpenFixture() {
        filters.LoadOpeningFilters();  // the built-in table, published for matching
        ctx.options.editorLimit = 0;
    }
    void Make() {
        InstallPlaceholderViews(ctx.viewers);
        frame = new CMainFrame(ctx);
        frame->Show();
    }
    // Source windows whose documents always have unsaved changes; the save questions are recorded
    // and answered with `answer`.
    void MakeWithUnsavedSources(std::vector<std::string>& questions, SaveAnswer& answer) {
        ctx.viewers[ViewerKind::Source].makeDocument = [] {
            return std::make_unique<ChangedDocument>(ViewerKind::Source);
        };
        Make();
        frame->askSave = [&questions, &answer](const std::string& q) {
            questions.push_back(q);
            return answer;
        };
    }
    void Pump() {
        for (int i = 0; i < 5; ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->ProcessIdle();
        }
    }
    // Opens as the Open command and the second start do: through the open-path buffers.
    ViewerChildFrame* Open(const fs::path& p) {
        ctx.state.scratchPath = p;
        ctx.state.currentPath = p;
        ViewerDocument* doc = frame->OpenCurrentFile(false, false);
        Pump();
        return doc ? frame->FrameOf(doc) : nullptr;
    }
    bool Run(std::vector<std::string> argv) {
        orv::SpawnOptions o;
        o.workingFolder = scratch.Path();
        o.searchPath = false;
        return orv::RunProcess(argv, o) == 0;
    }
    ~OpenFixture() {
        if (frame) {
            frame->Destroy();
            Pump();
        }
        orv::PublishOpeningPatternTable(nullptr);
    }
};

}  // namespace

TEST(OpenFiles, EachRealFileOpensInTheWindowOfItsKind) {
    if (!orv::test::HaveTool("/usr/bin/convert") || !orv::test::HaveTool("/usr/bin/zip"))
        ORV_SKIP_MISSING() << "convert and zip are needed";
    orv::archives::RegisterFileTypeTests();  // as the program does at start: ZIPs are found by content
    OpenFixture f;
    f.Make();
    const fs::path d = f.scratch.Path();
    ASSERT_TRUE(f.Run({"/usr/bin/convert", "-size", "16x16", "xc:red", (d / "still.gif").string()}));
    ASSERT_TRUE(f.Run({"/usr/bin/convert", "-delay", "10", "-loop", "0", "-size", "8x8", "xc:red", "xc:blue",
                       (d / "anim.gif").string()}));
    orv::test::WriteFile(d / "letter.rtf", "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Times;}}\\f0 Hello}\n");
    orv::test::WriteFile(d / "page.html", "<html><body><h1>Heading</h1><p>findme here</p></body></html>\n");
    orv::test::WriteFile(d / "a.txt", "alpha\n");
    orv::test::WriteFile(d / "b.txt", "beta\n");
    ASSERT_TRUE(f.Run({"/usr/bin/zip", "-q", (d / "pack.zip").string(), "a.txt", "b.txt"}));
    ASSERT_TRUE(f.Run({"/usr/bin/tar", "-cf", (d / "pack.tar").string(), "a.txt", "b.txt"}));
    orv::test::WriteFile(d / "records", std::string("head\0\0\0\x01tail\0", 13));
    orv::test::WriteFile(d / "prog.exe", std::string("MZ\x90\0\x03\0\0\0", 8));
    orv::test::WriteFile(d / "blob", std::string("\0\x01\x02\xff text", 9));

    struct Case {
        const char* name;
        ViewerKind kind;
        FrameKind frame;
        uint16_t docCode;  // what the window shows as its code
    };
    const Case cases[] = {
        {"still.gif", ViewerKind::Image, FrameKind::Dock, 202},
        {"anim.gif", ViewerKind::Preview, FrameKind::Dock, 501},
        {"letter.rtf", ViewerKind::Rtf, FrameKind::Dock, 306},
        {"page.html", ViewerKind::Html, FrameKind::Html, 557},
        {"a.txt", ViewerKind::Source, FrameKind::Lang, 0},
        {"pack.zip", ViewerKind::Preview, FrameKind::Dock, 6},
        {"pack.tar", ViewerKind::Preview, FrameKind::Dock, 6},
        // NUL bytes among more text: text by the 512-byte rule, so the source viewer.
        {"records", ViewerKind::Source, FrameKind::Lang, 0},
        {"blob", ViewerKind::Hex, FrameKind::Dock, 0},
        {"prog.exe", ViewerKind::Preview, FrameKind::Dock, 5},
    };
    for (const Case& c : cases) {
        ViewerChildFrame* child = f.Open(d / c.name);
        ASSERT_TRUE(child) << c.name;
        EXPECT_EQ(child->Document().Kind(), c.kind) << c.name;
        EXPECT_EQ(child->Kind(), c.frame) << c.name;
        if (c.docCode) {
            EXPECT_EQ(child->Document().typeCode, c.docCode) << c.name;
        }
        EXPECT_EQ(f.frame->ActiveViewer(), child) << c.name;
    }
    // "number of view" 1: the animated GIF went to the preview, so the still one kept its window.
    EXPECT_EQ(f.frame->Children().Count(), static_cast<int>(std::size(cases)));
    // The archives show their listing.
    ViewerChildFrame* zip = f.Open(d / "pack.zip");
    ASSERT_TRUE(zip);
    // The view's window holds the entry list (window id 10746) beside the grid of the icon modes.
    auto* entries = dynamic_cast<wxListCtrl*>(static_cast<wxWindow*>(zip->FirstView()->Window())->FindWindow(10746));
    ASSERT_TRUE(entries);
    bool listed = false;
    for (long i = 0; i < entries->GetItemCount(); ++i) listed = listed || entries->GetItemText(i) == "b.txt";
    EXPECT_TRUE(listed);
    EXPECT_EQ(f.frame->Children().Count(), static_cast<int>(std::size(cases))) << "re-used, not opened twice";
    EXPECT_EQ(f.frame->ContextToolBarKind(), kContextArchive);

    // Nothing opens for a folder, a missing file; a FIFO goes to hex without blocking.
    EXPECT_FALSE(f.Open(d / "missing.txt"));
    EXPECT_FALSE(f.Open(d));
    ASSERT_EQ(::mkfifo((d / "pipe").c_str(), 0600), 0);
    ViewerChildFrame* pipe = f.Open(d / "pipe");
    ASSERT_TRUE(pipe);
    EXPECT_EQ(pipe->Document().Kind(), ViewerKind::Hex);
}

// Files with a reader but no window of their own before: a Word document made by a real word
// processor shows its text in the RTF viewer's window, an animated GIF plays in the preview, a
// saved mail opens as its parts; a text file named .zip opens as text and the status bar says why.
TEST(OpenFiles, DocumentsAnimationsAndMailReachTheirViewers) {
    for (const char* tool : {"/usr/bin/convert", "/usr/bin/soffice", "/usr/bin/mpack"})
        if (!orv::test::HaveTool(tool)) ORV_SKIP_MISSING() << tool << " is needed";
    res::RegisterStringTable(OrvixStringTable());
    orv::archives::RegisterFileTypeTests();
    OpenFixture f;
    // As the program registers them at start.
    InstallPlaceholderViews(f.ctx.viewers);
    orv::docviewers::RegisterDocumentTextViewer(f.ctx.viewers);
    RegisterDocumentClassifier(&orv::docviewers::DocumentCodeForViewer);
    orv::preview::RegisterPreviewViewer(f.ctx.viewers, {});
    f.Make();
    const fs::path d = f.scratch.Path();
    orv::test::WriteFile(d / "letter.txt", "Quarterly zebra report\nsecond paragraph words\n");
    const std::string profile = "-env:UserInstallation=file://" + (d / "lo-profile").string();
    ASSERT_TRUE(f.Run({"/usr/bin/soffice", profile, "--headless", "--convert-to", "doc:MS Word 97", "--outdir",
                       d.string(), (d / "letter.txt").string()}));
    ASSERT_TRUE(fs::exists(d / "letter.doc"));
    ASSERT_TRUE(f.Run({"/usr/bin/convert", "-delay", "20", "-loop", "0", "-size", "24x24", "xc:red", "xc:blue",
                       (d / "anim.gif").string()}));
    orv::test::WriteFile(d / "part.txt", "the attached part\n");
    ASSERT_TRUE(
        f.Run({"/usr/bin/mpack", "-s", "Journey mail", "-o", (d / "mail.eml").string(), (d / "part.txt").string()}));
    orv::test::WriteFile(d / "notes.zip", "only a text file with an archive's name\n");

    ViewerChildFrame* doc = f.Open(d / "letter.doc");
    ASSERT_TRUE(doc);
    EXPECT_EQ(doc->Document().Kind(), ViewerKind::Rtf);
    auto* text = dynamic_cast<wxTextCtrl*>(wxWindow::FindWindowByName("DocumentText", doc));
    ASSERT_TRUE(text) << "the document's text is shown";
    EXPECT_NE(text->GetValue().Find("Quarterly zebra report"), wxNOT_FOUND) << text->GetValue();
    EXPECT_NE(text->GetValue().Find("second paragraph words"), wxNOT_FOUND);

    ViewerChildFrame* anim = f.Open(d / "anim.gif");
    ASSERT_TRUE(anim);
    EXPECT_EQ(anim->Document().Kind(), ViewerKind::Preview);
    auto* player = dynamic_cast<orv::preview::CPreview*>(static_cast<wxWindow*>(anim->FirstView()->Window()));
    ASSERT_TRUE(player);
    EXPECT_TRUE(orv::test::PumpUntil([&] { return player->PictureAnimationPlaying(); }, 5000))
        << "the animation plays, not dumped as bytes";

    ViewerChildFrame* mail = f.Open(d / "mail.eml");
    ASSERT_TRUE(mail);
    EXPECT_EQ(mail->Document().Kind(), ViewerKind::Preview);
    EXPECT_EQ(mail->contextKind, kContextArchive);
    auto* parts = dynamic_cast<wxListCtrl*>(static_cast<wxWindow*>(mail->FirstView()->Window())->FindWindow(10746));
    ASSERT_TRUE(parts);
    bool listed = false;
    for (long i = 0; i < parts->GetItemCount(); ++i) listed = listed || parts->GetItemText(i) == "part.txt";
    EXPECT_TRUE(listed) << "the mail's attachment is one of its parts";

    ViewerChildFrame* notes = f.Open(d / "notes.zip");
    ASSERT_TRUE(notes);
    EXPECT_EQ(notes->Document().Kind(), ViewerKind::Source);
    const wxString status = f.frame->GetStatusBar()->GetStatusText(0);
    EXPECT_NE(status.Find("Not an archive that can be read, shown as text"), wxNOT_FOUND) << status;
    RegisterDocumentClassifier(nullptr);
}

TEST(OpenFiles, FailingViewerFallsBackToHexAndLeavesNoWindow) {
    OpenFixture f;
    f.ctx.viewers[ViewerKind::Rtf].makeDocument = [] { return std::make_unique<BrokenDocument>(ViewerKind::Rtf); };
    f.ctx.viewers[ViewerKind::Preview].makeView = [](ViewerDocument&, void*) -> std::unique_ptr<ViewerView> {
        return nullptr;  // the preview cannot show the file
    };
    f.Make();
    orv::test::WriteFile(f.scratch / "letter.rtf", "{\\rtf1 Hello}");
    orv::test::WriteFile(f.scratch / "clip.mp3", "ID3");
    for (const char* name : {"letter.rtf", "clip.mp3"}) {
        ViewerChildFrame* child = f.Open(f.scratch / name);
        ASSERT_TRUE(child) << name;
        EXPECT_EQ(child->Document().Kind(), ViewerKind::Hex) << name;
    }
    EXPECT_EQ(f.frame->Children().Count(), 2) << "no empty window of the failed viewers";
    EXPECT_EQ(f.frame->GetClientWindow()->GetChildren().size(), 2u);
}

TEST(OpenFiles, WindowLimitAsksToSaveTheOldestAndCancelKeepsIt) {
    OpenFixture f;
    f.ctx.options.editorLimit = 1;
    f.ctx.options.numberOfView = 1;
    std::vector<std::string> questions;
    SaveAnswer answer = SaveAnswer::Cancel;
    f.MakeWithUnsavedSources(questions, answer);
    for (const char* n : {"a.c", "b.c", "c.c"}) orv::test::WriteFile(f.scratch / n, "int x;\n");
    ASSERT_TRUE(f.Open(f.scratch / "a.c"));
    EXPECT_FALSE(f.Open(f.scratch / "b.c")) << "cancelled: nothing new";
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_EQ(f.frame->Children().Count(), 1);
    answer = SaveAnswer::Yes;
    ChangedDocument::saves = 0;
    ViewerChildFrame* b = f.Open(f.scratch / "b.c");
    ASSERT_TRUE(b);
    EXPECT_EQ(ChangedDocument::saves, 1);
    EXPECT_EQ(f.frame->Children().Count(), 1);

    // A file operation on the open file: "No" closes the window unsaved, so the file is free.
    answer = SaveAnswer::No;
    EXPECT_TRUE(f.frame->CloseFileWindow(f.scratch / "b.c", false));
    EXPECT_EQ(f.frame->Children().Count(), 0);
    EXPECT_EQ(ChangedDocument::saves, 1);
    EXPECT_NE(questions.back().find("\"" + (f.scratch / "b.c").string() + "\" is open."), std::string::npos);

    // Limit 3: three windows, the fourth file closes the first one opened.
    f.ctx.options.numberOfView = 3;
    answer = SaveAnswer::No;
    for (const char* n : {"a.c", "b.c", "c.c"}) ASSERT_TRUE(f.Open(f.scratch / n)) << n;
    orv::test::WriteFile(f.scratch / "d.c", "int y;\n");
    ASSERT_TRUE(f.Open(f.scratch / "d.c"));
    EXPECT_EQ(f.frame->Children().Count(), 3);
    EXPECT_FALSE(f.frame->FindOpenDocument(f.scratch / "a.c"));
    EXPECT_TRUE(f.frame->FindOpenDocument(f.scratch / "b.c"));
    // The user sees why the window went.
    const wxString status = f.frame->GetStatusBar()->GetStatusText(0);
    EXPECT_NE(status.Find("Closed a.c"), wxNOT_FOUND) << status;
    EXPECT_NE(status.Find("3 viewer windows"), wxNOT_FOUND) << status;
}

TEST(OpenFiles, ClosingTheProgramOffersEachUnsavedDocument) {
    OpenFixture f;
    std::vector<std::string> questions;
    SaveAnswer answer = SaveAnswer::Cancel;
    f.MakeWithUnsavedSources(questions, answer);
    for (const char* n : {"a.c", "b.c"}) orv::test::WriteFile(f.scratch / n, "int x;\n");
    ASSERT_TRUE(f.Open(f.scratch / "a.c"));
    ASSERT_TRUE(f.Open(f.scratch / "b.c"));
    ChangedDocument::saves = 0;
    // The close box: Cancel on the first question keeps the program and both windows.
    EXPECT_FALSE(f.frame->Close(false));
    f.Pump();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(f.frame->Children().Count(), 2);
    // File > Exit asks as well.
    wxCommandEvent exit(wxEVT_MENU, f.frame->UiId(cmd::kExit));
    f.frame->ProcessWindowEvent(exit);
    f.Pump();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_EQ(f.frame->Children().Count(), 2);
    EXPECT_EQ(ChangedDocument::saves, 0);
    // Yes to each: both are saved, then the program closes.
    answer = SaveAnswer::Yes;
    EXPECT_TRUE(f.frame->Close(false));
    EXPECT_EQ(questions.size(), 4u);
    EXPECT_NE(questions.back().find("b.c"), std::string::npos);
    EXPECT_EQ(ChangedDocument::saves, 2);
    f.frame = nullptr;  // the close destroys it
    f.Pump();
}

TEST(OpenFiles, HtmlWindowSplitsShowsThePageAndKeepsItsLayout) {
    OpenFixture f;
    f.Make();
    fs::path page = f.scratch / "my page.html";
    orv::test::WriteFile(page, "<html><body><p>first findme</p><p>second</p></body></html>\n");
    auto* html = dynamic_cast<CHtmlChildWnd*>(f.Open(page));
    ASSERT_TRUE(html);
    orv::preview::CMyView* view = html->HtmlView();
    ASSERT_TRUE(view);
    EXPECT_EQ(html->GetSecondPane(), view);
    // The page is loaded from its escaped file URI.
    const std::string uri = orv::preview::FileUriOf(page);
    EXPECT_NE(uri.find("my%20page.html"), std::string::npos);
    for (int i = 0; i < 500 && (view->IsBusy() || view->CurrentUrl() != uri); ++i) {
        f.Pump();
        wxMilliSleep(10);
    }
    EXPECT_EQ(view->CurrentUrl(), uri);

    // The split commands.
    EXPECT_EQ(html->GetOrientation(), kStacked) << "the HTML default";
    html->FirstViewOnly();
    EXPECT_TRUE(html->SecondHidden());
    SplitCommandState s = SplitCommandStates(html->FirstHidden(), html->SecondHidden());
    EXPECT_FALSE(s.firstOnly);
    EXPECT_TRUE(s.showBoth);
    // The frame's menu items ask the active split window.
    auto enabled = [&](int id) {
        wxUpdateUIEvent e(id);
        f.frame->ProcessWindowEvent(e);
        return e.GetEnabled();
    };
    EXPECT_FALSE(enabled(kCmdFirstViewOnly));
    EXPECT_TRUE(enabled(kCmdShowBothViews));
    // Clicked in the View menu.
    wxCommandEvent both(wxEVT_MENU, kCmdShowBothViews);
    wxMenu* viewMenu = nullptr;
    f.frame->GetMenuBar()->FindItem(kCmdShowBothViews, &viewMenu);
    ASSERT_TRUE(viewMenu);
    both.SetEventObject(viewMenu);
    f.frame->ProcessWindowEvent(both);
    EXPECT_FALSE(html->SecondHidden()) << "the menu command reached the window";
    EXPECT_TRUE(enabled(kCmdFirstViewOnly));
    html->ShowBothViews();
    EXPECT_FALSE(html->SecondHidden());
    html->SecondViewOnly();
    EXPECT_TRUE(html->FirstHidden());
    html->ShowBothViews();
    html->ToggleOrientation();
    EXPECT_FALSE(html->IsStacked());
    EXPECT_EQ(f.frame->HtmlLayout().orientation, kSideBySide) << "the next HTML window starts so";
    html->ToggleOrientation();
    EXPECT_TRUE(html->IsStacked());
    EXPECT_EQ(html->GetSecondPane(), view) << "the page pane keeps its view";
    EXPECT_EQ(html->Splitter()->GetWindow2(), view);

    // Status panes of the active viewer appear in the main frame's bar; the toggle hides them.
    html->SetViewerStatusText(1, "Ln 3, Col 4");
    EXPECT_EQ(f.frame->GetStatusBar()->GetFieldsCount(), 8);
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(1), "Ln 3, Col 4");
    // A list pane's texts do not write over the viewer's panes; once the bar is the frame's own
    // again, they show.
    auto* pane = dynamic_cast<orv::CListPane*>(f.frame->ListPane(1));
    ASSERT_TRUE(pane);
    const wxString viewerFirst = f.frame->GetStatusBar()->GetStatusText(0);
    pane->ShowSelectionTotals("3 object(s) selected", 2048);
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(0), viewerFirst);
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(1), "Ln 3, Col 4");
    EXPECT_TRUE(html->ToggleStatusBar());
    EXPECT_EQ(f.frame->GetStatusBar()->GetFieldsCount(), 2);
    EXPECT_EQ(f.ctx.frame.editorStatusBar, 0);
    pane->ShowSelectionTotals("3 object(s) selected", 2048);
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(0), "3 object(s) selected");
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(1), "2.00KB");
    // A menu's help texts take pane 0 while it is open; the count comes back when it closes.
    wxMenuEvent open(wxEVT_MENU_OPEN, 0, nullptr), close(wxEVT_MENU_CLOSE, 0, nullptr);
    f.frame->ProcessWindowEvent(open);
    f.frame->SetStatusText("Opens a file", 0);
    f.frame->ProcessWindowEvent(close);
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusText(0), "3 object(s) selected");
    // Both panes share the bar again.
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusWidth(0), -1);
    EXPECT_EQ(f.frame->GetStatusBar()->GetStatusWidth(1), -1);
    EXPECT_EQ(f.ctx.frame.lastStatusText, "3 object(s) selected");

    // Closing writes the layout for the next start.
    f.frame->DestroyFrame(html->Document());
    f.Pump();
    EXPECT_EQ(f.profile.GetInt("Default", "html orientation", -1), kStacked);
    EXPECT_GT(f.profile.GetInt("Default", "html size1 x", -1), 0);
    EXPECT_EQ(f.frame->Children().Count(), 0);
}

TEST(OpenFiles, ColourFormAndIconStatusBar) {
    OpenFixture f;
    f.Make();
    auto* form = new orv::ui::CColorFormView(f.frame);
    auto* label = new wxStaticText(form, wxID_ANY, "Label");
    auto* edit = new wxTextCtrl(form, wxID_ANY, "edit");
    const wxColour system = form->BackgroundColor();
    EXPECT_EQ(system, wxSystemSettings::GetColour(wxSYS_COLOUR_BTNFACE)) << "unset: the dialog colour";
    form->SetBackgroundColor(*wxRED);
    EXPECT_EQ(form->GetBackgroundColour(), *wxRED);
    EXPECT_EQ(label->GetBackgroundColour(), *wxRED) << "labels follow the form";
    EXPECT_NE(edit->GetBackgroundColour(), *wxRED) << "edit boxes keep the system colour";
    form->SetBackgroundColor(wxNullColour);
    EXPECT_EQ(form->BackgroundColor(), system);
    form->Destroy();

    // The viewer's icon goes into the third pane, one pixel inside it.
    orv::test::WriteFile(f.scratch / "x.bin", std::string("\0\1", 2));
    ViewerChildFrame* child = f.Open(f.scratch / "x.bin");
    ASSERT_TRUE(child);
    auto* bar = dynamic_cast<orv::ui::CIconStatusBar*>(f.frame->GetStatusBar());
    ASSERT_TRUE(bar);
    EXPECT_EQ(bar->GetFieldsCount(), 3);
    EXPECT_FALSE(bar->HasIcon()) << "no icon: the pane stays empty";
    child->SetStatusIcon(wxArtProvider::GetBitmapBundle(wxART_NORMAL_FILE, wxART_OTHER, wxSize(16, 16)));
    EXPECT_TRUE(bar->HasIcon());
    wxRect field;
    ASSERT_TRUE(bar->GetFieldRect(2, field));
    const wxRect icon = bar->IconRect();
    EXPECT_EQ(icon.x, field.x + 1);
    EXPECT_EQ(icon.height, std::max(0, field.height - 2));
    EXPECT_EQ(icon.width, icon.height);
}

TEST(OpenFiles, ResourceWindowOffersCommandsToItsOtherView) {
    OpenFixture f;
    int heard = 0, made = 0;
    // The resource viewer's two views: the second one handles command 5000.
    f.ctx.viewers[ViewerKind::Resource].makeView = [&](ViewerDocument& doc,
                                                       void* parent) -> std::unique_ptr<ViewerView> {
        auto v = std::make_unique<PlaceholderView>(doc, static_cast<wxWindow*>(parent));
        if (++made == 2)
            static_cast<wxWindow*>(v->Window())
                ->Bind(
                    wxEVT_MENU, [&](wxCommandEvent&) { ++heard; }, 5000);
        return v;
    };
    f.Make();
    orv::test::WriteFile(f.scratch / "lib.bin", std::string("MZ", 2));
    ViewerDocument* doc = f.frame->OpenInViewer(f.scratch / "lib.bin", {}, kOpenOrdinary, kCodeResources);
    ASSERT_TRUE(doc);
    auto* res = dynamic_cast<CResFrame*>(f.frame->FrameOf(doc));
    ASSERT_TRUE(res);
    EXPECT_EQ(res->FrameCode(), kCodeResources);
    EXPECT_TRUE(res->StatusBarShown()) << "the resource bar always shows";
    EXPECT_FALSE(res->ToggleStatusBar());
    res->GetFirstPane()->SetFocus();  // the tree has the focus; the other view is asked
    wxCommandEvent cmd(wxEVT_MENU, 5000);
    res->ProcessWindowEvent(cmd);
    EXPECT_EQ(heard, 1);
    wxCommandEvent other(wxEVT_MENU, 5001);
    EXPECT_FALSE(res->ProcessWindowEvent(other));  // nobody's command: no endless round
}

// Pictures open in the picture window whichever way they come: a double click in the file list
// and a path given at start (the Open command takes the same path) must agree.
TEST(OpenFiles, PicturesOpenInThePictureWindowFromTheListAndTheCommandLine) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert is needed";
    OpenFixture f;
    photo::RegisterImageViewer(f.ctx.viewers);
    f.Make();
    const fs::path d = f.scratch / "pics";
    fs::create_directories(d);
    // (The BMP reader takes the 40- and 108-byte headers: BMP3 is ImageMagick's 40-byte kind.)
    const char* names[] = {"red.bmp", "still.gif", "green.png", "blue.jpg", "grey.tif", "xmp.gif"};
    for (const char* n : names) {
        const std::string out = (std::string(n) == "red.bmp" ? "BMP3:" : "") + (d / n).string();
        ASSERT_TRUE(f.Run({"/usr/bin/convert", "-size", "24x16", "gradient:red-blue", out})) << n;
    }
    // A still GIF with an XMP packet (an application extension, as photo tools write it).
    if (orv::test::HaveTool("/usr/bin/exiftool"))
        ASSERT_TRUE(
            f.Run({"/usr/bin/exiftool", "-q", "-overwrite_original", "-XMP-dc:Title=still", (d / "xmp.gif").string()}));

    auto* pane = dynamic_cast<orv::CListPane*>(f.frame->ListPane(1));
    ASSERT_TRUE(pane);
    orv::CFileListView& list = pane->List();
    ASSERT_TRUE(pane->ShowFolder(d.string()));
    while (list.IsFilling()) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    for (const char* n : names) {
        size_t row = list.RowCount();
        for (size_t i = 0; i < list.RowCount(); ++i)
            if (list.Row(i).Name() == n) row = i;
        ASSERT_LT(row, list.RowCount()) << n;
        ASSERT_TRUE(list.OpenItem(row)) << n;
        f.Pump();
        ViewerChildFrame* fromList = f.frame->ActiveViewer();
        ASSERT_TRUE(fromList) << n;
        EXPECT_EQ(fromList->Document().Kind(), ViewerKind::Image) << n << " from the list";
        EXPECT_EQ(fromList->Document().path, d / n) << n;
        const uint16_t listCode = f.ctx.state.currentTypeCode;

        ViewerChildFrame* fromStart = f.Open(d / n);
        ASSERT_TRUE(fromStart) << n;
        EXPECT_EQ(fromStart->Document().Kind(), ViewerKind::Image) << n << " from the command line";
        EXPECT_EQ(f.ctx.state.currentTypeCode, listCode) << n << ": both paths give the same type code";
    }
}

// The picture windows share one active tool, held by the main frame for as long as it lives: a
// crop tool started in another picture window takes over from the first.
TEST(OpenFiles, PictureWindowsShareTheMainFramesActiveTool) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert is needed";
    photo::ActiveToolHolder* const fallback = &photo::PictureToolHolder();
    OpenFixture f;
    photo::RegisterImageViewer(f.ctx.viewers);
    f.Make();
    photo::ActiveToolHolder& tools = photo::PictureToolHolder();
    EXPECT_NE(&tools, fallback);
    const fs::path a = f.scratch / "a.png", b = f.scratch / "b.png";
    for (const fs::path& p : {a, b}) ASSERT_TRUE(f.Run({"/usr/bin/convert", "-size", "40x30", "xc:gray", p.string()}));
    ViewerChildFrame* child = f.Open(a);
    ASSERT_TRUE(child);
    auto* doc = dynamic_cast<photo::ImageViewerDocument*>(&child->Document());
    ASSERT_TRUE(doc && doc->canvas);
    // A second picture window of its own.
    photo::ImageViewerDocument other;
    ASSERT_TRUE(other.Open(b));
    auto* window = new wxFrame(f.frame, wxID_ANY, "b");
    auto* second = new photo::ImageCanvas(window, other.model, true);
    window->Show();
    f.Pump();
    for (photo::ImageCanvas* canvas : {doc->canvas.get(), second}) {
        ASSERT_TRUE(canvas->RunCommand(photo::kCmdCropTool));
        ASSERT_NE(tools.Active(), nullptr);
        EXPECT_EQ(tools.Active()->display, canvas);
    }
    window->Destroy();
    f.Pump();
    EXPECT_EQ(tools.Active(), nullptr) << "the crop tool ends with its window";
    photo::DestroyPictureToolWindows();
    f.frame->Destroy();
    f.frame = nullptr;
    f.Pump();
    EXPECT_EQ(&photo::PictureToolHolder(), fallback);
    EXPECT_EQ(fallback->Active(), nullptr);
}

namespace {

// Where the red and the blue of a picture window lie: the centres of its pixels of either
// colour in the picture it paints.
struct ColourCentres {
    wxRealPoint red, blue;
    int redCount = 0, blueCount = 0;
};
ColourCentres CentresShown(const photo::ImageCanvas& canvas) {
    const wxImage& image = canvas.DisplayPixels();
    ColourCentres c;
    for (int y = 0; y < image.GetHeight(); ++y)
        for (int x = 0; x < image.GetWidth(); ++x) {
            const int r = image.GetRed(x, y), g = image.GetGreen(x, y), b = image.GetBlue(x, y);
            if (r > 190 && g < 70 && b < 70) c.red += wxRealPoint(x, y), ++c.redCount;
            if (b > 190 && r < 70 && g < 70) c.blue += wxRealPoint(x, y), ++c.blueCount;
        }
    if (c.redCount) c.red = wxRealPoint(c.red.x / c.redCount, c.red.y / c.redCount);
    if (c.blueCount) c.blue = wxRealPoint(c.blue.x / c.blueCount, c.blue.y / c.blueCount);
    return c;
}

}  // namespace

// A JPEG turned from its row while a picture window shows it: the window stays and shows the
// turned picture. Unsaved changes in that window are offered for saving first; Cancel leaves
// the file and the window as they were.
TEST(OpenFiles, PictureTurnedFromItsRowIsShownTurnedInItsOpenWindow) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert is needed";
    OpenFixture f;
    photo::RegisterImageViewer(f.ctx.viewers);
    f.Make();
    const fs::path d = f.scratch / "pics";
    fs::create_directories(d);
    const fs::path jpeg = d / "halves.jpg";
    // Red on the left, blue on the right; sides whole JPEG blocks, so the turn trims nothing.
    ASSERT_TRUE(
        f.Run({"/usr/bin/convert", "-size", "32x32", "xc:red", "xc:blue", "+append", "-quality", "95", jpeg.string()}));

    auto* pane = dynamic_cast<orv::CListPane*>(f.frame->ListPane(1));
    ASSERT_TRUE(pane);
    orv::CFileListView& list = pane->List();
    ASSERT_TRUE(pane->ShowFolder(d.string()));
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !list.IsFilling() && list.RowCount() == 1; }));
    ASSERT_TRUE(list.OpenItem(0));
    f.Pump();
    ViewerChildFrame* child = f.frame->ActiveViewer();
    ASSERT_TRUE(child);
    auto* doc = dynamic_cast<photo::ImageViewerDocument*>(&child->Document());
    ASSERT_TRUE(doc && doc->canvas);
    photo::ImageCanvas* canvas = doc->canvas.get();
    ColourCentres shown;
    ASSERT_TRUE(orv::test::PumpUntil([&] {
        shown = CentresShown(*canvas);
        return shown.redCount > 200 && shown.blueCount > 200;
    }));
    EXPECT_LT(shown.red.x + 8, shown.blue.x) << "red is left of blue before the turn";

    std::vector<std::string> questions;
    SaveAnswer answer = SaveAnswer::Cancel;
    f.frame->askSave = [&](const std::string& q) {
        questions.push_back(q);
        return answer;
    };
    auto turnRight = [&] {
        list.SetSelectedRows({0}, 0);
        ASSERT_TRUE(list.RunRowCommand(orv::listcmd::kRotateRight));
    };

    // Unsaved changes in the window (a mirror): Cancel keeps the file and the window's picture.
    ASSERT_TRUE(canvas->RunCommand(photo::kCmdFlipHorizontal));
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !canvas->IsBusy() && doc->IsModified(); }));
    const std::string before = orv::test::ReadFile(jpeg);
    turnRight();
    f.Pump();
    EXPECT_EQ(questions.size(), 1u);
    EXPECT_EQ(orv::test::ReadFile(jpeg), before) << "the file is not turned after Cancel";
    EXPECT_TRUE(doc->IsModified());
    EXPECT_EQ(f.frame->ActiveViewer(), child);

    // No: the changes are dropped, the file is turned, and the same window shows it turned.
    answer = SaveAnswer::No;
    turnRight();
    EXPECT_EQ(questions.size(), 2u);
    EXPECT_NE(orv::test::ReadFile(jpeg), before);
    ASSERT_EQ(f.frame->ActiveViewer(), child) << "the window showing the picture stays open";
    EXPECT_FALSE(doc->IsModified());
    EXPECT_EQ(doc->model->PictureWidth(), 32);
    ASSERT_TRUE(orv::test::PumpUntil([&] {
        shown = CentresShown(*canvas);
        return shown.redCount > 200 && shown.blueCount > 200 && shown.red.y + 8 < shown.blue.y;
    })) << "red is above blue after a turn to the right: red at "
        << shown.red.x << "," << shown.red.y << ", blue at " << shown.blue.x << "," << shown.blue.y;

    // An unchanged window asks nothing and follows the next turn too.
    turnRight();
    EXPECT_EQ(questions.size(), 2u);
    ASSERT_TRUE(orv::test::PumpUntil([&] {
        shown = CentresShown(*canvas);
        return shown.redCount > 200 && shown.blueCount > 200 && shown.blue.x + 8 < shown.red.x;
    })) << "blue is left of red after two turns";
}

namespace {

// A submenu of the menu bar found by its label, at any depth.
wxMenu* SubMenuLabelled(wxMenu* menu, const wxString& label) {
    for (wxMenuItem* item : menu->GetMenuItems())
        if (wxMenu* sub = item->GetSubMenu()) {
            if (item->GetItemLabelText() == label) return sub;
            if (wxMenu* found = SubMenuLabelled(sub, label)) return found;
        }
    return nullptr;
}

}  // namespace

// The picture window's zoom from the main window: View > Zoom shows the picture at the scale each
// entry names (and checks that entry), and the frame's Ctrl+= and Ctrl+- zoom one step.
TEST(OpenFiles, ZoomMenuAndKeysOfTheMainWindowReachTheActivePicture) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert is needed";
    OpenFixture f;
    photo::RegisterImageViewer(f.ctx.viewers);
    f.Make();
    const fs::path picture = f.scratch / "wide.png";
    ASSERT_TRUE(f.Run({"/usr/bin/convert", "-size", "60x40", "xc:green", picture.string()}));
    ViewerChildFrame* child = f.Open(picture);
    ASSERT_TRUE(child);
    auto* doc = dynamic_cast<photo::ImageViewerDocument*>(&child->Document());
    ASSERT_TRUE(doc && doc->canvas);
    photo::ImageCanvas* canvas = doc->canvas.get();
    auto send = [&](int uiId) {  // a click on the Zoom menu's item
        wxCommandEvent e(wxEVT_MENU, uiId);
        wxMenu* menu = nullptr;
        f.frame->GetMenuBar()->FindItem(uiId, &menu);
        e.SetEventObject(menu ? static_cast<wxObject*>(menu) : f.frame);
        f.frame->GetEventHandler()->ProcessEvent(e);
        f.Pump();
    };

    wxMenu* zoom = nullptr;
    for (size_t i = 0; i < f.frame->GetMenuBar()->GetMenuCount() && !zoom; ++i)
        zoom = SubMenuLabelled(f.frame->GetMenuBar()->GetMenu(i), "Zoom");
    ASSERT_NE(zoom, nullptr) << "no Zoom menu";
    std::vector<double> scales;
    for (wxMenuItem* item : zoom->GetMenuItems()) {
        wxString label = item->GetItemLabelText();
        double percent = 0;
        if (!label.EndsWith("%") || !label.RemoveLast().ToCDouble(&percent)) continue;
        scales.push_back(percent / 100);
        send(item->GetId());
        EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), percent / 100) << item->GetItemLabelText();
        wxUpdateUIEvent u(item->GetId());
        u.SetEventObject(zoom);
        f.frame->GetEventHandler()->ProcessEvent(u);
        EXPECT_TRUE(u.GetChecked()) << item->GetItemLabelText();
    }
    EXPECT_EQ(scales, (std::vector<double>{2, 3, 4, 8, 16, 0.5, 0.25, 0.125}));
    const int large = zoom->FindItem("Large Size");
    ASSERT_NE(large, wxNOT_FOUND);
    send(large);
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 4.0);

    // The frame's keys: Ctrl+= and Ctrl+- step from 100 %.
    const int normal = zoom->FindItem("Normal");
    ASSERT_NE(normal, wxNOT_FOUND);
    send(normal);
    ASSERT_DOUBLE_EQ(canvas->Zoom().Scale(), 1.0);
    int in = 0, out = 0;
    for (const AccelEntry& a : FrameAccelerators()) {
        if (a.key == KeyChord{KeyChord::kCtrl, '='}) in = a.command;
        if (a.key == KeyChord{KeyChord::kCtrl, '-'}) out = a.command;
    }
    send(f.frame->UiId(in));
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 2.0) << "Ctrl+=";
    send(f.frame->UiId(out));
    send(f.frame->UiId(out));
    EXPECT_DOUBLE_EQ(canvas->Zoom().Scale(), 0.5) << "Ctrl+- twice";
}

// The text bar's "Open in Textavo" starts the editor program on the file of the viewer that shows
// the bar: the source, RTF and hex windows alike (a file that is not text opens no file), also
// while a list holds the keyboard focus, whose own Alt+E would take its selected row instead.
TEST(OpenFiles, TheTextBarsOpenInTextavoStartsTheEditorOnTheViewedFile) {
    OpenFixture f;
    // The windows that show the text bar, as the program registers them.
    orv::RegisterSourceViewer(f.ctx.viewers, {});
    orv::docviewers::RegisterRtfViewer(f.ctx.viewers);
    orv::docviewers::RegisterHexViewer(f.ctx.viewers);
    f.Make();
    f.frame->OnStartup(kShowNormal);
    f.Pump();
    const fs::path d = f.scratch.Path();
    const fs::path programs = d / "programs", got = d / "editor-args";
    fs::create_directories(programs);
    orv::test::WriteFile(programs / "TextavoX", "#!/bin/sh\nfor a; do echo \"$a\"; done > '" + got.string() +
                                                    ".part'\nmv '" + got.string() + ".part' '" + got.string() + "'\n");
    fs::permissions(programs / "TextavoX", fs::perms::owner_all);
    orv::test::ScopedEnv programDir("ORVELLA_PROGRAM_DIR", programs.string());
    orv::test::WriteFile(d / "notes.txt", "alpha\n");
    orv::test::WriteFile(d / "letter.rtf", "{\\rtf1\\ansi\\deff0 {\\fonttbl{\\f0 Times;}}\\f0 Hello}\n");
    orv::test::WriteFile(d / "blob", std::string("\0\x01\x02\xff text", 9));
    auto* list = dynamic_cast<orv::CListPane*>(f.frame->ListPane(1));
    ASSERT_TRUE(list);
    ASSERT_TRUE(list->ShowFolder(d.string()));

    struct Case {
        const char* name;
        ViewerKind kind;
        bool focusInList;
        std::string args;  // what the editor program is started with
    };
    const Case cases[] = {
        {"notes.txt", ViewerKind::Source, false, "--\n" + (d / "notes.txt").string() + "\n"},
        {"letter.rtf", ViewerKind::Rtf, false, "--\n" + (d / "letter.rtf").string() + "\n"},
        {"blob", ViewerKind::Hex, false, ""},
        {"notes.txt", ViewerKind::Source, true, "--\n" + (d / "notes.txt").string() + "\n"},
    };
    for (const Case& c : cases) {
        ViewerChildFrame* child = f.Open(d / c.name);
        ASSERT_TRUE(child) << c.name;
        ASSERT_EQ(child->Document().Kind(), c.kind) << c.name;
        ASSERT_EQ(f.frame->ContextToolBarKind(), kContextText) << c.name;
        if (c.focusInList) {
            const long row = list->List().FindItemByPath((d / "letter.rtf").string());
            if (row >= 0) list->List().SetSelectedRows({size_t(row)}, row);
            list->List().SetFocus();
            f.Pump();
            if (!IsDescendantOf(wxWindow::FindFocus(), list)) continue;  // no focus on this display
        }
        fs::remove(got);
        wxWindow* bar = f.frame->Aui().GetPane(kPaneContextBar).window;
        ASSERT_TRUE(bar);
        wxCommandEvent click(wxEVT_MENU, f.frame->UiId(43661));
        click.SetEventObject(bar);
        bar->GetEventHandler()->ProcessEvent(click);
        ASSERT_TRUE(orv::test::PumpUntil([&] { return fs::exists(got); }, 5000)) << c.name << ": no editor started";
        EXPECT_EQ(orv::test::ReadFile(got), c.args) << c.name;
    }
}

// Save As in the hex window: the window's title and its tab take the new file's name, as Save
// now writes there; the first file keeps its bytes.
TEST(OpenFiles, HexWindowTakesTheNameOfTheFileItWasSavedAs) {
    OpenFixture f;
    orv::docviewers::RegisterHexViewer(f.ctx.viewers);
    f.Make();
    const fs::path d = f.scratch.Path();
    orv::test::WriteFile(d / "blob", std::string("\0\x01\x02\xff text", 9));
    ViewerChildFrame* child = f.Open(d / "blob");
    ASSERT_TRUE(child);
    ASSERT_EQ(child->Document().Kind(), ViewerKind::Hex);
    auto* view = dynamic_cast<orv::docviewers::CHexView*>(static_cast<wxWindow*>(child->FirstView()->Window()));
    ASSERT_TRUE(view);
    auto tabText = [&] {
        GtkWidget* notebook = static_cast<GtkWidget*>(f.frame->GetClientWindow()->GetHandle());
        const char* text = gtk_notebook_get_tab_label_text(GTK_NOTEBOOK(notebook), child->GetHandle());
        return std::string(text ? text : "");
    };
    ASSERT_EQ(child->GetTitle(), "blob");
    ASSERT_EQ(tabText(), "blob");
    auto type = [&](wxChar c) {
        wxKeyEvent e(wxEVT_CHAR);
        e.m_keyCode = c;
        e.m_uniChar = c;
        e.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(e);
    };
    wxKeyEvent tab(wxEVT_KEY_DOWN);
    tab.m_keyCode = WXK_TAB;
    tab.SetEventObject(view);
    view->GetEventHandler()->ProcessEvent(tab);  // to the bytes' column
    type('4');
    type('1');  // the first byte becomes "A"

    const fs::path copy = d / "copie \xC3\xA9t\xC3\xA9.bin";
    {
        orv::test::AnswerFileChoosers answer({copy});
        wxCommandEvent e(wxEVT_MENU, orv::app::ProgramCommandIds().UiId(orv::docviewers::hexcmd::kSaveAs,
                                                                        [] { return wxWindow::NewControlId(); }));
        e.SetEventObject(view);
        view->GetEventHandler()->ProcessEvent(e);
        f.Pump();
        ASSERT_EQ(answer.Shown(), 1);
    }
    EXPECT_EQ(orv::test::ReadFile(copy), std::string("A\x01\x02\xff text", 9));
    EXPECT_EQ(orv::test::ReadFile(d / "blob"), std::string("\0\x01\x02\xff text", 9));
    EXPECT_EQ(child->Document().path, copy);
    EXPECT_EQ(child->GetTitle().utf8_string(), copy.filename().string());
    EXPECT_EQ(tabText(), copy.filename().string());

    // Save goes on into the file the title names.
    type('4');
    type('2');
    ASSERT_TRUE(view->RunCommand(orv::docviewers::hexcmd::kSave));
    EXPECT_EQ(orv::test::ReadFile(copy), std::string("AB\x02\xff text", 9));
    EXPECT_EQ(orv::test::ReadFile(d / "blob"), std::string("\0\x01\x02\xff text", 9));
}
