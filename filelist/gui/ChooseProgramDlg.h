#pragma once
// "Choose Program...": the applications for the files' type (those the desktop recommends first)
// and a command field for a program of the user's own. A command runs from an argument vector with
// the files as whole arguments, never through a shell.
#include <string>
#include <vector>

#include <wx/dialog.h>

#include "filelist/ProgramChoice.h"

class wxListBox;
class wxTextCtrl;

namespace orv {

class CChooseProgramDlg : public wxDialog {
public:
    CChooseProgramDlg(wxWindow* parent, std::vector<std::string> paths);

    wxListBox* Programs() const { return programs_; }
    wxTextCtrl* CommandField() const { return command_; }
    const std::vector<ProgramChoiceEntry>& Choices() const { return choices_; }
    // Starts what was chosen: the typed command when there is one, else the selected application.
    // False with the reason in `error` (nothing chosen, a bad command, a failed start).
    bool StartChoice(std::string* error) const;

private:
    void OnOk(wxCommandEvent& e);

    std::vector<std::string> paths_;
    std::vector<ProgramChoiceEntry> choices_;
    wxListBox* programs_ = nullptr;
    wxTextCtrl* command_ = nullptr;
};

}  // namespace orv
