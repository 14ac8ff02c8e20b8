/*
 * Asks the user what to do when a transfer's target already exists. A prompt request is queued to
 * the GUI thread, where a modal dialog is loaded from the XRC resource, filled from the question
 * and shown. The chosen button's code goes back through the answer callback together with the
 * question's id, so the caller can match the two. Closing or escaping counts as cancel.
 */
#include "ftp/gui/ConfirmReplaceDlg.h"

#include <wx/app.h>
#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/datetime.h>
#include <wx/statbmp.h>
#include <wx/stattext.h>
#include <wx/xrc/xmlres.h>

#include <mutex>

#include "common/DigitGrouping.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

void InitFtpXmlResource();  // made by wxrc from resources/Orvix/ftp.xrc

namespace orv::ftp::gui {

namespace {

// Handlers and resources are registered process-wide, so this runs once however many dialogs are
// opened. It must come before LoadDialog, which finds the layout through them.
void InitFtpResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitFtpXmlResource();
    });
}

wxString Utf8(const std::string& s) { return orv::gui::ShownText(s); }

// A text that may be cut off carries itself as its tooltip.
void SetText(wxDialog& dlg, const char* name, const wxString& text) {
    wxStaticText* t = XRCCTRL(dlg, name, wxStaticText);
    t->SetLabel(text);
    t->SetToolTip(text);
}

struct Row {
    uint64_t size;
    int64_t modified;
    bool folder;
};

// The suffix picks one set of controls: "EXISTING" fills IDC_SIZE_EXISTING, IDC_TIME_EXISTING and
// IDC_ICON_EXISTING. The resource must hold these names for both suffixes.
void FillRow(wxDialog& dlg, const char* which, const Row& row) {
    const std::string w = which;
    SetText(dlg, ("IDC_SIZE_" + w).c_str(),
            row.folder ? wxString("folder")
                       : wxString::Format("%s bytes", FormatInt64WithCommas(static_cast<int64_t>(row.size))));
    SetText(dlg, ("IDC_TIME_" + w).c_str(), Utf8(ReplaceTimeText(row.modified)));
    XRCCTRL(dlg, ("IDC_ICON_" + w).c_str(), wxStaticBitmap)
        ->SetBitmap(wxArtProvider::GetBitmap(row.folder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_MESSAGE_BOX));
}

}  // namespace

std::string ReplaceTimeText(int64_t modified) {
    // 0 means no time was given, so the label stays blank instead of showing 1970.
    if (modified == 0) return {};
    const wxDateTime t(static_cast<time_t>(modified));
    return orv::gui::TextFromToolkit("modified on " + t.FormatDate() + " " + t.Format("%H:%M"));
}

CFtpConfirmReplaceDlg::CFtpConfirmReplaceDlg(wxWindow* parent, const ReplaceQuestion& q) {
    InitFtpResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_FTP_CONFIRM_REPLACE");
    SetText(*this, "IDC_HEADING", wxString::Format("The file '%s' already exists.", Utf8(q.existingPath)));
    FillRow(*this, "EXISTING", {q.existingSize, q.existingModified, q.existingIsFolder});
    FillRow(*this, "INCOMING", {q.incomingSize, q.incomingModified, false});
    SetIcon(wxArtProvider::GetIcon(wxART_QUESTION, wxART_MESSAGE_BOX));
    const struct {
        const char* name;
        int32_t answer;
    } buttons[] = {
        {"IDC_YES", REPLACE_YES},
        {"IDC_YES_TO_ALL", REPLACE_YES_TO_ALL},
        {"IDC_NO", REPLACE_NO},
        {"IDC_NO_TO_ALL", REPLACE_NO_TO_ALL},
        {"IDC_AUTO_RENAME", REPLACE_AUTO_RENAME},
        {"IDC_RENAME_ALL", REPLACE_RENAME_ALL},
    };
    for (const auto& b : buttons) {
        wxButton* button = XRCCTRL(*this, b.name, wxButton);
        // Copied by value because the button table is local to the constructor, while the handler
        // runs later.
        const int32_t answer = b.answer;
        button->Bind(wxEVT_BUTTON, [this, answer](wxCommandEvent&) { EndModal(answer); });
        // Uploads cannot rename the server's file; a folder in the way can only be renamed around.
        const bool rename = answer == REPLACE_AUTO_RENAME || answer == REPLACE_RENAME_ALL;
        // An upload turns off both rename buttons, and renameOnly turns off the other four. With
        // both set, only cancelling remains.
        button->Enable(rename ? !q.isUpload : !q.renameOnly);
    }
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(REPLACE_CANCEL); }, wxID_CANCEL);
    SetEscapeId(wxID_CANCEL);
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent&) { EndModal(REPLACE_CANCEL); });
    wxButton* first = XRCCTRL(*this, q.renameOnly ? "IDC_AUTO_RENAME" : "IDC_YES", wxButton);
    // A disabled button must not become the default or take the focus.
    if (first->IsEnabled()) {
        first->SetDefault();
        first->SetFocus();
    }
    Fit();
    CentreOnParent();
}

int32_t CFtpConfirmReplaceDlg::Ask() {
    const int result = ShowModal();
    // Escape ends with the escape id; every other way out has its own answer.
    return result == wxID_CANCEL ? REPLACE_CANCEL : result;
}

void DialogReplacePrompt::Ask(const ReplaceQuestion& question) {
    wxWindow* parent = parent_;
    auto answer = answer_;
    // Returns at once; the dialog runs later on the GUI thread, and the callback is called there
    // too. The lambda captures its own values rather than this, so it does not need the prompt
    // object to still exist, but the parent window must.
    wxTheApp->CallAfter([parent, answer, question] {
        CFtpConfirmReplaceDlg dlg(parent, question);
        answer(question.id, dlg.Ask());
    });
}

}  // namespace orv::ftp::gui
