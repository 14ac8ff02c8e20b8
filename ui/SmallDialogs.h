// The small questions other commands ask: Multi-Volume Options, Enter File Path, Get Folder Name,
// the Photo CD size, and a folder picker. Each is built on the caller's stack, may be preset
// through its members, runs modally and answers wxID_OK or wxID_CANCEL.
#pragma once

#include <wx/dialog.h>

#include <filesystem>
#include <functional>
#include <optional>
#include <string>

#include "common/gui/PathChooser.h"

class wxChoice;
class wxTextCtrl;

namespace orv::ui {

// Loads the dialogs' resources (once).
void InitSmallDialogResources();

// Shows a message box; the dialogs tell the user through it (tests put their own in).
using MessageShower = std::function<void(wxWindow* parent, const wxString& text, long style)>;
MessageShower DefaultMessageShower();

// "Multi-Volume Options": what to do with the files already on each medium a spanned archive is
// written to (the Zip dialog asks it for an archive on a removable drive). "Format disk" goes
// through the system's disk service, which formats only where the user may.
class CMultiVolumeDlg : public wxDialog {
public:
    enum DiskChoice { kKeepFiles = 0, kDeleteFiles = 1, kFormatDisk = 2 };
    CMultiVolumeDlg(wxWindow* parent, const std::string& medium);
    int ShowModal() override;

    int m_nDiskChoice = kKeepFiles;  // read after wxID_OK
    wxString m_strMessage;
};

// "Enter File Path": a path typed or browsed to; an empty one is refused with a message.
class CEnterFilePathDlg : public wxDialog {
public:
    explicit CEnterFilePathDlg(wxWindow* parent);

    // Picks an existing file starting in a folder; nothing for Cancel.
    using FileChooser =
        std::function<std::optional<std::string>(wxWindow* parent, const std::filesystem::path& startFolder)>;
    static FileChooser DefaultFileChooser();

    std::string m_strPath;  // read after wxID_OK
    FileChooser chooseFile = DefaultFileChooser();
    MessageShower showMessage = DefaultMessageShower();

private:
    void OnOk(wxCommandEvent&);
    void OnBrowse(wxCommandEvent&);
    wxTextCtrl* path_ = nullptr;
    orv::gui::PathBox pathBox_;  // path_'s path
};

// "Get Folder Name": a caption, a prompt and a value. The value goes into a command line to a
// server, so line breaks and NUL are refused with a message; any length is taken.
class CFolderNameDlg : public wxDialog {
public:
    explicit CFolderNameDlg(wxWindow* parent);
    int ShowModal() override;

    wxString m_strCaption, m_strPrompt, m_strValue;
    MessageShower showMessage = DefaultMessageShower();

private:
    void OnOk(wxCommandEvent&);
    wxTextCtrl* value_ = nullptr;
};

// Whether a folder name the user typed may be sent (no CR, LF or NUL).
bool IsAcceptableFolderName(const wxString& name);

// The Photo CD resolution to read: 0 (64 x 96) .. 6 (4096 x 6144), 3 when the user just confirms.
class CPhotoCdSizeDlg : public wxDialog {
public:
    explicit CPhotoCdSizeDlg(wxWindow* parent);
    int ShowModal() override;

    int m_nSize = 3;  // read after wxID_OK

private:
    wxChoice* size_ = nullptr;
};

// Asks the Photo CD size: the index, or -1 when the user cancels.
int AskPhotoCdSize(wxWindow* parent);

// A local folder picker opening at its own start folder: the given one (a file's folder when a
// file is given, the nearest existing folder above a missing one), else the current folder, else
// the home folder.
class CSimpleFolderBrowser {
public:
    CSimpleFolderBrowser(bool noNewFolderButton, const std::filesystem::path& startFolder, wxWindow* parent);

    void SetTitle(const wxString& title) { title_ = title; }
    const std::filesystem::path& GetPath() const { return path_; }
    const std::filesystem::path& StartFolder() const { return start_; }
    // wxID_OK when a folder was chosen, else wxID_CANCEL.
    int DoModal();

private:
    bool noNewFolder_;
    std::filesystem::path start_, path_;
    wxWindow* parent_;
    wxString title_;
};

}  // namespace orv::ui
