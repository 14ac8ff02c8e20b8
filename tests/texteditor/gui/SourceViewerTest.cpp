// The source viewer kind as the main program makes it: a document opened from a file made here,
// its view in a frame, commands handed to the view directly (edit, save, undo, Replace All, reopen
// with the caret remembered).
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "app/core/Viewers.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/find/ReplaceSession.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/SourceViewer.h"
#include "texteditor/view/CrystalEditView.h"

namespace orv::test {
namespace {

struct ViewerRig {
    ScratchDir dir;
    plat::Profile profile;
    SourceTypeTable types{EditorProgram::Orvix};
    SearchHistoryMap history;
    app::ViewerRegistry registry;

    ViewerRig() {
        SourceViewerOptions o;
        o.sourceTypes = &types;
        o.profile = &profile;
        o.history = &history;
        o.documentOptions = [] { return EditDocumentOptions{false, false, true}; };
        RegisterSourceViewer(registry, o);
    }

    // A frame holding one view of a newly opened document.
    struct Open {
        std::unique_ptr<app::ViewerDocument> doc;
        wxFrame* frame = nullptr;
        wxWindow* pane = nullptr;
        std::unique_ptr<app::ViewerView> view;
    };
    Open OpenFile(const std::string& path) {
        Open o;
        o.doc = registry[app::ViewerKind::Source].makeDocument();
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

CCrystalEditView* EditViewOf(wxWindow* pane) {
    // The edit window is the pane's only child.
    for (wxWindow* child : pane->GetChildren())
        if (auto* w = dynamic_cast<CEditViewWindow*>(child)) return &w->View();
    return nullptr;
}

void Command(wxWindow* pane, int id) {
    wxCommandEvent e(wxEVT_MENU, id);
    pane->GetEventHandler()->ProcessEvent(e);
}

}  // namespace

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

}  // namespace orv::test
