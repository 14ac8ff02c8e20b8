#pragma once
// CListPane: a docking list pane of the main window: a caption, the list toolbar (view modes
// and the thumbnail-size slider) and the folder list. It keeps the pane's shared state
// (ListPaneState) and answers the frame through IListPane.
#include <ctime>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>

#include <wx/panel.h>

#include "common/gui/PathChooser.h"
#include "app/core/Panes.h"
#include "filelist/ListPaneState.h"
#include "filelist/PaneCommandRoutes.h"
#include "imaging/formats/OpeningFilters.h"

class wxBitmapComboBox;
class wxComboBox;
class wxGauge;
class wxMenu;
class wxStaticText;
class wxToolBar;

namespace plat {
class Profile;
}
namespace orv::ui {
class CShadeSlider;
}
namespace plat::shell {
class ShellId;
class ShellNamespace;
}  // namespace plat::shell

namespace orv {

class CFileListView;
class CListBandBar;
class CMyDialogBar;
class CSearchList;

class CListPane;

// Pane mode 2's child, the FTP file view: the FTP gui registers how it is made and what the pane
// hands it, at start-up (this library does not link the FTP gui).
struct FtpPaneChild {
    std::function<wxWindow*(CListPane& pane, wxWindow* parent)> make;
    std::function<void(wxWindow* child, const std::string& address)> followAddress;
    // The pane's filter changed: the rows are made again.
    std::function<void(wxWindow* child)> refill;
    // Back 43415, Forward 43416 and the list commands; false when not handled.
    std::function<bool(wxWindow* child, int command)> command;
    std::function<bool(wxWindow* child, int command)> canRun;
    // Stepping (mode 0 .. 4 from a path) and date-range selection.
    std::function<int(wxWindow* child, int mode, const std::string& path)> step;
    std::function<void(wxWindow* child, std::time_t first, std::time_t last)> dateRange;
    std::function<int(wxWindow* child)> rowCount;
};

// The ids of a list pane's bands.
inline constexpr int kListToolBand = 0;
inline constexpr int kProgressBand = 1;
inline constexpr int kAddressBand = 2;
inline constexpr int kFtpAddressBand = 3;
inline constexpr int kFilterBand = 4;

class CListPane : public wxPanel, public app::IListPane {
public:
    // The thumbnail-size slider on the list toolbar.
    static constexpr int kThumbnailSliderId = 10863;
    static void RegisterFtpChild(FtpPaneChild child);
    // Pane mode 2: the FTP file view and its address box replace the folder list (made on first
    // use; null when no FTP view is registered). ShowFolder leaves the mode.
    wxWindow* ShowFtpMode();
    wxWindow* FtpChild() const { return ftpChild_; }
    wxComboBox* FtpAddressBox() { return ftpAddress_; }
    // The FTP view's caption, and a remote folder it shows for the FTP address box.
    void SetFtpCaption(const std::string& text);
    void AddFtpAddress(const std::string& path);
    // The FTP file view's count and size texts, in the frame's first two status fields (the
    // hidden local list's totals stay off the bar in mode 2).
    void ShowFtpTotals(const std::string& count, const std::string& size);

    // `number` is 1 or 2. `openFile` opens a file the way the main frame does.
    CListPane(wxWindow* parent, int number, plat::Profile& profile,
              std::function<void(const std::string& path, const std::string& display)> openFile);
    ~CListPane() override;

    // Shows a folder (a path or URI) in place of the one shown; false when it does not exist.
    bool ShowFolder(const std::string& pathOrUri);
    // Shows what an address or history entry names: a folder, or the first folder of a list of
    // folder sources that can be shown. False when none could.
    bool ShowFolderEntry(const std::string& entry);
    // The shown folder went away: the visit of the list's folder sources is recorded (their
    // entry "%u Folder(s)" in the address box and the history) before another folder is shown.
    void OnShownFolderRemoved();
    // A typed or chosen address: a folder path or URI is shown, anything else is refused with a
    // status text. False when nothing was shown.
    bool FollowAddress(const std::string& address);
    wxComboBox* AddressBox() { return address_; }

    // The type filter: the opening-filter groups the group buttons and menus offer (by default
    // the built-in ones), the filter box, and the commands of the filter bar.
    std::function<OpeningFilterGroups()> typeGroups;
    wxComboBox* FilterBox() { return filterBox_; }
    wxToolBar* FilterBar() { return filterBar_; }
    // A filter typed into the filter box and entered.
    void EnterTypeFilter(const std::string& filter);
    // The filter of the filter box's item n.
    void ChooseTypeFilter(int n);
    void ToggleFilterBar();

    // Back and Forward through the folders shown; false when there was no step to take.
    bool GoBack();
    bool GoForward();
    // New Folder in the folder shown (while folders are listed): its path ("" when none was
    // made, the reason on the status bar). The refresh selects its row and starts its rename.
    std::string NewFolder();
    // Move up One Level: the folder that holds the one shown (for a folder without a path its
    // namespace parent: the Trash goes to the Desktop); false when there is none.
    bool GoUp();
    // Whether both list panes are on show: the lock needs both (set by the frame).
    std::function<bool()> bothListsShown;
    // Where New Folder makes its folder: the shown folder's path, or the URI of a GIO location
    // without one; "" where none can be made (Computer, the Trash).
    std::string NewFolderTarget() const;
    // The folder list shows a folder without a local path (the Trash, Computer, a GIO location).
    bool ShowsNamespaceFolder() const;
    // What the pane's command table needs to know now.
    PaneFacts Facts() const;
    // Where a command goes now and whether it is on and checked, the list's own state (its
    // selection) filled in; nullopt for a command the pane does not route.
    std::optional<PaneRoute> CommandState(int command) const;
    // The pane was locked by its button or F12: the frame unlocks the other pane.
    std::function<void()> onLocked;
    // The last text the pane put on the status bar.
    const std::string& StatusText() const { return statusText_; }
    // The size text of the totals (second status-bar part).
    const std::string& TotalsText() const { return totalsText_; }
    // Shows the list's totals: the object count, and the size with the drive's free space.
    void ShowTotals();
    // The selection's count and size on the status bar.
    void ShowSelectionTotals(const std::string& count, uint64_t size);
    // Asks the viewer that has a file open to let it go (false: it refused).
    std::function<bool(const std::string& path)> closeFileWindow;
    // Open As from a file row's context menu: the file in the viewer of a file-type code.
    std::function<void(const std::string& path, uint32_t typeCode)> openFileAs;
    // An address or filter box gains (true) or loses the focus: the frame keeps its keys away
    // while the user types there.
    std::function<void(bool focused)> onBarBoxFocus;
    // An in-place rename starts (true) or ends: the frame keeps its keys away meanwhile.
    std::function<void(bool active)> onLabelEdit;
    // A command for the frame by its program id: 10834 (the search form) when the address
    // "Search Results" brings the results back, 43385 (the folder tree) when an address leaves
    // them. The frame shows that panel (it leaves a panel already shown as it is).
    std::function<void(int command)> frameCommand;
    // Where status texts go; by default the status bar of the pane's frame.
    std::function<void(const std::string&)> onStatusText;
    // True while the frame's status bar shows another window's own texts (an active viewer's
    // panes): the pane then keeps its texts to itself instead of writing over them.
    std::function<bool()> frameStatusTaken;
    // Where the object count shown in pane 0 is kept for the frame (may be null).
    std::string* lastStatusText = nullptr;

    // The view-mode word (WM_OV_SET_VIEW_MODE).
    void OnSetViewMode(int mode);
    void SetSlider(int value);
    // The list commands by their program ids (Select All 43933, Delete 41080, ...; also those
    // of the list toolbar and the filter bar: Up 41778, Lock 9938, Open As Default 43523,
    // Exclude Types 43825, Include Folder 43870); false for other ids.
    bool ExecuteListCommand(int command);
    // The commands ExecuteListCommand answers (besides those the FTP view takes in pane mode 2).
    static std::span<const int> ListCommands();
    // The commands the pane's own bars and background menu send.
    static std::vector<int> OwnSentCommands();
    // The background menu's commands it carries out itself (Refresh, printing, Save File List,
    // the folder's Properties).
    static std::span<const int> BackgroundMenuOwnCommands();
    // The pane's view-mode, sort and reverse commands (toolkit ids); false for other ids.
    bool OnCommand(int id);

    ListPaneState& State() { return state_; }
    CFileListView& List() { return *list_; }
    // The search results of the pane (pane mode 1).
    CSearchList& SearchList() { return *search_; }
    // Switches to the search results with the caption "Search Results - <folder>".
    void ShowSearchResults(const std::string& folderText);
    // Back to the folder list (its folder listed again), from the search results.
    void ShowFolderList();
    // The Refresh command while the pane shows search results: the find form searches again.
    std::function<void()> onRepeatSearch;
    std::string Caption() const;

    // IListPane
    int HasListItems() const override;
    bool IsLocked() const override { return state_.IsLocked(); }
    void LockList() override {
        state_.ToggleLock();
        UpdateToolBar();
    }
    void Refresh() override;
    // The band arrangement goes into section "ListRebar1<pane index>" (the frame calls this when
    // it closes); the pane reads it back when it is made.
    void SaveRebarState() override;
    std::string BandSection() const;
    CListBandBar& BandBar() { return *bands_; }
    void SelectDateRange(std::time_t first, std::time_t last) override;
    void ShowCurrentFolder() override {}
    // The frame's Slideshow: the selected files of the list, else all its files.
    void StartSlideshow() override;
    void StepFile(const std::string& fromPath, int direction) override;
    int PendingOperations() const override;

    // Popup stand-in for tests: the chosen command of a menu at a screen point (0 for none).
    std::function<int(wxMenu& menu, const wxPoint& screen)> popupMenu;
    // Stand-in for the save dialog of Save File List: false to cancel, else the path to write.
    std::function<bool(std::string& path)> askListFile;

private:
    void UpdateCaption();
    // The folder above the one shown ("" at the top or without a folder).
    std::string ParentFolder() const;
    // The namespace folder above one without a path; false when there is none.
    bool NamespaceParent(plat::shell::ShellId& parent) const;
    // Shows a namespace folder, leaving search results or the FTP view.
    void ShowFolderId(const plat::shell::ShellId& id);
    void SetStatus(const std::string& text);
    // SetStatus for the object count and what stands in its place, kept for the frame as well.
    void SetCountStatus(const std::string& text);
    void UpdateAddressBox();
    void UpdateFilterBox();
    void CreateFilterBar();
    // A group renamed in the opening-filter dialogs: its button takes the new name.
    void OnGroupRenamed(wxCommandEvent& e);
    std::vector<std::string> GroupPatterns(int group) const;
    std::unique_ptr<wxMenu> MakeGroupMenu(int group) const;
    // Lists the folder again under the changed filter.
    void Reshow();
    // Shows a history entry; a folder that went away is reported, not shown.
    void ShowHistoryEntry(const std::string& entry);
    // Puts a text into a part of the frame's status bar, unless that bar is another window's.
    void WriteFrameStatus(const std::string& text, int field);
    void UpdateToolBar();
    std::unique_ptr<wxMenu> MakeViewMenu() const;
    std::unique_ptr<wxMenu> MakeSortMenu() const;
    // A command for the FTP view in pane mode 2; false in other modes or when it does not run.
    bool RunFtpCommand(int command);
    // The menu of the list's empty space: view, sort, new items, selection, paste, refresh,
    // print and save the list, the folder's properties. The command chosen, or 0.
    int RunBackgroundMenu(const wxPoint& screen);
    // The New submenu: the desktop's templates (files of the templates folder).
    std::unique_ptr<wxMenu> MakeNewSubmenu();
    void NewFromTemplate(const std::string& templatePath);
    void SaveFileListAs();
    std::vector<std::string> templates_;  // the New submenu's files, by item

    plat::Profile& profile_;
    ListPaneState state_;
    std::unique_ptr<plat::shell::ShellNamespace> ns_;
    CMyDialogBar* caption_ = nullptr;
    CListBandBar* bands_ = nullptr;
    wxToolBar* toolbar_ = nullptr;
    ui::CShadeSlider* slider_ = nullptr;
    wxGauge* progress_ = nullptr;
    CFileListView* list_ = nullptr;
    std::unique_ptr<CSearchList> search_;
    std::string searchFolder_;  // the folder of the search shown
    std::string statusText_;
    std::string folderNotice_;  // shown in place of the row count while its folder is shown
    std::string noticeFolder_;
    std::string totalsText_;
    wxComboBox* address_ = nullptr;
    gui::PathBox addressBox_;                   // address_'s folder
    wxBitmapComboBox* addressIcons_ = nullptr;  // the same box, for its items' icons
    wxComboBox* ftpAddress_ = nullptr;
    gui::PathBox ftpAddressBox_;  // ftpAddress_'s remote folder (its bytes)
    wxWindow* ftpChild_ = nullptr;
    std::string ftpCaption_;
    void LeaveFtpMode();
    void UpdateFtpAddressBox();
    uint64_t addressRevision_ = ~uint64_t(0);
    std::string addressShown_;  // the folder the address box's text was last set to
    wxToolBar* filterBar_ = nullptr;
    wxComboBox* filterBox_ = nullptr;
    uint64_t filterRevision_ = ~uint64_t(0);
};

// The toolkit ids of the View menu's entries, by view-mode word, and of the Sort menu's, by key.
int ViewModeCommand(int mode);
// The toolkit ids of the filter bar's commands: All File Types, Add Types, a group's button
// (0 .. 5) and item i of a group's menu (the item after the records is "All of the Above").
int AllTypesCommand();
int InvertSelectionCommand();
int AddTypesCommand();
int FilterBarCommand();
int TypeGroupCommand(int group);
int TypeGroupItemCommand(int group, int index);
// The status text for an address that is not a folder that can be shown.
std::string FormatNotAFolder(const std::string& address);
int SortCommand(int key);

}  // namespace orv
