// The editor program's main frame with real editor windows: its menus' and toolbars' commands
// reach the editor under the ids the editor answers, and a document saved under a new name shows
// it on its tab and in the recent files.
#include <gtest/gtest.h>

#include <gdk/gdk.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/filedlg.h>
#include <wx/menu.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/print.h>
#include <wx/printdlg.h>
#include <wx/toolbar.h>

#include "app/core/CommandIds.h"
#include "common/gui/PrintPreviewHome.h"
#include "common/ResourceText.h"
#include "editorapp/EditorFrame.h"
#include "editorapp/HtmlAuthoring.h"
#include "editorapp/TabLabels.h"
#include "editorapp/TextavoTexts.h"
#include "editorapp/core/EditorContext.h"
#include "imaging/formats/OpeningFilters.h"
#include "platform/profile/Profile.h"
#include "tests/app/gui/PrintDialogWatch.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ToolkitWarnings.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceViewer.h"
#include "texteditor/view/CrystalEditView.h"

namespace orv::textavo {
namespace {

void Pump() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
}

int UiOf(int command) {
    return app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); });
}

// The dialogs the frame shows, answered as a user would: the file chooser with a path typed and
// Save pressed, a save question with Don't Save (or the answer set).
class DialogAnswers : public wxModalDialogHook {
public:
    std::filesystem::path path;
    int chooserShown = 0;
    int questions = 0;
    std::vector<std::string> asked;  // the questions' texts
    int answer = wxID_NO;

protected:
    int Enter(wxDialog* dialog) override {
        // The print dialog shows as it is (a test answers it among the toolkit's windows).
        if (dynamic_cast<wxPrintDialogBase*>(dialog)) return wxID_NONE;
        auto* chooser = dynamic_cast<wxFileDialog*>(dialog);
        if (!chooser) {
            ++questions;
            if (auto* box = dynamic_cast<wxMessageDialog*>(dialog)) asked.push_back(box->GetMessage().utf8_string());
            return answer;
        }
        ++chooserShown;
        chooser->SetPath(wxString::FromUTF8(path.string()));
        // The chooser takes its folder in a moment.
        for (int i = 0; i < 200 && chooser->GetPath().empty(); ++i) {
            wxYield();
            wxMilliSleep(10);
        }
        return wxID_OK;
    }
    void Exit(wxDialog*) override {}
};

struct EditorFrameTest : ::testing::Test {
    test::ScratchDir dir;
    plat::Profile profile;
    // The file-type codes decide where a file opens, as in the program.
    OpeningFilterDatabase filters{OpeningFilterDatabase::DefaultFolders(), true};
    std::unique_ptr<EditorContext> ctx;
    CMainFrame* frame = nullptr;
    DialogAnswers answers;

    void SetUp() override {
        answers.Register();
        res::RegisterStringTable(TextavoStringTable());
        filters.LoadOpeningFilters();
        ctx = std::make_unique<EditorContext>(profile);
        RegisterEditorViewers(*ctx, [this] { return frame; });
        frame = new CMainFrame(*ctx);
        frame->SetSize(900, 700);
        frame->Show();
        Pump();
    }
    void TearDown() override {
        orv::gui::CloseOpenPrintPreviews();
        if (frame) frame->Destroy();
        frame = nullptr;
        Pump();
    }

    // What the frame's menus and bars show for the command: enabled, disabled, or left alone.
    std::string State(int command) {
        wxUpdateUIEvent e(UiOf(command));
        e.SetEventObject(frame->GetMenuBar()->GetMenu(0));
        if (!frame->ProcessWindowEvent(e) || !e.GetSetEnabled()) return "unanswered";
        return e.GetEnabled() ? "on" : "off";
    }
    // A menu item or toolbar button pressed.
    void Run(int command) {
        wxCommandEvent e(wxEVT_MENU, UiOf(command));
        e.SetEventObject(frame);
        frame->ProcessWindowEvent(e);
        Pump();
    }
    std::string Text() {
        CCrystalTextBuffer* b = frame->TargetEditView()->View().Buffer();
        std::string s;
        const int last = b->QueryLineCount() - 1;
        b->CopyText(0, 0, last, b->QueryLineLength(last), s, "\n");
        return s;
    }
};

TEST_F(EditorFrameTest, MenuAndToolbarCommandsReachTheEditorUnderItsOwnIds) {
    test::WriteFile(dir / "walrus.c", "int harbour = 7;\n");
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "walrus.c").string()));
    Pump();
    ASSERT_TRUE(frame->TargetEditView());

    struct Row {
        const char* name;
        int command;
        const char* state;
    };
    const Row fresh[] = {
        {"File > Save", 57603, "on"},
        {"File > Save As", 57604, "on"},
        {"Edit > Select All", 43912, "on"},
        {"Edit > Go to Line", 37308, "on"},
        {"Edit > Reload (a file on disk)", 43064, "on"},
        {"Edit > Find in Web View (no page beside)", 43835, "off"},
        {"toolbar Select All", 43618, "on"},
        {"toolbar Undo (nothing done yet)", 57643, "off"},
        {"toolbar Cut (nothing selected)", 57635, "off"},
        {"toolbar Copy (nothing selected)", 57634, "off"},
        {"toolbar Find", 57636, "on"},
    };
    for (const Row& r : fresh) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(State(r.command), r.state);
    }

    // The toolbar's Select All, Cut and Undo act on the text.
    Run(43618);
    EXPECT_EQ(State(57635), "on");
    EXPECT_EQ(State(57634), "on");
    Run(57635);
    EXPECT_EQ(Text(), "");
    EXPECT_EQ(State(57643), "on");
    Run(57643);
    EXPECT_EQ(Text(), "int harbour = 7;\n");

    // With no editor window the editor's commands are off.
    Run(kCmdCloseAll);
    ASSERT_TRUE(frame->Children().empty());
    for (int command : {57603, 57604, 43912, 57643, 57635}) {
        SCOPED_TRACE(command);
        EXPECT_EQ(State(command), "off");
    }
}

// "Open in Textavo" hands a file to this very program: it is off here, and Alt+E in the editor
// is left to the frame (its Edit menu) instead of saving the file and opening it again.
TEST_F(EditorFrameTest, OpenInTextavoIsOffAndAltELeavesTheFileAlone) {
    test::WriteFile(dir / "walrus.c", "int harbour = 7;\n");
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "walrus.c").string()));
    Pump();
    CEditViewWindow* edit = frame->TargetEditView();
    ASSERT_TRUE(edit);
    edit->View().PasteText("int gull = 2;\n");
    EXPECT_EQ(State(orv::ID_VIEW_OPEN_IN_TEXTAVO), "off");

    wxKeyEvent key(wxEVT_KEY_DOWN);
    key.m_keyCode = 'E';
    key.m_altDown = true;
    key.SetEventObject(edit);
    edit->GetEventHandler()->ProcessEvent(key);
    Pump();
    EXPECT_EQ(test::ReadFile(dir / "walrus.c"), "int harbour = 7;\n");
    EXPECT_TRUE(frame->Children().front()->Document().IsModified());
    EXPECT_EQ(answers.questions, 0);
    // Nor does the command reach it from a menu.
    Run(orv::ID_VIEW_OPEN_IN_TEXTAVO);
    EXPECT_EQ(test::ReadFile(dir / "walrus.c"), "int harbour = 7;\n");
}

// A write-protected text (the read-only toggle, as a file that cannot be written opens): the
// status bar says "Read" while typing changes nothing, and no longer once the protection is off.
TEST_F(EditorFrameTest, AWriteProtectedTextSaysSoInTheStatusBar) {
    test::WriteFile(dir / "locked.txt", "kept\n");
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "locked.txt").string()));
    Pump();
    CEditViewWindow* edit = frame->TargetEditView();
    ASSERT_TRUE(edit);
    const std::string read = LoadResourceText(37901);
    ASSERT_FALSE(read.empty());
    auto pane = [&] { return frame->GetStatusBar()->GetStatusText(1).utf8_string(); };
    EXPECT_EQ(pane(), "");
    wxKeyEvent key(wxEVT_CHAR);
    key.m_keyCode = 'x';
    key.m_uniChar = 'x';
    key.SetEventObject(edit);
    for (const bool writeProtected : {true, false}) {
        SCOPED_TRACE(writeProtected ? "write-protected" : "writable again");
        Run(orv::ID_DOC_READ_ONLY);
        EXPECT_EQ(pane(), writeProtected ? read : "");
        edit->GetEventHandler()->ProcessEvent(key);
        Pump();
        EXPECT_EQ(Text(), writeProtected ? "kept\n" : "xkept\n");
    }
}

// Switching between a write-protected text and writable ones: the status bar's "Read" follows
// the active tab, whichever way the tab is brought forward.
TEST_F(EditorFrameTest, TheReadIndicatorFollowsTheActiveTab) {
    const std::string read = LoadResourceText(37901);
    auto pane = [&] { return frame->GetStatusBar()->GetStatusText(1).utf8_string(); };
    test::WriteFile(dir / "locked.txt", "kept\n");
    test::WriteFile(dir / "open.txt", "free\n");
    test::WriteFile(dir / "third.c", "int x;\n");
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "locked.txt").string()));
    Pump();
    Run(orv::ID_DOC_READ_ONLY);
    ASSERT_EQ(pane(), read);
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "open.txt").string()));
    Pump();
    ASSERT_EQ(frame->Children().size(), 2u);
    EXPECT_EQ(pane(), "") << "a writable text opened after a write-protected one";
    struct Step {
        const char* name;
        int child;
        bool protectedText;
    };
    const Step steps[] = {{"back to the write-protected text", 0, true},
                          {"to the writable text", 1, false},
                          {"again to the write-protected text", 0, true}};
    for (const Step& step : steps) {
        SCOPED_TRACE(step.name);
        frame->Children()[size_t(step.child)]->Activate();
        Pump();
        EXPECT_EQ(pane(), step.protectedText ? read : "");
    }
    // A third, writable document opened while the write-protected one is active.
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "third.c").string()));
    Pump();
    EXPECT_EQ(pane(), "") << "a writable text opened while a write-protected one was active";
    // Window > Previous, twice: the first tab.
    Run(kCmdPrevious);
    Run(kCmdPrevious);
    EXPECT_EQ(pane(), read);
    Run(kCmdPrevious);
    EXPECT_EQ(pane(), "");
    // Every tab closed from the write-protected one: nothing is said of a text no longer there.
    frame->Children()[0]->Activate();
    Pump();
    ASSERT_EQ(pane(), read);
    Run(kCmdCloseAll);
    ASSERT_TRUE(frame->Children().empty());
    EXPECT_EQ(pane(), "");
}

TEST_F(EditorFrameTest, SavedUnderANewNameTheTabAndRecentFilesFollow) {
    // A new text document's first save asks for its name; the tab shows it from then on.
    ASSERT_TRUE(frame->NewTextDocument());
    Pump();
    frame->TargetEditView()->View().PasteText("first words");
    answers.path = dir / "notes.txt";
    Run(57603);
    EXPECT_EQ(answers.chooserShown, 1);
    EXPECT_EQ(test::ReadFile(dir / "notes.txt"), "first words");
    ASSERT_EQ(frame->Children().size(), 1u);
    app::ViewerChildFrame* child = frame->Children().front();
    EXPECT_EQ(TabLabelText(child), "notes.txt");
    EXPECT_EQ(child->Document().path, dir / "notes.txt");
    // Typing on and saving again keeps the name (no second question).
    frame->TargetEditView()->View().PasteText(", more");
    Run(57603);
    EXPECT_EQ(answers.chooserShown, 1);
    EXPECT_EQ(TabLabelText(child), "notes.txt");
    EXPECT_EQ(test::ReadFile(dir / "notes.txt"), "first words, more");
    // Opening that file again finds its window.
    ASSERT_EQ(frame->OpenRequestedFile((dir / "notes.txt").string()), &child->Document());
    EXPECT_EQ(frame->Children().size(), 1u);

    // Save As under another name and type: the file holds the text, the tab the name and the
    // new type's icon, the recent files the new path first (and their menu shows it).
    answers.path = dir / "x.html";
    Run(57604);
    EXPECT_EQ(answers.chooserShown, 2);
    EXPECT_EQ(test::ReadFile(dir / "x.html"), "first words, more");
    EXPECT_EQ(TabLabelText(child), "x.html");
    EXPECT_NE(TabIconNames(child).find("text-html"), std::string::npos) << TabIconNames(child);
    ASSERT_FALSE(ctx->recent.Entries().empty());
    EXPECT_EQ(ctx->recent.Entries()[0], (dir / "x.html").string());
    wxMenuItem* first = frame->GetMenuBar()->FindItem(UiOf(kCmdFirstRecent));
    ASSERT_TRUE(first);
    EXPECT_NE(first->GetHelp().utf8_string().find("x.html"), std::string::npos) << first->GetHelp().utf8_string();
}

// A path that names nothing (a file chosen and gone, a recent entry deleted since) is said, not
// passed over in silence, and opens no window.
TEST_F(EditorFrameTest, APathThatIsNotThereIsSaid) {
    const struct {
        std::string name, readable;
    } rows[] = {{"gone.txt", "gone.txt"}, {"d\xe9j\xe0 parti.txt", " parti.txt"}};
    for (const auto& r : rows) {
        SCOPED_TRACE(r.readable);
        answers.asked.clear();
        EXPECT_EQ(frame->OpenRequestedFile((dir / r.name).string()), nullptr);
        Pump();
        ASSERT_EQ(answers.asked.size(), 1u);
        EXPECT_NE(answers.asked[0].find("does not exist"), std::string::npos) << answers.asked[0];
        EXPECT_NE(answers.asked[0].find(r.readable), std::string::npos) << answers.asked[0];
        EXPECT_TRUE(frame->Children().empty());
    }
}

// A file whose name is not UTF-8 (Latin-1 bytes) shows its name in the window's title, its tab and
// the recent files' menu, there before and after a save, with no toolkit assertion on the way; the
// text is saved under the very bytes of the name.
TEST_F(EditorFrameTest, ANameThatIsNotUtf8ShowsEverywhereAndSavesUnderItsBytes) {
    const std::filesystem::path latin1 = dir / std::string("r\xe9sum\xe9.txt");
    test::WriteFile(latin1, "first\n");
    ASSERT_TRUE(frame->OpenRequestedFile(latin1.string()));
    Pump();
    ASSERT_EQ(frame->Children().size(), 1u);
    app::ViewerChildFrame* child = frame->Children().front();
    const std::string shown = "r\\xE9sum\\xE9.txt";  // as the file lists show it
    EXPECT_EQ(child->GetTitle().utf8_string(), shown);
    EXPECT_EQ(TabLabelText(child), shown);
    wxMenuItem* recent = frame->GetMenuBar()->FindItem(UiOf(kCmdFirstRecent));
    ASSERT_TRUE(recent);
    EXPECT_NE(recent->GetItemLabelText().utf8_string().find(shown), std::string::npos)
        << recent->GetItemLabelText().utf8_string();
    EXPECT_NE(recent->GetHelp().utf8_string().find(shown), std::string::npos) << recent->GetHelp().utf8_string();

    frame->TargetEditView()->View().PasteText("new ");
    Pump();
    EXPECT_NE(child->GetTitle().utf8_string().find(shown), std::string::npos) << child->GetTitle().utf8_string();
    Run(57603);
    EXPECT_EQ(answers.chooserShown, 0);
    EXPECT_EQ(test::ReadFile(latin1), "new first\n");
    EXPECT_EQ(child->GetTitle().utf8_string(), shown);
    EXPECT_EQ(TabLabelText(child), shown);
}

// The File menu prints the text (the print dialog, the preview of its pages, Page Setup), and
// Close ends the program as the window's close button does: a change is asked about first.
TEST_F(EditorFrameTest, FileMenuPrintsTheTextAndCloseAsksAboutChanges) {
    test::WriteFile(dir / "notes.txt", "alpha\nbeta\n");
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "notes.txt").string()));
    Pump();
    wxMenu* file = frame->GetMenuBar()->GetMenu(0);
    for (int command : {int(ID_FILE_PRINT), int(ID_FILE_PRINT_PREVIEW), int(ID_FILE_PAGE_SETUP), int(kCmdClose)}) {
        SCOPED_TRACE(command);
        EXPECT_TRUE(file->FindItem(UiOf(command)));
        EXPECT_NE(State(command), "off");
    }
    frame->TargetEditView()->SetFocus();
    {
        test::PrintDialogWatch watch;
        Run(ID_FILE_PRINT);
        EXPECT_EQ(watch.shown, 1);
        EXPECT_TRUE(watch.withPreview) << "the text's printout, not another";
    }
    ASSERT_FALSE(orv::gui::IsPrintPreviewOpen());
    Run(ID_FILE_PRINT_PREVIEW);
    EXPECT_TRUE(orv::gui::IsPrintPreviewOpen());
    orv::gui::CloseOpenPrintPreviews();
    Pump();

    // A change, then Close: Cancel keeps everything; Don't Save ends the program, the file as it was.
    frame->TargetEditView()->View().PasteText("gamma ");
    answers.answer = wxID_CANCEL;
    Run(kCmdClose);
    EXPECT_EQ(answers.questions, 1);
    // The question names the document, never the tab's title with its change mark.
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_NE(answers.asked[0].find("notes.txt?"), std::string::npos) << answers.asked[0];
    EXPECT_EQ(answers.asked[0].find('*'), std::string::npos) << answers.asked[0];
    ASSERT_EQ(frame->Children().size(), 1u);
    EXPECT_TRUE(frame->IsShown());
    answers.answer = wxID_NO;
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == frame) destroyed = true;
        e.Skip();
    });
    Run(kCmdClose);
    EXPECT_EQ(answers.questions, 2);
    EXPECT_TRUE(destroyed);
    if (destroyed) frame = nullptr;
    EXPECT_EQ(test::ReadFile(dir / "notes.txt"), "alpha\nbeta\n");
}

// Settings that cannot be written at the end are said to be lost, as the file manager says it:
// a settings file made read-only keeps its bytes, and Close tells the user why.
TEST(EditorFrameSettings, CloseSaysWhenTheSettingsCannotBeWritten) {
    test::ScratchDir dir;
    res::RegisterStringTable(TextavoStringTable());
    const auto ini = dir / "textavo.ini";
    test::WriteFile(ini, "[APP]\n");
    std::filesystem::permissions(ini, std::filesystem::perms::owner_read);
    plat::Profile profile(ini);
    EditorContext ctx(profile);
    DialogAnswers answers;
    answers.Register();
    answers.answer = wxID_OK;
    CMainFrame* frame = new CMainFrame(ctx);
    frame->SetSize(900, 700);
    frame->Show();
    Pump();
    bool destroyed = false;
    frame->Bind(wxEVT_DESTROY, [&](wxWindowDestroyEvent& e) {
        if (e.GetEventObject() == frame) destroyed = true;
        e.Skip();
    });
    wxCommandEvent close(wxEVT_MENU, UiOf(kCmdClose));
    close.SetEventObject(frame);
    frame->ProcessWindowEvent(close);
    Pump();
    answers.Unregister();
    EXPECT_TRUE(destroyed) << "the program ends all the same";
    if (!destroyed) frame->Destroy();
    ASSERT_EQ(answers.asked.size(), 1u);
    EXPECT_NE(answers.asked[0].find("The settings could not be saved"), std::string::npos) << answers.asked[0];
    EXPECT_NE(answers.asked[0].find(ini.string()), std::string::npos) << answers.asked[0];
    EXPECT_EQ(test::ReadFile(ini), "[APP]\n");
}

}  // namespace
}  // namespace orv::textavo

namespace orv::textavo {
namespace {

void MenuItemIds(wxMenu* menu, std::vector<std::pair<int, wxMenu*>>& out) {
    for (wxMenuItem* item : menu->GetMenuItems()) {
        if (item->IsSeparator()) continue;
        if (wxMenu* sub = item->GetSubMenu())
            MenuItemIds(sub, out);
        else
            out.emplace_back(item->GetId(), menu);
    }
}

void ToolBars(wxWindow* w, std::vector<wxToolBar*>& out) {
    if (auto* bar = dynamic_cast<wxToolBar*>(w)) out.push_back(bar);
    for (wxWindow* c : w->GetChildren()) ToolBars(c, out);
}

// Every item of the editor program's menu bar and every button of its bars that shows enabled
// over a text and over an HTML document reaches a handler: the frame's own, the HTML authoring's,
// or the editor window's (its document's and its view's).
TEST_F(EditorFrameTest, EveryEnabledItemAndButtonReachesAHandler) {
    test::WriteFile(dir / "walrus.c", "int harbour = 7;\n");
    test::WriteFile(dir / "page.html", "<html><body><p>words</p></body></html>\n");
    HtmlAuthoring authoring(profile);
    const CCrystalEditView view;
    const auto in = [](std::span<const int> list, int c) {
        return std::find(list.begin(), list.end(), c) != list.end();
    };
    const auto answered = [&](int c) {
        const int v = ViewCommandOf(c);
        return in(EditorFrameCommands(), c) || authoring.Enabled(c, nullptr).has_value() ||
               in(SourceDocumentCommands(), v) || view.QueryCommandState(v).handled ||
               (c >= kCmdFirstRecent && c < kCmdFirstRecent + int(RecentFileList::kCapacity)) ||
               (c >= 45904 && c < 45904 + 6 * 80);  // Switch Source to: the open-as ids of the languages
    };
    std::string dead;
    for (const char* name : {"walrus.c", "page.html"}) {
        ASSERT_TRUE(frame->OpenRequestedFile((dir / name).string())) << name;
        Pump();
        ASSERT_TRUE(frame->TargetEditView()) << name;
        const auto check = [&](int uiId, wxEvtHandler* source, const char* where, bool fromBar) {
            wxUpdateUIEvent u(uiId);
            u.SetEventObject(source);
            if (fromBar)
                static_cast<wxWindow*>(source)->GetEventHandler()->ProcessEvent(u);
            else
                frame->ProcessWindowEvent(u);
            if (u.GetSetEnabled() && !u.GetEnabled()) return;
            const int c = app::ProgramCommandIds().CommandOf(uiId);
            if (!answered(c)) dead += std::string("\n  ") + name + ", " + where + ": " + std::to_string(c);
        };
        std::vector<std::pair<int, wxMenu*>> items;
        for (size_t m = 0; m < frame->GetMenuBar()->GetMenuCount(); ++m)
            MenuItemIds(frame->GetMenuBar()->GetMenu(m), items);
        for (const auto& [id, menu] : items) check(id, menu, "menu bar", false);
        std::vector<wxToolBar*> bars;
        ToolBars(frame, bars);
        ASSERT_FALSE(bars.empty());
        for (wxToolBar* bar : bars)
            for (size_t i = 0; i < bar->GetToolsCount(); ++i)
                if (const wxToolBarToolBase* tool = bar->GetToolByPos(int(i));
                    tool && !tool->IsSeparator() && !tool->IsControl())
                    check(tool->GetId(), bar, "bar button", true);
    }
    EXPECT_TRUE(dead.empty()) << "shown enabled, but no handler answers:" << dead;
}

}  // namespace
}  // namespace orv::textavo

namespace orv::textavo {
namespace {

// From gdk/gdkx.h, whose X11 macros (None, Always...) clash with the project's names.
extern "C" gboolean gdk_x11_screen_supports_net_wm_hint(GdkScreen* screen, GdkAtom property);

// A window manager on the test's own display (openbox, as the journeys' desktop), until the end
// of the case; up once the toolkit sees it ask for the frames of windows about to be shown.
class WindowManager {
public:
    WindowManager() {
        const char* const argv[] = {kProgram, "--sm-disable", nullptr};
        if (::access(kProgram, X_OK) != 0 ||
            posix_spawn(&pid_, kProgram, nullptr, nullptr, const_cast<char* const*>(argv), environ) != 0)
            return;
        test::PumpUntil(
            [] {
                return gdk_x11_screen_supports_net_wm_hint(gdk_screen_get_default(),
                                                           gdk_atom_intern_static_string("_NET_REQUEST_FRAME_EXTENTS"));
            },
            10000);
    }
    ~WindowManager() {
        if (pid_ <= 0) return;
        ::kill(pid_, SIGTERM);
        ::waitpid(pid_, nullptr, 0);
    }
    bool Running() const { return pid_ > 0; }

private:
    static constexpr const char* kProgram = "/usr/bin/openbox";
    pid_t pid_ = 0;
};

// Under a window manager the toolkit shows a window once the manager has told the size of its
// frame; the first window of a kind is resized then, and laid out at the size it had so far until
// the manager confirms the new one. The editor started as the program starts it (maximized, no
// placement saved) and its text's Print File Preview show without one toolkit warning (a menu bar
// or a bar of buttons squeezed into the few pixels of a window never laid out).
struct EditorFrameUnderWindowManager : EditorFrameTest {
    std::unique_ptr<WindowManager> wm;
    std::unique_ptr<test::ToolkitWarnings> warnings;
    void SetUp() override {
        wm = std::make_unique<WindowManager>();
        warnings = std::make_unique<test::ToolkitWarnings>();
        answers.Register();
        res::RegisterStringTable(TextavoStringTable());
        filters.LoadOpeningFilters();
        ctx = std::make_unique<EditorContext>(profile);
        RegisterEditorViewers(*ctx, [this] { return frame; });
        frame = new CMainFrame(*ctx);
        frame->ShowForStart();
        test::PumpUntil([this] { return frame->IsMaximized(); }, 5000);
        Pump();
    }
    void TearDown() override {
        EditorFrameTest::TearDown();
        warnings.reset();
        wm.reset();
    }
};

TEST_F(EditorFrameUnderWindowManager, TheStartAndThePrintPreviewGiveNoToolkitWarnings) {
    if (!wm->Running()) ORV_SKIP_MISSING() << "openbox is missing";
    test::WriteFile(dir / "notes.txt", "alpha\nbeta\n");
    ASSERT_TRUE(frame->OpenRequestedFile((dir / "notes.txt").string()));
    Pump();
    frame->TargetEditView()->SetFocus();
    Run(ID_FILE_PRINT_PREVIEW);
    ASSERT_TRUE(orv::gui::IsPrintPreviewOpen());
    Pump();
    wxMilliSleep(300);
    Pump();
    for (const std::string& said : warnings->Said()) ADD_FAILURE() << said;
    orv::gui::CloseOpenPrintPreviews();
    Pump();
}

// A page of two words.
class TwoWords : public wxPrintout {
public:
    TwoWords() : wxPrintout("two words") {}
    bool OnPrintPage(int) override {
        if (wxDC* dc = GetDC()) dc->DrawText("alpha beta", 100, 100);
        return true;
    }
    bool HasPage(int page) override { return page == 1; }
};

// A print preview that is the program's first window of its kind shows its bar of buttons laid
// out whole (each button and list squeezed into a few pixels gave a warning, 17 in all).
TEST(PrintPreviewUnderWindowManager, AsTheFirstWindowItsButtonsAreLaidOutWhole) {
    WindowManager wm;
    if (!wm.Running()) ORV_SKIP_MISSING() << "openbox is missing";
    test::ToolkitWarnings warnings;
    auto* preview = new wxPrintPreview(new TwoWords, new TwoWords);
    ASSERT_TRUE(preview->IsOk());
    orv::gui::ShowPrintPreview(preview, nullptr, "two words", true);
    Pump();
    wxMilliSleep(300);
    Pump();
    for (const std::string& said : warnings.Said()) ADD_FAILURE() << said;
    orv::gui::CloseOpenPrintPreviews();
    Pump();
}

}  // namespace
}  // namespace orv::textavo
