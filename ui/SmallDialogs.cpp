/*
 * Asks small modal questions: wxDialog classes laid out by XRC resources, and a folder picker
 * around the toolkit's own chooser. A dialog's constructor loads its layout and finds its
 * controls; the caller then presets public members, and these reach the controls when the dialog
 * is shown. The OK path copies the controls back into the members, so presets must be set between
 * construction and ShowModal and answers read after wxID_OK. Refused input is reported through a
 * replaceable function member and leaves the dialog open.
 */
#include "ui/SmallDialogs.h"

#include <wx/app.h>
#include <wx/choice.h>
#include <wx/dirdlg.h>
#include <wx/filedlg.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <cstdlib>
#include <mutex>
#include <system_error>

#include "common/PathHelpers.h"
#include "common/ResourceText.h"
#include "platform/profile/Profile.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

// Declared at global scope, where wxrc puts its generated function; inside orv::ui it would name a
// different function and fail to link.
void InitSmallDialogsXmlResource();  // made by wxrc from resources/Orvix/smalldialogs.xrc

namespace orv::ui {

namespace fs = std::filesystem;

namespace {

wxString Text(unsigned id) { return orv::gui::ToolkitText(::LoadResourceText(id)); }

void Load(wxDialog* dlg, wxWindow* parent, const char* name) {
    // The handlers and resources must be registered before LoadDialog can find a dialog by name.
    InitSmallDialogResources();
    // Fills the dialog object already under construction instead of creating another, so the
    // derived class and its members stay in use.
    wxXmlResource::Get()->LoadDialog(dlg, parent, name);
}

}  // namespace

void InitSmallDialogResources() {
    static std::once_flag once;
    // Opening a second dialog must not register the handlers and resources again.
    std::call_once(once, [] {
        wxXmlResource::Get()->InitAllHandlers();
        InitSmallDialogsXmlResource();
    });
}

// The message box's answer is discarded, so the style can offer buttons but the caller can't learn
// which was pressed. A fixed title stands in when there is no application object.
MessageShower DefaultMessageShower() {
    return [](wxWindow* parent, const wxString& text, long style) {
        wxMessageBox(text, wxTheApp ? wxTheApp->GetAppDisplayName() : wxString("Orvix"), style, parent);
    };
}

// Multi-Volume Options

CMultiVolumeDlg::CMultiVolumeDlg(wxWindow* parent, const std::string& medium) {
    Load(this, parent, "IDD_MULTI_VOLUME");
    // The resource text serves as the format string, so its placeholders must match this one
    // string argument.
    m_strMessage = wxString::Format(Text(65097), orv::gui::ToolkitText(medium));
}

int CMultiVolumeDlg::ShowModal() {
    XRCCTRL(*this, "IDC_MESSAGE", wxStaticText)->SetLabel(m_strMessage);
    // Wrap breaks the label's current text at 400 pixels, so it follows SetLabel and comes before
    // Fit, which sizes the dialog to the wrapped lines.
    XRCCTRL(*this, "IDC_MESSAGE", wxStaticText)->Wrap(400);
    const char* radios[] = {"IDC_KEEP_FILES", "IDC_DELETE_FILES", "IDC_FORMAT_DISK"};
    // A preset outside 0..2 falls back to kKeepFiles, which also keeps the index into radios in
    // range: 5 selects IDC_KEEP_FILES.
    int choice = m_nDiskChoice >= kKeepFiles && m_nDiskChoice <= kFormatDisk ? m_nDiskChoice : kKeepFiles;
    XRCCTRL(*this, radios[choice], wxRadioButton)->SetValue(true);
    Fit();
    CentreOnParent();
    int rc = wxDialog::ShowModal();
    if (rc == wxID_OK) {
        // The order of radios matches the DiskChoice values, so the index of the checked button is
        // the answer. On Cancel the preset stays as it was.
        m_nDiskChoice = kKeepFiles;
        for (int i = 0; i < 3; ++i)
            if (XRCCTRL(*this, radios[i], wxRadioButton)->GetValue()) m_nDiskChoice = i;
    }
    return rc;
}

// Enter File Path

CEnterFilePathDlg::CEnterFilePathDlg(wxWindow* parent) {
    Load(this, parent, "IDD_ENTER_FILE_PATH");
    path_ = XRCCTRL(*this, "IDC_PATH", wxTextCtrl);
    pathBox_.Attach(path_);
    Bind(wxEVT_BUTTON, &CEnterFilePathDlg::OnOk, this, wxID_OK);
    Bind(wxEVT_BUTTON, &CEnterFilePathDlg::OnBrowse, this, XRCID("IDC_BROWSE"));
    // The box is filled when the dialog is initialised for showing, because the caller assigns
    // m_strPath after the constructor has run. Skip lets the default initialisation run too.
    Bind(wxEVT_INIT_DIALOG, [this](wxInitDialogEvent& e) {
        pathBox_.Set(m_strPath);
        e.Skip();
    });
    Fit();
    CentreOnParent();
}

CEnterFilePathDlg::FileChooser CEnterFilePathDlg::DefaultFileChooser() {
    return [](wxWindow* parent, const std::filesystem::path& startFolder) -> std::optional<std::string> {
        orv::gui::FileChoice choice{orv::gui::ToolkitText(::LoadResourceText(559)),
                                    startFolder,
                                    {},
                                    Text(555),
                                    wxFD_OPEN | wxFD_FILE_MUST_EXIST};
        const std::optional<std::filesystem::path> chosen = orv::gui::ChooseFile(parent, choice);
        if (!chosen) return std::nullopt;
        // native() is a std::string where paths are made of narrow characters, as on POSIX
        // systems.
        return chosen->native();
    };
}

// Starts in the folder remembered in the profile and remembers the chosen file's folder at once,
// even if the dialog is cancelled later. Cancelling the chooser changes neither the box nor the
// profile.
void CEnterFilePathDlg::OnBrowse(wxCommandEvent&) {
    plat::Profile& profile = plat::AppProfile();
    auto chosen = chooseFile(this, profile.GetString("Reconnect", "Dir"));
    if (!chosen) return;
    m_strPath = *chosen;
    pathBox_.Set(m_strPath);
    std::string folder = m_strPath;
    StripLastPathPart(folder);
    profile.WriteString("Reconnect", "Dir", folder);
}

void CEnterFilePathDlg::OnOk(wxCommandEvent&) {
    m_strPath = pathBox_.Get().native();
    if (m_strPath.empty()) {
        showMessage(this, Text(92), wxOK | wxICON_ERROR);
        path_->SetFocus();
        return;
    }
    // The handler doesn't skip the event, so the dialog closes by this call alone; the early
    // return above keeps it open.
    EndModal(wxID_OK);
}

// Get Folder Name

bool IsAcceptableFolderName(const wxString& name) {
    // An empty name passes. NUL can be met here because wxString stores its length instead of
    // ending at the first NUL.
    for (wxUniChar c : name)
        if (c == '\r' || c == '\n' || c == '\0') return false;
    return true;
}

CFolderNameDlg::CFolderNameDlg(wxWindow* parent) {
    Load(this, parent, "IDD_FOLDER_NAME");
    value_ = XRCCTRL(*this, "IDC_VALUE", wxTextCtrl);
    Bind(wxEVT_BUTTON, &CFolderNameDlg::OnOk, this, wxID_OK);
}

int CFolderNameDlg::ShowModal() {
    // An empty caption or prompt keeps the text from the resource.
    if (!m_strCaption.empty()) SetTitle(m_strCaption);
    if (!m_strPrompt.empty()) XRCCTRL(*this, "IDC_PROMPT", wxStaticText)->SetLabel(m_strPrompt);
    value_->ChangeValue(m_strValue);
    value_->SelectAll();
    Fit();
    CentreOnParent();
    value_->SetFocus();
    return wxDialog::ShowModal();
}

void CFolderNameDlg::OnOk(wxCommandEvent&) {
    wxString value = value_->GetValue();
    if (!IsAcceptableFolderName(value)) {
        showMessage(this, Text(65098), wxOK | wxICON_ERROR);
        value_->SetFocus();
        return;
    }
    // Stored after the check, so a refused or cancelled entry leaves the preset value in place.
    m_strValue = value;
    EndModal(wxID_OK);
}

// Photo CD size

CPhotoCdSizeDlg::CPhotoCdSizeDlg(wxWindow* parent) {
    Load(this, parent, "IDD_PHOTO_CD_SIZE");
    size_ = XRCCTRL(*this, "IDC_SIZE", wxChoice);
    for (const char* s :
         {" 64 x 96", " 128 x 192", " 256 x 384", " 512 x 768", " 1024 x 1536", " 2048 x 3072", " 4096 x 6144"})
        size_->Append(s);
}

int CPhotoCdSizeDlg::ShowModal() {
    // The selection index is the size code, so the order of the appended texts matters. A preset
    // outside 0..6, such as 9, selects 3, " 512 x 768".
    size_->SetSelection(m_nSize >= 0 && m_nSize < 7 ? m_nSize : 3);
    Fit();
    CentreOnParent();
    int rc = wxDialog::ShowModal();
    if (rc == wxID_OK) m_nSize = size_->GetSelection();
    return rc;
}

int AskPhotoCdSize(wxWindow* parent) {
    CPhotoCdSizeDlg dlg(parent);
    return dlg.ShowModal() == wxID_OK ? dlg.m_nSize : -1;
}

// Folder picker

namespace {

fs::path HomeFolder() {
    const char* home = std::getenv("HOME");
    // An unset or empty HOME gives the root, so the result is not empty.
    return home && *home ? fs::path(home) : fs::path("/");
}

}  // namespace

CSimpleFolderBrowser::CSimpleFolderBrowser(bool noNewFolderButton, const fs::path& startFolder, wxWindow* parent)
    : noNewFolder_(noNewFolderButton), parent_(parent) {
    std::error_code ec;
    fs::path start = startFolder.empty() ? fs::current_path(ec) : fs::absolute(startFolder, ec);
    // A failed lookup clears the path, which skips the loop and ends at the home folder.
    if (ec) start.clear();
    // A file opens its folder; a missing folder opens the nearest one above that exists.
    while (!start.empty() && !fs::is_directory(start, ec)) {
        fs::path up = start.parent_path();
        // The root is its own parent, so this test ends the climb. With only /data existing,
        // /data/gone/x climbs to /data/gone and then to /data.
        if (up == start) {
            start.clear();
            break;
        }
        start = up;
    }
    start_ = start.empty() ? HomeFolder() : start;
}

int CSimpleFolderBrowser::DoModal() {
    // Cleared first so that a cancelled second run doesn't leave the earlier choice in GetPath.
    path_.clear();
    long style = wxDD_DEFAULT_STYLE | wxDD_DIR_MUST_EXIST;
    if (!noNewFolder_) style |= wxDD_NEW_DIR_BUTTON;
    const std::optional<fs::path> chosen = orv::gui::ChooseFolder(parent_, title_, start_, style);
    if (!chosen || chosen->empty()) return wxID_CANCEL;
    path_ = *chosen;
    return wxID_OK;
}

}  // namespace orv::ui
