// CTemplateEdit: the edit box of a rename template. It refuses the characters a file name may not
// hold and a second "*" as they are typed, and pastes text with those characters turned into "$"
// and extra stars dropped.
#pragma once

#include <wx/textctrl.h>

namespace orv::ui {

class CTemplateEdit : public wxTextCtrl {
public:
    CTemplateEdit() = default;
    CTemplateEdit(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                  const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);
    bool Create(wxWindow* parent, wxWindowID id, const wxString& value = wxString(),
                const wxPoint& pos = wxDefaultPosition, const wxSize& size = wxDefaultSize, long style = 0);

    // Whether a typed character may go in at the current selection (a refused one beeps).
    bool AcceptsChar(wxChar32 ch) const;
    // Inserts text as a paste does.
    void PasteText(const wxString& text);

private:
    void OnChar(wxKeyEvent& e);
    void OnPaste(wxClipboardTextEvent& e);
};

}  // namespace orv::ui
