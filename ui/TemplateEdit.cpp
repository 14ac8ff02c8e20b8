/*
 * Filters a text control on two routes: typed characters are checked against the current text and
 * selection before the control gets them, and pasted text is merged by PasteIntoTemplate, which
 * returns the whole new text and the caret. The rules work on code points, so strings are
 * converted on the way in and out.
 */
#include "ui/TemplateEdit.h"

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/utils.h>

#include "ui/U32Text.h"
#include "ui/core/TemplateText.h"
#include "common/gui/ToolkitText.h"

namespace orv::ui {

CTemplateEdit::CTemplateEdit(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                             const wxSize& size, long style) {
    Create(parent, id, value, pos, size, style);
}

bool CTemplateEdit::Create(wxWindow* parent, wxWindowID id, const wxString& value, const wxPoint& pos,
                           const wxSize& size, long style) {
    if (!wxTextCtrl::Create(parent, id, value, pos, size, style)) return false;
    // The filters are bound here, so a default-constructed control has none until Create succeeds.
    Bind(wxEVT_CHAR, &CTemplateEdit::OnChar, this);
    Bind(wxEVT_TEXT_PASTE, &CTemplateEdit::OnPaste, this);
    return true;
}

bool CTemplateEdit::AcceptsChar(wxChar32 ch) const {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    return FilterTemplateChar(ToU32(GetValue()), static_cast<size_t>(from), static_cast<size_t>(to),
                              static_cast<char32_t>(ch));
}

void CTemplateEdit::OnChar(wxKeyEvent& e) {
    wxChar32 ch = e.GetUnicodeKey();
    // Codes below 0x20, such as Backspace and Enter, and keys without a character pass unchecked
    // so that editing keeps working.
    if (ch != WXK_NONE && ch >= 0x20 && !AcceptsChar(ch)) {
        wxBell();
        return;
    }
    e.Skip();
}

void CTemplateEdit::PasteText(const wxString& text) {
    long from = 0, to = 0;
    GetSelection(&from, &to);
    TemplatePaste r = PasteIntoTemplate(ToU32(GetValue()), static_cast<size_t>(from), static_cast<size_t>(to),
                                        orv::gui::TextFromToolkit(text));
    // ChangeValue sends no wxEVT_TEXT, unlike SetValue, so the event built below is not a
    // duplicate.
    ChangeValue(FromU32(r.text));
    SetInsertionPoint(static_cast<long>(r.caret));
    // Listeners hear one change, as from a paste.
    wxCommandEvent changed(wxEVT_TEXT, GetId());
    changed.SetEventObject(this);
    changed.SetString(GetValue());
    ProcessWindowEvent(changed);
}

void CTemplateEdit::OnPaste(wxClipboardTextEvent&) {
    // Handled here in place of the default paste; an unreadable clipboard leaves the text alone.
    wxString text;
    if (!wxTheClipboard->Open()) return;
    if (wxTheClipboard->IsSupported(wxDF_UNICODETEXT) || wxTheClipboard->IsSupported(wxDF_TEXT)) {
        wxTextDataObject data;
        if (wxTheClipboard->GetData(data)) text = data.GetText();
    }
    // Closed before PasteText, whose listeners may want the clipboard themselves.
    wxTheClipboard->Close();
    if (!text.empty()) PasteText(text);
}

}  // namespace orv::ui
