// The modeless Zip Files and Folders dialog: packs the chosen files and folders into a new or
// existing ZIP on a worker thread with progress and Cancel, and can then mail the archive.
#pragma once

#include "common/gui/PathChooser.h"
#include <filesystem>
#include <memory>
#include <vector>

#include "archives/ZipRun.h"
#include "archives/gui/ArchiveGuiContext.h"
#include "archives/gui/WorkerDialog.h"

class wxButton;
class wxCheckBox;
class wxChoice;
class wxGauge;
class wxStaticText;
class wxTextCtrl;

namespace orv::archives::gui {

class CZipFilesDlg : public CWorkerDialog {
public:
    CZipFilesDlg(wxWindow* parent, const ArchiveGuiContext& context, std::vector<std::filesystem::path> items);

    // Test hooks: the controls, and Zip / Zip and E-mail as the buttons start them. When the
    // archive exists, `replaceAnswer` stands in for the Add To / Replace question (-1 asks).
    ZipSettings Settings() const;
    void ApplySettings(const ZipSettings& settings, const std::string& archive, const std::string& code);
    void StartZip(bool mail, int replaceAnswer = -1);

private:
    void LoadSettings();
    void SaveSettings(const ZipSettings& s);
    void UpdateRelative();
    void OnBrowse(wxCommandEvent&);
    void Finished(int result, const std::string& detail, bool mail, const std::filesystem::path& archive);

    ArchiveGuiContext context_;
    std::vector<std::filesystem::path> items_;

    wxTextCtrl* filename_ = nullptr;
    orv::gui::PathBox archiveBox_;  // filename_: the archive's path
    wxTextCtrl* code_ = nullptr;
    wxChoice* action_ = nullptr;
    wxChoice* compression_ = nullptr;
    wxCheckBox* path_ = nullptr;
    wxCheckBox* relative_ = nullptr;
    wxCheckBox* recurse_ = nullptr;
    wxCheckBox* dos_ = nullptr;
    wxCheckBox* multi_ = nullptr;
    wxButton* zip_ = nullptr;
    wxButton* mail_ = nullptr;
    wxButton* cancel_ = nullptr;
};

// Opens a new Zip Files and Folders dialog over the items (the file lists' Zip... command).
CZipFilesDlg* OpenZipFilesDialog(wxWindow* parent, const ArchiveGuiContext& context,
                                 const std::vector<std::filesystem::path>& items);

// Mails the files with xdg-email (an argument vector; the program is not waited for on the UI
// thread). False when it could not be started.
bool MailFilesWithXdgEmail(const std::vector<std::filesystem::path>& files);

}  // namespace orv::archives::gui
