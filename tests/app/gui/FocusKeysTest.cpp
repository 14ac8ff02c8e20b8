// Keys pressed while a file list or the folder tree holds the keyboard focus, with a viewer of each
// kind open in the frame (the real views, as the program registers them): the keys that edit a
// document or hand it over (paste, cut, undo, redo, open in the editor) act on the pane, and
// never reach the open document; pressed in the viewer itself they do.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/image.h>
#include <wx/modalhook.h>

#include <filesystem>
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include "app/MainFrame.h"
#include "app/PlaceholderViewer.h"
#include "app/core/AppContext.h"
#include "app/core/CommandIds.h"
#include "app/core/Viewers.h"
#include "archives/ZipEngine.h"
#include "browser/gui/TreePane.h"
#include "common/Process.h"
#include "docviewers/gui/HexViewer.h"
#include "docviewers/gui/RtfViewer.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListPane.h"
#include "imaging/formats/OpeningFilters.h"
#include "photo/gui/ImageViewer.h"
#include "platform/profile/Profile.h"
#include "preview/gui/PreviewView.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "tests/app/gui/ViewerSampleFiles.h"
#include "tests/support/TestSupport.h"
#include "texteditor/gui/SourceViewer.h"

using namespace orv::app;
namespace fs = std::filesystem;

namespace focuskeys {

// Every command that reaches the windows it listens to: bound last, its handler is asked first,
// and passes the command on.
class Recorder : public wxEvtHandler {
public:
    Recorder(std::vector<wxWindow*> windows, std::vector<int>& got) : windows_(std::move(windows)), got_(got) {
        for (wxWindow* w : windows_) w->Bind(wxEVT_MENU, &Recorder::OnMenu, this);
    }
    ~Recorder() override {
        for (wxWindow* w : windows_) w->Unbind(wxEVT_MENU, &Recorder::OnMenu, this);
    }

private:
    void OnMenu(wxCommandEvent& e) {
        got_.push_back(ProgramCommandIds().CommandOf(e.GetId()));
        e.Skip();
    }
    std::vector<wxWindow*> windows_;
    std::vector<int>& got_;
};

bool IsWithin(wxWindow* w, wxWindow* ancestor) {
    for (; w; w = w->GetParent())
        if (w == ancestor) return true;
    return false;
}

// The text view inside a viewer's window (the editor's own window class), else null.
wxWindow* TextViewIn(wxWindow* w) {
    if (std::string(typeid(*w).name()).find("CEditViewWindow") != std::string::npos) return w;
    for (wxWindow* c : w->GetChildren())
        if (wxWindow* found = TextViewIn(c)) return found;
    return nullptr;
}

void Pump(int rounds = 10) {
    for (int i = 0; i < rounds; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->ProcessIdle();  // a new tab becomes the active window in idle time
        wxTheApp->Yield(true);
    }
}

// Gives `w` the keyboard focus and waits for it to arrive (the X server answers late on a busy
// machine); false when it has not come within `tries` hundredths of a second.
bool FocusOn(wxWindow* w, wxWindow* within, int tries = 500) {
    for (int i = 0; i < tries; ++i) {
        // Asked again now and then: a focus change the window manager was still making can
        // take it away once.
        if (i % 20 == 0) w->SetFocus();
        Pump(1);
        if (IsWithin(wxWindow::FindFocus(), within)) return true;
        wxMilliSleep(10);
    }
    return false;
}

// A key as the frame's accelerator table sends it: a command with no object, to the frame.
void PressKey(CMainFrame& frame, int command) {
    wxCommandEvent key(wxEVT_MENU, frame.UiId(command));
    frame.HandleWindowEvent(key);
    Pump();
}

// The keys of the frame's table that a viewer answers by editing or handing over its document,
// and the two that read a text back.
constexpr int kPaste = 43910, kCut = 43911, kUndo = 10857, kRedo = 9000, kOpenInEditor = 43661;
constexpr int kSelectAll = 43912, kCopy = 43909;

std::string ClipboardText() {
    wxTextDataObject data;
    if (!wxTheClipboard->Open()) return {};
    wxTheClipboard->GetData(data);
    wxTheClipboard->Close();
    return data.GetText().utf8_string();
}

void SetClipboardText(const std::string& text) {
    if (!wxTheClipboard->Open()) return;
    wxTheClipboard->SetData(new wxTextDataObject(wxString::FromUTF8(text)));
    wxTheClipboard->Close();
}

// The whole text of the view with the focus, as a user reads it out: selected and copied.
std::string TextWithTheFocus(CMainFrame& frame) {
    SetClipboardText("-");
    PressKey(frame, kSelectAll);
    PressKey(frame, kCopy);
    return ClipboardText();
}

}  // namespace focuskeys

TEST(FocusKeys, EditingKeysInAListOrTheFolderTreeNeverReachTheOpenViewer) {
    using namespace focuskeys;
    orv::test::ScratchDir scratch;
    orv::test::ScopedEnv config{"XDG_CONFIG_HOME", (scratch / "config").string()};
    orv::test::ScopedEnv data{"XDG_DATA_HOME", (scratch / "data").string()};
    plat::Profile profile;
    AppContext ctx{profile, scratch.Path()};
    ctx.options.editorLimit = 0;  // texts open for editing whatever their size
    orv::OpeningFilterDatabase filters{{scratch / "userdata", scratch / "program"}, true};
    filters.LoadOpeningFilters();
    orv::archives::RegisterFileTypeTests();
    orv::RegisterSourceViewer(ctx.viewers, {});
    orv::docviewers::RegisterRtfViewer(ctx.viewers);
    orv::docviewers::RegisterHexViewer(ctx.viewers);
    photo::RegisterImageViewer(ctx.viewers);
    orv::preview::RegisterPreviewViewer(ctx.viewers, {});
    InstallPlaceholderViews(ctx.viewers);

    const fs::path d = scratch / "open";
    const fs::path shown = scratch / "shown";
    fs::create_directories(d);
    fs::create_directories(shown / "sub");
    orv::test::WriteFile(shown / "other.txt", "other\n");
    ASSERT_NO_FATAL_FAILURE(orv::test::WriteViewerSampleFiles(d));

    // Questions and dialogs a key brings up in a pane are cancelled.
    struct CancelEveryDialog : wxModalDialogHook {
        int Enter(wxDialog*) override { return wxID_CANCEL; }
        void Exit(wxDialog*) override {}
    } hook;
    hook.Register();
    struct Unregister {
        CancelEveryDialog& h;
        ~Unregister() { h.Unregister(); }
    } unregister{hook};

    auto* frame = new CMainFrame(ctx);
    struct Closer {
        CMainFrame* frame;
        ~Closer() {
            frame->Destroy();
            Pump();
        }
    } closer{frame};
    frame->OnStartup(kShowNormal);
    Pump();
    auto* pane = dynamic_cast<orv::CListPane*>(frame->ListPane(1));
    auto* treePane = dynamic_cast<orv::COrvoTreeView*>(frame->TreePane());
    ASSERT_TRUE(pane && treePane);
    orv::CFileListView& list = pane->List();
    orv::CFolderTreeView& folders = treePane->Tree();
    // The folder tree and the list on the same folder (the list follows the tree).
    folders.SelectFolders(shown.string(), 0);
    Pump();
    ASSERT_TRUE(pane->ShowFolder(shown.string()));

    const int keys[] = {kPaste, kCut, kUndo, kRedo, kOpenInEditor};
    struct Row {
        const char* name;
        const char* file;
        ViewerKind kind;
        bool text;  // an editable text
    } rows[] = {
        {"RTF", "letter.rtf", ViewerKind::Rtf, false},        {"hex", "blob", ViewerKind::Hex, false},
        {"picture", "picture.png", ViewerKind::Image, false}, {"preview", "prog.exe", ViewerKind::Preview, false},
        {"archive", "pack.zip", ViewerKind::Preview, false},  {"HTML", "page.html", ViewerKind::Html, true},
        {"text", "notes.txt", ViewerKind::Source, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ctx.state.scratchPath = ctx.state.currentPath = d / row.file;
        ViewerDocument* doc = frame->OpenCurrentFile(false, false);
        Pump();
        ASSERT_TRUE(doc);
        ASSERT_EQ(doc->Kind(), row.kind);
        ViewerChildFrame* child = frame->FrameOf(doc);
        ASSERT_TRUE(child && child->FirstView());
        auto* view = static_cast<wxWindow*>(child->FirstView()->Window());
        // The window (where the frame hands its commands first) and its view (where the frame
        // offers those it does not run itself).
        std::vector<int> reached;
        Recorder recorder({child, view}, reached);

        // In the viewer, a key is the viewer's (the recorders hear it). A text gets a paste to
        // undo and, all of it selected, a selection to cut.
        const auto focusViewer = [&] {
            // A text's own view, as a click on the text gives it the focus.
            if (wxWindow* text = TextViewIn(child)) return FocusOn(text, text);
            if (FocusOn(view, child, 50)) return true;
            // A view that takes no focus of its own: the window's first control.
            return FocusOn(child, child);
        };
        if (!focusViewer()) ORV_SKIP_MISSING() << "no keyboard focus on this display";
        if (row.text) {
            SetClipboardText("pasted ");
            PressKey(*frame, kPaste);
        }
        const std::string before = row.text ? TextWithTheFocus(*frame) : std::string();
        if (row.text) ASSERT_EQ(before.rfind("pasted ", 0), 0u) << "a key in the text did not reach it: " << before;
        PressKey(*frame, kSelectAll);
        ASSERT_FALSE(reached.empty()) << "the recorders hear nothing of the viewer";
        const bool modified = doc->IsModified();

        struct Place {
            const char* name;
            wxWindow* window;
            std::function<void()> prepare;
        } places[] = {
            {"the file list", &list,
             [&] {
                 const long at = list.FindItemByPath((shown / "other.txt").string());
                 if (at >= 0) list.SetSelectedRows({size_t(at)}, at);
             }},
            {"the folder tree", &folders, [] {}},
        };
        for (const Place& place : places) {
            ASSERT_TRUE(orv::ftp::gui::test::PumpUntil(
                [&] { return list.FindItemByPath((shown / "other.txt").string()) >= 0; }));
            place.prepare();
            for (int command : keys) {
                if (!FocusOn(place.window, place.window)) ORV_SKIP_MISSING() << "no keyboard focus on this display";
                reached.clear();
                PressKey(*frame, command);
                EXPECT_TRUE(reached.empty())
                    << "pressed in " << place.name << ", key " << command << " reached the " << row.name << " viewer";
                // What a key opened beside the frame goes.
                for (wxWindow* w : wxTopLevelWindows)
                    if (w != frame && w->IsShown() && !dynamic_cast<wxMDIChildFrame*>(w)) w->Close(true);
            }
            EXPECT_EQ(doc->IsModified(), modified) << place.name;
            if (row.text) {
                ASSERT_TRUE(focusViewer());
                EXPECT_EQ(TextWithTheFocus(*frame), before) << "the open text changed in " << place.name;
            }
        }
        EXPECT_TRUE(fs::exists(shown / "other.txt"));
        // The paste taken back, so that the next file opens without a question about this one.
        if (row.text && focusViewer()) PressKey(*frame, kUndo);
    }
}
