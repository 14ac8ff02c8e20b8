#pragma once
// CFileListView: a folder's rows, filled in the background by CFileListFill, shown by a virtual
// report list (details) or by the cell grid (icons, small icons, list, thumbnail cells). Both
// views read the one row model kept here.
#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <unordered_map>
#include <vector>

#include <wx/imaglist.h>
#include <wx/listctrl.h>
#include <wx/panel.h>

#include <wx/longlong.h>
#include <wx/timer.h>

#include "common/FileDropList.h"
#include "common/FolderScanner.h"
#include "filelist/FileListFill.h"
#include "filelist/FileOperationJobs.h"
#include "filelist/ListInput.h"
#include "filelist/ListSelection.h"
#include "filelist/gui/FileOpDialogs.h"
#include "filelist/FileListTotals.h"
#include "filelist/FolderChangeWatch.h"
#include "filelist/ListPaneState.h"
#include "filelist/gui/FileGridCtrl.h"
#include "filelist/gui/FileListRowQueue.h"
#include "filelist/gui/ListIcons.h"

namespace plat {
class Profile;
}
namespace plat::shell {
class ShellNamespace;
}

namespace orv {

class CFileGridCtrl;
class CFileListView;
class CShellActions;
class CShellDropTarget;
struct DropSpot;
struct ShellMenuEntry;

// The details view: a virtual report list whose texts and icons come from the row model.
class CDetailsListCtrl : public wxListCtrl {
public:
    explicit CDetailsListCtrl(CFileListView* owner);
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    // The drop target row shows in the selection colours.
    wxItemAttr* OnGetItemAttr(long item) const override;

    // The cell under a point of the row window (the coordinates HitTest takes): its row and
    // column, false outside every cell.
    bool HitTestCell(const wxPoint& client, long& row, int& column) const;
    // The tool tip a cell shows: its whole text (cut cells can be read without widening the
    // column); "" outside every cell.
    wxString CellTipAt(const wxPoint& client) const;
    wxWindow* RowWindow() const { return rowWindow_; }
    // Takes the cell's tool tip away (rows changed, the mouse left, a dialog took the focus).
    void ForgetTip();

private:
    void OnMotion(wxMouseEvent& e);

    CFileListView* owner_;
    mutable wxItemAttr dropAttr_;
    wxWindow* rowWindow_ = nullptr;
    long tipRow_ = -1;
    int tipColumn_ = -1;
};

class CFileListView : public wxPanel {
public:
    CFileListView(wxWindow* parent, ListPaneState& state, plat::Profile& profile,
                  const plat::shell::ShellNamespace& ns);
    ~CFileListView() override;

    // Lists a path or URI; false when it names nothing that exists.
    bool ShowFolder(const std::string& pathOrUri);
    // Lists an absolute id: the newest request stops a fill still running.
    void ShowFolder(const plat::shell::ShellId& absolute);

    // Switches between details and the grid modes (the pane's view-mode word).
    void SetViewMode(int mode);
    void SetThumbnailBox(int side);
    // A header click or a sort command.
    void ClickColumn(int column);
    void SortBy(int key);

    // A folder opens in this list. A file goes to `openFile` (the program's viewer) while the
    // "no preview" option is on; otherwise its default command runs: a link to a folder shows
    // the folder, other files start the desktop's application for their type (`launchDefault`).
    bool OpenItem(size_t row);
    std::function<void(const std::string& path, const std::string& display)> openFile;
    // Open As of a file row's context menu: the file in the viewer of a file-type code (Open As
    // Resource, 43834, gives 504). The entry shows while this is set.
    std::function<void(const std::string& path, uint32_t typeCode)> openFileAs;
    std::function<bool(const std::string& path, std::string* error)> launchDefault;
    // Called after the folder, the fill state or the rows changed (caption, status).
    std::function<void()> onChanged;
    // Told each folder the list goes to, whatever the way (its path; "" for a place without one).
    std::function<void(const std::string& path)> onFolderShown;

    size_t RowCount() const { return rows_.size(); }
    FileListItem& Row(size_t row) { return *rows_[row]; }
    std::string RowText(size_t row, int column) const;
    // The row whose name is being edited in place (-1: none): its name cell holds the name as the
    // toolkit's file-name text, so the edit box starts from the name's bytes, not its shown text.
    long LabelEditRow() const { return labelEditRow_; }
    // A row's name (its bytes).
    std::string RowName(size_t row) const;
    int RowIcon(size_t row) const;
    // True until the newest requested fill has ended.
    bool IsFilling() const { return filling_; }
    // Stops the folder being listed: the rows listed so far stay, no more come. False when no
    // folder was being listed.
    bool StopFill();
    // Why the shown folder's rows are missing (it cannot be read, it went while being read);
    // empty when the fill listed it. Set when the fill ends.
    const std::string& FolderProblem() const { return folderProblem_; }
    // The row count the running fill announced (0 before the announcement).
    size_t ExpectedRowCount() const { return expected_; }
    uint64_t ShownGeneration() const { return wanted_; }
    const FillTotals& Totals() const { return totals_; }
    const plat::shell::ShellId& CurrentFolder() const { return current_; }
    bool HasFolder() const { return haveFolder_; }
    std::string CurrentFolderText() const;
    // The folders whose items the rows are (each at most once; a fill lists one, search rows
    // none): their count, and their paths each followed by "|".
    size_t FolderSourceCount() const { return folderSources_.size(); }
    std::string FolderPathsText() const;

    void SaveColumnLayout();
    // Shows a hidden column at width 100, hides a shown one, and keeps the width.
    void ToggleColumn(int column);
    // The kind's default widths and order, applied and kept.
    void DefaultColumns();
    // The details list, made on the first call (hidden unless the view mode shows it).
    CDetailsListCtrl* Details();
    CListIcons& Icons() { return icons_; }
    CFileGridCtrl* Grid() { return grid_; }
    // The shown folder's Properties window.
    void ShowFolderProperties();
    // Writes the list file: the list's title, then each row's shown name (search rows: the full
    // path), one line each (ListCommands.h). False with `error` set when it could not be written;
    // the old file is then unchanged.
    bool SaveFileList(const std::string& path, std::string* error = nullptr) const;
    // Toggles the selection of every row of the view shown (Invert Selection); false when the
    // list has no rows.
    bool InvertSelection();
    // The row selected in the view shown, or -1.
    long SelectedRow() const;

    // Takes the queued fill records now (the event handler does the same).
    void DrainFillQueue();

    // Lists the shown folder again and keeps what did not change (the Refresh command; a change
    // in the folder starts one too). A fill or refresh still running gets it afterwards.
    void RefreshRows(FolderChangeSet change = FolderChangeSet{true, {}});
    // While false, the next change seen in the folder only sets it back to true (an operation of
    // the list that changes the folder itself updates its rows on its own).
    void SetRefreshOnChange(bool value) { refreshOnChange_ = value; }
    bool IsRefreshOnChange() const { return refreshOnChange_; }
    bool IsRefreshing() const { return refreshRunning_; }
    // A folder New Folder just made: when a refresh brings its row, the row is selected and its
    // name edited in place (once; a fill of another folder forgets it).
    void RememberNewFolder(const std::string& path);
    // A folder change as the watch reports it (tests call it directly).
    void OnFolderChanged(FolderChangeSet&& change);
    // Queues the image job of a row once (thumbnail view); nothing without a running list.
    void QueueItemImage(FileListItem& item);
    // The status-bar totals: count, size and the drive's free space.
    TotalsPaneTexts TotalsTexts() const;
    // Called when the totals changed (the pane shows them in the status bar).
    std::function<void()> onTotals;
    // Whether the Image Size column is shown (picture sizes are read for it).
    bool ShowsImageSize() const;

    // ---- search results (the pane's search mode) ----
    // Empties the list for the rows of a search: no folder is shown while they are.
    void BeginSearchRows();
    // Appends rows of a search; each row names its own folder.
    void AppendSearchRows(std::vector<std::unique_ptr<FileListItem>> rows);
    // The search ended: picture sizes (when their column shows) are read once on a worker.
    void EndSearchRows();
    bool ShowsSearchRows() const { return searchRows_; }
    // Rows whose file is gone leave the list (after a file operation on search rows); told
    // through onSearchRowsDropped with their paths.
    void DropMissingSearchRows();
    std::function<void(const std::vector<std::string>& paths)> onSearchRowsDropped;

    // ---- selection, marks, clipboard, file operations, keys (FileListCommands.cpp) ----
    std::vector<size_t> SelectedRows() const;
    // Whether any row is selected, without walking the rows: the bars and menus ask at every
    // idle time, and a list of a million search results has no selection to find.
    bool HasSelectedRows() const;
    // Replaces the selection; `focus` (when >= 0) becomes the focused row and is scrolled to.
    void SetSelectedRows(const std::vector<size_t>& rows, long focus = -1);
    void SelectAll();
    void ClearSelection();
    // Marks (or unmarks) the selected rows and keeps their paths in the shared marked list.
    void MarkSelection(bool mark);
    void ToggleMarkSelection();
    // Selects the marked rows; their count.
    size_t SelectMarked();
    // Clears every row's mark (the shared list is left alone).
    void UnmarkAll();
    void SelectByDateRange(const LocalDate& from, const LocalDate& to, bool shift, bool ctrl);
    // WM_OV_SELECT_LIST_ITEM: step 0..4 about `path`; the answer.
    int SelectListItem(int step, const std::string& path);
    // Selects the file at `path` now, or once the rows being read are all there (a folder just
    // asked for); a later change of folder drops it.
    void SelectFileOnceRead(const std::string& path);
    // The row whose path is exactly `path`; -1 when none.
    long FindItemByPath(const std::string& path) const;
    // The row a step starts from: the one of exactly `path` (its location for a row without a
    // path), else the only row equal to it without case; -1 when none (or several such rows).
    long FindStepRow(const std::string& path) const;
    // Shows "n object(s) selected" and the size; the count.
    size_t ShowSelectionStatus();
    // The paths of the selected rows; viewers holding one are asked to close first. Empty when
    // nothing is selected or a viewer refused.
    FileDropList BuildSelectionDropFiles();
    // The locations of the selected rows (RowLocation), for file operations that take them.
    std::vector<std::string> SelectedLocations();
    // Copy (or Cut) Selection: the clipboard forms other programs paste; false when nothing went.
    bool PutSelectionOnClipboard(bool cut);
    // Delete (trash) or permanent delete of the selection after the question.
    void DeleteSelection(bool permanent);
    // Copy or Move to Folder: the folder comes from `chooseFolder`, remembered as "Copy"/"Dir".
    void CopyOrMoveToFolder(bool move);
    // F2: the in-place edit of the focused (or first selected) row.
    bool BeginRename();
    // Renames a row's file; false (the label stays) when refused.
    bool RenameRow(size_t row, const std::string& newName);
    // A link beside each selected item.
    void CreateShortcuts();
    void ShowSelectionProperties();
    // Shows one row in the viewer (when exactly it is selected and is no folder).
    void ShowItem(size_t row, bool force);
    // A key of the list; true when it was used.
    bool HandleListKey(int keyCode, bool shift, bool ctrl, bool alt);
    // The show timer ran out (the timer calls it; tests call it with their clock).
    void OnShowTimer();
    bool IsShowTimerPending() const { return showTimer_.Pending(); }
    // Drags the selection out (both forms); the result of the drag.
    int BeginDragOut(bool rightButton = false);
    std::string RowFullPath(size_t row) const;
    // What file operations take for a row: its path, else the URI of a row of a GIO location or
    // the file of a Trash entry; "" for rows that are no files (Computer's drives).
    std::string RowLocation(size_t row) const;
    // The file a viewer or the editor can open for a row: its path, or the file of a Trash
    // entry; "" for rows of locations without a local path.
    std::string LocalFilePath(size_t row) const;
    // The list shows the Trash (Delete there deletes for good).
    bool ShowsTrash() const;
    FileOperationJobs& Jobs() { return *jobs_; }
    bool HasPendingFileOperations() const { return jobs_->HasPending(); }

    // What the list asks of the program around it; each has a working default.
    std::function<void(const std::string& path, const std::string& name)> previewFile;
    std::function<bool(const std::string& path)> closeFileWindow;
    std::function<bool(const std::string& question)> confirm;
    std::function<std::string(const std::string& start)> chooseFolder;
    std::function<void(const std::string& countText, uint64_t size)> onSelectionStatus;
    std::function<void(bool active)> onLabelEdit;
    std::function<void(const std::string& message)> showError;  // tests; a message box when unset
    // Every error of the list reaches the user here: a message box over the list (through
    // `showError` when set).
    void ReportError(const std::string& message);
    std::function<void(const std::string& path)> showProperties;
    // The menu of the list's empty space (the pane's, with its view, sort and list commands);
    // the shell's menu of the shown folder when unset.
    std::function<int(const wxPoint& screen)> backgroundMenu;
    std::function<int64_t()> clock;
    CFileOpWindowObserver::Ask askCollision;
    // Called when a file operation of the list ended (after its rows were updated).
    std::function<void(const plat::shell::FileOpResult&)> onFileOperationDone;

    // ---- context menus, paste and drops (FileListMenus.cpp) ----
    // The menu of the selection at a screen point (null: the row's corner), or one verb run
    // without it. The menu's answer; -1 after several rows were handled.
    int RunItemContextMenu(long row, const wxPoint* screen, int verb);
    // Open (Alt+O): the default command of the first selected row when it is a file; in search
    // results, of every selected row. False when nothing ran.
    bool OpenSelection();
    // Shift+F10: the menu 10 pixels inside the first selected row.
    bool ShowContextMenuAtSelection();
    // The menu of the shown folder's background.
    int RunBackgroundMenu(const wxPoint& screen);
    // Paste: into the one selected folder row, else into the shown folder.
    bool PasteIntoSelection();
    // The folder shown ("" when it has no path).
    std::string ShownFolderPath() const;
    CShellActions& Actions() { return *actions_; }
    // "Explore" of a folder row (the tree selects it); by default the list shows it.
    std::function<void(const std::string& folder)> exploreFolder;
    // The row a drag over the list would drop onto (ListDropHighlightRow), -1 when none.
    void SetDropHighlight(long row);
    long DropHighlightRow() const { return dropHighlight_; }
    // The drop target of the view shown (tests hand drops to it).
    CShellDropTarget* DropTargetOf(bool details) { return details ? (Details(), detailsDrop_) : gridDrop_; }

    // ---- open, send, tool and photo commands of the rows (FileListRowCommands.cpp) ----
    // Runs one of the commands of ListCommands.h; false for ids it does not know.
    bool RunRowCommand(int command);
    bool IsRowCommandEnabled(int command) const;
    // Open As: the first selected file row (search rows: every selected row) in the viewer of
    // the code ForcedTypeCode gives.
    void OpenSelectionAs(uint32_t code);
    // The editor program, with the first selected row's file unless it looks binary.
    void OpenInEditor();
    void StartEditor(const std::string& path);
    // Runs `use` on this thread with a local file for a location without a local path (its FUSE
    // path, else a private read-only copy made on a worker); a failure is shown instead.
    void WithLocalFile(std::string location, std::function<void(const std::string&)> use);
    // Send Files via E-mail, and Send Photos (box 0: the files as they are).
    void MailSelection();
    void SendPhotos();
    void SendPhotos(int box);
    // Turns the selected pictures (search rows whose file went are looked for first).
    void RotateSelection(bool clockwise);
    void SetSelectionAsWallpaper();
    // The slideshow of the selected files (none selected: every file row).
    void StartSlideshow();
    // The paths of the selected file rows, in selection order (rows without a path left out).
    std::vector<std::string> SelectedFilePaths() const;
    // What the list answers when asked about one of its rows (the batch tools ask by the row's
    // handle, which outlives refreshes): a copy of the file's record read now (path, size,
    // times, attributes, and the picture size when the list has read it). Nothing for a row
    // that went, a row without a local path, or a file that is gone.
    std::optional<FoundFileInfo> GetFileRecord(uint64_t handle) const;
    // The handles of the selected rows that have a path, in selection order.
    std::vector<uint64_t> SelectedRowHandles() const;
    // Makes a new thumbnail for a row whose file changed (thumbnail view; else the old one is
    // only dropped, to be made when the row is next drawn there).
    void RenewRowThumbnail(size_t row);
    // Appends the row commands to a row's menu (ids from `firstId`); the chosen entry's command
    // comes back from RowMenuCommand.
    void AddRowCommandEntries(std::vector<ShellMenuEntry>& entries, int firstId);
    int RowMenuCommand(int id) const;

    // What the commands ask of the program around them.
    std::function<bool(const std::vector<std::string>& paths)> mailFiles;
    std::function<bool()> mailAvailable;  // asked each time
    // The Send Photos size: 0 for the original files, else the box; nothing for Cancel.
    std::function<std::optional<int>()> askPhotoSize;
    // A turn failed: true to go on with the next file.
    std::function<bool(const std::string& message)> askGoOn;
    // A search row's file is gone: a new path to try, or nothing to stop.
    std::function<std::optional<std::string>(const std::string& missing)> findMissingFile;
    // The screen size the wallpaper is made for (by default the display's).
    std::function<wxSize()> screenSize;
    // Before a picture is turned in place: a viewer showing it with unsaved changes offers to save
    // them, and stays open; false (cancelled, or the save failed) stops the command. Without it
    // the viewer of a folder row's file is closed through closeFileWindow.
    std::function<bool(const std::string& path)> saveFileWindow;
    // Told after a file was changed in place (a viewer showing it reloads).
    std::function<void(const std::string& path)> onFileChanged;
    // The tool dialogs other parts of the program open: registered at start-up by command id
    // (Zip, Unzip, Print Files, Burn, Organize, Rename Files, Change File Properties, the Image
    // Manager operations, Photo Print). A command without one stays disabled; so does one whose
    // `busy` answers true (its dialog is open).
    using ToolOpener = std::function<bool(wxWindow* over, const std::vector<std::string>& paths)>;
    static void RegisterTool(int command, ToolOpener opener, std::function<bool()> busy = {});
    static bool HasTool(int command);
    static bool ToolBusy(int command);

private:
    bool OpenTool(int command);
    std::vector<std::pair<int, int>> rowMenuIds_;  // menu id, command (or -type code)
    void SetUpInput();
    // The details list's own input, context menu and drop target, wired when it is made.
    void WireDetailsInput();
    void WireDetailsMenus();
    void OnRowsMenu(bool details, wxContextMenuEvent& e);
    CShellDropTarget* MakeDropTarget(bool details);
    bool DetailsShown() const { return details_ && details_->IsShown(); }
    void OnListKeyDown(wxKeyEvent& e);
    void OnBeginLabelEdit(wxListEvent& e);
    void OnEndLabelEdit(wxListEvent& e);
    void OnRowClick(long row, bool shift, bool ctrl, bool alt);
    void OnRowDoubleClick(long row, bool alt, bool ctrl, bool shift);
    void StartFileOperation(FileOperationRequest request, const std::string& title);
    void ReportFailures(const plat::shell::FileOpResult& result, plat::shell::FileOpKind kind);
    long FocusedRow() const;
    int64_t Now() const;
    bool NoPreview() const;
    void ApplyMarks(size_t from);
    void RedrawRows();
    void StartShowTimer(int64_t delayMs);
    void SetUpShellMenus();
    DropSpot DropSpotAt(bool details, const wxPoint& client);

    void StartFill();
    void StartRefreshRun();
    void OnRefreshDone(RowQueueRecord& record);
    void OnImageReady(ItemImageResult& result);
    void KeepPicture(FileListItem& item);
    void SwitchListKind(bool searchRows);
    void ClearRows();
    int ShownListKind() const { return searchRows_ ? kListSearch : kListFolder; }
    void OnTotalsReady(std::vector<TotalsResultRow>& rows);
    void AfterRun();
    void PostTotalsJob();
    void IndexRows();
    GridCellLook LookOf(size_t row);
    FillRequest MakeRequest() const;
    std::filesystem::path RowPath(const FileListItem& item) const;
    void OnFillRows(wxThreadEvent& e);
    void RowsChanged();
    void ApplyColumnLayout();
    void ShowSortArrow();
    void ShowColumnMenu();

    ListPaneState& state_;
    plat::Profile& profile_;
    const plat::shell::ShellNamespace& ns_;
    CListIcons icons_;
    wxImageList smallImages_;
    CDetailsListCtrl* details_ = nullptr;
    CFileGridCtrl* grid_ = nullptr;

    plat::shell::ShellId current_;
    bool haveFolder_ = false;
    std::vector<std::string> folderSources_;
    std::vector<std::unique_ptr<FileListItem>> rows_;
    uint64_t wanted_ = 0;
    bool filling_ = false;
    std::string selectOnceRead_;  // the file to select when the running fill ends
    std::string folderProblem_;
    size_t expected_ = 0;
    bool detailsCollected_ = false;  // the rows carry stat data from the fill
    FillTotals totals_;
    std::vector<std::string> typeTexts_;
    FillRequest request_;  // what the shown rows were listed with
    std::unordered_map<uint64_t, FileListItem*> byHandle_;
    // Thumbnails as bitmaps (made on this thread), and scaled to the current box.
    std::unordered_map<uint64_t, wxBitmap> pictures_;
    std::unordered_map<uint64_t, std::pair<int, wxBitmap>> boxed_;
    std::shared_ptr<std::atomic<bool>> keepGoing_ = std::make_shared<std::atomic<bool>>(true);
    bool refreshOnChange_ = true;
    bool searchRows_ = false;
    uint64_t nextSearchHandle_ = uint64_t(1) << 62;  // apart from the fill's handles
    bool refreshRunning_ = false;
    uint64_t refreshGeneration_ = 0;
    FolderChangeSet pendingChange_;
    bool totalsComplete_ = false;

    ShowDelayTimer showTimer_;
    wxTimer showWxTimer_;
    // A mouse press on the details rows not yet matched by the selection it makes: the click's
    // buttons and keys as they were when pressed (a quick click is over before the selection).
    std::optional<wxMouseState> rowPress_;
    wxLongLong lastOpen_ = 0;   // when a row was last opened in the program's viewer
    wxTimer dragRecheckTimer_;  // search rows moved by a drag: looked at again once
    std::unique_ptr<FileOperationJobs> jobs_;
    std::unique_ptr<CShellActions> actions_;   // closed (workers joined) before jobs_
    CShellDropTarget* detailsDrop_ = nullptr;  // owned by their windows
    CShellDropTarget* gridDrop_ = nullptr;
    bool labelEditing_ = false;
    long labelEditRow_ = -1;
    long dropHighlight_ = -1;
    std::string rememberedNewFolder_;

    CQueuedRowSink sink_;
    std::unique_ptr<CFolderChangeWatch> watch_;  // posts into the sink: closed before it goes
    CFileListFill fill_;                         // after the sink: closed (and its runs ended) first
};

// Whether hidden (dot) files are shown: the desktop's file chooser setting when present, else on.
bool ReadShowHiddenFiles();

}  // namespace orv
