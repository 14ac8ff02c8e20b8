// The Image Manager: a modeless dialog that applies one of six picture operations to the files
// chosen in a list, into an output folder under an overwrite rule. Start lists each file's
// result while the work runs on a worker thread, one file at a time; the dialog stays live, so
// Cancel stops the run between files. Questions (the overwrite prompt, the before-and-after
// picture, the Fix dialog) are asked on the UI thread between files.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "batch/ImageManagerOps.h"
#include "batch/ImageManagerRun.h"
#include "batch/ImageManagerSettings.h"
#include "batch/SavePalette.h"
#include "common/gui/PathChooser.h"
#include "photo/gui/FixDlg.h"

class wxButton;
class wxCheckBox;
class wxGauge;
class wxListCtrl;
class wxRadioButton;
class wxStaticText;
class wxTextCtrl;

namespace plat {
class Profile;
}
namespace photo {
class ImageDocumentModel;
}

namespace batch::gui {

class COptimizeDlg;

class CImageManagerDlg : public wxDialog, private photo::IFixOwner {
public:
    CImageManagerDlg(wxWindow* parent, std::vector<std::string> files, int operation, plat::Profile& profile);
    ~CImageManagerDlg() override;

    // The outside questions, the real dialogs unless a test gives its own.
    std::function<bool(const std::string& path)> askOverwrite;
    // The folder picker: the chosen folder, or empty for Cancel.
    std::function<std::string(const std::string& start)> chooseFolder;
    // The before-and-after question: one of the ConfirmResult codes, and the path written for
    // kConfirmSaved.
    std::function<int(FileJob& job, img::CDibImage& original, std::string& savedPath)> confirmReplace;
    // Told when a run has ended (before a closing dialog goes).
    std::function<void()> onRunEnded;

    // The Start button.
    void Start();
    bool Running() const { return run_ != nullptr; }
    const std::vector<std::string>& Files() const { return files_; }
    ImageManagerSettings& Settings() { return settings_; }
    wxListCtrl* Results() const { return results_; }
    wxStaticText* StatusLine() const { return status_; }
    wxGauge* Progress() const { return gauge_; }
    const std::string& LastSavedPath() const { return lastSavedPath_; }

private:
    void SettingsToControls();
    void ControlsToSettings();
    void OnCancel();
    void OnBrowse();
    void OnSettings();
    bool EditSettings(FileJob* job);
    std::unique_ptr<photo::ImageDocumentModel> LoadFirstSavable(std::string& path);
    void Advance();
    void StartJob(size_t index, FileJob job);
    void AskBeforeAndAfter(size_t index, FileJob job);
    void FinishFile(size_t index, const FileReport& report);
    void EndRun();
    void SetRow(size_t index, const std::string& to, const std::string& status);
    void JoinWorker();
    // The Fix dialog's side.
    void MarkSaveAll() override;
    void FixEnded(int code) override;

    plat::Profile& profile_;
    std::vector<std::string> files_;
    ImageManagerSettings settings_;
    CustomPalette custom_;
    COptimizeDlg* optimizeDlg_ = nullptr;
    std::unique_ptr<ImageManagerRun> run_;
    std::thread worker_;
    std::string lastSavedPath_;
    // The Fix question in progress: its file, job and picture.
    size_t fixIndex_ = 0;
    FileJob fixJob_;
    std::unique_ptr<photo::ImageDocumentModel> fixPicture_;

    wxRadioButton *modeAuto_ = nullptr, *modeShow_ = nullptr;
    wxRadioButton* overwrite_[4] = {};
    wxTextCtrl *folder_ = nullptr, *mask_ = nullptr;
    orv::gui::PathBox folderBox_;  // folder_: the folder written to
    wxCheckBox *keepTime_ = nullptr, *closeDone_ = nullptr;
    wxButton *start_ = nullptr, *close_ = nullptr, *settingsButton_ = nullptr;
    wxStaticText* status_ = nullptr;
    wxGauge* gauge_ = nullptr;
    wxListCtrl* results_ = nullptr;
};

// Opens the Image Manager for the files with one operation. There is one Image Manager at a
// time: while one is open another is refused (that one comes to the front) and false comes back.
bool OpenImageManager(wxWindow* parent, const std::vector<std::string>& files, int operation, plat::Profile& profile);
// The open Image Manager, or null.
CImageManagerDlg* TheImageManager();

}  // namespace batch::gui
