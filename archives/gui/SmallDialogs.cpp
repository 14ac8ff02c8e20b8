/*
 * Asks the user three questions in modal dialogs built from XRC resources: a decryption code,
 * whether to replace a file, and whether to add to an archive or replace it. Each function loads
 * its dialog, fills in the texts, binds buttons to result numbers and turns the number from
 * ShowModal into an enum value. Results without a case of their own, such as closing the window,
 * fall to the default branch: Skip for the code, Cancel for the other two.
 */
#include "archives/gui/SmallDialogs.h"

#include <wx/button.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <mutex>
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

// Declared outside the namespace because wxrc generates a global function; inside, the name would
// refer to another one and fail to link.
void InitArchivesXmlResource();  // made by wxrc from resources/Orvix/archives.xrc

namespace orv::archives::gui {

// Has to run before any LoadDialog here: the handlers build the controls and the resource holds
// the layouts. Later calls do nothing.
void InitArchiveResources() {
    static std::once_flag once;
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitArchivesXmlResource();
    });
}

CDecryptionCodeDlg::CDecryptionCodeDlg(wxWindow* parent, const std::string& prompt) {
    InitArchiveResources();
    // Creates the window of this very object, so controls can be looked up only after it.
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_DECRYPTION_CODE");
    XRCCTRL(*this, "IDC_PROMPT", wxStaticText)->SetLabel(orv::gui::ShownText(prompt));
    code_ = XRCCTRL(*this, "IDC_CODE", wxTextCtrl);
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kCodeUseForAll); }, XRCID("IDC_USE_FOR_ALL"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { EndModal(kCodeSkipAll); }, XRCID("IDC_SKIP_ALL"));
    // Comes after the prompt is set, so that the size allows for its length.
    Fit();
    CentreOnParent();
    code_->SetFocus();
}

// Empties the field as it reads it, so a second call returns an empty string. ChangeValue, unlike
// SetValue, sends no text event.
std::string CDecryptionCodeDlg::TakeCode() {
    std::string code(orv::gui::TextFromToolkit(code_->GetValue()));
    code_->ChangeValue(wxString());
    return code;
}

CodeAnswer AskDecryptionCode(wxWindow* parent, const std::string& prompt) {
    CDecryptionCodeDlg dlg(parent, prompt);
    CodeAnswer answer;
    switch (dlg.ShowModal()) {
    case kCodeOk: answer.action = CodeAction::Ok; break;
    case kCodeUseForAll: answer.action = CodeAction::UseForAll; break;
    case kCodeSkipAll: answer.action = CodeAction::SkipAll; break;
    default: answer.action = CodeAction::Skip; break;
    }
    // For Skip and SkipAll the code typed so far is not handed over.
    if (answer.action == CodeAction::Ok || answer.action == CodeAction::UseForAll) answer.code = dlg.TakeCode();
    return answer;
}

namespace {
// Result numbers for buttons without a stock id; they must differ from each other and from
// wxID_YES, wxID_NO and wxID_OK, which share the switches below.
constexpr int kYesToAll = 100, kNoToAll = 101, kReplace = 102;
}

ReplaceAnswer AskConfirmFileReplace(wxWindow* parent, const std::filesystem::path& existing, bool readOnly) {
    InitArchiveResources();
    wxDialog dlg;
    wxXmlResource::Get()->LoadDialog(&dlg, parent, "IDD_CONFIRM_FILE_REPLACE");
    const wxString name = orv::gui::ShownPath(existing);
    wxString text = readOnly ? wxString::Format("The existing file %s is read-only. Replace it?", name)
                             : wxString::Format("This folder already contains the file %s. Replace it?", name);
    XRCCTRL(dlg, "IDC_TEXT", wxStaticText)->SetLabel(text);
    // Wrap breaks the label as it stands, so it follows SetLabel and precedes Fit.
    XRCCTRL(dlg, "IDC_TEXT", wxStaticText)->Wrap(420);
    dlg.Bind(
        wxEVT_BUTTON, [&dlg](wxCommandEvent&) { dlg.EndModal(kYesToAll); }, XRCID("IDC_YES_TO_ALL"));
    dlg.Bind(
        wxEVT_BUTTON, [&dlg](wxCommandEvent&) { dlg.EndModal(kNoToAll); }, XRCID("IDC_NO_TO_ALL"));
    // wxDialog closes by itself for OK and Cancel but not for Yes and No, so these two need
    // handlers.
    dlg.Bind(
        wxEVT_BUTTON, [&dlg](wxCommandEvent&) { dlg.EndModal(wxID_YES); }, wxID_YES);
    dlg.Bind(
        wxEVT_BUTTON, [&dlg](wxCommandEvent&) { dlg.EndModal(wxID_NO); }, wxID_NO);
    dlg.Fit();
    dlg.CentreOnParent();
    switch (dlg.ShowModal()) {
    case wxID_YES: return ReplaceAnswer::Yes;
    case kYesToAll: return ReplaceAnswer::YesToAll;
    case wxID_NO: return ReplaceAnswer::No;
    case kNoToAll: return ReplaceAnswer::NoToAll;
    default: return ReplaceAnswer::Cancel;
    }
}

ZipReplaceChoice AskConfirmZipReplace(wxWindow* parent, const std::filesystem::path& archive) {
    InitArchiveResources();
    wxDialog dlg;
    wxXmlResource::Get()->LoadDialog(&dlg, parent, "IDD_CONFIRM_ZIP_REPLACE");
    XRCCTRL(dlg, "IDC_PATH", wxStaticText)->SetLabel(orv::gui::ShownPath(archive));
    // Adding ends with wxID_OK, while replacing has a number of its own, so only the Replace
    // button can lead to Replace.
    dlg.Bind(
        wxEVT_BUTTON, [&dlg](wxCommandEvent&) { dlg.EndModal(wxID_OK); }, XRCID("IDC_ADD_TO"));
    dlg.Bind(
        wxEVT_BUTTON, [&dlg](wxCommandEvent&) { dlg.EndModal(kReplace); }, XRCID("IDC_REPLACE"));
    dlg.Fit();
    dlg.CentreOnParent();
    switch (dlg.ShowModal()) {
    case wxID_OK: return ZipReplaceChoice::AddTo;
    case kReplace: return ZipReplaceChoice::Replace;
    default: return ZipReplaceChoice::Cancel;
    }
}

}  // namespace orv::archives::gui
