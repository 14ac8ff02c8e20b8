// The source viewer kind as the main program makes it: a document opened from a file made here,
// its view in a frame, commands handed to the view directly (edit, save, undo, Replace All, reopen
// with the caret remembered).
#include <gtest/gtest.h>

#include <wx/menu.h>

#include <functional>

#include <wx/app.h>
#include <wx/evtloop.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/splitter.h>

#include "app/core/CommandIds.h"
#include "app/core/Viewers.h"
#include "common/Notifier.h"
#include "platform/profile/Profile.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/find/ReplaceSession.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceViewer.h"
#include "texteditor/view/CrystalEditView.h"
#include "texteditor/view/SourceViewCommands.h"

namespace orv::test {
namespace {

struct ViewerRig {
    ScratchDir dir;
    plat::Profile profile;
    SourceTypeTable types{EditorProgram::Orvix};
    SearchHistoryMap history;
    app::ViewerRegistry registry;
    std::function<void(const std::string&)> openFile;             // the program's opening of a file
    std::vector<std::pair<std::string, std::string>> hexWindows;  // New Hex Window: file, shown name

    explicit ViewerRig(app::DocumentServices services = {},
                       const std::function<void(SourceViewerOptions&)>& more = {}) {
        SourceViewerOptions o;
        o.services = std::move(services);
        o.sourceTypes = &types;
        o.profile = &profile;
        o.history = &history;
        o.documentOptions = [] { return EditDocumentOptions{false, false, true}; };
        o.openFile = [this](const std::string& p) {
            if (openFile) openFile(p);
        };
        o.openInHex = [this](const std::filesystem::path& file, const std::filesystem::path& shown) {
            hexWindows.emplace_back(file.string(), shown.string());
        };
        if (more) more(o);
        RegisterSourceViewer(registry, o);
    }

    // A frame holding one view of a newly opened document.
    struct Open {
        std::unique_ptr<app::ViewerDocument> doc;
        wxFrame* frame = nullptr;
        wxWindow* pane = nullptr;
        std::unique_ptr<app::ViewerView> view;
    };
    // `from` sets where the file came from (open mode, display and second path) before it opens.
    Open OpenFile(const std::string& path, const std::function<void(app::ViewerDocument&)>& from = {}) {
        Open o;
        o.doc = registry[app::ViewerKind::Source].makeDocument();
        if (from) from(*o.doc);
        if (!o.doc->Open(path)) return o;
        o.frame = new wxFrame(nullptr, wxID_ANY, "source", wxDefaultPosition, wxSize(500, 300));
        o.view = registry[app::ViewerKind::Source].makeView(*o.doc, o.frame);
        o.pane = static_cast<wxWindow*>(o.view->Window());
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(o.pane, 1, wxEXPAND);
        o.frame->SetSizer(sizer);
        o.frame->Show();
        return o;
    }
};

// The edit windows below a viewer's window, in creation order (one per pane).
void EditWindows(wxWindow* w, std::vector<CEditViewWindow*>& out) {
    for (wxWindow* child : w->GetChildren()) {
        if (auto* edit = dynamic_cast<CEditViewWindow*>(child))
            out.push_back(edit);
        else
            EditWindows(child, out);
    }
}
std::vector<CEditViewWindow*> EditWindows(wxWindow* w) {
    std::vector<CEditViewWindow*> out;
    EditWindows(w, out);
    return out;
}

CCrystalEditView* EditViewOf(wxWindow* window) {
    auto edits = EditWindows(window);
    return edits.empty() ? nullptr : &edits.front()->View();
}

// A command handed to the first pane (the edit window's parent takes the view's commands).
void Command(wxWindow* window, int id) {
    auto edits = EditWindows(window);
    if (edits.empty()) return;
    wxCommandEvent e(wxEVT_MENU, id);
    edits.front()->GetParent()->GetEventHandler()->ProcessEvent(e);
}

// Whether the first pane enables a command (as the menus and bars ask it).
bool Enabled(wxWindow* window, int command) {
    auto edits = EditWindows(window);
    if (edits.empty()) return false;
    wxUpdateUIEvent e(app::ProgramCommandIds().UiId(command, [] { return wxWindow::NewControlId(); }));
    edits.front()->GetParent()->GetEventHandler()->ProcessEvent(e);
    return e.GetSetEnabled() && e.GetEnabled();
}

}  // namespace

TEST(SourceViewer, FileCommandsSendTheSavedFileBackWhereItCameFrom) {
    struct Call {
        std::string service, file, where, archive;
    };
    std::vector<Call> calls;
    app::DocumentServices services;
    services.mailFiles = [&](const std::vector<std::filesystem::path>& files) {
        calls.push_back({"mail", files.empty() ? "" : files.front().string(), "", ""});
        return true;
    };
    services.publish = [&](const std::filesystem::path& file, const std::string& folder) {
        calls.push_back({"publish", file.string(), folder, ""});
        return true;
    };
    services.updateZip = [&](const std::filesystem::path& file, const std::string& entry,
                             const std::filesystem::path& archive, std::function<void(bool)>) {
        calls.push_back({"zip", file.string(), entry, archive.string()});
        return true;
    };
    const std::string ftpFolder = "FTP Neighborhood\\site\\<root>\\pub\\";
    services.remoteOrigin = [&](const std::filesystem::path& file) {
        return file.filename() == "remote.c" ? ftpFolder : std::string();
    };
    ViewerRig rig(services);
    struct Row {
        const char* name;
        uint16_t mode;
        const char* display;  // the entry name of an archive copy
        const char* second;   // the archive
        bool publish, zip;
        Call expectedPublish, expectedZip;
    } rows[] = {
        {"local.c", app::kOpenOrdinary, "", "", false, false, {}, {}},
        {"remote.c", app::kOpenFtpDownload, "", "", true, false, {"publish", "remote.c", ftpFolder, ""}, {}},
        {"other.c", app::kOpenFtpDownload, "", "", false, false, {}, {}},  // no known FTP folder
        {"entry.c",
         app::kOpenArchiveCopy,
         "src/entry.c",
         "/x/pack.zip",
         false,
         true,
         {},
         {"zip", "entry.c", "src/entry.c", "/x/pack.zip"}},
        {"noarchive.c", app::kOpenArchiveCopy, "src/noarchive.c", "", false, false, {}, {}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const std::string path = (rig.dir / r.name).string();
        WriteFile(path, "int a;\n");
        auto o = rig.OpenFile(path, [&](app::ViewerDocument& d) {
            d.openMode = r.mode;
            d.displayPath = r.display;
            d.secondPath = r.second;
        });
        ASSERT_TRUE(o.pane);
        EXPECT_TRUE(Enabled(o.pane, ID_DOC_SEND_MAIL));
        EXPECT_EQ(Enabled(o.pane, ID_DOC_PUBLISH), r.publish);
        EXPECT_EQ(Enabled(o.pane, ID_DOC_UPDATE_ZIP), r.zip);
        // An edit goes out only as saved.
        EditViewOf(o.pane)->MoveCaretTo({0, 0});
        EditViewOf(o.pane)->OnChar('x');
        calls.clear();
        Command(o.pane, ID_DOC_PUBLISH);
        Command(o.pane, ID_DOC_UPDATE_ZIP);
        std::vector<Call> expected;
        for (const Call* c : {&r.expectedPublish, &r.expectedZip})
            if (!c->service.empty()) expected.push_back(*c);
        ASSERT_EQ(calls.size(), expected.size());
        for (size_t i = 0; i < calls.size(); ++i) {
            EXPECT_EQ(calls[i].service, expected[i].service);
            EXPECT_EQ(std::filesystem::path(calls[i].file).filename(), expected[i].file);
            EXPECT_EQ(calls[i].where, expected[i].where);
            EXPECT_EQ(calls[i].archive, expected[i].archive);
        }
        EXPECT_EQ(ReadFile(path) == "xint a;\n", !expected.empty()) << "saved before it went out";
        calls.clear();
        Command(o.pane, ID_DOC_SEND_MAIL);
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].file, path);
        o.doc.reset();
        o.frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
}

TEST(SourceViewer, FileCommandsWithoutTheProgramsServicesAreDisabled) {
    ViewerRig rig;
    const std::string path = (rig.dir / "a.c").string();
    WriteFile(path, "int a;\n");
    auto o = rig.OpenFile(path, [](app::ViewerDocument& d) {
        d.openMode = app::kOpenArchiveCopy;
        d.displayPath = "a.c";
        d.secondPath = "/x/pack.zip";
    });
    ASSERT_TRUE(o.pane);
    for (int command : {ID_DOC_SEND_MAIL, ID_DOC_PUBLISH, ID_DOC_UPDATE_ZIP})
        EXPECT_FALSE(Enabled(o.pane, command)) << command;
    o.doc.reset();
    o.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

// New Hex Window, first in the editor's context menu where the program has a hex viewer, opens
// the document's file there under the name the window shows (an archive entry's own name).
TEST(SourceViewer, NewHexWindowOpensTheShownFileInTheHexViewer) {
    std::unique_ptr<wxMenu> withHex(MakeSourceContextMenu(false, {}, true));
    std::unique_ptr<wxMenu> without(MakeSourceContextMenu(false, {}, false));
    const int hexId = app::ProgramCommandIds().UiId(ID_VIEW_NEW_HEX_WINDOW, [] { return wxWindow::NewControlId(); });
    ASSERT_GT(withHex->GetMenuItemCount(), 0u);
    EXPECT_EQ(withHex->FindItemByPosition(0)->GetId(), hexId);
    EXPECT_EQ(withHex->FindItemByPosition(0)->GetItemLabelText(), "New Hex Window");
    EXPECT_EQ(without->FindItem(hexId), nullptr);

    ViewerRig rig;
    const std::string path = (rig.dir / "copy.c").string();
    WriteFile(path, "int a;\n");
    auto o = rig.OpenFile(path, [](app::ViewerDocument& d) {
        d.openMode = app::kOpenArchiveCopy;
        d.displayPath = "src/a.c";
        d.secondPath = "/x/pack.zip";
    });
    ASSERT_TRUE(o.pane);
    EXPECT_TRUE(Enabled(o.pane, ID_VIEW_NEW_HEX_WINDOW));
    Command(o.pane, hexId);
    EXPECT_EQ(rig.hexWindows, (std::vector<std::pair<std::string, std::string>>{{path, "src/a.c"}}));
    o.doc.reset();
    o.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(SourceViewer, EditSaveKeepsLineEndsAndReopenRestoresTheCaret) {
    ViewerRig rig;
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"lf.c", "int a;\nint b;\n"},
        {"crlf.c", "int a;\r\nint b;\r\n"},
        {"cr.c", "int a;\rint b;\r"},
    };
    for (const Row& row : rows) {
        const std::string path = (rig.dir / row.name).string();
        WriteFile(path, row.bytes);
        {
            auto o = rig.OpenFile(path);
            ASSERT_TRUE(o.pane) << row.name;
            CCrystalEditView* view = EditViewOf(o.pane);
            ASSERT_TRUE(view);
            EXPECT_NE(view->CurrentSourceType(), nullptr) << "a .c file has its type";
            view->MoveCaretTo({3, 1});
            view->OnChar('x');
            EXPECT_TRUE(o.doc->IsModified());
            Command(o.pane, ID_FILE_SAVE);
            EXPECT_FALSE(o.doc->IsModified()) << row.name;
            std::string expected = row.bytes;
            expected.insert(expected.find("int b") + 3, "x");
            EXPECT_EQ(ReadFile(path), expected) << row.name;
            // Undo after the save makes the document modified again.
            Command(o.pane, ID_EDIT_UNDO);
            EXPECT_TRUE(o.doc->IsModified());
            view->MoveCaretTo({2, 1});
            // The frame destroys the document before its windows; closing writes the caret.
            o.doc.reset();
            o.frame->Destroy();
            wxTheApp->ProcessPendingEvents();
        }
        auto again = rig.OpenFile(path);
        ASSERT_TRUE(again.pane);
        EXPECT_EQ(EditViewOf(again.pane)->QueryCaretPos(), (TextPos{2, 1})) << row.name;
        again.doc.reset();
        again.frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
}

TEST(SourceViewer, UnreadableOrOddFilesDoNotOpenAndMissingOnesOpenEmpty) {
    ViewerRig rig;
    WriteFile(rig.dir / "plain.c", "x");
    auto bad = rig.registry[app::ViewerKind::Source].makeDocument();
    EXPECT_FALSE(bad->Open(rig.dir.Path() / "plain.c" / "below.c"));
    EXPECT_FALSE(bad->Open(rig.dir.Path()));
    auto fresh = rig.registry[app::ViewerKind::Source].makeDocument();
    EXPECT_TRUE(fresh->Open(rig.dir / "new.c"));
    EXPECT_FALSE(fresh->IsModified());
}

TEST(SourceViewer, ViewsTakeTheProgramsEditorFont) {
    EditorLogFont font = DefaultEditorLogFont();
    font.faceName = "Liberation Mono";
    font.height = -21;
    ViewerRig rig({}, [&font](SourceViewerOptions& o) { o.editorFont = [&font] { return font; }; });
    const std::string path = (rig.dir / "f.c").string();
    WriteFile(path, "int x;\n");
    auto o = rig.OpenFile(path);
    ASSERT_TRUE(o.pane);
    CCrystalEditView* view = EditViewOf(o.pane);
    ASSERT_TRUE(view);
    EXPECT_EQ(view->BaseFontFace(), "Liberation Mono");
    EXPECT_EQ(view->BaseFontHeight(), 21);
    o.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(SourceViewer, ReplaceAllThroughTheSessionIsOneUndoStep) {
    ViewerRig rig;
    const std::string path = (rig.dir / "r.c").string();
    WriteFile(path, "e e\neee\n");
    auto o = rig.OpenFile(path);
    ASSERT_TRUE(o.pane);
    CCrystalEditView* view = EditViewOf(o.pane);
    FindCommands commands(*view, nullptr, "k");
    CCrystalTextBuffer* buffer = view->EditBuffer();
    ASSERT_TRUE(buffer);
    ReplaceSession session(commands, *view, *buffer);
    session.findText = "e";
    session.newText = "E";
    EXPECT_EQ(session.ReplaceAll(), 5);
    EXPECT_EQ(buffer->QueryLine(0), "E E");
    EXPECT_EQ(buffer->QueryLine(1), "EEE");
    Command(o.pane, ID_EDIT_UNDO);
    EXPECT_EQ(buffer->QueryLine(0), "e e");
    EXPECT_EQ(buffer->QueryLine(1), "eee");
    o.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(SourceViewer, SplitsIntoFourPanesOfOneDocumentAndADraggedSashTakesThemAway) {
    ViewerRig rig;
    const std::string path = (rig.dir / "split.c").string();
    std::string text;
    for (int i = 0; i < 200; ++i) text += "int v" + std::to_string(i) + ";\n";
    WriteFile(path, text);
    auto o = rig.OpenFile(path);
    ASSERT_TRUE(o.pane);
    o.frame->SetSize(700, 500);
    o.frame->Layout();
    PumpUntil([&] { return o.pane->GetSize().y > 300; }, 3000);
    // The grips at the heads of the scroll bars are the window's first children.
    const wxWindowList& kids = o.pane->GetChildren();
    ASSERT_GE(kids.size(), 3u);
    wxWindow* rowGrip = kids[0];
    wxWindow* columnGrip = kids[1];
    auto* rows = dynamic_cast<wxSplitterWindow*>(kids[2]);
    ASSERT_TRUE(rows);
    auto doubleClick = [](wxWindow* w) {
        wxMouseEvent e(wxEVT_LEFT_DCLICK);
        e.SetEventObject(w);
        w->GetEventHandler()->ProcessEvent(e);
    };
    doubleClick(rowGrip);
    EXPECT_EQ(EditWindows(o.pane).size(), 2u);
    doubleClick(columnGrip);
    std::vector<CEditViewWindow*> panes = EditWindows(o.pane);  // rows first: 00, 01, 10, 11
    ASSERT_EQ(panes.size(), 4u);
    EXPECT_FALSE(rowGrip->IsShown());
    EXPECT_FALSE(columnGrip->IsShown());
    for (CEditViewWindow* p : panes) EXPECT_EQ(p->View().CurrentSourceType(), panes[0]->View().CurrentSourceType());

    // An edit in one pane is in all of them.
    CCrystalEditView& last = panes[3]->View();
    last.MoveCaretTo({0, 0});
    last.OnChar('x');
    for (CEditViewWindow* p : panes) EXPECT_EQ(std::string(p->View().QueryLineText(0), 7), "xint v0");

    // Scrolling one pane down moves the pane beside it, not the row below.
    for (int i = 0; i < 5; ++i) panes[0]->View().RunCommand(ID_EDIT_SCROLL_DOWN);
    EXPECT_EQ(panes[0]->View().QueryTopLine(), 5);
    EXPECT_EQ(panes[1]->View().QueryTopLine(), 5);
    EXPECT_EQ(panes[2]->View().QueryTopLine(), 0);
    EXPECT_EQ(panes[3]->View().QueryTopLine(), 0);
    for (int i = 0; i < 3; ++i) panes[3]->View().RunCommand(ID_EDIT_SCROLL_DOWN);
    EXPECT_EQ(panes[2]->View().QueryTopLine(), 3);
    EXPECT_EQ(panes[0]->View().QueryTopLine(), 5);

    // The row sash dragged onto the top edge takes the upper row away; the lower row stays.
    rows->Unsplit(rows->GetWindow1());
    ASSERT_TRUE(PumpUntil([&] { return EditWindows(o.pane).size() == 2; }, 3000));
    panes = EditWindows(o.pane);
    EXPECT_EQ(panes[0]->View().QueryTopLine(), 3);
    EXPECT_TRUE(rowGrip->IsShown());
    // Scrolling is linked within the remaining row only.
    panes[1]->View().RunCommand(ID_EDIT_SCROLL_DOWN);
    EXPECT_EQ(panes[0]->View().QueryTopLine(), 4);

    // Then the column sash onto the right edge: one pane, which still saves the document.
    auto* columns = dynamic_cast<wxSplitterWindow*>(panes[0]->GetParent()->GetParent());
    ASSERT_TRUE(columns && columns->IsSplit());
    columns->Unsplit(columns->GetWindow2());
    ASSERT_TRUE(PumpUntil([&] { return EditWindows(o.pane).size() == 1; }, 3000));
    EXPECT_TRUE(columnGrip->IsShown());
    Command(o.pane, ID_FILE_SAVE);
    EXPECT_EQ(ReadFile(path), "x" + text);
    o.doc.reset();
    o.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(SourceViewer, SwitchSourceToTakesTheLanguageGroupsTypes) {
    ViewerRig rig;
    const std::string path = (rig.dir / "t.c").string();
    WriteFile(path, "x = 1\n");
    auto o = rig.OpenFile(path);
    ASSERT_TRUE(o.pane);
    CCrystalEditView* view = EditViewOf(o.pane);
    const int languageGroup = 45904 + 5 * 80;
    Command(o.pane, languageGroup + 13);  // code 563: source type 13
    ASSERT_TRUE(view->CurrentSourceType());
    EXPECT_EQ(view->CurrentSourceType()->typeId, 13);
    Command(o.pane, 45904 + 3 * 80 + 2);  // an image type names no source type: plain text
    EXPECT_EQ(view->CurrentSourceType(), &rig.types.Row(0));
    o.doc.reset();
    o.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

TEST(SourceViewer, ThePartnerFileOpensHereAfterTheCommandHasReturned) {
    ViewerRig rig;
    const std::string source = (rig.dir / "p.c").string(), header = (rig.dir / "p.h").string();
    WriteFile(source, "int x;\n");
    WriteFile(header, "int y;\n");
    auto o = rig.OpenFile(source);
    ASSERT_TRUE(o.pane);
    // The program may show the partner in this very window: the old view goes at once.
    std::string opened;
    rig.openFile = [&](const std::string& p) {
        opened = p;
        o.doc.reset();
        delete o.pane;
        o.pane = nullptr;
    };
    Command(o.pane, ID_EDIT_SWITCH_SOURCE_HEADER);
    EXPECT_TRUE(opened.empty()) << "opened while the command still ran in the view";
    ASSERT_TRUE(PumpUntil([&] { return !opened.empty(); }, 3000));
    EXPECT_EQ(opened, header);
    o.frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

// The program's notifier in a test: messages kept, questions kept and answered No.
class RecordingNotifier : public Notifier {
public:
    RecordingNotifier() { SetNotifier(this); }
    ~RecordingNotifier() override { SetNotifier(nullptr); }
    void Show(NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(Question q, AnswerCallback reply) override {
        asked.push_back(q.text);
        reply({NoticeAnswer::No, {}});
    }
    std::vector<std::string> shown, asked;
};

// "Notify file changes" and "Auto reload" count as they stand when the file changes, not as they
// stood when it opened: a window opened with notices off says that its file was deleted once they
// are on, and one opened without Auto reload takes a change in silence once it is on.
TEST(SourceViewer, FileChangesFollowTheOptionsAsTheyStandNow) {
    RecordingNotifier notes;
    // The window asks for attention from inside the program's event loop, as a change report runs.
    wxEventLoop loop;
    wxEventLoopActivator active(&loop);
    const struct {
        const char* name;
        EditDocumentOptions atOpen, atChange;
        bool deleteIt;     // deleted, or rewritten
        bool said, asked;  // the deletion said; the reload asked
        bool reloaded;
    } cases[] = {
        {"deleted, notices on", {true, false, false}, {true, false, false}, true, true, false, false},
        {"deleted, notices turned on after the file opened", {}, {true, false, false}, true, true, false, false},
        {"deleted, notices turned off after the file opened", {true, false, false}, {}, true, false, false, false},
        {"rewritten, notices on", {true, false, false}, {true, false, false}, false, false, true, false},
        {"rewritten, Auto reload turned on after the file opened",
         {true, false, false},
         {true, true, false},
         false,
         false,
         false,
         true},
        {"rewritten, Auto reload turned off after the file opened",
         {true, true, false},
         {true, false, false},
         false,
         false,
         true,
         false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        auto options = std::make_shared<EditDocumentOptions>(c.atOpen);
        ViewerRig rig({}, [options](SourceViewerOptions& o) { o.documentOptions = [options] { return *options; }; });
        const std::string path = (rig.dir / "watched \xC3\xA9.c").string();
        WriteFile(path, "int a;\n");
        auto o = rig.OpenFile(path);
        ASSERT_TRUE(o.pane);
        PumpUntil([] { return false; }, 100);
        notes.shown.clear();
        notes.asked.clear();
        *options = c.atChange;
        if (c.deleteIt)
            std::filesystem::remove(path);
        else
            WriteFile(path, "int changed;\n");
        auto text = [&] {
            const CCrystalTextBuffer& b = *EditViewOf(o.pane)->Buffer();
            std::string t;
            b.CopyText(0, 0, b.QueryLineCount() - 1, b.QueryLineLength(b.QueryLineCount() - 1), t, "\n");
            return t;
        };
        if (c.said || c.asked) {
            EXPECT_TRUE(PumpUntil([&] { return !notes.shown.empty() || !notes.asked.empty(); }));
        } else if (c.reloaded) {
            EXPECT_TRUE(PumpUntil([&] { return text() == "int changed;\n"; }));
        } else {
            // The same change, watched by a window with notices on, is reported; this one stays quiet.
            ViewerRig other({}, [](SourceViewerOptions& w) {
                w.documentOptions = [] { return EditDocumentOptions{true, false, false}; };
            });
            const std::string witnessPath = (other.dir / "witness.c").string();
            WriteFile(witnessPath, "int w;\n");
            auto witness = other.OpenFile(witnessPath);
            ASSERT_TRUE(witness.pane);
            std::filesystem::remove(witnessPath);
            EXPECT_TRUE(PumpUntil([&] { return !notes.shown.empty(); }));
            EXPECT_EQ(notes.shown,
                      std::vector<std::string>{witnessPath + "\n\nThis file has been deleted or renamed."});
            notes.shown.clear();
            witness.doc.reset();
            witness.frame->Destroy();
        }
        EXPECT_EQ(notes.shown, c.said ? std::vector<std::string>{path + "\n\nThis file has been deleted or renamed."}
                                      : std::vector<std::string>{});
        // (A rewrite may come as two reports, its truncation and its writing: each may ask.)
        EXPECT_EQ(!notes.asked.empty(), c.asked);
        for (const std::string& q : notes.asked)
            EXPECT_EQ(q.rfind(path + "\n\nThis file has been modified outside", 0), 0u) << q;
        if (!c.deleteIt) {
            EXPECT_EQ(text(), c.reloaded ? "int changed;\n" : "int a;\n");
        }
        o.doc.reset();
        o.frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
}

}  // namespace orv::test
