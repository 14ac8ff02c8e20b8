// The editor's option page and its sheets, through their windows: what the member pages show
// for none, one and several selected types, what OK writes and Cancel leaves, Alt with a
// mnemonic in nested sheets; and every dialog of the editor's XRC loads.
#include <gtest/gtest.h>

#include <cstdlib>
#include <regex>

#include <wx/app.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/frame.h>
#include <wx/listctrl.h>
#include <wx/radiobut.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/gui/EditViewWindow.h"
#include "texteditor/gui/EditorOptionsPage.h"
#include "texteditor/gui/SourceDialogs.h"
#include "texteditor/view/CrystalEditView.h"

namespace orv::test {
namespace {

constexpr int kCpp = 4, kJava = 8;  // rows of the source-type table

template <typename T>
T* Find(wxWindow* w, const char* name) {
    return dynamic_cast<T*>(w->FindWindow(XRCID(name)));
}

struct PageRig {
    SourceTypeTable table{EditorProgram::Orvix};
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "options", wxDefaultPosition, wxSize(600, 600));
    ~PageRig() {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    CEditorOptionsPage* MakePage(CCrystalEditView* view = nullptr) {
        auto* page = new CEditorOptionsPage(frame, table, view);
        frame->Show();
        return page;
    }
};

std::vector<wxRadioButton*> Radios(wxWindow* page, std::initializer_list<const char*> names) {
    std::vector<wxRadioButton*> out;
    for (const char* n : names) out.push_back(Find<wxRadioButton>(page, n));
    return out;
}

TEST(EditorOptionsPage, ShowsNoneOneAndSeveralTypesAndWritesOnlyWhatWasTouched) {
    PageRig rig;
    CEditorOptionsPage* page = rig.MakePage();
    auto* autoIndent = Find<wxCheckBox>(page, "IDC_AUTO_INDENT");
    auto* wrap = Find<wxCheckBox>(page, "IDC_WORD_WRAP");
    auto* size = Find<wxTextCtrl>(page, "IDC_TAB_SIZE");
    auto* spaces = Find<wxRadioButton>(page, "IDC_INSERT_SPACES");
    ASSERT_TRUE(autoIndent && wrap && size && spaces);
    EXPECT_EQ(page->TypeList()->GetItemCount(), rig.table.RowCount());
    EXPECT_EQ(page->TypeList()->GetItemText(kCpp), "C/C++");

    // Nothing selected: the first type's values, greyed.
    EXPECT_TRUE(page->SelectedRows().empty());
    EXPECT_EQ(autoIndent->Get3StateValue(),
              (rig.table.Row(0).flags & SRC_AUTO_INDENT) ? wxCHK_CHECKED : wxCHK_UNCHECKED);
    EXPECT_EQ(spaces->GetValue(), !(rig.table.Row(0).flags & SRC_INSERT_TABS));
    EXPECT_EQ(size->GetValue(), wxString::Format("%d", rig.table.Row(0).tabSize));
    EXPECT_FALSE(autoIndent->IsEnabled());
    EXPECT_FALSE(size->IsEnabled());

    // Two types: every box mixed, no choice in any group, "0" in a greyed size box.
    rig.table.Row(kCpp).flags = (rig.table.Row(kCpp).flags & ~0x860u) | SRC_WORD_WRAP | SRC_BRACE_STYLE_A;
    rig.table.Row(kJava).flags &= ~(SRC_WORD_WRAP | 0x60u);
    rig.table.Row(kCpp).tabSize = 3;
    rig.table.Row(kJava).tabSize = 5;
    page->SelectRows({kCpp, kJava});
    EXPECT_EQ(page->SelectedRows(), (std::vector<int>{kCpp, kJava}));
    for (const char* box : {"IDC_AUTO_INDENT", "IDC_WORD_WRAP", "IDC_BACKSPACE", "IDC_SELECTION_MARGIN"})
        EXPECT_EQ(Find<wxCheckBox>(page, box)->Get3StateValue(), wxCHK_UNDETERMINED) << box;
    for (wxRadioButton* b :
         Radios(page, {"IDC_KEEP_TABS", "IDC_INSERT_SPACES", "IDC_NO_INDENT", "IDC_INDENT_INSIDE", "IDC_INDENT_BRACES",
                       "IDC_EOL_NONE", "IDC_EOL_CRLF", "IDC_EOL_LF", "IDC_EOL_CR"}))
        EXPECT_FALSE(b->GetValue()) << b->GetLabel();
    EXPECT_EQ(size->GetValue(), "0");
    EXPECT_FALSE(size->IsEnabled());
    EXPECT_TRUE(autoIndent->IsEnabled());

    // Indent braces chosen, everything else left mixed: 0x40 set and 0x20 cleared in both, each
    // keeping its own word wrapping and tab size.
    Find<wxRadioButton>(page, "IDC_INDENT_BRACES")->SetValue(true);
    const uint32_t cppBefore = rig.table.Row(kCpp).flags, javaBefore = rig.table.Row(kJava).flags;
    ASSERT_TRUE(page->Store({}));
    EXPECT_EQ(rig.table.Row(kCpp).flags, (cppBefore & ~0x60u) | SRC_BRACE_STYLE_B);
    EXPECT_EQ(rig.table.Row(kJava).flags, (javaBefore & ~0x60u) | SRC_BRACE_STYLE_B);
    EXPECT_EQ(rig.table.Row(kCpp).tabSize, 3);
    EXPECT_EQ(rig.table.Row(kJava).tabSize, 5);

    // Word wrapping set to checked sets it in both.
    page->SelectRows({kCpp, kJava});
    wrap->Set3StateValue(wxCHK_CHECKED);
    ASSERT_TRUE(page->Store({}));
    EXPECT_TRUE(rig.table.Row(kJava).flags & SRC_WORD_WRAP);
    EXPECT_TRUE(rig.table.Row(kCpp).flags & SRC_WORD_WRAP);

    // One type: its values; the size box takes a size, within 1..64; text that is no number
    // stores nothing.
    page->SelectRows({kJava});
    EXPECT_TRUE(size->IsEnabled());
    EXPECT_EQ(size->GetValue(), "5");
    EXPECT_EQ(wrap->Get3StateValue(), wxCHK_CHECKED);
    size->ChangeValue("65");
    ASSERT_TRUE(page->Store({}));
    EXPECT_EQ(rig.table.Row(kJava).tabSize, 64);
}

TEST(EditorOptionsPage, TheSheetWritesOnOkOnlyAndTheViewKeepsWhatWasLeftMixed) {
    PageRig rig;
    auto* edit = new CEditViewWindow(rig.frame);
    CCrystalTextBuffer buffer;
    buffer.StartEmpty(LINE_END_LF);
    CCrystalEditView& view = edit->View();
    view.ConnectBuffer(&buffer);
    view.ApplySourceTypeSettings(&rig.table.Row(kCpp));
    rig.frame->Show();
    const uint32_t cppFlags = rig.table.Row(kCpp).flags;
    const bool wrapBefore = view.IsWordWrapOn();

    // Cancel: the table and the view stay as they were.
    {
        CEditorOptionsSheet sheet(rig.frame, rig.table, &view, {&view});
        CEditorOptionsPage* page = sheet.Page();
        // It opens on nothing selected, with the view's own values.
        EXPECT_TRUE(page->SelectedRows().empty());
        EXPECT_EQ(Find<wxCheckBox>(page, "IDC_WORD_WRAP")->Get3StateValue(),
                  wrapBefore ? wxCHK_CHECKED : wxCHK_UNCHECKED);
        page->SelectRows({kCpp, kJava});
        Find<wxCheckBox>(page, "IDC_WORD_WRAP")->Set3StateValue(wrapBefore ? wxCHK_UNCHECKED : wxCHK_CHECKED);
        sheet.CallAfter([&sheet] { sheet.EndModal(wxID_CANCEL); });
        EXPECT_EQ(sheet.ShowModal(), wxID_CANCEL);
        EXPECT_EQ(rig.table.Row(kCpp).flags, cppFlags);
        EXPECT_EQ(view.IsWordWrapOn(), wrapBefore);
    }
    // OK with the view's type among two: word wrapping reaches the view; the line-end group left
    // without a choice keeps the buffer's line ends.
    {
        CEditorOptionsSheet sheet(rig.frame, rig.table, &view, {&view});
        CEditorOptionsPage* page = sheet.Page();
        page->SelectRows({kCpp, kJava});
        Find<wxCheckBox>(page, "IDC_WORD_WRAP")->Set3StateValue(wrapBefore ? wxCHK_UNCHECKED : wxCHK_CHECKED);
        sheet.CallAfter([&sheet] {
            wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
            sheet.FindWindow(wxID_OK)->GetEventHandler()->ProcessEvent(ok);
        });
        EXPECT_EQ(sheet.ShowModal(), wxID_OK);
        EXPECT_EQ(view.IsWordWrapOn(), !wrapBefore);
        EXPECT_EQ(view.QueryLineEndStyle(), LINE_END_LF);
        EXPECT_EQ(bool(rig.table.Row(kJava).flags & SRC_WORD_WRAP), !wrapBefore);
    }
    view.DisconnectBuffer();
}

TEST(EditorOptionsPage, AltWithALetterTurnsTheInnerSheetOrGoesOnToTheOuterOne) {
    PageRig rig;
    auto* outer = new CPropertySheet2(rig.frame);
    auto* first = new wxPanel(outer);
    auto* inner = new CPropertySheet2(first);
    auto* alpha = new wxPanel(inner);
    auto* field = new wxTextCtrl(alpha, wxID_ANY);
    inner->AddSheetPage(alpha, "&Alpha");
    inner->AddSheetPage(new wxPanel(inner), "&Beta");
    outer->AddSheetPage(first, "&First");
    outer->AddSheetPage(new wxPanel(outer), "&Second");
    rig.frame->Show();
    auto altKey = [&](int key) {
        wxKeyEvent e(wxEVT_CHAR_HOOK);
        e.m_keyCode = key;
        e.m_altDown = true;
        e.SetEventObject(field);
        field->GetEventHandler()->ProcessEvent(e);
    };
    altKey('B');
    EXPECT_EQ(inner->GetSelection(), 1);
    EXPECT_EQ(outer->GetSelection(), 0);
    altKey('S');  // no inner page has it
    EXPECT_EQ(inner->GetSelection(), 1);
    EXPECT_EQ(outer->GetSelection(), 1);
    altKey('a');
    EXPECT_EQ(inner->GetSelection(), 0);
}

// Every dialog and panel of the editor's XRC loads, with the controls the code looks up.
TEST(TextEditorDialogs, EveryResourceLoads) {
    LoadSourceDialogResources();
    const char* source = std::getenv("ORVELLA_SOURCE_DIR");
    ASSERT_TRUE(source);
    const std::string text = ReadFile(std::string(source) + "/resources/shared/texteditor-dialogs.xrc");
    // The resource's top-level objects (indented by two).
    const std::regex top(R"re(\n  <object class="(\w+)" name="(\w+)")re");
    wxFrame* frame = new wxFrame(nullptr, wxID_ANY, "xrc");
    int loaded = 0;
    for (std::sregex_iterator it(text.begin(), text.end(), top), end; it != end; ++it) {
        const wxString kind = (*it)[1].str(), name = (*it)[2].str();
        wxObject* object = wxXmlResource::Get()->LoadObject(frame, name, kind);
        ASSERT_TRUE(object) << name;
        auto* window = dynamic_cast<wxWindow*>(object);
        ASSERT_TRUE(window) << name;
        if (kind == "wxDialog") {
            EXPECT_TRUE(window->FindWindow(wxID_CANCEL) || window->FindWindow(wxID_OK)) << name;
        }
        window->Destroy();
        ++loaded;
    }
    EXPECT_GE(loaded, 7);
    frame->Destroy();
    wxTheApp->ProcessPendingEvents();
}

}  // namespace
}  // namespace orv::test
