/*
 * Runs one picture operation over the dialog's files as a chain of UI events. Start creates run_
 * and queues Advance, which takes the next file and plans it. The file then goes to the worker
 * thread, to a before-and-after question or to the Fix dialog. Each way ends in FinishFile, which
 * records the report and queues Advance again, until no file is left and EndRun drops run_. A
 * non-null run_ is what "running" means. Only RunFileJob works off the UI thread; it gets its own
 * copy of the job, and its report returns through CallAfter.
 */
#include "batch/gui/ImageManagerDlg.h"

#include <wx/button.h>
#include <wx/checkbox.h>
#include <wx/gauge.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>
#include <wx/radiobut.h>
#include <wx/sizer.h>
#include <wx/stattext.h>
#include <wx/textctrl.h>
#include <wx/utils.h>
#include <wx/weakref.h>
#include <wx/xrc/xmlres.h>

#include <system_error>

#include "batch/ResizeSettings.h"
#include "batch/gui/ConfirmImageReplaceDlg.h"
#include "batch/gui/OptimizeDlg.h"
#include "batch/gui/ResizeThumbnailDlg.h"
#include "common/FileTypeCodes.h"
#include "common/Notifier.h"
#include "common/UserFolders.h"
#include "common/gui/HelpPages.h"
#include "common/gui/BrowseFolderDlg.h"
#include "imaging/DibImage.h"
#include "photo/ImageDocumentModel.h"
#include "photo/gui/ImageOptionsDlgs.h"
#include "platform/paths/XdgDirs.h"
#include "platform/profile/Profile.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace batch::gui {

namespace {

// A weak reference, so it turns null by itself when the window is deleted and can't dangle. The
// constructor sets it, and OpenImageManager reads it to keep to one dialog.
wxWeakRef<CImageManagerDlg> theImageManager;

// The texts of one operation. hasSettings decides whether the Settings button shows, so it must
// agree with the cases that EditSettings handles.
struct OperationTexts {
    const char* caption;
    const char* first;   // the first mode button
    const char* second;  // the second
    bool hasSettings;
};
// Indexed by the operation number, so a row's position matters as much as its texts: a new
// operation needs its row at the place of its number.
constexpr OperationTexts kOperations[kOperationCount] = {
    {"Extract and Remove Sound", "Extract Sound", "Remove Sound", false},
    {"Change Format and Optimize", "Auto processing", "Show before and after images", true},
    {"Rotate", "Auto processing", "Show before and after images", true},
    {"Resize and Thumbnail", "Auto processing", "Show before and after images", true},
    {"Fix", "Auto processing", "Show before and after images", false},
    {"Export", "Auto processing", "Show before and after images", true},
};

wxString U(const std::string& s) { return orv::gui::ShownText(s); }

// The Rotate Options dialog: the turn, and whether the edge blocks a lossless turn cannot move
// are dropped.
bool AskRotateOptions(wxWindow* parent, int& choice, int& trim) {
    // choice and trim are written only after OK, so Cancel leaves the caller's values as they
    // were. The turn is clamped before the dialog sees it: a stored 7 opens as 4, a stored -1 as
    // 0.
    photo::CRotateOptionsDlg dlg(parent);
    dlg.m_nRotate = std::clamp(choice, 0, 4);
    dlg.m_bTrimEdges = trim != 0;
    if (dlg.ShowModal() != wxID_OK) return false;
    choice = dlg.m_nRotate;
    trim = dlg.m_bTrimEdges ? 1 : 0;
    return true;
}

// The Resize Options dialog (it starts from the photo export's size).
bool AskExportSize(wxWindow* parent, int& size) {
    photo::CResizeOptionsDlg dlg(parent);
    // On Cancel the caller's size isn't touched, and the false return also keeps EditSettings from
    // saving it.
    if (dlg.ShowModal() != wxID_OK) return false;
    size = dlg.m_nSize;
    return true;
}

// Falls back to 96 when the display reports no resolution, so the settings are never loaded with a
// zero or negative value.
int ScreenPpi() {
    const wxSize ppi = wxGetDisplayPPI();
    return ppi.x > 0 ? ppi.x : 96;
}

}  // namespace

CImageManagerDlg* TheImageManager() { return theImageManager.get(); }

bool OpenImageManager(wxWindow* parent, const std::vector<std::string>& files, int operation, plat::Profile& profile) {
    if (CImageManagerDlg* open = theImageManager.get()) {
        open->Raise();
        orv::GetNotifier().Show(orv::NoticeKind::Information,
                                "The Image Manager is already open. Close it before starting another operation.",
                                "Image Manager");
        return false;
    }
    auto* dlg = new CImageManagerDlg(parent, files, operation, profile);
    dlg->Show();
    return true;
}

CImageManagerDlg::CImageManagerDlg(wxWindow* parent, std::vector<std::string> files, int operation,
                                   plat::Profile& profile)
    : profile_(profile), files_(SortFilesByPath(std::move(files))) {
    // Must come first: the captions, the Settings button and the control values below are all
    // taken from the loaded settings.
    settings_.Load(profile, operation, ScreenPpi());
    EnsureImageManagerXmlResource();
    wxXmlResource::Get()->LoadDialog(this, parent, "IDD_IMAGE_MANAGER");
    theImageManager = this;

    modeAuto_ = XRCCTRL(*this, "IDC_IM_MODE_AUTO", wxRadioButton);
    modeShow_ = XRCCTRL(*this, "IDC_IM_MODE_SHOW", wxRadioButton);
    const char* overwriteNames[] = {"IDC_IM_OVERWRITE_ALL", "IDC_IM_NO_OVERWRITE", "IDC_IM_PROMPT",
                                    "IDC_IM_AUTO_RENAME"};
    for (int i = 0; i < 4; ++i) overwrite_[i] = XRCCTRL(*this, overwriteNames[i], wxRadioButton);
    folder_ = XRCCTRL(*this, "IDC_IM_FOLDER", wxTextCtrl);
    // folderBox_ wraps the folder field; from here on the folder is read and written through it
    // and not through folder_ directly.
    folderBox_.Attach(folder_);
    mask_ = XRCCTRL(*this, "IDC_IM_MASK", wxTextCtrl);
    keepTime_ = XRCCTRL(*this, "IDC_IM_KEEP_TIME", wxCheckBox);
    closeDone_ = XRCCTRL(*this, "IDC_IM_CLOSE_DONE", wxCheckBox);
    start_ = XRCCTRL(*this, "IDC_IM_START", wxButton);
    close_ = static_cast<wxButton*>(FindWindow(wxID_CANCEL));
    settingsButton_ = XRCCTRL(*this, "IDC_IM_SETTINGS", wxButton);
    status_ = XRCCTRL(*this, "IDC_IM_STATUS", wxStaticText);
    gauge_ = XRCCTRL(*this, "IDC_IM_PROGRESS", wxGauge);
    results_ = XRCCTRL(*this, "IDC_IM_RESULTS", wxListCtrl);

    const OperationTexts& texts = kOperations[settings_.operation];
    SetTitle(texts.caption);
    modeAuto_->SetLabel(texts.first);
    modeShow_->SetLabel(texts.second);
    settingsButton_->Show(texts.hasSettings);
    // Made once as a child window, which wxWidgets deletes with this dialog, so the pointer needs
    // no delete. It lives as long as the dialog because each file's plan reads its Settings(),
    // even when the user never opens it.
    optimizeDlg_ = new COptimizeDlg(this, custom_, profile_);

    start_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { Start(); });
    close_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnCancel(); });
    // While a run is going the window refuses to close and only asks the run to stop; the user
    // closes it again once the run has ended. A close that can't be vetoed goes straight to
    // Destroy, and the destructor then waits for the worker.
    Bind(wxEVT_CLOSE_WINDOW, [this](wxCloseEvent& e) {
        if (Running() && e.CanVeto()) {
            run_->RequestStop();
            e.Veto();
            return;
        }
        Destroy();
    });
    // Escape goes through OnCancel, as the Close button does, so during a run it stops the work
    // and doesn't remove the dialog. SetEscapeId(wxID_NONE) below turns off wxWidgets' own Escape
    // handling, which would otherwise act as well.
    Bind(wxEVT_CHAR_HOOK, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == WXK_ESCAPE) return OnCancel();
        e.Skip();
    });
    SetEscapeId(wxID_NONE);
    XRCCTRL(*this, "IDC_IM_BROWSE", wxButton)->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnBrowse(); });
    settingsButton_->Bind(wxEVT_BUTTON, [this](wxCommandEvent&) { OnSettings(); });
    // Help opens the page of the operation.
    Bind(
        wxEVT_BUTTON,
        [this](wxCommandEvent&) {
            const int op = settings_.operation;
            orv::ShowHelpTopic(this, op >= 0 && op < kOperationCount ? kOperationHelpTopics[op] : -1);
        },
        wxID_HELP);

    // The three questions are replaceable function members. These defaults open the real dialogs,
    // and they may do so because Advance and what it calls run on the UI thread.
    askOverwrite = [this](const std::string& path) {
        return wxMessageBox(U("Do you want to overwrite the existing file?\n" + path), GetTitle(),
                            wxYES_NO | wxICON_QUESTION, this) == wxYES;
    };
    chooseFolder = [this](const std::string& start) {
        return orv::BrowseForFolder(this, "Select Folder", start, true);
    };
    // The flag is set in two places because the job holds its own copy of the settings: the job's
    // copy serves the current file, and settings_ is what Advance consults for the following ones.
    // The same split is why editSettings is handed the job.
    confirmReplace = [this](FileJob& job, img::CDibImage& original, std::string& savedPath) {
        CConfirmImageReplaceDlg dlg(this, job, original);
        dlg.onSaveAll = [this, &job] { settings_.saveAll = job.settings.saveAll = true; };
        dlg.editSettings = [this](FileJob& j) { return EditSettings(&j); };
        const int code = dlg.ShowModal();
        savedPath = dlg.SavedPath();
        return code;
    };

    SettingsToControls();
    // Nothing a run changes moves the buttons: the status line (a long path) and the results
    // list take the width the dialog has, and Close is as wide as its other label, Cancel.
    status_->SetMinSize(wxSize(1, -1));
    results_->SetMinSize(wxSize(1, results_->GetBestSize().y));
    // Close's width with its text swapped for the longer label. With a best width of 80, "Close"
    // 35 wide and "Cancel" 42, this gives 42 + 80 - 35 = 87. The next line widens it to Start's
    // width if that is greater.
    const int closeWidth =
        std::max(close_->GetBestSize().x, close_->GetTextExtent("Cancel").x + close_->GetBestSize().x -
                                              close_->GetTextExtent(close_->GetLabel()).x);
    close_->SetMinSize(wxSize(std::max(closeWidth, start_->GetBestSize().x), -1));
    GetSizer()->SetSizeHints(this);
    CentreOnParent();
}

CImageManagerDlg::~CImageManagerDlg() {
    // Has to happen before anything else goes: the worker calls CallAfter on this object, and
    // destroying a std::thread that is still joinable ends the program. A file in progress is
    // therefore finished first, and the destructor waits for it.
    JoinWorker();
    CloseFixDialog();
    if (theImageManager.get() == this) theImageManager = nullptr;
}

void CImageManagerDlg::SettingsToControls() {
    (settings_.processMode ? modeShow_ : modeAuto_)->SetValue(true);
    // The clamp keeps a stored value inside the four buttons: 9 selects the last one, -2 the
    // first.
    overwrite_[std::clamp(settings_.overwriteMode, 0, 3)]->SetValue(true);
    folderBox_.Set(settings_.targetFolder);
    mask_->ChangeValue(U(settings_.nameMask));
    keepTime_->SetValue(settings_.keepFileTime != 0);
    closeDone_->SetValue(settings_.closeWhenDone != 0);
}

// The reverse of SettingsToControls. It runs before settings_ is used by Start, Browse or
// Settings, since edits in the controls aren't stored as they are made. If no overwrite button is
// on, the earlier mode stays.
void CImageManagerDlg::ControlsToSettings() {
    settings_.processMode = modeShow_->GetValue() ? 1 : 0;
    for (int i = 0; i < 4; ++i)
        if (overwrite_[i]->GetValue()) settings_.overwriteMode = i;
    settings_.targetFolder = folderBox_.Get().native();
    settings_.nameMask = orv::gui::TextFromToolkit(mask_->GetValue());
    settings_.keepFileTime = keepTime_->GetValue() ? 1 : 0;
    settings_.closeWhenDone = closeDone_->GetValue() ? 1 : 0;
}

// During a run this only requests the stop. The current file still ends through FinishFile, and
// EndRun then gives the buttons back. With no run it destroys the dialog.
void CImageManagerDlg::OnCancel() {
    if (Running()) {
        run_->RequestStop();
        status_->SetLabel("Cancel");
        return;
    }
    Destroy();
}

void CImageManagerDlg::OnBrowse() {
    // Reads the field first, so the picker starts at a folder just typed and not at the one last
    // stored. An empty field starts in the home folder.
    ControlsToSettings();
    const std::string start = settings_.targetFolder.empty() ? plat::HomeFolder().native() : settings_.targetFolder;
    const std::string chosen = chooseFolder ? chooseFolder(start) : std::string();
    if (chosen.empty()) return;  // a cancelled picker keeps the field
    settings_.targetFolder = chosen;
    folderBox_.Set(chosen);
}

// Gives the Settings dialogs a sample picture when no job supplies one: the first file whose
// format can be saved. path comes back empty if there is no such file. Both failures are told to
// the user here, so a null result needs no further message from the caller.
std::unique_ptr<photo::ImageDocumentModel> CImageManagerDlg::LoadFirstSavable(std::string& path) {
    path.clear();
    for (const std::string& f : files_)
        if (GetSaveFormatForPath(f) != kSaveFormatUnsavable) {
            path = f;
            break;
        }
    if (path.empty()) {
        wxMessageBox(kTextInvalidFormat, GetTitle(), wxOK | wxICON_WARNING, this);
        return nullptr;
    }
    auto doc = LoadPicture(path);
    if (!doc) wxMessageBox(kTextErrorOpening, GetTitle(), wxOK | wxICON_WARNING, this);
    return doc;
}

void CImageManagerDlg::OnSettings() {
    ControlsToSettings();
    EditSettings(nullptr);
}

// Serves two callers. With a null job (the Settings button) it changes settings_ alone and uses
// the first savable file as the sample. With a job (the before-and-after question) it uses that
// job's source and copies the outcome into the job too. The result is true only when the options
// dialog ended with OK.
bool CImageManagerDlg::EditSettings(FileJob* job) {
    bool changed = false;
    switch (settings_.operation) {
    case kOpRotate:
        changed = AskRotateOptions(this, settings_.rotateChoice, settings_.trimEdges);
        if (changed) settings_.SaveRotateChoice(profile_);
        break;
    case kOpExport:
        changed = AskExportSize(this, settings_.exportSize);
        if (changed) settings_.SaveExportSize(profile_);
        break;
    case kOpChangeFormat:
    case kOpResize: {
        std::string path = job ? job->source : std::string();
        std::unique_ptr<photo::ImageDocumentModel> doc = job ? LoadPicture(path) : LoadFirstSavable(path);
        if (!doc) return false;
        img::CDibImage& picture = doc->Image();
        std::error_code ec;
        // When the size can't be read, ec is set and the returned number is meaningless, so both
        // dialogs below are given 0 instead.
        const uint64_t size = std::filesystem::file_size(path, ec);
        if (settings_.operation == kOpChangeFormat) {
            const img::ImageDocValues& v = doc->Values();
            // Comes before RunModal because opening the dialog takes the snapshot that its Cancel
            // restores: a cancelled dialog goes back to these picture values, not to those of the
            // picture before.
            optimizeDlg_->Settings().TakePictureProperties(profile_, v.fileTypeCode, v.interlaced != 0,
                                                           picture.HasMask(), v.transparentColor);
            optimizeDlg_->SetPicture(&picture, ec ? 0 : size, v.fileTypeCode);
            changed = optimizeDlg_->RunModal() == wxID_OK;
            // The dialog outlives this call but the picture belongs to doc, which is freed on
            // return, so the borrowed pointer must be cleared whatever the result was.
            optimizeDlg_->SetPicture(nullptr, 0, 0);
        } else {
            CResizeThumbnailDlg dlg(this, settings_.resize, profile_, picture.GetWidth(), picture.GetHeight(),
                                    ec ? 0 : size, 1);
            changed = dlg.ShowModal() == wxID_OK;
        }
        break;
    }
    default: break;
    }
    if (changed && job) {
        // The job's folder and save-all flag are put aside because the assignment below overwrites
        // all its settings. For example, a job writing to /out/a still writes there after a new
        // resize choice, even if settings_ names /out.
        const bool saveAll = job->settings.saveAll;
        const std::string folder = job->settings.targetFolder;
        job->settings = settings_;
        job->settings.saveAll = saveAll;
        job->settings.targetFolder = folder;
        job->optimize = optimizeDlg_->Settings();
    }
    return changed;
}

void CImageManagerDlg::Start() {
    if (Running()) return;
    ControlsToSettings();
    if (files_.empty()) {
        wxMessageBox("Empty list or empty folder", GetTitle(), wxOK | wxICON_INFORMATION, this);
        return;
    }
    // Saved before the first file, so the choices are kept even if the run is cancelled.
    settings_.Save(profile_);
    start_->Disable();
    close_->SetLabel("Cancel");
    gauge_->SetRange(int(files_.size()));
    gauge_->SetValue(0);
    // Each start lists only its own run.
    results_->ClearAll();
    if (!results_->IsShown()) {
        // Taller for the list; as wide as it was.
        const int width = GetSize().x;
        // The size hints are recomputed once the list is visible, so that the minimum size
        // includes it before SetSize uses it. The width stays at its old value unless the new
        // minimum is greater.
        results_->Show();
        GetSizer()->SetSizeHints(this);
        SetSize(wxSize(std::max(width, GetMinSize().x), GetBestSize().y));
        Layout();
    }
    // The three columns share the list's width, so each row's status shows without scrolling
    // (the dialog keeps its width; long paths are cut in their columns).
    const int status = std::max(results_->GetTextExtent("Invalid format").x + 24, 100);
    // What the status column leaves is halved: a client width of 700 with a status of 100 gives
    // two columns of 300. In a very narrow list each path column still gets 60.
    const int paths = std::max((results_->GetClientSize().x - status) / 2, 60);
    results_->InsertColumn(0, "From", wxLIST_FORMAT_LEFT, paths);
    results_->InsertColumn(1, "To", wxLIST_FORMAT_LEFT, paths);
    results_->InsertColumn(2, "Status", wxLIST_FORMAT_LEFT, status);
    run_ = std::make_unique<ImageManagerRun>(files_);
    // Queued and not called, so Start returns and the window can repaint before the first file is
    // planned.
    CallAfter([this] { Advance(); });
}

void CImageManagerDlg::SetRow(size_t index, const std::string& to, const std::string& status) {
    // A row exists only once Advance or EndRun has inserted it, so a report for a missing row is
    // dropped.
    if (long(index) >= results_->GetItemCount()) return;
    results_->SetItem(long(index), 1, U(to));
    results_->SetItem(long(index), 2, U(status));
}

// One step of the run. It ends in exactly one of four ways: EndRun when no file is left,
// FinishFile when the plan says not to proceed, StartJob for automatic work, or AskBeforeAndAfter.
// Sound extraction goes to the worker in both of its modes, because there its mode buttons mean
// extract or remove, not automatic or shown.
void CImageManagerDlg::Advance() {
    if (!run_) return;
    const std::optional<size_t> next = run_->NextFile();
    if (!next) return EndRun();
    const size_t i = *next;
    const std::string& path = run_->Files()[i];
    results_->InsertItem(long(i), U(path));
    status_->SetLabel(U(path));
    // Set to the number of files already finished: the third of ten files shows 2. EndRun fills
    // the gauge.
    gauge_->SetValue(int(i));

    RealTargetFileSystem fs;
    FilePlan plan = PlanFile(path, settings_, optimizeDlg_->Settings(), custom_, fs, askOverwrite);
    if (!plan.proceed) return FinishFile(i, plan.report);
    if (!plan.shown.empty()) SetRow(i, {}, plan.shown);
    if (settings_.operation == kOpSound || settings_.Automatic()) return StartJob(i, std::move(plan.job));
    AskBeforeAndAfter(i, std::move(plan.job));
}

void CImageManagerDlg::StartJob(size_t index, FileJob job) {
    // Assigning to a std::thread that is still joinable ends the program, so the previous worker
    // is joined first.
    JoinWorker();
    // The job is moved into the thread, which therefore shares no settings with the dialog while
    // the user goes on using it. The controls and run_ are touched only in the queued FinishFile.
    worker_ = std::thread([this, index, job = std::move(job)] {
        const FileReport report = RunFileJob(job);
        CallAfter([this, index, report] { FinishFile(index, report); });
    });
}

void CImageManagerDlg::AskBeforeAndAfter(size_t index, FileJob job) {
    std::string why;
    auto picture = LoadPicture(job.source, &why);
    if (!picture) {
        FileReport r = Report(FileOutcome::Failed, kTextErrorOpening);
        r.detail = why;
        return FinishFile(index, r);
    }
    if (settings_.operation == kOpFix) {
        // The Fix dialog answers later through FixEnded, after this function has returned, so the
        // job, index and picture are kept in members. The picture must stay there while the dialog
        // works on it.
        lastSavedPath_ = job.target;
        fixIndex_ = index;
        fixJob_ = std::move(job);
        fixPicture_ = std::move(picture);
        photo::OpenFixDialog(this, *fixPicture_, *this);
        return;  // FixEnded goes on
    }
    std::string saved;
    // With no question installed the answer counts as Cancel, so nothing is written without a
    // confirmation.
    const int code = confirmReplace ? confirmReplace(job, picture->Image(), saved) : kConfirmCancel;
    if (code == kConfirmSaved) lastSavedPath_ = saved;
    FinishFile(index, ReportConfirmResult(code, saved));
}

void CImageManagerDlg::MarkSaveAll() { settings_.saveAll = fixJob_.settings.saveAll = true; }

void CImageManagerDlg::FixEnded(int code) {
    // Taken out of the member at once, so the picture is released when this function returns,
    // after any save below has used it.
    auto picture = std::move(fixPicture_);
    FileReport r;
    switch (code) {
    case kFixSave: {
        // An empty string means the save succeeded. Only then does the report name the target, so
        // a failed file shows no "To" path.
        const std::string why = picture ? SavePictureToTarget(fixJob_, picture->Image()) : std::string(kTextError);
        r = why.empty() ? Report(FileOutcome::Done, kTextOk, fixJob_.target) : Report(FileOutcome::Failed, kTextError);
        r.detail = why;
        break;
    }
    case kFixCancel:
        r = Report(FileOutcome::Failed, kTextCancel);
        // This is what separates Cancel from Skip: both report the file as failed, but only Cancel
        // ends the run.
        r.stopRun = true;
        break;
    case kFixSkip: r = Report(FileOutcome::Failed, kTextSkip); break;
    default: r = Report(FileOutcome::Failed, kTextError); break;
    }
    // The dialog is gone; the next file comes after this event.
    CallAfter([this, r] { FinishFile(fixIndex_, r); });
}

void CImageManagerDlg::FinishFile(size_t index, const FileReport& report) {
    // The report was posted as the worker's last act, so this join hardly waits. Files that never
    // used the worker pass straight through.
    JoinWorker();
    if (!run_) return;
    SetRow(index, report.to, report.status);
    std::string line = report.state.empty() ? report.status : report.state;
    // Joins the parts without a stray colon: status "A" with detail "B" reads "A: B", while a
    // detail alone reads "B". When all are empty the line keeps the path that Advance put there.
    if (!report.detail.empty()) line += line.empty() ? report.detail : ": " + report.detail;
    if (!line.empty()) status_->SetLabel(U(line));
    run_->Finish(index, report);
    // Queuing the next step, not calling it, keeps the stack flat over long lists and lets a click
    // on Cancel be handled between files.
    CallAfter([this] { Advance(); });
}

// Files the run never reached still get a row, marked as cancelled, so the list accounts for them.
void CImageManagerDlg::EndRun() {
    for (size_t i : run_->Unprocessed()) {
        results_->InsertItem(long(i), U(run_->Files()[i]));
        SetRow(i, {}, kTextCancel);
    }
    // Asked before the reset because the answer comes from run_. The callback comes after it, so
    // it already sees Running() as false, and Destroy is last because the callback may still read
    // the dialog.
    const bool closes = run_->ClosesDialog(settings_.closeWhenDone != 0);
    run_.reset();
    close_->SetLabel("Close");
    start_->Enable();
    gauge_->SetValue(gauge_->GetRange());
    if (onRunEnded) onRunEnded();
    if (closes) Destroy();
}

void CImageManagerDlg::JoinWorker() {
    if (worker_.joinable()) worker_.join();
}

}  // namespace batch::gui
