// The FTP site tree's dialogs: the transfer report, the permission boxes, the remote find
// window, the log and the password prompt. Their arithmetic lives in ftp/FtpSiteDialogsCore.h.
#pragma once

#include <wx/dialog.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "ftp/FtpSiteDialogsCore.h"
#include "ftp/RemoteItem.h"
#include "common/gui/PathChooser.h"

class wxListCtrl;
class wxListEvent;
class wxCheckBox;
class wxComboBox;
class wxDatePickerCtrl;

namespace plat {
class Profile;
}
namespace orv {
class CRecentList;
}

namespace orv::ftp::gui {

void InitFtpSitesResources();

// The files and folders a transfer left behind. Edits `failed` in place; Retry ends with
// wxID_OK, Close and Remove All with wxID_CANCEL (Remove All empties the list).
class CTransferReportDlg : public wxDialog {
public:
    CTransferReportDlg(wxWindow* parent, RemoteFolderList& failed);
    wxListCtrl* List() const { return list_; }
    void RemoveSelected();
    void RemoveAll();

private:
    void Fill();
    RemoteFolderList& failed_;
    std::vector<ReportRow> rows_;
    wxListCtrl* list_ = nullptr;
};

// Nine boxes and the mode text; the boxes are kept in the profile section "ftp permission".
class CFtpPermissionDlg : public wxDialog {
public:
    CFtpPermissionDlg(wxWindow* parent, plat::Profile& profile);
    // After wxID_OK: the mode as typed or as the boxes made it (valid: 3 or 4 octal digits).
    std::string Mode() const { return mode_; }
    void SetBox(int index, bool on);  // as a click does

private:
    void Rebuild();
    void OnOk();
    plat::Profile& profile_;
    wxCheckBox* boxes_[9] = {};
    std::string mode_;
};

// The FTP log: the text, a copy saved elsewhere, or the log emptied.
class CFtpLogDlg : public wxDialog {
public:
    CFtpLogDlg(wxWindow* parent, std::filesystem::path logFile, std::function<void()> truncate);
    // Copies the log to `target`; false (and a message) when the copy fails.
    bool SaveCopy(const std::filesystem::path& target);

private:
    std::filesystem::path logFile_;
    std::function<void()> truncate_;
};

// The login's password prompt. Without a keyring the Save box is disabled with a line saying why.
class CFtpPasswordDlg : public wxDialog {
public:
    CFtpPasswordDlg(wxWindow* parent, bool firewall, const std::string& user, bool saveDefault,
                    const std::string& noKeyringReason);
    std::string Password() const;
    bool Save() const;
};

// The modeless remote find window. Its rows own copies of what they show.
class CFtpFindDlg : public wxDialog {
public:
    struct Host {
        // Starts the search (pattern, accepted, rejected, date range, folder, recursive);
        // false when the site has no connection any more.
        std::function<bool(const std::string&, const std::string&, const std::string&, std::pair<int64_t, int64_t>,
                           const std::string&, bool)>
            startSearch;
        std::function<void()> stop;
        std::function<void()> closed;  // the window is going
    };
    CFtpFindDlg(wxWindow* parent, plat::Profile& profile, const std::string& folder, Host host);
    ~CFtpFindDlg() override;
    // One folder's matches, and the end of the search.
    void AddMatches(const std::string& folder, const RemoteItemList& items);
    void SearchDone();
    void SortBy(int column);
    const std::vector<FindRow>& Rows() const { return rows_; }

private:
    void OnFind();
    void OnCloseButton();
    void ShowRows();
    plat::Profile& profile_;
    Host host_;
    std::vector<FindRow> rows_;
    orv::gui::PathBox folderBox_;
    int sortColumn_ = -1;
    int directions_[5] = {1, 1, 1, 1, 1};
    bool searching_ = false;
    std::unique_ptr<CRecentList> recent_[3];
    wxListCtrl* list_ = nullptr;
};

}  // namespace orv::ftp::gui
