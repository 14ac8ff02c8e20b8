// The editor's option page ("HTML and Syntax"): a list of the source types and an inner sheet of
// two member pages ("Tab and Indent", "Compatibility") that show and edit the settings of the
// selected types (EditorOptionsModel.h); the sheet that holds it alone for the editor's Options
// command; and CPropertySheet2, a notebook that also turns its pages on Alt and a mnemonic.
#pragma once

#include <string>
#include <vector>

#include <wx/dialog.h>
#include <wx/notebook.h>
#include <wx/panel.h>

#include "texteditor/EditorOptionsModel.h"

class wxCheckBox;
class wxKeyEvent;
class wxListCtrl;
class wxRadioButton;
class wxTextCtrl;

namespace orv {

class CCrystalEditView;
class SourceTypeTable;

// A notebook whose pages are also chosen by Alt and the letter after "&" in their captions.
// An Alt key that names none of its pages goes on to the windows around it (an outer sheet).
class CPropertySheet2 : public wxNotebook {
public:
    explicit CPropertySheet2(wxWindow* parent, wxWindowID id = wxID_ANY);
    // Adds a page under a caption that may carry a mnemonic ("&General").
    void AddSheetPage(wxWindow* page, const std::string& caption);
    // Selects the first page whose caption holds "&" and the key; false when none does.
    bool SelectPageByMnemonic(int key);

private:
    void OnCharHook(wxKeyEvent& event);

    std::vector<std::string> m_captions;
};

class CEditorOptionsPage : public wxPanel {
public:
    // `view` is the editor view the page was opened over (null from the preference sheet); its
    // settings are what the member pages show until types are selected.
    CEditorOptionsPage(wxWindow* parent, SourceTypeTable& table, CCrystalEditView* view);

    // The rows selected in the list, in list order.
    std::vector<int> SelectedRows() const;
    void SelectRows(const std::vector<int>& rows);
    // Shows the settings of the selection (run after every change of it): one type's values,
    // the mixed state for several, the controls disabled for none.
    void SelectionChanged();
    // What the member pages' controls hold; false (and `tabSize` 0) when the size box holds no
    // whole number.
    bool ReadControls(EditorPageControls& c) const;
    // Writes the page to the selected rows, and to the views shown in `views` whose type is
    // among them. False, with a message, when the tab size is no whole number.
    bool Store(const std::vector<CCrystalEditView*>& views);
    bool IsModified() const { return m_modified; }
    CPropertySheet2* Sheet() { return m_sheet; }
    wxListCtrl* TypeList() { return m_list; }

private:
    struct Group {
        std::vector<wxRadioButton*> buttons;
        wxRadioButton* none;  // hidden; checked while the group shows no choice
    };
    void ShowControls(const EditorPageControls& c);
    void EnableControls(int count);
    static void SetGroup(const Group& g, int index);
    static int GetGroup(const Group& g);

    SourceTypeTable& m_table;
    CCrystalEditView* m_view;
    wxListCtrl* m_list = nullptr;
    CPropertySheet2* m_sheet = nullptr;
    wxPanel *m_page1 = nullptr, *m_page2 = nullptr;
    Group m_keepTabs, m_indent, m_endOfLine;
    wxCheckBox *m_showTabs, *m_autoIndent, *m_backspace, *m_selectionMargin, *m_wordWrap, *m_spaceParen;
    wxTextCtrl* m_tabSize = nullptr;
    bool m_modified = false;
    bool m_showing = false;
};

// "Syntax Editor Options": the option page alone in a sheet. OK writes the page (and the views
// of `views` whose type was among the selected ones); Cancel writes nothing.
class CEditorOptionsSheet : public wxDialog {
public:
    CEditorOptionsSheet(wxWindow* parent, SourceTypeTable& table, CCrystalEditView* view,
                        std::vector<CCrystalEditView*> views);
    CEditorOptionsPage* Page() { return m_page; }
    CPropertySheet2* OuterSheet() { return m_outer; }

private:
    CEditorOptionsPage* m_page;
    CPropertySheet2* m_outer;
    std::vector<CCrystalEditView*> m_views;
};

}  // namespace orv
