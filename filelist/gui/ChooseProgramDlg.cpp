/*
 * Builds a dialog that offers programs for the first file's content type, next to a free command
 * field. OK and a double click both end in OnOk, which asks StartChoice to launch and closes the
 * dialog only on success. The typed command takes precedence over the list selection.
 */
#include "filelist/gui/ChooseProgramDlg.h"

#include <wx/button.h>
#include <wx/listbox.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>

#include "common/Process.h"
#include "common/ResourceText.h"
#include "platform/shell/AppLaunch.h"
#include "platform/shell/ContentTypes.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

namespace {

// "/a/b.txt" gives "b.txt"; a path that ends in a slash gives an empty name, which the constructor
// treats as having no content type.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// A menu text serves as the title, so its mnemonic mark and dots go: "&Open..." would become
// "Open".
wxString Title() {
    const std::string text = LoadResourceText(47942);
    wxString title = orv::gui::ToolkitText(text.empty() ? "Choose Program..." : text);
    title.Replace("&", "");
    if (title.EndsWith("...")) title.RemoveLast(3);
    return title;
}

}  // namespace

CChooseProgramDlg::CChooseProgramDlg(wxWindow* parent, std::vector<std::string> paths)
    : wxDialog(parent, wxID_ANY, Title(), wxDefaultPosition, wxDefaultSize, wxDEFAULT_DIALOG_STYLE | wxRESIZE_BORDER),
      paths_(std::move(paths)) {
    const std::string first = paths_.empty() ? std::string() : NameOf(paths_.front());
    // Only the first path decides which programs are offered, even when several files are to be
    // opened.
    choices_ = ProgramChoicesFor(first.empty() ? std::string() : plat::shell::ContentTypeForName(first, false));

    auto* sizer = new wxBoxSizer(wxVERTICAL);
    wxString intro = "Choose the program to open";
    intro += paths_.size() == 1 ? " \"" + orv::gui::ShownText(first) + "\" with:" : wxString(" the files with:");
    sizer->Add(new wxStaticText(this, wxID_ANY, intro), 0, wxALL, 8);
    programs_ = new wxListBox(this, wxID_ANY, wxDefaultPosition, wxSize(380, 260));
    // Entries are appended in the order of choices_, so a list index is also an index into
    // choices_; StartChoice relies on this. Programs that are not recommended are indented by four
    // spaces.
    for (const auto& c : choices_) programs_->Append(orv::gui::ToolkitText(c.recommended ? c.name : "    " + c.name));
    if (!choices_.empty() && choices_.front().recommended) programs_->SetSelection(0);
    sizer->Add(programs_, 1, wxEXPAND | wxLEFT | wxRIGHT, 8);
    sizer->Add(new wxStaticText(this, wxID_ANY,
                                "Or type a command (the files are added as its last arguments, "
                                "or where %F stands):"),
               0, wxLEFT | wxRIGHT | wxTOP, 8);
    command_ = new wxTextCtrl(this, wxID_ANY);
    sizer->Add(command_, 0, wxEXPAND | wxALL, 8);
    sizer->Add(CreateSeparatedButtonSizer(wxOK | wxCANCEL), 0, wxEXPAND | wxALL, 8);
    SetSizerAndFit(sizer);

    programs_->Bind(wxEVT_LISTBOX_DCLICK, [this](wxCommandEvent&) {
        // A double click means the program under the mouse; a command left in the field would
        // otherwise win in StartChoice.
        command_->Clear();
        wxCommandEvent ok(wxEVT_BUTTON, wxID_OK);
        OnOk(ok);
    });
    Bind(wxEVT_BUTTON, &CChooseProgramDlg::OnOk, this, wxID_OK);
}

bool CChooseProgramDlg::StartChoice(std::string* error) const {
    const std::string command = orv::gui::TextFromToolkit(command_->GetValue());
    // A field holding just blanks and tabs counts as empty and leaves the choice to the list.
    if (command.find_first_not_of(" \t") != std::string::npos) {
        std::vector<std::string> argv;
        if (!MakeProgramArgv(command, paths_, argv, error)) return false;
        SpawnOptions options;
        options.newSession = true;
        std::string why;
        if (SpawnProcess(argv, options, &why)) return true;
        // The program's name goes before the reason, so the message tells which command failed to
        // start.
        if (error) *error = argv.front() + ": " + why;
        return false;
    }
    const int at = programs_->GetSelection();
    // Nothing is selected at first when the list is empty or its first entry is not a recommended
    // one.
    if (at == wxNOT_FOUND || size_t(at) >= choices_.size()) {
        if (error) *error = "Choose a program or type a command.";
        return false;
    }
    return plat::shell::LaunchAppWithFiles(choices_[size_t(at)].appId, paths_, error);
}

void CChooseProgramDlg::OnOk(wxCommandEvent&) {
    // The dialog stays open on a failure, with the reason, so that another choice can be made.
    std::string error;
    if (!StartChoice(&error)) {
        wxMessageBox(orv::gui::ShownText(error), GetTitle(), wxOK | wxICON_ERROR, this);
        return;
    }
    EndModal(wxID_OK);
}

}  // namespace orv
