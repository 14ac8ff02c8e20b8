// CFTPView: the remote file list of the FTP client in a list pane, with the status log below a
// "Status:" sash. The site tree hands it each shown folder as a shared read-only snapshot of its
// cached listing; the view's rows are indexes into that snapshot, so a listing replaced by the
// tree never leaves a row pointing at freed entries. Server commands go through the connection
// of the site the folder belongs to, and only while it is Ready.
#pragma once

#include <wx/menu.h>
#include <wx/panel.h>
#include <wx/timer.h>
#include <wx/weakref.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "common/FolderHistory.h"
#include "filelist/ListInput.h"
#include "ftp/FtpSiteTree.h"
#include "ftp/FtpStatusLog.h"
#include "ftp/RemoteList.h"
#include "ftp/gui/FolderNameQuestion.h"
#include "ftp/gui/FtpDragDrop.h"

class wxListCtrl;
class wxListEvent;
class wxSplitterWindow;
class wxStaticText;

namespace plat {
class Profile;
}
namespace orv {
class CBaseListCtrl;
class CListIcons;
}  // namespace orv

namespace orv::ftp::gui {

class CFTPTreeView;

// What the view needs from the list pane that holds it.
struct FtpViewHost {
    std::function<std::string()> typeFilter;                  // the pane's type filter
    std::function<void(const std::string&)> setCaption;       // the pane's caption
    std::function<void(const std::string& text)> statusText;  // the main status bar
    // The count and size texts of the totals and of the selection (when set, in place of statusText).
    std::function<void(const std::string& count, const std::string& size)> totals;
    std::function<void(const std::string& path)> addAddress;       // the FTP address box
    std::function<void(int64_t oldest, int64_t newest)> dateSpan;  // the listing's date span
    std::function<bool()> noPreview;                               // a click only selects (true by default)
};

// Command ids the view handles (the program's menu ids).
enum FtpViewCommand : int {
    CMD_FTPV_OPEN_DEFAULT = 43523,
    CMD_FTPV_OPEN_TEXT = 43792,
    CMD_FTPV_DOWNLOAD = 43691,
    CMD_FTPV_SAVE_LIST = 43525,
    CMD_FTPV_SELECT_ALL = 43933,
    CMD_FTPV_CLEAR_SELECTION = 43945,
    CMD_FTPV_SHOW_GRID = 32779,
    CMD_FTPV_FULL_ROW = 43844,
    CMD_FTPV_SORT_NAME = 41765,
    CMD_FTPV_SORT_DATE = 41766,
    CMD_FTPV_SORT_TYPE = 41767,
    CMD_FTPV_SORT_SIZE = 41768,
    CMD_FTPV_REVERSE = 41776,
    CMD_FTPV_DEFAULT_COLUMNS = 41032,
    CMD_FTPV_CLEAR_STATUS = 43652,
};

// Every command the view answers (the file-type range aside, its ids come and go with the
// opening filters), and the commands its context menus send.
std::vector<int> FtpViewCommands();
std::vector<int> FtpViewMenuCommands();

class CFTPView : public wxPanel, private IFtpDropHandler {
public:
    CFTPView(wxWindow* parent, plat::Profile& profile, int paneIndex, FtpViewHost host);
    ~CFTPView() override;

    // A folder's listing from the tree (the tree's SHOW_FOLDER); item 0: the folder went, the
    // list empties.
    void ShowFolder(CFTPTreeView* tree, SiteItemId item, const std::string& remotePath, SharedListing listing);
    void ClearList();
    // Refills the rows from the listing on show (the pane's filter changed).
    void FillList();
    const RemoteListModel& Model() const { return model_; }
    const std::string& RemotePath() const { return model_.RemotePath(); }
    CBaseListCtrl& List() { return *list_; }
    wxListCtrl& StatusList();
    const StatusLog& Log() const { return log_; }

    // A row of the engine's log (only while the status area is on).
    void AddStatusRows(std::vector<StatusRow> rows);
    // Shows or hides the status area (the "Status" option).
    void SetStatusShown(bool shown);
    bool StatusShown() const { return statusShown_; }
    double Ratio() const { return ratio_; }
    // Lays the list and the log out at the ratio for the current size.
    void RelayoutPanes();

    // The file list's context menus as the user gets them: the rows' menu or the background's,
    // and the header's column chooser. Item ids are kFirstMenuItemId + the index into
    // `commands`, which holds each item's command (0: none; negative: the type code to open the
    // selected row as). RunMenuChoice carries out the chosen one.
    static constexpr int kFirstMenuItemId = wxID_HIGHEST + 1;
    std::unique_ptr<wxMenu> MakeListMenu(std::vector<int>& commands) const;
    std::unique_ptr<wxMenu> MakeColumnMenu(std::vector<int>& commands) const;
    void RunMenuChoice(int command);

    // Runs a command by its id; false when it is not the view's or cannot run now.
    bool RunCommand(int command);
    bool IsCommandEnabled(int command) const;
    // Stepping (modes 0 .. 4) and date-range selection from the pane.
    int StepFile(int mode, const std::string& path);
    void SelectDateRange(int64_t first, int64_t last, bool add);
    // Back and Forward through the folders shown; the tree lists the folder again.
    bool GoBack();
    bool GoForward();
    bool CanGoBack() const;
    bool CanGoForward() const;
    // A folder typed in the FTP address box: the tree goes there (false: not connected).
    bool FollowAddress(const std::string& path);

    // Downloads a row for viewing into the private temporary folder and opens it.
    bool OpenRow(long row, int kind);
    bool DownloadSelection(const std::string& localFolder);
    bool DeleteSelection();
    bool RenameRow(long row, const std::string& newName);
    bool MoveSelectionTo(const std::string& targetFolder);
    bool SaveFileList(const std::string& path);

    // Drag and drop. The view is a drag source of rows (its id) and takes local files (an upload)
    // and remote entries (a move on the same connection) on the folder on show or a folder row.
    uint64_t DragSourceId() const { return dragSourceId_; }
    FtpDropTarget* DropTarget() const { return dropTarget_; }
    // What a drag of the selected rows carries; the rows are kept (copies) for a download into a
    // local folder, since the listing may change or go while the drag runs. Empty paths: no drag.
    FtpDragRecord PrepareDrag(bool rightButton);
    // The rows of the running drag downloaded into `localFolder` (a drop on a local window);
    // false when the drag's site is no longer Ready.
    bool DownloadDraggedRows(const std::string& localFolder);
    // The live view that is drag source `id`, null when none.
    static CFTPView* OfDragSource(uint64_t id);

    // Keys on the file list: Enter opens the first selected row; an arrow opens the row it
    // reaches at once; paging keys after the keyboard rests 100 ms, other keys after 500 ms (the
    // opening needs the preview option on). True when the key was used up.
    bool HandleListKey(int keyCode, bool shift, bool ctrl, bool alt);
    // The preview timer ran out (the timer calls it; tests call it with their clock).
    void OnShowTimer();
    bool ShowTimerPending() const { return showTimer_.Pending(); }
    // Milliseconds for the preview timer; null: the steady clock.
    std::function<int64_t()> clock;

    // Hooks for the dialogs (tests hand in answers instead of showing a window).
    std::function<bool(const std::string& caption, const std::string& prompt, std::string& value)> askText;
    std::function<bool(std::string& folder)> askFolder;
    std::function<bool(std::string& path)> askSaveFile;
    std::function<bool(std::string& mode)> askPermission;
    // Starts the editor program without a file (Open in HTML Editor with no row); by default
    // TextavoX beside the program.
    std::function<bool()> startEditor;

private:
    FtpSite* Site() const;
    bool Ready() const;
    std::string FullPath(const std::string& name) const;
    std::vector<size_t> SelectedModelRows() const;
    wxString CellText(long row, int column) const;
    int RowImage(long row) const;
    void ShowTotals();
    void ShowSelectionStatus();
    void ShowCounts(const std::string& count, const std::string& size);
    void Resort();
    void OnActivated(wxListEvent& e);
    void OnEndLabelEdit(wxListEvent& e);
    void OnKey(wxListEvent& e);
    bool NoPreview() const;
    void StartShowTimer(int64_t delayMs);
    int64_t Now() const;
    void OnSashChanged();
    void Status(const std::string& text);
    // IFtpDropHandler
    wxDragResult OnFtpDragOver(wxCoord x, wxCoord y, wxDragResult suggested) override;
    void OnFtpDragLeave() override;
    bool OnFtpDropFiles(wxCoord x, wxCoord y, const std::vector<std::string>& paths, bool menu) override;
    bool OnFtpDropRemote(wxCoord x, wxCoord y, const FtpRemoteDrop& drop, wxDragResult effect) override;
    // The tree item of the folder a drop at (x, y) goes into (0: none), and the row under it.
    SiteItemId DropFolderItem(wxCoord x, wxCoord y, long* row = nullptr) const;
    void SetDropRow(long row);
    void StartDrag(bool rightButton);
    bool Ask(const std::string& caption, const std::string& prompt, std::string& value,
             FolderQuestionAnswer answer = FolderQuestionAnswer::Name);

    plat::Profile& profile_;
    int paneIndex_;
    FtpViewHost host_;
    wxWeakRef<CFTPTreeView> tree_;
    SiteItemId item_ = 0;
    RemoteListModel model_;
    StatusLog log_;
    CFolderHistory history_{20};
    bool navigating_ = false;
    wxSplitterWindow* splitter_ = nullptr;
    CBaseListCtrl* list_ = nullptr;
    wxPanel* statusPanel_ = nullptr;
    wxStaticText* statusCaption_ = nullptr;
    CBaseListCtrl* statusList_ = nullptr;
    std::unique_ptr<CListIcons> icons_;
    int folderIcon_ = 0;
    std::string folderTypeText_;
    double ratio_ = 2.0 / 3.0;
    bool statusShown_ = true;
    bool followEnd_ = true;  // the log scrolls to each new row
    long followTop_ = 0;     // the log's top row after it last scrolled itself
    bool laying_ = false;
    ShowDelayTimer showTimer_;
    wxTimer showWxTimer_;
    uint64_t dragSourceId_ = 0;
    FtpDropTarget* dropTarget_ = nullptr;  // owned by the list
    bool dragging_ = false;
    // The running drag's rows (copies), their folder and site item.
    std::vector<RemoteItem> dragItems_;
    std::string dragFolder_;
    SiteItemId dragSiteItem_ = 0;
};

// Rows of a file view dropped into a local folder (the lists' and folder tree's drop targets
// hand the payload here): downloads them there; the drop effect, none when refused.
int DropFtpRowsIntoFolder(const void* data, size_t size, const std::string& localFolder);

// Registers the FTP file view as the list pane's mode-2 child, and the drop of its rows on the
// local lists and tree (called once at start-up).
void RegisterFtpPaneView(plat::Profile& profile);
// Feeds the tree's listings, log rows and downloaded files to the FTP view of the list pane. A
// downloaded file opens through `openTyped` with the type code it was asked for, when given;
// else the way a file chosen in the list opens.
void AttachTreeToPane(CFTPTreeView* tree, std::function<wxWindow*()> listPane,
                      std::function<void(const std::string& path, uint16_t typeCode)> openTyped = {});
// The FTP file view of a list pane window, null when it has none yet; with `create`, made.
CFTPView* FtpViewOfPane(wxWindow* pane, bool create);

}  // namespace orv::ftp::gui
