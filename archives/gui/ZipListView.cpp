/*
 * Shows the entries of one archive as a virtual list or, in the icon and list modes, as a grid
 * beside it, both reading the same sorted model. Clicks, keys and menu commands end in opening,
 * mailing, extracting, printing or re-listing. Opening and mailing take a job on the UI thread,
 * unpack into a fresh temporary folder on a detached thread, then post the result back to the UI
 * thread. There the window token tells whether the view still exists, and the open counter whether
 * a later open has replaced this one. Selections are held as positions in the listing block, since
 * rows change with sorting.
 */
#include "archives/gui/ZipListView.h"

#include <stdlib.h>
#include <wx/artprov.h>
#include <wx/imaglist.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/panel.h>
#include <wx/sizer.h>
#include <wx/utils.h>

#include <algorithm>
#include <cctype>
#include <thread>

#include "app/core/CommandIds.h"
#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/gui/ArchivePrintout.h"
#include "archives/ZipEngine.h"
#include "archives/UnzipRun.h"
#include "archives/ZipRun.h"
#include "archives/ZipSpan.h"
#include "archives/gui/UnzipFilesDlg.h"
#include "archives/gui/ZipFilesDlg.h"
#include "common/FileTypeCodes.h"
#include "common/GeneralOptions.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "common/TempFolder.h"
#include "common/gui/WxNotifier.h"
#include "filelist/gui/FileGridCtrl.h"
#include "filelist/gui/ListIcons.h"
#include "platform/fs/DriveTypes.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ContentTypes.h"
#include "platform/shell/DefaultApp.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace fs = std::filesystem;

namespace orv::archives::gui {

namespace {
// StartOnce restarts a timer that is still running, so moving through rows faster than this opens
// the row where the selection comes to rest, not those passed on the way.
constexpr int kClickDelayMs = 100;
constexpr int kListWindowId = 10746;
constexpr unsigned kMailEntriesLeftOut = 65381;   // "These entries could not be unpacked and are left out..."
constexpr unsigned kMailNothingUnpacked = 65382;  // "No entry could be unpacked, so no message was made:"

// The toolkit's id of a command (the program's numbers go past the toolkit's menu range).
int MenuId(int command) {
    // OnMenu turns the id back into the command with CommandOf, so menu items must get their ids
    // here for the handler to know them.
    return app::ProgramCommandIds().UiId(command, [] { return int(wxWindow::NewControlId()); });
}

// The type code an open command hands the viewers (the file-type submenu's ids give theirs);
// nullopt for other commands.
std::optional<uint32_t> OpenTypeOfCommand(int command) {
    // A type of 0 is a real answer here (Open As Default), which is why the result is an optional
    // and not a plain number. Open and Open As Hex are missing on purpose: OnMenu handles them in
    // its switch.
    static constexpr std::pair<int, uint32_t> kOpenCommands[] = {
        {kCmdOpenAsDefault, 0},    {kCmdOpenAsText, 550},      {kCmdOpenAsHtml, 557},
        {kCmdOpenAsResource, 504}, {kCmdOpenMediaPlayer, 500}, {kCmdOpenUsingWebView, 501},
    };
    for (const auto& [id, type] : kOpenCommands)
        if (id == command) return type;
    // The range is half open, 6 * kOpenAsCommandsPerGroup ids from the first. An id in it that
    // maps to type 0 falls through to nullopt, so a gap in the submenu is not taken for Open As
    // Default.
    if (command >= int(kFirstOpenAsCommand) && command < int(kFirstOpenAsCommand + 6 * kOpenAsCommandsPerGroup))
        if (const uint16_t type = CommandIdToFileType(uint32_t(command))) return type;
    return std::nullopt;
}

// The context menu: a command with its text, a separator (no command, no text) or the file-type
// submenu (no command, its title).
struct MenuItem {
    int command;
    const char* text;
    bool check = false;
};
// The order here is the order on screen. The submenu and the separators carry command 0, which
// OnContextMenu tells apart by whether there is a text.
constexpr MenuItem kMenuItems[] = {
    {kCmdOpenEntry, "&Open"},
    {kCmdOpenAsDefault, "Open As &Default\tAlt+V"},
    {kCmdOpenAsHex, "Open As &Hex"},
    {kCmdOpenAsText, "Open As &Text"},
    {kCmdOpenAsHtml, "Open As HT&ML"},
    {kCmdOpenAsResource, "Open As &Resource"},
    {kCmdOpenMediaPlayer, "Open Using &Media Player"},
    {kCmdOpenUsingWebView, "Open Using Active&X"},
    {0, "Open &As"},
    {0, nullptr},
    {kCmdExtract, "&Extract..."},
    {kCmdMailEntries, "Send Files via E-mai&l..."},
    {kCmdReload, "&Reload"},
    {kCmdPrint, "&Print..."},
    {kCmdPrintDirect, "Print Director&ly"},
    {kCmdPrintPreview, "Print File List Pre&view"},
    {0, nullptr},
    {kCmdToggleClickOpen, "Click and Open Files Inside ZIP", true},
};

// What the view answers: the open kinds above and the commands of OnMenu.
constexpr int kCommands[] = {kCmdOpenAsDefault,   kCmdOpenAsText,      kCmdOpenAsHtml,      kCmdOpenAsResource,
                             kCmdOpenMediaPlayer, kCmdOpenEntry,       kCmdOpenAsHex,       kCmdExtract,
                             kCmdMailEntries,     kCmdReload,          kCmdPrint,           kCmdPrintDirect,
                             kCmdPrintPreview,    kCmdToggleClickOpen, kCmdOpenUsingWebView};

// The entry `display` and why it could not be unpacked: the engine's reason, as UnZip says it.
std::string EntryFailureText(const ExtractDriver& driver, const std::string& display) {
    // Three sources in falling order of detail: the driver's own text, the text of its result
    // code, and last the text for an invalid structure, so that the name is followed by some
    // reason where the first two are empty.
    std::string why = driver.LastError();
    if (why.empty()) why = UnzipErrorText(driver.LastZipResult());
    if (why.empty()) why = UnzipErrorText(kUnzipStructureInvalid);
    return display + ": " + why;
}

// Tells why the entry could not be unpacked for opening, when its kind's reader has not said
// so already. A Cancel of the code question is the user's own choice: nothing to tell.
void TellEntryFailure(const ExtractDriver& driver, const std::string& display) {
    // Called on the worker threads, before the outcome is posted to the UI thread. The two flags
    // must be read from the driver that made the attempt, as they describe its last run.
    if (driver.FailureShown() || driver.Cancelled()) return;
    NotifyError(ResourceTextWith(405, {EntryFailureText(driver, display)}));
}

// The entry's name as the list shows it.
std::string EntryDisplayName(const ListingBlock& block, size_t position) {
    // A position past the end gives an empty name instead of reading outside the block.
    // Backslashes become slashes in the returned copy, so "docs\a.txt" shows as "docs/a.txt" and
    // the block keeps its own spelling.
    std::string display = position < block.size() ? block[position].name : std::string();
    std::replace(display.begin(), display.end(), '\\', '/');
    return display;
}

// The test against 128 comes before isalnum because the toolkit's special key codes lie above the
// range isalnum accepts.
bool IsOpeningKey(int code) {
    return code == WXK_UP || code == WXK_DOWN || code == WXK_LEFT || code == WXK_RIGHT || code == WXK_HOME ||
           code == WXK_END || code == WXK_PAGEUP || code == WXK_PAGEDOWN || (code < 128 && std::isalnum(code));
}
}  // namespace

std::span<const int> ArchiveViewCommands() { return kCommands; }

std::span<const int> ArchiveViewMenuCommands() {
    // Built on the first call and kept for the life of the program, so the returned span stays
    // valid. The zeros of the separators and of the submenu are included; callers must expect
    // them.
    static const std::vector<int> commands = [] {
        std::vector<int> all;
        for (const MenuItem& item : kMenuItems) all.push_back(item.command);
        return all;
    }();
    return commands;
}

// The result -1 means that the mode has no grid and the report list is shown. The constructor
// makes a grid for results from 0 up, so an unknown stored mode falls back to the report.
int GridModeOfViewMode(int viewMode) {
    switch (viewMode) {
    case kViewLargeIcons: return 0;
    case kViewSmallIcons: return 2;
    case kViewList: return 3;
    default: return -1;
    }
}

// The list control is set up in full even when a grid will be shown, because this object still
// owns the model, the timer and the command handlers. The view mode is read last, and MakeGrid
// then hides the list.
COrvoZIPListView::COrvoZIPListView(wxWindow* parent, const ArchiveGuiContext& context)
    : wxListView(parent, kListWindowId, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_NONE,
                 wxDefaultValidator, "ZIP File List View"),
      context_(context),
      clickTimer_(this) {
    // AssignImageList gives the control ownership of the images. The list starts empty, and
    // OnGetItemImage adds icons as rows first need them.
    AssignImageList(new wxImageList(16, 16, true, 8), wxIMAGE_LIST_SMALL);
    SetupColumns();
    Bind(wxEVT_LIST_COL_CLICK, &COrvoZIPListView::OnColumnClick, this);
    Bind(wxEVT_LIST_ITEM_ACTIVATED, &COrvoZIPListView::OnActivated, this);
    Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        e.Skip();
        StartClickTimer();
    });
    Bind(wxEVT_TIMER, &COrvoZIPListView::OnClickTimer, this);
    Bind(wxEVT_CONTEXT_MENU, &COrvoZIPListView::OnContextMenu, this);
    // Bound without an id, so other windows' commands can arrive here too; OnMenu skips those it
    // does not know.
    Bind(wxEVT_MENU, &COrvoZIPListView::OnMenu, this);
    // Ctrl+A selects every row (the grid of the other modes does so itself).
    Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        if (e.GetKeyCode() == 'A' && e.ControlDown() && !e.ShiftDown() && !e.AltDown()) {
            SelectAllRows();
            // Returning without Skip keeps the control from also treating the key as typed input.
            return;
        }
        e.Skip();
    });
    Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        if (context_.activated) context_.activated();
        // The frame's status bar may show another pane's texts meanwhile (a file list that
        // finished filling): the view's count and totals come back with the focus.
        UpdateStatus();
    });
    if (context_.profile) viewMode_ = context_.profile->GetInt("Views", "View Mode", kViewReport);
    if (GridModeOfViewMode(viewMode_) >= 0) MakeGrid();
}

COrvoZIPListView::~COrvoZIPListView() {
    // Resetting the token makes the weak copies held by workers and posted calls expire. Those
    // calls run on the UI thread, as this destructor does, so a call that finds the token alive
    // can use the view until it returns. Running workers are not waited for: they work on their
    // own copies and shared data.
    clickTimer_.Stop();
    token_.reset();
    // The mode is program-wide: written back as it was read.
    if (context_.profile) context_.profile->WriteInt("Views", "View Mode", viewMode_);
    // The grid is a child of the view's parent, not of the view, so it would not go away with the
    // view by itself.
    if (grid_) grid_->Destroy();
}

// Builds the grid that stands in for the list. Its row callbacks read model_ at the time of the
// call, so a new listing or sort order needs a RowsChanged or Refresh and no copying of rows. The
// icons are made first because the grid is given a reference to them.
void COrvoZIPListView::MakeGrid() {
    gridIcons_ = std::make_unique<CListIcons>();
    GridRowSource source;
    source.count = [this] { return model_.RowCount(); };
    source.name = [this](size_t row) { return model_.ColumnText(row, kColName); };
    source.iconIndex = [this](size_t row) {
        const ZIPINFO* e = model_.EntryAt(row);
        return e ? IconIndexOf(*e) : -1;
    };
    grid_ = new CFileGridCtrl(GetParent(), std::move(source), *gridIcons_);
    grid_->SetMode(GridModeOfViewMode(viewMode_), 108);
    grid_->onActivate = [this](size_t) { Activate(); };
    // The grid tells no selection change: a click or a key that moves it starts the timer
    // once the grid has handled it.
    grid_->Bind(wxEVT_LEFT_DOWN, [this](wxMouseEvent& e) {
        e.Skip();
        CallAfter([this] { StartClickTimer(); });
    });
    grid_->Bind(wxEVT_KEY_DOWN, [this](wxKeyEvent& e) {
        e.Skip();
        if (IsOpeningKey(e.GetKeyCode())) CallAfter([this] { StartClickTimer(); });
    });
    grid_->Bind(wxEVT_CONTEXT_MENU, &COrvoZIPListView::OnContextMenu, this);
    grid_->Bind(wxEVT_MENU, &COrvoZIPListView::OnMenu, this);
    grid_->Bind(wxEVT_SET_FOCUS, [this](wxFocusEvent& e) {
        e.Skip();
        if (context_.activated) context_.activated();
        // The frame's status bar may show another pane's texts meanwhile (a file list that
        // finished filling): the view's count and totals come back with the focus.
        UpdateStatus();
    });
    // The list stays alive but hidden; ShownWindow gives the window that takes focus and popup
    // menus from here on.
    Hide();
}

wxWindow* COrvoZIPListView::ShownWindow() { return grid_ ? static_cast<wxWindow*>(grid_) : this; }

// These are rows in the current sort order. SelectedPositions turns them into positions in the
// block, which is what the extraction code needs.
std::vector<size_t> COrvoZIPListView::SelectedRows() const {
    if (grid_) return grid_->SelectedRows();
    std::vector<size_t> rows;
    for (long row = GetFirstSelected(); row >= 0; row = GetNextSelected(row)) rows.push_back(size_t(row));
    return rows;
}

// Replaces the selection: the old one is cleared first, so an empty vector leaves nothing
// selected.
void COrvoZIPListView::SelectRows(const std::vector<size_t>& rows) {
    if (grid_) {
        grid_->Select(-1);
        for (size_t row : rows) grid_->ClickRow(long(row), true, false);
        grid_->Refresh();
        return;
    }
    for (long row = GetFirstSelected(); row >= 0; row = GetNextSelected(row)) Select(row, false);
    for (size_t row : rows) Select(long(row), true);
}

void COrvoZIPListView::SelectAllRows() {
    if (grid_) {
        grid_->SelectAll();
        return;
    }
    // Item -1 addresses the whole list at once in the toolkit, which spares a call per row.
    if (GetItemCount() > 0) SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
}

void COrvoZIPListView::SetupColumns() {
    // Both the constructor and LoadListing call this; the check keeps the second call from
    // doubling the columns.
    if (GetColumnCount() > 0) return;
    for (int c = 0; c < kViewColumnCount; ++c) {
        ViewColumnInfo info = GetViewColumnInfo(c);
        AppendColumn(orv::gui::ToolkitText(info.header), info.rightAligned ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT,
                     FromDIP(info.width));
    }
}

// When the model refuses the listing, the archive path, the name and the row count stay as they
// were. On success the model is filled before the count is set, because the controls ask it for
// rows as soon as they paint.
bool COrvoZIPListView::LoadListing(ListingContext& listing, const fs::path& archive, const std::string& display) {
    if (!model_.Load(listing)) return false;
    archive_ = archive;
    display_ = display;
    SetName(orv::gui::ShownText(display));
    SetupColumns();
    // A virtual list stores no items: it is told how many there are and fetches text and icon
    // through OnGetItemText and OnGetItemImage.
    SetItemCount(long(model_.RowCount()));
    if (grid_) grid_->RowsChanged();
    UpdateStatus();
    Refresh();
    if (grid_) grid_->Refresh();
    return true;
}

wxString COrvoZIPListView::OnGetItemText(long item, long column) const {
    return orv::gui::ShownText(model_.ColumnText(size_t(item), int(column)));
}

// Runs while painting, so it must be cheap on repeated calls: the icon name is worked out anew,
// but the bitmap is loaded once per name. A result of -1 draws no icon.
int COrvoZIPListView::OnGetItemImage(long item) const {
    const ZIPINFO* e = model_.EntryAt(size_t(item));
    if (!e) return -1;
    // The desktop theme's icon of the content type the entry's name suggests, loaded once.
    const bool folder = (e->attributes & kAttrFolder) != 0;
    std::string icon =
        plat::shell::ContentTypeIconName(plat::shell::ContentTypeForName(std::string(EntryNamePart(*e)), folder));
    if (icon.empty()) icon = folder ? plat::shell::kFolderIcon : plat::shell::kGenericFileIcon;
    auto found = iconIndexes_.find(icon);
    if (found != iconIndexes_.end()) return found->second;
    wxImageList* images = GetImageList(wxIMAGE_LIST_SMALL);
    wxBitmap bitmap = wxArtProvider::GetBitmap(icon, wxART_LIST, wxSize(16, 16));
    // A theme may lack the named icon; the toolkit's plain folder or file picture then takes its
    // place.
    if (!bitmap.IsOk())
        bitmap = wxArtProvider::GetBitmap(folder ? wxART_FOLDER : wxART_NORMAL_FILE, wxART_LIST, wxSize(16, 16));
    int index = images && bitmap.IsOk() ? images->Add(bitmap) : -1;
    // A failure is stored as -1 too, so an icon that cannot be loaded is not searched for at each
    // paint.
    iconIndexes_[icon] = index;
    return index;
}

// Picks the icon name as OnGetItemImage does, but returns an index into the shared system icon
// indexes the grid draws from. The two kinds of index must not be mixed.
int COrvoZIPListView::IconIndexOf(const ZIPINFO& e) const {
    const bool folder = (e.attributes & kAttrFolder) != 0;
    std::string icon =
        plat::shell::ContentTypeIconName(plat::shell::ContentTypeForName(std::string(EntryNamePart(e)), folder));
    if (icon.empty()) icon = folder ? plat::shell::kFolderIcon : plat::shell::kGenericFileIcon;
    return plat::shell::SystemIconIndexes().IndexOf(icon);
}

void COrvoZIPListView::UpdateStatus() {
    if (context_.setStatus) context_.setStatus({model_.FileCountText(), model_.TotalsText()}, archive_);
}

void COrvoZIPListView::SortByColumn(int column) {
    if (column < 0 || column >= kViewColumnCount) return;
    // The selection follows the entries, not the rows.
    std::vector<size_t> selected = SelectedPositions();
    // The selected positions have to be taken before this call. If position 7 is selected in row 2
    // and the sort moves it to row 5, row 2 now holds another entry, and the loop below finds 7
    // again at row 5.
    model_.SortBy(column);
    // The direction is read after sorting, because SortBy may have changed it; above 0 shows the
    // ascending arrow.
    ShowSortIndicator(column, model_.Direction(column) > 0);
    std::vector<size_t> rows;
    if (!selected.empty()) {
        for (size_t row = 0; row < model_.RowCount(); ++row) {
            auto pos = model_.PositionAt(row);
            if (pos && std::find(selected.begin(), selected.end(), *pos) != selected.end()) rows.push_back(row);
        }
    }
    SelectRows(rows);
    Refresh();
    if (grid_) grid_->Refresh();
}

void COrvoZIPListView::OnColumnClick(wxListEvent& e) { SortByColumn(e.GetColumn()); }

// The positions come in row order, so the front one is the topmost selected entry. Rows without an
// entry are dropped, which can leave the result shorter than the selection.
std::vector<size_t> COrvoZIPListView::SelectedPositions() const {
    std::vector<size_t> out;
    for (size_t row : SelectedRows())
        if (auto pos = model_.PositionAt(row)) out.push_back(*pos);
    return out;
}

// Missing options count as no preview: a click then opens nothing, and Activate uses the viewer in
// place of the desktop's program.
bool COrvoZIPListView::NoPreview() const { return !context_.options || context_.options->noPreview != 0; }

void COrvoZIPListView::StartClickTimer() {
    // A modifier key means that the user is building a selection or giving a shortcut, not asking
    // to see one entry.
    if (wxGetKeyState(WXK_SHIFT) || wxGetKeyState(WXK_CONTROL) || wxGetKeyState(WXK_ALT)) return;
    clickTimer_.StartOnce(kClickDelayMs);
}

void COrvoZIPListView::OnClickTimer(wxTimerEvent&) {
    // The selection is read when the timer fires, not when it was started, since it may have
    // changed in between. Several selected rows, or none, open nothing.
    const std::vector<size_t> rows = SelectedRows();
    if (NoPreview() || rows.size() != 1) return;
    // A limit of 0 means no limit. With a limit of 1000 bytes, an entry of 1000 opens and one of
    // 1001 does not, nor does one whose size is unknown.
    const ZIPINFO* e = model_.EntryAt(rows.front());
    // A click does not unpack something huge (a bomb): only an explicit open does.
    if (!e || (e->attributes & kAttrFolder) ||
        (context_.previewSizeLimit && (e->unpackedSize == kUnknownSize || e->unpackedSize > context_.previewSizeLimit)))
        return;
    OpenSelected(0);
}

void COrvoZIPListView::OnActivated(wxListEvent&) { Activate(); }

// With preview on, a click already shows the entry in the viewer, so activating it goes on to the
// desktop's program. With preview off, activating is what brings up the viewer.
void COrvoZIPListView::Activate() {
    if (NoPreview())
        OpenSelected(0);
    else
        OpenWithDesktop();
}

// Gives each job a folder of its own, so entries of the same name from different opens cannot
// overwrite each other. An empty path means failure. An error of create_directories is not looked
// at here, because mkdtemp then fails in turn.
fs::path COrvoZIPListView::FreshOpenFolder() {
    fs::path root = context_.tempRoot.empty() ? ProgramTempFolder() : context_.tempRoot;
    if (root.empty()) return {};
    std::error_code ec;
    fs::create_directories(root, ec);
    std::string pattern = (root / "open-XXXXXX").string();
    // mkdtemp replaces the X's inside the string's own buffer, so afterwards pattern holds the
    // real folder name.
    if (!::mkdtemp(pattern.data())) return {};
    return pattern;
}

// Collects on the UI thread what a worker needs, so that the worker does not read the view. The
// shared block stays alive even if Reload drops it from the model. The folder is made after the
// other checks, so an empty selection leaves none behind. A returned job has raised pending_, and
// the caller's posted call must lower it again.
std::optional<COrvoZIPListView::EntryJob> COrvoZIPListView::StartEntryJob() {
    EntryJob job{SelectedPositions(), model_.SharedBlock(), {}, model_.Listing().kind, archive_};
    if (job.selection.empty() || !job.block) return std::nullopt;
    job.folder = FreshOpenFolder();
    if (job.folder.empty()) return std::nullopt;
    ++pending_;
    return job;
}

// Opens the topmost selected entry in the viewer, even when several are selected.
void COrvoZIPListView::OpenSelected(uint32_t typeCode, bool forceHex) {
    std::optional<EntryJob> job = StartEntryJob();
    if (!job) return;
    // Read before the move below, which empties the job's selection.
    const size_t position = job->selection.front();
    const auto [selection, block, folder, kind, archive] = std::move(*job);
    // Each open takes the next number. If entry A gets 4 and entry B then gets 5 while A is still
    // unpacking, A finds 5 instead of 4: its file is deleted and its failure is not reported. The
    // counter is shared, so the worker can read it after the view has closed.
    const uint64_t generation = ++*openGeneration_;
    std::weak_ptr<WindowToken> token = token_;
    auto latest = openGeneration_;
    // The thread carries the view's pointer along but uses it in the posted call alone, after the
    // token check. Its copy of block keeps the entries alive for the driver, which holds a plain
    // pointer to them.
    std::thread([this, token, latest, generation, block, position, folder, kind, archive, typeCode, forceHex] {
        ExtractDriver driver({kind, archive, block.get()}, {}, folder);
        bool ok = driver.ExtractArchiveEntry(position, kExtractToTempFolder);
        fs::path file = driver.ExtractedEntryName();
        const std::string display = EntryDisplayName(*block, position);
        if (!ok && latest->load() == generation) TellEntryFailure(driver, display);
        // Posted to the application and not to the view, because calls queued on a destroyed
        // window are dropped with it and the folder would then not be removed.
        wxTheApp->CallAfter([this, token, latest, generation, ok, file, folder, display, archive, typeCode, forceHex] {
            std::error_code ec;
            if (token.expired()) {
                fs::remove_all(folder, ec);
                return;
            }
            // Raised and lowered on the UI thread, so the count needs no lock. It must go down
            // before the early return below, for failed opens count as well.
            --pending_;
            // A newer open supersedes this one.
            if (!ok || latest->load() != generation) {
                fs::remove_all(folder, ec);
                return;
            }
            if (context_.addTempFile) context_.addTempFile(file);
            if (context_.openInViewer) context_.openInViewer(file, display, archive, typeCode, forceHex);
        });
    }).detach();
}

// Needs exactly one selected row. Unlike OpenSelected it does not use the open counter, so
// activating two entries in turn starts a program for both.
void COrvoZIPListView::OpenWithDesktop() {
    if (SelectedRows().size() != 1) return;
    std::optional<EntryJob> job = StartEntryJob();
    if (!job) return;
    const auto [selection, block, folder, kind, archive] = std::move(*job);
    std::weak_ptr<WindowToken> token = token_;
    std::thread([this, token, block, selection, folder, kind, archive] {
        // The entry with all the others beside it, so that it finds what it refers to.
        ExtractDriver driver({kind, archive, block.get()}, {}, folder);
        bool ok = driver.ExtractSelectedEntryWithRest(selection, block->size(), kExtractToTempFolder);
        fs::path file = driver.ExtractedEntryName();
        if (!ok && !selection.empty()) TellEntryFailure(driver, EntryDisplayName(*block, selection.front()));
        wxTheApp->CallAfter([this, token, ok, file] {
            // If the view closed during unpacking, no program is started.
            if (token.expired()) return;
            --pending_;
            if (!ok || file.empty()) return;
            std::string error;
            if (!plat::shell::LaunchDefaultApp(file, &error)) NotifyError(error);
        });
    }).detach();
}

// Unpacks the selected entries one after another and makes one message from those that worked. A
// failed entry does not stop the rest; a Cancel at a code question drops the whole message.
void COrvoZIPListView::MailSelected() {
    std::optional<EntryJob> job = StartEntryJob();
    if (!job) return;
    const auto [selection, block, folder, kind, archive] = std::move(*job);
    std::weak_ptr<WindowToken> token = token_;
    std::thread([this, token, block, selection, folder, kind, archive] {
        std::vector<fs::path> files;
        std::vector<std::string> failures;  // the entries left out, each with why
        bool cancelled = false;
        size_t made = 0;
        for (size_t position : selection) {
            // Folders are passed over without a word, so selecting a folder together with files
            // mails just the files.
            if (position >= block->size() || ((*block)[position].attributes & kAttrFolder)) continue;
            const std::string display = EntryDisplayName(*block, position);
            // A numbered folder per entry lets "a/readme.txt" and "b/readme.txt" both keep their
            // file name. With a folder at position 4 and files at 7 and 9 selected, 4 is skipped
            // before the count rises, 7 goes into "1" and 9 into "2".
            const fs::path own = folder / std::to_string(++made);
            std::error_code ec;
            if (!fs::create_directory(own, ec)) {
                failures.push_back(display + ": " + own.string() + ": " + ec.message());
                continue;
            }
            // A new driver per entry keeps Cancelled, FailureShown and the error text from
            // carrying over to the next one.
            ExtractDriver driver({kind, archive, block.get()}, {}, own);
            if (driver.ExtractArchiveEntry(position, kExtractToTempFolder)) {
                files.push_back(driver.ExtractedEntryName());
            } else if (driver.Cancelled()) {
                cancelled = true;  // the user stopped at a code question: no message, nothing said
                break;
            } else if (!driver.FailureShown()) {
                // Failures that the reader has already shown are not added, so the user does not
                // read them twice.
                failures.push_back(EntryFailureText(driver, display));
            }
        }
        // Told before the message is made, so the user learns what it lacks first. The text gets
        // one more line per entry left out.
        if (!cancelled && !failures.empty()) {
            // Which entries the message lacks and why; with none unpacked there is no message.
            std::string text = LoadResourceText(files.empty() ? kMailNothingUnpacked : kMailEntriesLeftOut);
            for (const std::string& f : failures) text += "\n" + f;
            NotifyError(text);
        }
        wxTheApp->CallAfter([this, token, files, folder, cancelled] {
            std::error_code ec;
            if (token.expired()) {
                fs::remove_all(folder, ec);
                return;
            }
            --pending_;
            // Files unpacked before a Cancel are thrown away here with the folder.
            if (files.empty() || cancelled) {
                fs::remove_all(folder, ec);
                return;
            }
            // The mail program reads the files after this returns: they go when the program ends.
            if (context_.addTempFile)
                for (const fs::path& f : files) context_.addTempFile(f);
            if (context_.mailFiles)
                context_.mailFiles(files);
            else
                MailFilesWithXdgEmail(files);
        });
    }).detach();
}

// One extract dialog at a time per view: the pointer stays set while the dialog is open, and the
// context menu disables the command by the same test.
void COrvoZIPListView::Extract() {
    if (unzipDialog_ || !model_.HasBlock()) return;
    // The dialog gets its own copy of the entries, independent of a later Reload. The order is the
    // same, so the selected positions fit the copy too.
    auto copy = std::make_shared<ListingBlock>(model_.Block()->size());
    copy->Entries() = model_.Block()->Entries();
    unzipDialog_ = new CUnzipFilesDlg(this, context_, archive_, model_.Listing().kind, copy, SelectedPositions());
    // A set read off removable media is shown from a private copy: it is extracted beside the
    // set as opened.
    if (const fs::path opened(display_); opened.is_absolute() && opened != archive_ && SpannedVolumeCount(archive_) > 1)
        unzipDialog_->SetOpenedFolder(archive_, opened.parent_path());
    std::weak_ptr<WindowToken> token = token_;
    // Clearing the pointer makes Extract available again. The token covers a dialog that reports
    // its closing after the view is gone.
    unzipDialog_->SetOnClosed([this, token] {
        if (!token.expired()) unzipDialog_ = nullptr;
    });
    unzipDialog_->Show();
}

// Works in two steps: the block is dropped and the view repainted at once, and the archive is read
// in a posted call. In between, opening, mailing and extracting find no block and do nothing. Two
// quick calls read the archive once, because the first posted call clears the flag and the second
// then returns.
void COrvoZIPListView::Reload() {
    model_.DropBlock();
    reloadPending_ = true;
    Refresh();
    std::weak_ptr<WindowToken> token = token_;
    CallAfter([this, token] {
        if (token.expired() || !reloadPending_) return;
        reloadPending_ = false;
        ListingContext listing;
        // The kind is detected afresh instead of reused, since the file at this path may have been
        // replaced.
        if (ListArchive(listing, archive_, kArchiveDetect)) LoadListing(listing, archive_, display_);
        // A failed re-list keeps the rows without a block: they show and open nothing.
        Refresh();
    });
}

// Builds the menu anew from kMenuItems at each request, so the enabled and checked states match
// the moment it opens.
void COrvoZIPListView::OnContextMenu(wxContextMenuEvent& e) {
    wxMenu menu;
    wxMenu* types = nullptr;
    for (const MenuItem& item : kMenuItems) {
        if (item.command) {
            if (item.check)
                menu.AppendCheckItem(MenuId(item.command), item.text);
            else
                menu.Append(MenuId(item.command), item.text);
        } else if (item.text) {
            // Without a builder the submenu is left out entirely instead of being shown empty.
            if (!context_.buildFileTypeMenu) continue;
            // The submenu belongs to the menu once appended and goes with it at the end of the
            // function; types is kept just to set its items' states below.
            types = new wxMenu;
            context_.buildFileTypeMenu(types);
            menu.AppendSubMenu(types, item.text);
        } else {
            menu.AppendSeparator();
        }
    }
    // Both are needed: after a failed Reload rows can still be selected with no block behind them.
    // Open As Hex is left enabled, because without a selection it shows the archive file itself.
    const bool any = !SelectedRows().empty() && model_.HasBlock();
    menu.Enable(MenuId(kCmdOpenAsDefault), any);
    for (int id : {kCmdOpenAsText, kCmdOpenAsHtml, kCmdOpenAsResource, kCmdOpenMediaPlayer, kCmdOpenUsingWebView})
        menu.Enable(MenuId(id), any);
    if (types) {
        // The file-type popups are enabled with a selected entry.
        for (wxMenuItem* group : types->GetMenuItems())
            if (wxMenu* sub = group->GetSubMenu())
                for (wxMenuItem* item : sub->GetMenuItems()) item->Enable(any);
    }
    menu.Enable(MenuId(kCmdExtract), !unzipDialog_ && model_.HasBlock());
    // Matches the two ways MailSelected can send: the context's own hook, or xdg-email when there
    // is none.
    menu.Enable(MenuId(kCmdMailEntries), any && (context_.mailFiles || MailAvailable()));
    menu.Check(MenuId(kCmdToggleClickOpen), context_.options && context_.options->noZipPreview == 0);
    wxWindow* shown = ShownWindow();
    wxPoint at = e.GetPosition();
    at = at == wxDefaultPosition ? wxPoint(5, 5) : shown->ScreenToClient(at);  // the menu key: the corner
    // The menu opens on the visible window, and both list and grid send its commands to OnMenu.
    shown->PopupMenu(&menu, at);
}

// Typed opens are sorted out first, then commands the view does not answer are skipped so that a
// window further up can take them.
void COrvoZIPListView::OnMenu(wxCommandEvent& e) {
    const int command = app::ProgramCommandIds().CommandOf(e.GetId());
    if (const std::optional<uint32_t> type = OpenTypeOfCommand(command)) {
        // The file-type range and the open kinds of the table.
        OpenSelected(*type);
        return;
    }
    if (std::find(std::begin(kCommands), std::end(kCommands), command) == std::end(kCommands)) {
        e.Skip();
        return;
    }
    switch (command) {
    case kCmdOpenEntry: OpenWithDesktop(); break;
    case kCmdOpenAsHex:
        if (!SelectedRows().empty())
            OpenSelected(502, true);
        else if (context_.openInViewer)  // nothing selected: the archive file itself
            context_.openInViewer(archive_, display_, {}, 6, true);
        break;
    case kCmdExtract: Extract(); break;
    case kCmdMailEntries: MailSelected(); break;
    case kCmdReload: Reload(); break;
    case kCmdPrint: PrintArchiveList(*this, false); break;
    case kCmdPrintDirect: PrintArchiveList(*this, false, false); break;
    case kCmdPrintPreview: PrintArchiveList(*this, true); break;
    case kCmdToggleClickOpen:
        if (context_.options) {
            // Saved to the profile at once, unlike the view mode, which is written when the view
            // closes.
            context_.options->noZipPreview = context_.options->noZipPreview ? 0 : 1;
            if (context_.profile)
                context_.profile->WriteInt("Default", "no zip preview", context_.options->noZipPreview);
        }
        break;
    default: e.Skip(); break;
    }
}

// Copies a split archive off removable media so that its volumes lie side by side. True means go
// on with `archive`, which is changed only after a complete copy; false means that the copying did
// not finish and the archive should not be opened.
bool GatherSpannedSetFromMedia(wxWindow* parent, fs::path& archive) {
    const uint32_t count = SpannedVolumeCount(archive);
    if (count < 2) return true;
    std::error_code ec;
    const auto names = SplitVolumeNames(archive, count);
    // With every volume already in reach there is nothing to gather, and the set is read where it
    // lies.
    if (std::all_of(names.begin(), names.end(), [&](const fs::path& v) { return fs::is_regular_file(v, ec); }))
        return true;
    if (!plat::GetDriveTypes().RemovableMediumOf(archive.parent_path()))
        return true;  // the engine says what is missing
    // The copies go into a folder of a fresh name in the private temporary folder.
    const fs::path folder = MakeTempFile("set-");
    // MakeTempFile leaves a file of that name, which has to go before a folder can take its place.
    // If either step fails, the set is read from where it is.
    if (folder.empty() || !fs::remove(folder, ec)) return true;
    // Asks for the disk by its number; an answer other than OK returns false. Cancel is the
    // default button.
    auto askForDisk = [parent](uint32_t disk, uint32_t) {
        const orv::Question q =
            orv::Question::Confirm(orv::NoticeKind::Question, ResourceTextWith(602, {std::to_string(disk)}),
                                   orv::NoticeButtons::OkCancel, orv::NoticeAnswer::Cancel, LoadResourceText(57344));
        return orv::WxNotifier::RunDialog(q, parent).button == orv::NoticeAnswer::Ok;
    };
    std::string detail;
    const fs::path copied = CopyVolumesFromMedia(archive, folder, askForDisk, detail);
    // A message appears only when there is a reason to give. Either way the volumes copied so far
    // are removed.
    if (copied.empty()) {
        if (!detail.empty())
            wxMessageBox(orv::gui::ToolkitText(detail), orv::gui::ToolkitText(LoadResourceText(57344)),
                         wxOK | wxICON_ERROR, parent);
        RemoveTreeNoFollow(folder);
        return false;
    }
    archive = copied;
    return true;
}

// Puts list and grid as siblings into one panel. Returns null when the listing cannot be loaded;
// destroying the panel then takes its child windows along.
std::unique_ptr<ArchiveContentsView> MakeArchiveContentsView(wxWindow* parent, const ArchiveGuiContext& context,
                                                             ListingContext& listing, const fs::path& archive,
                                                             const std::string& display) {
    auto* panel = new wxPanel(parent, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxBORDER_NONE | wxTAB_TRAVERSAL);
    auto* list = new COrvoZIPListView(panel, context);
    if (!list->LoadListing(listing, archive, display)) {
        panel->Destroy();
        return nullptr;
    }
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(list, 1, wxEXPAND);
    // Both share the panel through the sizer, which gives no room to a hidden window, so the grid
    // fills it when there is one.
    if (list->Grid()) sizer->Add(list->Grid(), 1, wxEXPAND);
    panel->SetSizer(sizer);
    // Commands the frame offers its view (Reload, Extract, Print) reach the list.
    panel->Bind(wxEVT_MENU, [list](wxCommandEvent& e) {
        // ProcessEventLocally does not pass the event up to parents. With ProcessEvent, a command
        // the list skips would come back to this panel and go round without end. What the list
        // does not handle goes on to the panel's parents.
        if (e.GetEventObject() == list || !list->GetEventHandler()->ProcessEventLocally(e)) e.Skip();
    });
    // The panel has nothing to do with focus itself; the window is looked up at each event, so the
    // visible one of the two gets it.
    panel->Bind(wxEVT_SET_FOCUS, [list](wxFocusEvent&) { list->ShownWindow()->SetFocus(); });
    return std::make_unique<ArchiveContentsView>(list, panel);
}

}  // namespace orv::archives::gui
