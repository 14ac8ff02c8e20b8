// The archive contents view: the entries of one archive in sixteen columns of a virtual report
// list (or, in the icon, small-icon and list modes, as cells of a grid), sorted by header clicks, opened in the
// program's viewers or the desktop's application, passed to the Unzip Files dialog, and re-listed on Reload.
// Extractions for opening run on a worker into a fresh folder of the private temporary folder per open; a newer open
// supersedes an older one that has not finished.
#pragma once

#include <atomic>
#include <cstdint>
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include <wx/listctrl.h>
#include <wx/timer.h>

#include "app/core/Viewers.h"
#include "archives/ArchiveViewModel.h"
#include "archives/gui/ArchiveGuiContext.h"
#include "archives/gui/UiRoundTrip.h"

namespace orv {
class CFileGridCtrl;
class CListIcons;
}  // namespace orv

namespace orv::archives::gui {

class CUnzipFilesDlg;

// The view modes of the profile's "Views"/"View Mode" (anything else is the report).
enum ArchiveViewMode : int { kViewLargeIcons = 0, kViewSmallIcons = 1, kViewList = 2, kViewReport = 3 };
// The grid's mode word for a view mode; -1 for the report.
int GridModeOfViewMode(int viewMode);

// Command ids of the view's context menu.
enum ArchiveViewCommand : int {
    kCmdOpenAsDefault = 43523,
    kCmdOpenAsHex = 43383,
    kCmdOpenAsText = 43792,
    kCmdOpenAsHtml = 43846,
    kCmdOpenAsResource = 43834,
    kCmdOpenMediaPlayer = 43381,
    kCmdOpenUsingWebView = 40962,  // "Open Using ActiveX": the preview's web view
    kCmdPrintDirect = 57608,
    kCmdExtract = 43558,
    kCmdReload = 43064,
    kCmdOpenEntry = 40969,
    kCmdToggleClickOpen = 57368,
    kCmdPrint = 57607,
    kCmdPrintPreview = 43627,
    kCmdMailEntries = 57612,
};

// Every command the view answers, its menu's and the frame's (the file-type submenu's range
// aside: those ids come and go with the opening filters).
std::span<const int> ArchiveViewCommands();
// The commands of the view's context menu, in its order (0 for a separator or the file-type
// submenu's place).
std::span<const int> ArchiveViewMenuCommands();

class COrvoZIPListView : public wxListView {
public:
    // The view mode is read from the profile (report when there is none). In the other modes a
    // grid beside the list shows the rows; the list stays, hidden, for the columns and sort.
    COrvoZIPListView(wxWindow* parent, const ArchiveGuiContext& context);
    ~COrvoZIPListView() override;

    int ViewMode() const { return viewMode_; }
    // The grid of the icon, small-icon and list modes; null in report mode.
    CFileGridCtrl* Grid() const { return grid_; }
    // The window that shows the rows: the grid, or the list itself.
    wxWindow* ShownWindow();

    // Adopts the listing the lister left in the context; false when there is none or the view
    // has one already.
    bool LoadListing(ListingContext& listing, const std::filesystem::path& archive, const std::string& display);

    const ArchiveViewModel& Model() const { return model_; }
    const std::filesystem::path& ArchivePath() const { return archive_; }
    const std::string& DisplayPath() const { return display_; }
    bool HasUnzipDialog() const { return unzipDialog_ != nullptr; }
    CUnzipFilesDlg* UnzipDialog() const { return unzipDialog_; }

    // The commands (menus, keys and tests call these).
    void SortByColumn(int column);
    void OpenSelected(uint32_t typeCode, bool forceHex = false);
    void OpenWithDesktop();
    void Extract();
    void Reload();
    // Mails the selected entries (folders left out): each is extracted on a worker into a
    // fresh folder of its own, so that entries of one name from two folders stay apart, and
    // the files go to the frame's mail service as attachments of one message. An entry that
    // cannot be unpacked is left out and named with why; with none unpacked no message is made
    // and the user is told so. A Cancel of a code question ends it without a word.
    void MailSelected();
    std::vector<size_t> SelectedPositions() const;
    // Folders made for opened entries (one per open), for tests and clean-up.
    size_t PendingOpens() const { return pending_.load(); }

private:
    wxString OnGetItemText(long item, long column) const override;
    int OnGetItemImage(long item) const override;
    void UpdateStatus();
    void SetupColumns();
    void OnColumnClick(wxListEvent& e);
    void OnActivated(wxListEvent& e);
    void Activate();
    void MakeGrid();
    // The shown rows that are selected, in row order, from the list or the grid.
    std::vector<size_t> SelectedRows() const;
    void SelectRows(const std::vector<size_t>& rows);
    // Selects every row (Ctrl+A).
    void SelectAllRows();
    int IconIndexOf(const ZIPINFO& e) const;
    void OnClickTimer(wxTimerEvent&);
    void OnContextMenu(wxContextMenuEvent& e);
    void OnMenu(wxCommandEvent& e);
    void StartClickTimer();
    bool NoPreview() const;
    std::filesystem::path FreshOpenFolder();
    // What a worker that extracts selected entries takes along: the selection, the block it
    // keeps alive, a fresh folder and the archive. Null when nothing is selected, the view has
    // no block or no folder could be made.
    struct EntryJob {
        std::vector<size_t> selection;
        std::shared_ptr<const ListingBlock> block;
        std::filesystem::path folder;
        int32_t kind = 0;
        std::filesystem::path archive;
    };
    std::optional<EntryJob> StartEntryJob();

    ArchiveGuiContext context_;
    ArchiveViewModel model_;
    std::filesystem::path archive_;
    std::string display_;
    wxTimer clickTimer_;
    CUnzipFilesDlg* unzipDialog_ = nullptr;
    WindowTokenPtr token_ = std::make_shared<WindowToken>();
    std::shared_ptr<std::atomic<uint64_t>> openGeneration_ = std::make_shared<std::atomic<uint64_t>>(0);
    std::atomic<size_t> pending_{0};
    bool reloadPending_ = false;
    mutable std::map<std::string, int> iconIndexes_;  // themed icon name -> image list index
    int viewMode_ = kViewReport;
    CFileGridCtrl* grid_ = nullptr;
    std::unique_ptr<CListIcons> gridIcons_;
};

// The view as a viewer of the program's child frames: a panel holding the list and, in the
// grid modes, the grid; the panel passes menu commands on to the list.
class ArchiveContentsView : public app::ViewerView {
public:
    ArchiveContentsView(COrvoZIPListView* list, wxWindow* panel) : list_(list), panel_(panel) {}
    void* Window() override { return panel_; }
    COrvoZIPListView* List() { return list_; }

private:
    COrvoZIPListView* list_;
    wxWindow* panel_;
};

// Makes the view over the listing; null when the listing has no block.
// An archive that ends a multi-volume set on a removable drive, its other volumes not beside
// it: the user is asked for each disk in turn and the set is copied into the private temporary
// folder; `archive` then names the copy. False when the user stopped or a copy failed (said in
// a box); true with `archive` unchanged when there is nothing to gather.
bool GatherSpannedSetFromMedia(wxWindow* parent, std::filesystem::path& archive);

std::unique_ptr<ArchiveContentsView> MakeArchiveContentsView(wxWindow* parent, const ArchiveGuiContext& context,
                                                             ListingContext& listing,
                                                             const std::filesystem::path& archive,
                                                             const std::string& display);

}  // namespace orv::archives::gui
