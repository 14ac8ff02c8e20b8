// The modeless Unzip Files dialog: whole archives chosen in a file list, or entries chosen in an
// archive view, extracted into a folder on a worker thread with progress and Cancel. Its
// questions (a file exists, a decryption code) wait on the worker while the UI thread shows
// the dialog.
#pragma once

#include "common/gui/PathChooser.h"
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <vector>

#include "archives/ArchiveEntry.h"
#include "archives/UnzipRun.h"
#include "archives/gui/ArchiveGuiContext.h"
#include "archives/gui/WorkerDialog.h"

class wxCheckBox;
class wxGauge;
class wxRadioBox;
class wxStaticText;
class wxTextCtrl;
class wxButton;

namespace orv::archives {
class ArchiveViewModel;
}

namespace orv::archives::gui {

class CUnzipEntryList;

class CUnzipFilesDlg : public CWorkerDialog {
public:
    // Whole archives (from a file list).
    CUnzipFilesDlg(wxWindow* parent, const ArchiveGuiContext& context, std::vector<std::filesystem::path> archives);
    // Entries of one listed archive (from an archive view): `listing` is a copy of the view's
    // records; `positions` the chosen ones (empty: the whole archive).
    CUnzipFilesDlg(wxWindow* parent, const ArchiveGuiContext& context, const std::filesystem::path& archive,
                   int32_t kind, std::shared_ptr<const ListingBlock> listing, std::vector<size_t> positions);

    // Called once when the dialog closes (the archive view forgets it).
    void SetOnClosed(std::function<void()> closed) { onClosed_ = std::move(closed); }

    // Test hooks: the controls' settings, and starting Extract as the button does.
    UnzipSettings Settings() const;
    void ApplySettings(const UnzipSettings& settings);
    void StartExtract();
    // The folder that stands for `archive`'s own in the destination: a set read off removable
    // media is extracted from a private copy, and goes beside the set as opened.
    void SetOpenedFolder(const std::filesystem::path& archive, const std::filesystem::path& folder) {
        openedFolders_[archive] = folder;
    }

private:
    void Build(wxWindow* parent);
    void LoadSettings();
    void SaveSettings();
    void OnExtract(wxCommandEvent&);
    void OnOpen(wxCommandEvent&);
    void OnBrowse(wxCommandEvent&);
    // `shown`: the ZIP engine's message box already told the user of the failure.
    void Finished(int result, const std::string& detail, bool wholeArchives, int overwrite, bool shown);
    void ShowList();
    void CloseDialog() override;

    ArchiveGuiContext context_;
    std::vector<std::filesystem::path> archives_;
    std::map<std::filesystem::path, std::filesystem::path> openedFolders_;
    int32_t kind_ = 0;
    std::shared_ptr<const ListingBlock> listing_;
    std::vector<size_t> given_;
    bool givenEntries_ = false;
    bool listShown_ = false;
    bool listingBusy_ = false;
    std::function<void()> onClosed_;

    wxTextCtrl* folder_ = nullptr;
    orv::gui::PathBox folderBox_;  // folder_: the folder extracted into
    wxCheckBox* dos_ = nullptr;
    wxCheckBox* incpath_ = nullptr;
    wxCheckBox* subfolder_ = nullptr;
    wxRadioBox* overwrite_ = nullptr;
    wxButton* open_ = nullptr;
    wxButton* extract_ = nullptr;
    CUnzipEntryList* list_ = nullptr;
};

// Opens a new Unzip Files dialog over the archives (the file lists' Unzip... command).
CUnzipFilesDlg* OpenUnzipFilesDialog(wxWindow* parent, const ArchiveGuiContext& context,
                                     const std::vector<std::filesystem::path>& archives);

}  // namespace orv::archives::gui
