// The About box: the version line and the list of facts about the computer.
#pragma once

#include <wx/dialog.h>

class wxListCtrl;

namespace orv::app {

class CAboutDialog : public wxDialog {
public:
    explicit CAboutDialog(wxWindow* parent);
    wxListCtrl* List() const { return list_; }

private:
    wxListCtrl* list_ = nullptr;
};

// "Version %s (Build %s)" filled from the string table.
std::string AboutVersionLine();

}  // namespace orv::app
