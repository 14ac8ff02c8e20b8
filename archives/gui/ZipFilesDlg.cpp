/*
 * Packs the chosen items into a ZIP archive on a detached worker thread and can mail the result.
 * The constructor fills the choices, then sets the controls from the profile. StartZip first
 * settles what needs the user (add or replace, disk options), then fills a shared command record
 * and has the worker run dzipS on it. ZipStatus turns the engine's texts into progress and returns
 * the state of the cancel flag. The result is posted to Finished, which mails, closes or reports,
 * provided the window token is still alive.
 */
#include "archives/gui/ZipFilesDlg.h"

#include <wx/artprov.h>
#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/choice.h>
#include <wx/filedlg.h>
#include <wx/gauge.h>
#include <wx/msgdlg.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/xrc/xmlres.h>

#include <algorithm>
#include <thread>

#include "archives/ArchiveViewModel.h"
#include "archives/UnzipRun.h"
#include "archives/ZipEngine.h"
#include "archives/gui/SmallDialogs.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "common/ResourceText.h"
#include "common/gui/HelpPages.h"
#include "platform/fs/DriveTypes.h"
#include "platform/paths/XdgDirs.h"
#include "platform/profile/Profile.h"
#include "ui/SmallDialogs.h"
#include "common/gui/PathChooser.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace fs = std::filesystem;

namespace orv::archives::gui {

namespace {

constexpr const char* kZipSection = "zip";
constexpr int kZipHelpTopic = 3990;

// The engine's status texts ("Compressing N of 100") become the sink's figures.
int ZipStatus(const std::string& text, uint32_t, void* user) {
    // The pointer must be the PostedProgress that StartZip stored in statusUser; the cast can't
    // check this.
    auto* progress = static_cast<PostedProgress*>(user);
    if (auto f = ParseStatusText(text)) {
        progress->SetRange(0, int64_t(f->total));
        progress->SetPos(int64_t(f->current));
    }
    progress->SetStatus(text);
    return progress->IsCancelled() ? 1 : 0;
}

}  // namespace

// True means just that the process was started. Its exit code comes later, on a detached thread
// that waits for it and posts a message box when the code is not 0. That box has no owner, so the
// dialog that asked for the mail may be closed by then.
bool MailFilesWithXdgEmail(const std::vector<fs::path>& files) {
    SpawnOptions options;
    options.newSession = true;
    options.nullStdio = true;
    std::string error;
    auto pid = SpawnProcess(MailArguments(files), options, &error);
    if (!pid) {
        wxMessageBox(orv::gui::ShownText(error), orv::gui::ToolkitText(LoadResourceText(57344)), wxOK | wxICON_ERROR);
        return false;
    }
    // xdg-email returns once the mail program has the files; a failure after the start (a file
    // gone, no mail program for mailto:) is said when it ends, with its reason.
    std::thread([p = *pid] {
        const int code = WaitProcess(p);
        if (code == 0 || !wxTheApp) return;
        wxTheApp->CallAfter([code] {
            wxMessageBox(orv::gui::ToolkitText(MailFailureText(code)), orv::gui::ToolkitText(LoadResourceText(57344)),
                         wxOK | wxICON_ERROR);
        });
    }).detach();
    return true;
}

CZipFilesDlg::CZipFilesDlg(wxWindow* parent, const ArchiveGuiContext& context, std::vector<fs::path> items)
    : context_(context), items_(std::move(items)) {
    InitArchiveResources();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_ZIP_FILES");
    filename_ = XRCCTRL(*this, "IDC_FILENAME", wxTextCtrl);
    archiveBox_.Attach(filename_);
    code_ = XRCCTRL(*this, "IDC_CODE", wxTextCtrl);
    action_ = XRCCTRL(*this, "IDC_ACTION", wxChoice);
    compression_ = XRCCTRL(*this, "IDC_COMPRESSION", wxChoice);
    path_ = XRCCTRL(*this, "IDC_PATH", wxCheckBox);
    relative_ = XRCCTRL(*this, "IDC_RELATIVE", wxCheckBox);
    recurse_ = XRCCTRL(*this, "IDC_RECURSE", wxCheckBox);
    dos_ = XRCCTRL(*this, "IDC_DOS", wxCheckBox);
    multi_ = XRCCTRL(*this, "IDC_MULTI", wxCheckBox);
    SetUpWorkerControls(XRCCTRL(*this, "IDC_PROGRESS", wxGauge), XRCCTRL(*this, "IDC_STATUS", wxStaticText));
    zip_ = XRCCTRL(*this, "IDC_ZIP", wxButton);
    mail_ = XRCCTRL(*this, "IDC_ZIP_MAIL", wxButton);
    cancel_ = XRCCTRL(*this, "wxID_CANCEL", wxButton);
    SetIcon(wxArtProvider::GetIcon(wxART_HARDDISK, wxART_FRAME_ICON));
    // ZipSettings::action holds the index into this list, and the profile stores the same index,
    // so a changed order would change what saved settings mean. The same goes for compression
    // below. LoadSettings must come after both, since it selects by index.
    for (unsigned id : {43562u, 43563u, 43567u}) action_->Append(orv::gui::ToolkitText(LoadResourceText(id)));
    for (unsigned id : {43552u, 43560u, 10123u}) compression_->Append(orv::gui::ToolkitText(LoadResourceText(id)));
    LoadSettings();
    if (!(context_.mailFiles || MailAvailable())) mail_->Disable();
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { StartZip(false); }, XRCID("IDC_ZIP"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { StartZip(true); }, XRCID("IDC_ZIP_MAIL"));
    Bind(wxEVT_BUTTON, &CZipFilesDlg::OnBrowse, this, XRCID("IDC_BROWSE"));
    Bind(
        wxEVT_BUTTON, [this](wxCommandEvent&) { ShowHelpTopic(this, kZipHelpTopic); }, wxID_HELP);
    Bind(
        wxEVT_CHECKBOX, [this](wxCommandEvent&) { UpdateRelative(); }, XRCID("IDC_PATH"));
    Fit();
    CentreOnParent();
}

void CZipFilesDlg::LoadSettings() {
    ZipSettings s;
    std::string name;
    if (plat::Profile* p = context_.profile) {
        s.path = p->GetInt(kZipSection, "path", 0) != 0;
        s.recurse = p->GetInt(kZipSection, "recurse", 0) != 0;
        s.relativePath = p->GetInt(kZipSection, "relative path", 0) != 0;
        s.dos = p->GetInt(kZipSection, "dos", 0) != 0;
        s.multi = p->GetInt(kZipSection, "multi", 1) != 0;
        // Both choices have three entries, so a stored 5 becomes 2 and a stored -3 becomes 0.
        s.compression = std::clamp(p->GetInt(kZipSection, "compression", 1), 0, 2);
        s.action = std::clamp(p->GetInt(kZipSection, "action", 0), 0, 2);
        name = p->GetString(kZipSection, "filename", "");
    }
    // Action 0 gets a name made from the items and the stored name; the other actions take the
    // stored name as it is. The code field starts empty, as SaveSettings writes no code to the
    // profile.
    if (s.action == 0) name = MakeDefaultZipName(items_, name);
    ApplySettings(s, name, {});
}

// The toolkit sends no checkbox event for a value set by code, so UpdateRelative is called by
// hand, after path_ has its new value.
void CZipFilesDlg::ApplySettings(const ZipSettings& s, const std::string& archive, const std::string& code) {
    path_->SetValue(s.path);
    relative_->SetValue(s.relativePath);
    recurse_->SetValue(s.recurse);
    dos_->SetValue(s.dos);
    multi_->SetValue(s.multi);
    compression_->SetSelection(s.compression);
    action_->SetSelection(s.action);
    archiveBox_.Set(archive);
    code_->ChangeValue(orv::gui::ToolkitText(code));
    UpdateRelative();
}

ZipSettings CZipFilesDlg::Settings() const {
    ZipSettings s;
    s.path = path_->GetValue();
    s.relativePath = relative_->GetValue();
    s.recurse = recurse_->GetValue();
    s.dos = dos_->GetValue();
    s.multi = multi_->GetValue();
    // With nothing selected the toolkit gives -1, which becomes 0, the first choice.
    s.compression = std::max(0, compression_->GetSelection());
    s.action = std::max(0, action_->GetSelection());
    return s;
}

void CZipFilesDlg::SaveSettings(const ZipSettings& s) {
    plat::Profile* p = context_.profile;
    if (!p) return;
    p->WriteInt(kZipSection, "compression", s.compression);
    p->WriteInt(kZipSection, "action", s.action);
    p->WriteInt(kZipSection, "path", s.path);
    p->WriteInt(kZipSection, "recurse", s.recurse);
    p->WriteInt(kZipSection, "relative path", s.relativePath);
    p->WriteInt(kZipSection, "dos", s.dos);
    p->WriteInt(kZipSection, "multi", s.multi);
}

// Disabling leaves the tick as it was, so Settings() still reports it while path_ is off.
void CZipFilesDlg::UpdateRelative() { relative_->Enable(path_->GetValue()); }

void CZipFilesDlg::OnBrowse(wxCommandEvent&) {
    fs::path start =
        context_.profile ? fs::path(KeptFolder(context_.profile->GetString("APP", "Open Directory", ""))) : fs::path();
    if (start.empty()) start = plat::HomeFolder();
    orv::gui::FileChoice choice{orv::gui::ToolkitText(LoadResourceText(560)),
                                start,
                                {},
                                orv::gui::ToolkitText(LoadResourceText(554)),
                                wxFD_SAVE};
    std::optional<fs::path> chosen = orv::gui::ChooseFile(this, choice);
    if (!chosen) return;
    fs::path path = *chosen;
    std::string name = path.filename().native();
    std::transform(name.begin(), name.end(), name.begin(), [](unsigned char c) { return std::tolower(c); });
    // "backup" becomes "backup.zip", and "backup.tar" stays. The test on the name is for a file
    // called just ".zip": the standard library sees no extension in it, and without the test it
    // would become ".zip.zip".
    if (path.extension().empty() && !name.ends_with(".zip")) path += ".zip";
    archiveBox_.Set(path);
    if (context_.profile && !IsRemovedAtExit(path.parent_path()))
        context_.profile->WriteString("APP", "Open Directory", path.parent_path().native());
}

// replaceAnswer stands in for the question about an existing archive: 0 adds, 1 replaces, 2
// cancels, and another value asks the user. Checks and questions come before StartRun, so an early
// return leaves no run to end.
void CZipFilesDlg::StartZip(bool mail, int replaceAnswer) {
    if (Running()) return;
    const fs::path archive = archiveBox_.Get();
    if (archive.empty()) return;
    bool replace = false;
    std::error_code ec;
    if (!fs::exists(archive, ec)) {
        fs::create_directories(archive.parent_path(), ec);
    } else {
        ZipReplaceChoice choice = replaceAnswer == 0   ? ZipReplaceChoice::AddTo
                                  : replaceAnswer == 1 ? ZipReplaceChoice::Replace
                                  : replaceAnswer == 2 ? ZipReplaceChoice::Cancel
                                                       : AskConfirmZipReplace(this, archive);
        if (choice == ZipReplaceChoice::Cancel) return;
        replace = choice == ZipReplaceChoice::Replace;
    }
    std::vector<fs::path> items = ExistingZipItems(items_);
    if (items.empty()) return;  // everything vanished: nothing to say
    const ZipSettings settings = Settings();
    // An archive on a removable medium is written as a multi-volume set, the medium's files
    // treated as the user chooses; Cancel there ends the attempt without a word.
    uint16_t multiVolume = 0;
    // Two things make a multi-volume set: the option is on, and the archive's folder lies on a
    // removable medium. Otherwise the word stays 0.
    if (settings.multi)
        if (auto medium = plat::GetDriveTypes().RemovableMediumOf(archive.parent_path())) {
            ui::CMultiVolumeDlg options(this, medium->root.string());
            if (options.ShowModal() != wxID_OK) return;
            multiVolume = MultiVolumeWordOf(options.m_nDiskChoice);
        }
    std::string code(orv::gui::TextFromToolkit(code_->GetValue()));
    auto record = std::make_shared<ZipCommandRecord>();
    FillZipRecord(*record, settings, archive, std::move(items), code, replace);
    // The record holds the code from here on, so the local copy is overwritten with zeros; the
    // worker does the same to the record's copy once dzipS has returned.
    code.assign(code.size(), '\0');
    record->multiVolume = multiVolume;
    std::weak_ptr<WindowToken> token = token_;
    auto progress = StartRun();
    record->statusCallback = ZipStatus;
    // A raw pointer will do because the worker's function holds `progress` and `record`, so both
    // outlive dzipS even when the dialog is gone.
    record->statusUser = progress.get();
    // The disk questions go to the user through the notifier; Cancel of the run ends a wait.
    record->messageCallback = ZipDialogMessage;
    record->operation.progress = progress.get();
    zip_->Disable();
    mail_->Disable();
    cancel_->SetLabel(orv::gui::ToolkitText(LoadResourceText(65211)));
    std::thread([this, token, progress, record, mail, archive] {
        int result = dzipS(*record);
        record->encryptCode.assign(record->encryptCode.size(), '\0');
        std::string detail = record->errorDetail;
        wxTheApp->CallAfter([this, token, result, detail, mail, archive] {
            if (!token.expired()) Finished(result, detail, mail, archive);
        });
    }).detach();
    // Saved once the run has started, from the same values the record was filled with, so a run
    // that fails or is cancelled still leaves its settings for the next dialog. The archive name
    // is not among them.
    SaveSettings(settings);
}

// The buttons are restored before EndRun, which may destroy the dialog. When the user closed the
// window during the run, the return there also skips the mailing, even after a success.
void CZipFilesDlg::Finished(int result, const std::string& detail, bool mail, const fs::path& archive) {
    zip_->Enable();
    mail_->Enable(context_.mailFiles || MailAvailable());
    cancel_->SetLabel(orv::gui::ToolkitText(LoadResourceText(65212)));
    if (EndRun()) return;
    if (result == kZipOk) {
        if (mail) {
            if (context_.mailFiles)
                context_.mailFiles({archive});
            else
                MailFilesWithXdgEmail({archive});
        }
        CloseDialog();
        return;
    }
    if (result == kZipAppCancelled) return;
    std::string text = ZipErrorText(result);
    // The detail is added when it says something new: text "A" with detail "B" shows "A: B", and
    // with detail "A" just "A".
    if (!detail.empty() && detail != text) text += ": " + detail;
    wxMessageBox(orv::gui::ShownText(ResourceTextWith(404, {text})), GetTitle(), wxOK | wxICON_ERROR, this);
}

// Without items no dialog is made and the result is nullptr. The dialog destroys itself on
// closing, so the caller must not delete it.
CZipFilesDlg* OpenZipFilesDialog(wxWindow* parent, const ArchiveGuiContext& context,
                                 const std::vector<fs::path>& items) {
    if (items.empty()) return nullptr;
    auto* dlg = new CZipFilesDlg(parent, context, items);
    dlg->Show();
    return dlg;
}

}  // namespace orv::archives::gui
