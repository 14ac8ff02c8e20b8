/*
 * Shows and edits the settings of source types in a notebook of two member pages, and writes the
 * result to the type table and to open views. Settings travel as an EditorPageControls value: it
 * is filled from a view or from the selected table rows, shown by ShowControls, read back by
 * ReadControls and handed on by Store. List events lead to SelectionChanged, which refills and
 * enables the controls, while m_showing keeps changes made by the code from counting as the
 * user's. List positions and table rows share one numbering, so selected list items index the
 * table directly. Alt keys climb from the inner notebook through the page to the outer notebook
 * until one of them has a matching caption.
 */
#include "texteditor/gui/EditorOptionsPage.h"

#include <algorithm>
#include <climits>

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include "common/ResourceText.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/gui/SourceDialogs.h"
#include "texteditor/view/CrystalEditView.h"
#include "common/gui/ShownText.h"

namespace orv {

namespace {

constexpr unsigned IDS_FIRST_SOURCE_TYPE = 238;  // "Plain Text|*.txt|" ... 259
constexpr unsigned IDS_SYNTAX_EDITOR_OPTIONS = 64438;
constexpr unsigned IDS_EDITOR_OPTIONS_PAGE = 8740;  // "HTML and Syntax"
constexpr unsigned IDS_TAB_AND_INDENT = 8741;
constexpr unsigned IDS_COMPATIBILITY = 8742;
constexpr unsigned IDS_ENTER_INTEGER = 8743;

wxString W(const std::string& s) { return orv::gui::ShownText(s); }

// Looks a control up by its resource name, at any depth below the parent. The result is null when
// the name is absent or the control is not a T, and the constructor uses the results untested, so
// the resource must hold each named control with the expected class.
template <typename T>
T* Ctrl(wxWindow* parent, const char* name) {
    return dynamic_cast<T*>(parent->FindWindow(XRCID(name)));
}

// Box values are 0 for clear, 1 for checked and 2 for mixed; SetBox is the inverse.
int BoxValue(const wxCheckBox* box) {
    switch (box->Get3StateValue()) {
    case wxCHK_CHECKED: return 1;
    case wxCHK_UNDETERMINED: return 2;
    default: return 0;
    }
}

// A value other than 1 or 2 clears the box. Showing 2 needs a box created with the three-state
// style.
void SetBox(wxCheckBox* box, int value) {
    box->Set3StateValue(value == 1 ? wxCHK_CHECKED : value == 2 ? wxCHK_UNDETERMINED : wxCHK_UNCHECKED);
}

// What a view shows now, as the member pages' controls.
EditorPageControls ControlsOfView(CCrystalEditView& v) {
    // Radio values are button positions, not truth values: keepTabs 0 picks IDC_KEEP_TABS and 1
    // picks IDC_INSERT_SPACES, which is why it is the reverse of insertTabs.
    EditorPageControls c;
    const uint32_t flags = v.QueryViewFlags();
    c.keepTabs = v.insertTabs ? 0 : 1;
    c.tabSize = v.QueryTabSize();
    c.showTabs = v.IsWhitespaceShown() ? 1 : 0;
    c.autoIndent = v.autoIndent ? 1 : 0;
    // Style A wins if both brace bits are set. The results 0, 1 and 2 match the order of the
    // buttons in m_indent.
    c.indent = (flags & SRC_BRACE_STYLE_A) ? 1 : (flags & SRC_BRACE_STYLE_B) ? 2 : 0;
    c.backspace = v.noJoinAtLineStart ? 0 : 1;
    c.selectionMargin = v.IsSelectionMarginShown() ? 1 : 0;
    c.wordWrap = v.IsWordWrapOn() ? 1 : 0;
    // Line-end styles are shifted up by one because button 0 stands for none: a style of -1 gives
    // 0, 0 gives 1 and 2 gives 3. The clamp keeps other styles on an existing button.
    c.endOfLine = std::clamp(v.QueryLineEndStyle() + 1, 0, 3);
    c.spaceBeforeParen = (flags & SRC_FUNCTION_BRACE) ? 1 : 0;
    return c;
}

// The page written to a view: each control that is not mixed replaces what the view shows; the
// tab size only when one type was selected.
void ApplyControlsToView(CCrystalEditView& v, const EditorPageControls& c, bool oneType) {
    uint32_t keep = 0, set = 0;
    // The first pass folds the view's live state into its flag word, the second lays the page over
    // it. If auto indent is on in the view but its bit is missing from the word, the first pass
    // adds the bit, and a mixed box on the page then leaves it standing.
    EditorPageMasks(ControlsOfView(v), keep, set);
    uint32_t word = (v.QueryViewFlags() & keep) | set;
    EditorPageMasks(c, keep, set);
    word = (word & keep) | set;
    // A temporary row carries the flags and tab size to the view, so the type table is not touched
    // here. With several types selected, the view's own tab size is handed back to it.
    SourceTypeEntry row;
    row.flags = word;
    row.tabSize = oneType ? ClampTabSize(c.tabSize) : v.QueryTabSize();
    ApplySourceTypeRow(v, row);
    // These fields are set from the final word, mirroring how ControlsOfView reads them.
    // noJoinAtLineStart is the inverse of its bit: with the bit clear, it becomes true.
    v.insertTabs = (word & SRC_INSERT_TABS) != 0;
    v.noJoinAtLineStart = (word & SRC_BACKSPACE_JOINS_LINES) == 0;
    v.autoIndent = (word & SRC_AUTO_INDENT) != 0;
}

}  // namespace

// --- CPropertySheet2 -----------------------------------------------------------------------

CPropertySheet2::CPropertySheet2(wxWindow* parent, wxWindowID id) : wxNotebook(parent, id) {
    Bind(wxEVT_CHAR_HOOK, &CPropertySheet2::OnCharHook, this);
}

// The raw caption is kept for the mnemonic search while the tab shows it without the "&". Position
// in m_captions must equal the page index, so pages have to be added through here and not through
// AddPage.
void CPropertySheet2::AddSheetPage(wxWindow* page, const std::string& caption) {
    m_captions.push_back(caption);
    AddPage(page, wxStripMenuCodes(W(caption), wxStrip_Mnemonics));
}

bool CPropertySheet2::SelectPageByMnemonic(int key) {
    const int page = FindMnemonicPage(m_captions, key);
    if (page < 0 || size_t(page) >= GetPageCount()) return false;
    SetSelection(size_t(page));
    return true;
}

// Takes Alt without Ctrl plus a printable ASCII key other than space. A key that turned a page is
// consumed by returning without Skip.
void CPropertySheet2::OnCharHook(wxKeyEvent& event) {
    // The key goes on up (to an outer sheet) when no page of this one has it.
    if (event.AltDown() && !event.ControlDown() && event.GetKeyCode() > 0x20 && event.GetKeyCode() < 0x7F &&
        SelectPageByMnemonic(event.GetKeyCode()))
        return;
    event.Skip();
}

// --- CEditorOptionsPage --------------------------------------------------------------------

CEditorOptionsPage::CEditorOptionsPage(wxWindow* parent, SourceTypeTable& table, CCrystalEditView* view)
    : m_table(table), m_view(view) {
    // The resources must be loaded before the panel is built from them. The inner notebook then
    // replaces a placeholder in that panel, and the member pages are loaded with the notebook as
    // parent, because a notebook's pages must be its children.
    LoadSourceDialogResources();
    wxXmlResource::Get()->LoadPanel(this, parent, "IDD_EDITOR_OPTIONS");
    m_list = Ctrl<wxListCtrl>(this, "IDC_SOURCE_TYPES");
    m_sheet = new CPropertySheet2(this);
    wxXmlResource::Get()->AttachUnknownControl("IDC_EDITOR_SHEET", m_sheet, this);
    m_page1 = wxXmlResource::Get()->LoadPanel(m_sheet, "IDD_EDITOR_PAGE1");
    m_page2 = wxXmlResource::Get()->LoadPanel(m_sheet, "IDD_EDITOR_PAGE2");
    m_sheet->AddSheetPage(m_page1, LoadResourceText(IDS_TAB_AND_INDENT));
    m_sheet->AddSheetPage(m_page2, LoadResourceText(IDS_COMPATIBILITY));

    // The order of the buttons in each group defines the number stored in EditorPageControls, so
    // reordering them changes the meaning of the setting.
    m_keepTabs = {{Ctrl<wxRadioButton>(m_page1, "IDC_KEEP_TABS"), Ctrl<wxRadioButton>(m_page1, "IDC_INSERT_SPACES")},
                  Ctrl<wxRadioButton>(m_page1, "IDC_TABS_MIXED")};
    m_indent = {{Ctrl<wxRadioButton>(m_page1, "IDC_NO_INDENT"), Ctrl<wxRadioButton>(m_page1, "IDC_INDENT_INSIDE"),
                 Ctrl<wxRadioButton>(m_page1, "IDC_INDENT_BRACES")},
                Ctrl<wxRadioButton>(m_page1, "IDC_INDENT_MIXED")};
    m_endOfLine = {{Ctrl<wxRadioButton>(m_page2, "IDC_EOL_NONE"), Ctrl<wxRadioButton>(m_page2, "IDC_EOL_CRLF"),
                    Ctrl<wxRadioButton>(m_page2, "IDC_EOL_LF"), Ctrl<wxRadioButton>(m_page2, "IDC_EOL_CR")},
                   Ctrl<wxRadioButton>(m_page2, "IDC_EOL_MIXED")};
    // The line-end choices name their characters as escapes.
    m_endOfLine.buttons[1]->SetLabel("\\r\\n");
    m_endOfLine.buttons[2]->SetLabel("\\n");
    m_endOfLine.buttons[3]->SetLabel("\\r");
    m_tabSize = Ctrl<wxTextCtrl>(m_page1, "IDC_TAB_SIZE");
    m_showTabs = Ctrl<wxCheckBox>(m_page1, "IDC_SHOW_TABS");
    m_autoIndent = Ctrl<wxCheckBox>(m_page1, "IDC_AUTO_INDENT");
    m_backspace = Ctrl<wxCheckBox>(m_page2, "IDC_BACKSPACE");
    m_selectionMargin = Ctrl<wxCheckBox>(m_page2, "IDC_SELECTION_MARGIN");
    m_wordWrap = Ctrl<wxCheckBox>(m_page2, "IDC_WORD_WRAP");
    m_spaceParen = Ctrl<wxCheckBox>(m_page2, "IDC_SPACE_PAREN");

    // Any change on the member pages marks this page modified.
    auto touched = [this](wxCommandEvent& e) {
        if (!m_showing) m_modified = true;
        e.Skip();
    };
    for (wxPanel* page : {m_page1, m_page2}) {
        page->Bind(wxEVT_CHECKBOX, touched);
        page->Bind(wxEVT_RADIOBUTTON, touched);
        page->Bind(wxEVT_TEXT, touched);
    }

    // Without a view the first type's values fill the pages; with one, the view's own.
    ShowControls(m_view ? ControlsOfView(*m_view) : ControlsForSelection(m_table, {}));

    m_list->InsertColumn(0, wxString(), wxLIST_FORMAT_LEFT, 800);
    for (int i = 0; i < m_table.RowCount(); ++i) {
        // Item i takes its name from string 238 + i, so the table order must follow the string
        // ids. "Plain Text|*.txt|" is cut at the first bar to "Plain Text"; an empty result falls
        // back to the table's own name.
        std::string name = LoadResourceText(IDS_FIRST_SOURCE_TYPE + unsigned(i));
        name = name.substr(0, name.find('|'));
        if (name.empty()) name = m_table.Row(i).name;
        m_list->InsertItem(i, W(name));
    }
    // The anchor of a range selection starts on the view's type (nothing is selected yet).
    int anchor = 0;
    if (m_view && m_view->CurrentSourceType()) {
        // A type is recognised by the address of its row, so the view must point into this same
        // table. If no row matches, the anchor stays on the first item.
        for (int i = 0; i < m_table.RowCount(); ++i)
            if (&m_table.Row(i) == m_view->CurrentSourceType()) anchor = i;
    }
    if (m_list->GetItemCount() > 0) {
        m_list->SetItemState(anchor, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
        m_list->EnsureVisible(anchor);
    }
    auto changed = [this](wxListEvent& e) {
        if (!m_showing) SelectionChanged();
        e.Skip();
    };
    m_list->Bind(wxEVT_LIST_ITEM_SELECTED, changed);
    m_list->Bind(wxEVT_LIST_ITEM_DESELECTED, changed);
    // Alt with a letter anywhere on the page tries the inner sheet's pages first.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.AltDown() && !e.ControlDown() && e.GetKeyCode() > 0x20 && e.GetKeyCode() < 0x7F &&
            m_sheet->SelectPageByMnemonic(e.GetKeyCode()))
            return;
        e.Skip();
    });
    // Nothing is selected yet, so this leaves the values shown above in place and disables the
    // controls. The modified mark is cleared last, so that filling the page cannot leave it set.
    SelectionChanged();
    m_modified = false;
}

std::vector<int> CEditorOptionsPage::SelectedRows() const {
    std::vector<int> rows;
    for (long i = -1; (i = m_list->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED)) != -1;)
        rows.push_back(int(i));
    return rows;
}

// m_showing holds back the handler for each item's event, so the controls are refreshed once,
// after the whole selection is in place. Row numbers beyond the list are ignored, and the state
// mask leaves the focused item alone.
void CEditorOptionsPage::SelectRows(const std::vector<int>& rows) {
    m_showing = true;
    for (int i = 0; i < m_list->GetItemCount(); ++i) {
        const bool on = std::find(rows.begin(), rows.end(), i) != rows.end();
        m_list->SetItemState(i, on ? wxLIST_STATE_SELECTED : 0, wxLIST_STATE_SELECTED);
    }
    m_showing = false;
    SelectionChanged();
}

// With an empty selection the last values stay visible but disabled. The modified mark is not
// reset here; a successful Store does that.
void CEditorOptionsPage::SelectionChanged() {
    const std::vector<int> rows = SelectedRows();
    // Values typed and not yet written give way to the new selection's.
    if (!rows.empty()) ShowControls(ControlsForSelection(m_table, rows));
    EnableControls(int(rows.size()));
}

// An index outside the group, such as -1 for mixed, checks the hidden button, which clears the
// visible ones because radio buttons exclude each other. GetGroup then reads that state back as
// -1.
void CEditorOptionsPage::SetGroup(const Group& g, int index) {
    if (index >= 0 && size_t(index) < g.buttons.size())
        g.buttons[size_t(index)]->SetValue(true);
    else
        g.none->SetValue(true);
}

int CEditorOptionsPage::GetGroup(const Group& g) {
    for (size_t i = 0; i < g.buttons.size(); ++i)
        if (g.buttons[i]->GetValue()) return int(i);
    return -1;
}

void CEditorOptionsPage::ShowControls(const EditorPageControls& c) {
    m_showing = true;
    SetGroup(m_keepTabs, c.keepTabs);
    SetGroup(m_indent, c.indent);
    SetGroup(m_endOfLine, c.endOfLine);
    SetBox(m_showTabs, c.showTabs);
    SetBox(m_autoIndent, c.autoIndent);
    SetBox(m_backspace, c.backspace);
    SetBox(m_selectionMargin, c.selectionMargin);
    SetBox(m_wordWrap, c.wordWrap);
    SetBox(m_spaceParen, c.spaceBeforeParen);
    m_tabSize->ChangeValue(wxString::Format("%d", c.tabSize));
    m_showing = false;
}

// Takes the number of selected types. The tab size is set last because the loop over the page's
// children may have enabled it: with three types selected the boxes are enabled and the size is
// not.
void CEditorOptionsPage::EnableControls(int count) {
    for (wxPanel* page : {m_page1, m_page2})
        for (wxWindow* w : page->GetChildren()) w->Enable(count > 0);
    // Radio buttons and boxes inside the group frames are the frames' children.
    for (const Group* g : {&m_keepTabs, &m_indent, &m_endOfLine})
        for (wxRadioButton* b : g->buttons) b->Enable(count > 0);
    for (wxCheckBox* b : {m_showTabs, m_autoIndent, m_backspace, m_selectionMargin, m_wordWrap, m_spaceParen})
        b->Enable(count > 0);
    m_tabSize->Enable(count == 1);
}

// The other controls are stored in c even when the size is rejected, which lets Store go on with
// several types selected. Surrounding blanks are allowed, so " 4 " gives 4, while "4x" or a number
// outside the range of int fails.
bool CEditorOptionsPage::ReadControls(EditorPageControls& c) const {
    c.keepTabs = GetGroup(m_keepTabs);
    c.indent = GetGroup(m_indent);
    c.endOfLine = GetGroup(m_endOfLine);
    c.showTabs = BoxValue(m_showTabs);
    c.autoIndent = BoxValue(m_autoIndent);
    c.backspace = BoxValue(m_backspace);
    c.selectionMargin = BoxValue(m_selectionMargin);
    c.wordWrap = BoxValue(m_wordWrap);
    c.spaceBeforeParen = BoxValue(m_spaceParen);
    long size = 0;
    wxString text = m_tabSize->GetValue();
    text.Trim(true).Trim(false);
    if (!text.ToLong(&size) || size < INT_MIN || size > INT_MAX) {
        c.tabSize = 0;
        return false;
    }
    c.tabSize = int(size);
    return true;
}

bool CEditorOptionsPage::Store(const std::vector<CCrystalEditView*>& views) {
    const std::vector<int> rows = SelectedRows();
    EditorPageControls c;
    // ReadControls must stay the first operand, since it fills c in every case. A bad size stops
    // the store for a single selected type only, before anything has been written. The first page
    // is brought forward because it holds the size box, which must be visible to take the focus.
    if (!ReadControls(c) && rows.size() == 1) {
        m_sheet->SetSelection(0);
        m_tabSize->SetFocus();
        wxMessageBox(W(LoadResourceText(IDS_ENTER_INTEGER)), wxMessageBoxCaptionStr, wxOK | wxICON_EXCLAMATION, this);
        return false;
    }
    // The views whose own type is among the selected ones take the page first.
    for (CCrystalEditView* v : views) {
        // Null views are passed over, and so are views without a type or with a type that is not
        // selected.
        const SourceTypeEntry* type = v ? v->CurrentSourceType() : nullptr;
        const bool selected = type && std::any_of(rows.begin(), rows.end(), [&](int r) {
                                  return r >= 0 && r < m_table.RowCount() && &m_table.Row(r) == type;
                              });
        if (selected) ApplyControlsToView(*v, c, rows.size() == 1);
    }
    ApplyEditorPage(m_table, rows, c);
    m_modified = false;
    return true;
}

// --- CEditorOptionsSheet -------------------------------------------------------------------

CEditorOptionsSheet::CEditorOptionsSheet(wxWindow* parent, SourceTypeTable& table, CCrystalEditView* view,
                                         std::vector<CCrystalEditView*> views)
    : wxDialog(parent, wxID_ANY, W(LoadResourceText(IDS_SYNTAX_EDITOR_OPTIONS)), wxDefaultPosition, wxDefaultSize,
               wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      m_views(std::move(views)) {
    // The notebook is created first because it is the page's parent.
    m_outer = new CPropertySheet2(this);
    m_page = new CEditorOptionsPage(m_outer, table, view);
    m_outer->AddSheetPage(m_page, LoadResourceText(IDS_EDITOR_OPTIONS_PAGE));
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(m_outer, 1, wxEXPAND | wxALL, 8);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxLEFT | wxRIGHT | wxBOTTOM, 8);
    SetSizerAndFit(sizer);
    // Without Skip the dialog's own OK handling does not run, so a Store that returns false leaves
    // the dialog open with the user's input.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            if (m_page->Store(m_views)) EndModal(wxID_OK);
        },
        wxID_OK);
}

}  // namespace orv
