// CAutoCompleteCombo: a combo box whose typed text is completed with the first list entry that
// begins with it, the added tail selected; Delete and Backspace edit without completing.
#pragma once

#include <wx/combobox.h>

namespace orv::ui {

class CAutoCompleteCombo : public wxComboBox {
public:
    CAutoCompleteCombo() = default;
    CAutoCompleteCombo(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                       const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                       const wxArrayString& choices = {}, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize,
                const wxArrayString& choices = {}, long style = 0);

    // One completion of the text as it stands (what each edit of the text runs).
    void CompleteText();

private:
    void OnKeyDown(wxKeyEvent& e);
    void OnText(wxCommandEvent& e);
    bool autoComplete_ = true;
    bool completing_ = false;
};

}  // namespace orv::ui
