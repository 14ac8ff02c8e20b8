/*
 * Each key press first records whether completion is allowed; a text event that follows then runs
 * CompleteText, which matches the text against the combo's own entries and, if one fits, rewrites
 * the value and the selection.
 */
#include "ui/AutoCompleteCombo.h"

#include "ui/U32Text.h"
#include "ui/core/AutoComplete.h"

namespace orv::ui {

CAutoCompleteCombo::CAutoCompleteCombo(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                       const wxSize& size, const wxArrayString& choices, long style) {
    Create(parent, id, value, pos, size, choices, style);
}

bool CAutoCompleteCombo::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                                const wxSize& size, const wxArrayString& choices, long style) {
    if (!wxComboBox::Create(parent, id, value, pos, size, choices, style)) return false;
    Bind(wxEVT_KEY_DOWN, &CAutoCompleteCombo::OnKeyDown, this);
    Bind(wxEVT_TEXT, &CAutoCompleteCombo::OnText, this);
    return true;
}

void CAutoCompleteCombo::OnKeyDown(wxKeyEvent& e) {
    int key = e.GetKeyCode();
    // The setting lasts until the next key press, so text changed by other means follows whatever
    // the last key decided.
    autoComplete_ = key != WXK_DELETE && key != WXK_BACK && key != WXK_NUMPAD_DELETE;
    e.Skip();
}

void CAutoCompleteCombo::OnText(wxCommandEvent& e) {
    e.Skip();
    if (!completing_) CompleteText();
}

void CAutoCompleteCombo::CompleteText() {
    if (!autoComplete_) return;
    std::vector<std::u32string> entries;
    entries.reserve(GetCount());
    for (unsigned i = 0; i < GetCount(); ++i) entries.push_back(ToU32(GetString(i)));
    long from = 0, to = 0;
    GetSelection(&from, &to);
    AutoCompleteResult r = AutoCompleteStep(entries, ToU32(GetValue()), from, to, true);
    if (r.match < 0) return;
    completing_ = true;
    ChangeValue(GetString(static_cast<unsigned>(r.match)));
    // A negative selTo means the end of the text, measured after ChangeValue so that it covers the
    // completed entry.
    SetSelection(r.selFrom, r.selTo < 0 ? static_cast<long>(GetValue().length()) : r.selTo);
    completing_ = false;
}

}  // namespace orv::ui
