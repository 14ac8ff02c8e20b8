#include "filelist/gui/FileListView.h"
#include "filelist/gui/ShellActions.h"

#include <gio/gio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <utility>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/settings.h>
#include <wx/time.h>
#include <wx/sizer.h>

#include "common/ResourceText.h"
#include "common/ShellItemsSpecial.h"
#include "filelist/FileListText.h"
#include "filelist/FolderProblems.h"
#include "filelist/ListSelection.h"
#include "filelist/PictureThumbnails.h"
#include "platform/shell/ContentTypes.h"
#include "platform/shell/DefaultApp.h"
#include "platform/shell/FileOperations.h"
#include "filelist/gui/FileGridCtrl.h"
#include "platform/profile/Profile.h"
#include "platform/shell/ShellNamespace.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

using plat::shell::ShellId;

namespace {

// Column texts and alignment, by column.
constexpr unsigned kColumnText[kListColumnCount] = {136, 90, 71, 88, 89, 669, 58079, 83};
constexpr bool kColumnRight[kListColumnCount] = {false, false, false, true, false, true, false, false};

}  // namespace

bool ReadShowHiddenFiles() {
    // The schema may be missing (a bare system): g_settings_new would abort, so look it up first.
    GSettingsSchemaSource* source = g_settings_schema_source_get_default();
    if (!source) return true;
    GSettingsSchema* schema = g_settings_schema_source_lookup(source, "org.gtk.Settings.FileChooser", TRUE);
    if (!schema) return true;
    bool show = true;
    if (g_settings_schema_has_key(schema, "show-hidden")) {
        GSettings* settings = g_settings_new_full(schema, nullptr, nullptr);
        show = g_settings_get_boolean(settings, "show-hidden") != FALSE;
        g_object_unref(settings);
    }
    g_settings_schema_unref(schema);
    return show;
}

// ---- details view ----

CDetailsListCtrl::CDetailsListCtrl(CFileListView* owner)
    : wxListCtrl(owner, wxID_ANY, wxDefaultPosition, wxDefaultSize, wxLC_REPORT | wxLC_VIRTUAL | wxBORDER_NONE),
      owner_(owner) {
    // The rows are drawn, and the mouse is seen, by the list's inner row window.
    // It is the child made first (the column header follows it in report view).
    if (!GetChildren().empty()) {
        rowWindow_ = GetChildren().front();
        rowWindow_->Bind(wxEVT_MOTION, &CDetailsListCtrl::OnMotion, this);
        // The tool tip goes with the mouse and with the focus (a dialog over the list).
        rowWindow_->Bind(wxEVT_LEAVE_WINDOW, [this](wxMouseEvent& e) {
            ForgetTip();
            e.Skip();
        });
        rowWindow_->Bind(wxEVT_KILL_FOCUS, [this](wxFocusEvent& e) {
            ForgetTip();
            e.Skip();
        });
    }
}

void CDetailsListCtrl::ForgetTip() {
    tipRow_ = -1;
    tipColumn_ = -1;
    if (rowWindow_) rowWindow_->UnsetToolTip();
}

bool CDetailsListCtrl::HitTestCell(const wxPoint& client, long& row, int& column) const {
    int flags = 0;
    long sub = -1;
    row = HitTest(client, flags, &sub);
    if (row < 0 || static_cast<size_t>(row) >= owner_->RowCount()) return false;
    // The column whose span holds x, walking the columns in their shown order.
    const int unscrolledX = CalcUnscrolledPosition(client).x;
    int x = 0;
    const int count = GetColumnCount();
    for (int i = 0; i < count; ++i) {
        const int c = GetColumnIndexFromOrder(i);
        const int w = GetColumnWidth(c);
        if (w > 0 && unscrolledX >= x && unscrolledX < x + w) {
            column = c;
            return true;
        }
        x += std::max(w, 0);
    }
    return false;
}

wxString CDetailsListCtrl::CellTipAt(const wxPoint& client) const {
    long row = -1;
    int column = -1;
    if (!HitTestCell(client, row, column)) return {};
    return OnGetItemText(row, column);
}

void CDetailsListCtrl::OnMotion(wxMouseEvent& e) {
    e.Skip();
    long row = -1;
    int column = -1;
    if (!HitTestCell(e.GetPosition(), row, column)) row = -1, column = -1;
    if (row == tipRow_ && column == tipColumn_) return;
    tipRow_ = row;
    tipColumn_ = column;
    if (!rowWindow_) return;
    if (row < 0)
        rowWindow_->UnsetToolTip();
    else
        rowWindow_->SetToolTip(OnGetItemText(row, column));
}

wxString CDetailsListCtrl::OnGetItemText(long item, long column) const {
    if (item < 0 || static_cast<size_t>(item) >= owner_->RowCount()) return {};
    // A hidden column (width 0) is still drawn a pixel wide by the toolkit's list: give it no text.
    if (GetColumnWidth(column) <= 0) return {};
    // The in-place edit box takes its start text from here: the name the toolkit gives back as the
    // same bytes.
    if (item == owner_->LabelEditRow() && column == kColName)
        return orv::gui::ToolkitFileName(owner_->RowName(static_cast<size_t>(item)));
    return orv::gui::ShownText(owner_->RowText(static_cast<size_t>(item), static_cast<int>(column)));
}

wxItemAttr* CDetailsListCtrl::OnGetItemAttr(long item) const {
    if (item < 0 || item != owner_->DropHighlightRow()) return nullptr;
    dropAttr_.SetBackgroundColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHT));
    dropAttr_.SetTextColour(wxSystemSettings::GetColour(wxSYS_COLOUR_HIGHLIGHTTEXT));
    return &dropAttr_;
}

int CDetailsListCtrl::OnGetItemImage(long item) const {
    if (item < 0 || static_cast<size_t>(item) >= owner_->RowCount()) return -1;
    return owner_->RowIcon(static_cast<size_t>(item));
}

// ---- the view ----

CFileListView::CFileListView(wxWindow* parent, ListPaneState& state, plat::Profile& profile,
                             const plat::shell::ShellNamespace& ns)
    : wxPanel(parent, wxID_ANY),
      state_(state),
      profile_(profile),
      ns_(ns),
      smallImages_(16, 16, true, 1),
      sink_(this),
      fill_(sink_, &ns) {
    RegisterPictureProbes();  // the search filter's picture-size test reads headers through them

    GridRowSource source;
    source.count = [this] { return rows_.size(); };
    source.name = [this](size_t r) { return RowText(r, kColName); };
    source.iconIndex = [this](size_t r) { return RowIcon(r); };
    source.look = [this](size_t r) { return LookOf(r); };
    grid_ = new CFileGridCtrl(this, std::move(source), icons_);
    grid_->onActivate = [this](size_t r) { OpenItem(r); };

    // The details list is made when it is first asked for (Details()): most lists never show it.
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(grid_, 1, wxEXPAND);
    SetSizer(sizer);

    Bind(EVT_FILELIST_ROWS, &CFileListView::OnFillRows, this);
    // The watch posts into the sink from its own thread; the window takes the changes.
    watch_ = std::make_unique<CFolderChangeWatch>([this](FolderChangeSet&& c) { sink_.FolderChanged(std::move(c)); });

    SetUpInput();
    ApplyColumnLayout();
    SetViewMode(state_.ViewMode());
}

CDetailsListCtrl* CFileListView::Details() {
    if (details_) return details_;
    details_ = new CDetailsListCtrl(this);
    details_->Hide();
    details_->SetImageList(&smallImages_, wxIMAGE_LIST_SMALL);
    for (int c = 0; c < kListColumnCount; ++c)
        details_->AppendColumn(orv::gui::ToolkitText(LoadResourceText(kColumnText[c])),
                               kColumnRight[c] ? wxLIST_FORMAT_RIGHT : wxLIST_FORMAT_LEFT, 0);
    GetSizer()->Insert(0, details_, 1, wxEXPAND);

    details_->Bind(wxEVT_LIST_ITEM_ACTIVATED, [this](wxListEvent& e) {
        if (e.GetIndex() >= 0) OpenItem(static_cast<size_t>(e.GetIndex()));
    });
    details_->Bind(wxEVT_LIST_COL_CLICK, [this](wxListEvent& e) { ClickColumn(e.GetColumn()); });
    details_->Bind(wxEVT_LIST_COL_BEGIN_DRAG, [](wxListEvent& e) {
        // The Folder and Free Space columns are not resized by hand in a folder list.
        if (e.GetColumn() == kColFreeSpace || e.GetColumn() == kColFolder) e.Veto();
    });
    details_->Bind(wxEVT_LIST_COL_RIGHT_CLICK, [this](wxListEvent&) { ShowColumnMenu(); });
    details_->Bind(wxEVT_LIST_COL_END_DRAG, [this](wxListEvent& e) {
        e.Skip();
        CallAfter([this] { SaveColumnLayout(); });
    });
    WireDetailsInput();
    WireDetailsMenus();
    ApplyColumnLayout();
    return details_;
}

CFileListView::~CFileListView() {
    // Nothing here waits for this thread: running jobs are told to give up, the watch's thread
    // is joined, then the runs and the pool end before the rows and the window go. Records still
    // queued are dropped with the sink.
    keepGoing_->store(false);
    showWxTimer_.Stop();
    jobs_->Close();  // cancels running operations and joins their threads
    watch_.reset();
    fill_.Close();
    SaveColumnLayout();
    // The child views read the rows, the icons and the image list kept here: they go first.
    DestroyChildren();
}

std::string CFileListView::CurrentFolderText() const {
    std::string path = ns_.PathOf(current_);
    if (!path.empty()) return path;
    return ns_.DisplayNameOf(current_, plat::shell::NameKind::kNormal).value_or(std::string());
}

std::string CFileListView::FolderPathsText() const { return FolderSourcesEntry(folderSources_); }

bool CFileListView::ShowFolder(const std::string& pathOrUri) {
    auto id = ns_.Parse(pathOrUri);
    // Only a folder is shown: a file or a missing path leaves the list as it is.
    if (!id || !ns_.Bind(*id)) return false;
    ShowFolder(*id);
    return true;
}

void CFileListView::ShowFolder(const ShellId& absolute) {
    SwitchListKind(false);
    current_ = absolute;
    haveFolder_ = true;
    state_.SetCurrentFolder(CurrentFolderText());
    // The history keeps what opens the folder again: its path, or its parse name (a URI).
    std::string entry = ns_.PathOf(current_);
    if (entry.empty()) entry = ns_.DisplayNameOf(current_, plat::shell::NameKind::kForParsing).value_or(std::string());
    state_.RecordVisit(entry);
    state_.AddAddress(state_.CurrentFolder(), entry);
    folderSources_.assign(1, entry);
    StartFill();
    if (onFolderShown) onFolderShown(ns_.PathOf(current_));
}

FillRequest CFileListView::MakeRequest() const {
    FillRequest request;
    request.absolute = current_;
    request.title = state_.CurrentFolder();
    request.typeFilter = state_.TypeFilter();
    request.namespaceFolder = ns_.PathOf(current_).empty();
    request.showHidden = ReadShowHiddenFiles();
    request.wantDetails = state_.ViewMode() == kViewDetails;
    request.sort = state_.Sort();
    return request;
}

void CFileListView::StartFill() {
    FillRequest request = MakeRequest();
    // Jobs of the previous rows give up; the watch aims at the folder before it is read, so a
    // change made while the fill runs is seen (and refreshed after it).
    keepGoing_->store(false);
    keepGoing_ = std::make_shared<std::atomic<bool>>(true);
    const std::string path = ns_.PathOf(current_);
    if (std::filesystem::path(rememberedNewFolder_).parent_path() != std::filesystem::path(path))
        rememberedNewFolder_.clear();
    watch_->SetFolders(path.empty() ? std::vector<std::filesystem::path>{}
                                    : std::vector<std::filesystem::path>{std::filesystem::path(path)});
    pendingChange_ = {};
    refreshRunning_ = false;
    totalsComplete_ = false;
    request_ = request;
    selectOnceRead_.clear();
    // The list empties at once: rows of the previous folder never mix with the new ones. The
    // rows themselves are freed on the fill thread after the new rows are out.
    std::shared_ptr<void> previous;
    if (!rows_.empty()) previous = std::make_shared<std::vector<std::unique_ptr<FileListItem>>>(std::move(rows_));
    rows_.clear();
    ClearRows();
    grid_->Select(-1);  // also while the details view shows: the grid keeps its own marks
    totals_ = {};
    detailsCollected_ = request.wantDetails || request.sort.NeedsData();
    filling_ = true;
    folderProblem_.clear();
    expected_ = 0;
    wanted_ = fill_.StartFolderFill(std::move(request), std::move(previous));
    RowsChanged();
    if (onChanged) onChanged();
}

void CFileListView::OnFillRows(wxThreadEvent&) { DrainFillQueue(); }

bool CFileListView::StopFill() {
    if (!filling_) return false;
    DrainFillQueue();  // the rows already made are shown
    if (!filling_) return false;
    fill_.Stop();
    ++wanted_;  // what the stopped run still sends is dropped
    filling_ = false;
    RowsChanged();
    if (onChanged) onChanged();
    return true;
}

void CFileListView::DrainFillQueue() {
    bool changed = false, ended = false;
    for (RowQueueRecord& r : sink_.Take()) {
        switch (r.kind) {
        case RowQueueRecord::kImage: OnImageReady(r.image); continue;
        case RowQueueRecord::kTotals: OnTotalsReady(r.totalsRows); continue;
        case RowQueueRecord::kChange: OnFolderChanged(std::move(r.change)); continue;
        case RowQueueRecord::kRefresh: OnRefreshDone(r); continue;
        default: break;
        }
        if (r.generation != wanted_) continue;  // an older run: its rows are freed here
        switch (r.kind) {
        case RowQueueRecord::kCount:
            rows_.reserve(r.count);
            byHandle_.reserve(r.count);
            expected_ = r.count;
            changed = true;
            break;
        case RowQueueRecord::kRows: {
            const size_t first = rows_.size();
            for (auto& row : r.rows) {
                byHandle_[row->handle] = row.get();
                rows_.push_back(std::move(row));
            }
            ApplyMarks(first);  // marked rows come back marked
            changed = true;
            break;
        }
        case RowQueueRecord::kEnd:
            filling_ = false;
            totals_ = r.totals;
            ended = true;
            if (rows_.empty() || r.outcome != FillOutcome::kFinished)
                folderProblem_ = FolderReadProblem(ShownFolderPath());
            break;
        default: break;
        }
    }
    if (changed) RowsChanged();
    if ((changed || ended) && onChanged) onChanged();
    if (ended) {
        if (onTotals) onTotals();
        AfterRun();
        if (!selectOnceRead_.empty()) SelectListItem(int(SelectStep::kPath), std::exchange(selectOnceRead_, {}));
    }
}

void CFileListView::SelectFileOnceRead(const std::string& path) {
    if (filling_)
        selectOnceRead_ = path;
    else
        SelectListItem(int(SelectStep::kPath), path);
}

void CFileListView::AfterRun() {
    if (!totalsComplete_) PostTotalsJob();
    if (!pendingChange_.Empty() && haveFolder_ && !filling_ && !refreshRunning_) StartRefreshRun();
}

void CFileListView::IndexRows() {
    byHandle_.clear();
    byHandle_.reserve(rows_.size());
    for (auto& row : rows_) byHandle_[row->handle] = row.get();
}

std::filesystem::path CFileListView::RowPath(const FileListItem& item) const {
    const std::string folder = item.folder ? item.folder->Path() : std::string();
    if (folder.empty()) return {};
    return std::filesystem::path(folder) / std::string(item.Name());
}

void CFileListView::RefreshRows(FolderChangeSet change) {
    if (searchRows_) {
        DropMissingSearchRows();
        return;
    }
    if (!haveFolder_) return;
    pendingChange_.Merge(std::move(change));
    if (!filling_ && !refreshRunning_) StartRefreshRun();
}

void CFileListView::OnFolderChanged(FolderChangeSet&& change) {
    if (!refreshOnChange_) {
        refreshOnChange_ = true;
        return;
    }
    RefreshRows(std::move(change));
}

void CFileListView::StartRefreshRun() {
    RefreshRequest request;
    request.list = request_;
    request.list.folder = nullptr;  // bound again: a folder deleted meanwhile is noticed
    request.shown.reserve(rows_.size());
    for (const auto& row : rows_) request.shown.push_back({row->handle, RowIdentity(*row)});
    request.changed = std::exchange(pendingChange_, {});
    refreshRunning_ = true;
    refreshGeneration_ = fill_.StartRefresh(std::move(request));
}

void CFileListView::OnRefreshDone(RowQueueRecord& record) {
    // A fill started after the refresh made its result stale.
    if (record.generation != refreshGeneration_ || record.generation < wanted_) return;
    refreshRunning_ = false;
    const long focusedRow = SelectedRow();
    const uint64_t focused =
        focusedRow >= 0 && size_t(focusedRow) < rows_.size() ? rows_[size_t(focusedRow)]->handle : 0;
    for (uint64_t h : record.refresh.removed) {
        pictures_.erase(h);
        boxed_.erase(h);
    }
    const RefreshApplied applied = ApplyRefresh(rows_, std::move(record.refresh), state_.Sort(), true);
    for (uint64_t h : applied.newPictures) {
        pictures_.erase(h);
        boxed_.erase(h);
    }
    IndexRows();
    ApplyMarks(0);
    typeTexts_.assign(rows_.size(), std::string());
    totals_ = SumRowTotals(rows_);
    long newFocus = -1;
    for (size_t i = 0; focused && i < rows_.size(); ++i)
        if (rows_[i]->handle == focused) newFocus = long(i);
    if (DetailsShown()) {
        details_->SetItemCount(long(rows_.size()));
        for (long i = details_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
             i = details_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            details_->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        if (newFocus >= 0)
            details_->SetItemState(newFocus, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
    }
    grid_->RowsChanged();
    grid_->Select(newFocus);
    RowsChanged();
    if (onChanged) onChanged();
    if (onTotals) onTotals();
    if (applied.added > 0) totalsComplete_ = false;
    AfterRun();
    // A folder just made by New Folder: its row is selected and its name edited in place.
    if (applied.added > 0 && !rememberedNewFolder_.empty()) {
        const long row = FindItemByPath(rememberedNewFolder_);
        if (row >= 0) {
            rememberedNewFolder_.clear();
            SetFocus();
            SetSelectedRows({size_t(row)}, row);
            BeginRename();
        }
    }
}

void CFileListView::RememberNewFolder(const std::string& path) { rememberedNewFolder_ = path; }

void CFileListView::QueueItemImage(FileListItem& item) {
    if (item.thumbnailRequested) return;
    item.thumbnailRequested = true;
    ItemImageRequest request;
    request.handle = item.handle;
    request.path = RowPath(item);
    request.name = std::string(item.Name());
    request.isFolder = item.IsFolder();
    request.thumbnail = state_.ViewMode() == kViewThumbnails;
    fill_.Pool().PostJob(std::make_unique<FileListImageJob>(std::move(request), keepGoing_, sink_));
}

void CFileListView::OnImageReady(ItemImageResult& result) {
    const auto it = byHandle_.find(result.handle);
    if (it == byHandle_.end()) return;  // the row went meanwhile
    FileListItem& item = *it->second;
    if (result.thumbnail && result.thumbnail->width > 0) {
        item.thumbnail = std::move(result.thumbnail);
        item.thumbWidth = uint32_t(result.thumbSize.width);
        item.thumbHeight = uint32_t(result.thumbSize.height);
        KeepPicture(item);
    } else if (!result.iconName.empty()) {
        // An icon cell: only the thumbnail is 32 x 32; the item's picture size stays unknown.
        item.largeIcon = plat::shell::SystemIconIndexes().IndexOf(result.iconName);
        item.thumbWidth = item.thumbHeight = 32;
    }
    if (result.pictureSizeRead) {
        item.pictureWidth = uint32_t(result.pictureSize.width);
        item.pictureHeight = uint32_t(result.pictureSize.height);
        item.pictureSizeRead = true;
    }
    if (grid_->IsShown())
        grid_->Refresh();
    else if (ShowsImageSize())
        details_->Refresh();
}

// The item's thumbnail as a bitmap for the cells (made here, on the UI thread).
void CFileListView::KeepPicture(FileListItem& item) {
    if (!item.thumbnail || item.thumbnail->width == 0) return;
    const RgbaImage& rgba = *item.thumbnail;
    wxImage img(int(rgba.width), int(rgba.height), false);
    unsigned char* rgb = img.GetData();
    for (size_t i = 0, n = size_t(rgba.width) * rgba.height; i < n; ++i) {
        rgb[3 * i] = rgba.pixels[4 * i];
        rgb[3 * i + 1] = rgba.pixels[4 * i + 1];
        rgb[3 * i + 2] = rgba.pixels[4 * i + 2];
    }
    pictures_[item.handle] = wxBitmap(img);
    boxed_.erase(item.handle);
}

void CFileListView::ClearRows() {
    rows_.clear();
    byHandle_.clear();
    pictures_.clear();
    boxed_.clear();
    typeTexts_.clear();
}

// Folder rows and search rows keep their column layouts apart (search rows show the Folder
// column by default).
void CFileListView::SwitchListKind(bool searchRows) {
    if (searchRows == searchRows_) return;
    if (DetailsShown()) SaveColumnLayout();
    searchRows_ = searchRows;
    ApplyColumnLayout();
}

void CFileListView::BeginSearchRows() {
    keepGoing_->store(false);
    keepGoing_ = std::make_shared<std::atomic<bool>>(true);
    watch_->SetFolders({});
    ++wanted_;  // rows of a fill still running are dropped when they come
    SwitchListKind(true);
    haveFolder_ = false;
    folderSources_.clear();
    pendingChange_ = {};
    refreshRunning_ = false;
    filling_ = false;
    totalsComplete_ = false;
    ClearRows();
    grid_->Select(-1);
    totals_ = {};
    RowsChanged();
    if (onChanged) onChanged();
}

void CFileListView::AppendSearchRows(std::vector<std::unique_ptr<FileListItem>> rows) {
    if (!searchRows_ || rows.empty()) return;
    const size_t first = rows_.size();
    for (auto& row : rows) {
        row->handle = nextSearchHandle_++;
        byHandle_[row->handle] = row.get();
        // Rows kept from earlier results bring their thumbnails along.
        if (row->thumbnail) KeepPicture(*row);
        // The totals grow by the batch: summing every row shown so far at each batch made a
        // search of a million results quadratic.
        AddRowTotals(totals_, *row);
        rows_.push_back(std::move(row));
    }
    ApplyMarks(first);
    RowsChanged();
    if (onChanged) onChanged();
}

void CFileListView::EndSearchRows() {
    if (!searchRows_) return;
    // Once at the end: rows taken away meanwhile (a delete from the results) are counted out.
    totals_ = SumRowTotals(rows_);
    totalsComplete_ = false;
    PostTotalsJob();
    if (onChanged) onChanged();
    if (onTotals) onTotals();
}

void CFileListView::DropMissingSearchRows() {
    std::vector<std::string> gone;
    std::vector<std::unique_ptr<FileListItem>> kept;
    kept.reserve(rows_.size());
    for (auto& row : rows_) {
        const std::filesystem::path path = RowPath(*row);
        struct stat st;
        if (!path.empty() && ::lstat(path.c_str(), &st) != 0) {
            gone.push_back(path.string());
            byHandle_.erase(row->handle);
            pictures_.erase(row->handle);
            boxed_.erase(row->handle);
            continue;
        }
        kept.push_back(std::move(row));
    }
    if (gone.empty()) return;
    rows_ = std::move(kept);
    typeTexts_.clear();
    grid_->Select(-1);
    totals_ = SumRowTotals(rows_);
    RowsChanged();
    if (onChanged) onChanged();
    if (onTotals) onTotals();
    if (onSearchRowsDropped) onSearchRowsDropped(gone);
}

void CFileListView::PostTotalsJob() {
    const bool pictures = ShowsImageSize();
    std::vector<TotalsRequestRow> request;
    for (const auto& row : rows_) {
        const bool needDetails = !row->details.detailsRead;
        const bool needPicture = pictures && !row->pictureSizeRead && !row->IsFolder();
        if (!needDetails && !needPicture) continue;
        TotalsRequestRow r;
        r.handle = row->handle;
        r.ref = row->Ref();
        r.needDetails = needDetails;
        r.needPictureSize = needPicture;
        if (needPicture) r.path = RowPath(*row);
        request.push_back(std::move(r));
    }
    totalsComplete_ = true;
    if (request.empty()) return;
    fill_.Pool().PostJob(std::make_unique<FileListTotalsJob>(std::move(request), keepGoing_, sink_));
}

void CFileListView::OnTotalsReady(std::vector<TotalsResultRow>& rows) {
    for (TotalsResultRow& r : rows) {
        const auto it = byHandle_.find(r.handle);
        if (it == byHandle_.end()) continue;
        FileListItem& item = *it->second;
        if (r.details.detailsRead && !item.details.detailsRead) item.details = r.details;
        if (r.pictureSizeRead && !item.pictureSizeRead) {
            item.pictureWidth = uint32_t(r.pictureSize.width);
            item.pictureHeight = uint32_t(r.pictureSize.height);
            item.pictureSizeRead = true;
        }
    }
    totals_ = SumRowTotals(rows_);
    if (DetailsShown()) details_->Refresh();
    if (onTotals) onTotals();
}

bool CFileListView::ShowsImageSize() const { return DetailsShown() && details_->GetColumnWidth(kColImageSize) > 0; }

TotalsPaneTexts CFileListView::TotalsTexts() const {
    uint64_t freeBytes = 0;
    std::optional<uint64_t> free;
    if (haveFolder_ && GetDriveFreeSpaceByPidl(ns_, current_, freeBytes)) free = freeBytes;
    return MakeTotalsPaneTexts(MakeTotalsStatus(totals_, free));
}

GridCellLook CFileListView::LookOf(size_t row) {
    GridCellLook look;
    if (row >= rows_.size()) return look;
    FileListItem& item = *rows_[row];
    look.marked = item.marked;
    look.link = (item.shellAttributes & plat::shell::kAttrLink) != 0;
    look.hidden = !item.Name().empty() && item.Name().front() == '.';
    if (item.unreadable < 0) {
        const std::filesystem::path path = RowPath(item);
        item.unreadable = !path.empty() && ::access(path.c_str(), R_OK) != 0 ? 1 : 0;
    }
    look.unreadable = item.unreadable == 1;
    if (state_.ViewMode() != kViewThumbnails) return look;
    // Only drawn rows ask for their picture, each once.
    if (!item.thumbnailRequested) QueueItemImage(item);
    look.largeIcon = item.largeIcon;
    const auto pic = pictures_.find(item.handle);
    if (pic == pictures_.end()) return look;
    const int box = state_.ThumbnailBox();
    auto& boxed = boxed_[item.handle];
    if (boxed.first != box || !boxed.second.IsOk()) {
        // Scaled once per box size with a good filter; drawing then only copies.
        const CellPlacement p = PlaceInThumbnailCell(0, 0, box, box, pic->second.GetWidth(), pic->second.GetHeight());
        if (p.scaled) {
            wxImage img = pic->second.ConvertToImage();
            img.Rescale(p.width, p.height, wxIMAGE_QUALITY_HIGH);
            boxed = {box, wxBitmap(img)};
        } else {
            boxed = {box, pic->second};
        }
    }
    look.picture = &boxed.second;
    return look;
}

void CFileListView::RowsChanged() {
    typeTexts_.resize(rows_.size());
    if (details_) details_->ForgetTip();  // the row it named may be gone
    if (DetailsShown()) {
        details_->SetItemCount(static_cast<long>(rows_.size()));
        details_->Refresh();
    } else {
        grid_->RowsChanged();
    }
}

std::string CFileListView::RowName(size_t row) const {
    return row < rows_.size() ? std::string(rows_[row]->Name()) : std::string();
}

std::string CFileListView::RowText(size_t row, int column) const {
    if (row >= rows_.size()) return {};
    auto* self = const_cast<CFileListView*>(this);
    if (column == kColType) {
        // The type description is looked up once per row.
        if (self->typeTexts_.size() < rows_.size()) self->typeTexts_.resize(rows_.size());
        std::string& t = self->typeTexts_[row];
        if (t.empty()) t = GetItemText(*self->rows_[row], column);
        return t;
    }
    if (column == kColFolder) {
        // Search rows come from many folders: each shows its own.
        if (searchRows_) {
            const FileListItem& item = *rows_[row];
            return GetItemText(*self->rows_[row], column, item.folder ? item.folder->Path() : std::string());
        }
        return GetItemText(*self->rows_[row], column, state_.CurrentFolder());
    }
    return GetItemText(*self->rows_[row], column);
}

int CFileListView::RowIcon(size_t row) const {
    if (row >= rows_.size()) return -1;
    const int index = GetItemIconIndex(*rows_[row]);
    auto* self = const_cast<CFileListView*>(this);
    self->icons_.Extend(self->smallImages_, index, 16);
    return index;
}

void CFileListView::SetViewMode(int mode) {
    if (state_.ViewMode() == kViewDetails && mode != kViewDetails) SaveColumnLayout();
    state_.SetViewMode(mode);
    const bool details = state_.ViewMode() == kViewDetails;
    Freeze();
    if (details)
        Details()->Show();
    else if (details_)
        details_->Hide();
    grid_->Show(!details);
    if (details) {
        ApplyColumnLayout();
        details_->SetItemCount(static_cast<long>(rows_.size()));
        if (ShowsImageSize() && haveFolder_ && !filling_) PostTotalsJob();
    } else {
        grid_->SetMode(state_.ViewMode(), state_.ThumbnailBox());
        grid_->RowsChanged();
    }
    Layout();
    Thaw();
    if (details) details_->Refresh();
}

void CFileListView::SetThumbnailBox(int side) {
    if (state_.ViewMode() == kViewThumbnails) grid_->SetMode(kViewThumbnails, side);
}

void CFileListView::ApplyColumnLayout() {
    if (!details_) return;  // the details list takes the layout when it is made
    const ListColumnLayout layout = LoadColumnLayout(profile_, ShownListKind(), state_.PaneIndex());
    for (int c = 0; c < kListColumnCount; ++c) details_->SetColumnWidth(c, layout.widths[static_cast<size_t>(c)]);
    ShowSortArrow();
}

void CFileListView::SaveColumnLayout() {
    if (!details_) return;  // never made: the stored layout is as it was
    ListColumnLayout layout = LoadColumnLayout(profile_, ShownListKind(), state_.PaneIndex());
    for (int c = 0; c < kListColumnCount; ++c) layout.widths[static_cast<size_t>(c)] = details_->GetColumnWidth(c);
    // The toolkit's report list cannot reorder columns here: the stored order is kept as it is.
    ::orv::SaveColumnLayout(profile_, ShownListKind(), state_.PaneIndex(), layout);
}

void CFileListView::ToggleColumn(int column) {
    if (column < 0 || column >= kListColumnCount) return;
    CDetailsListCtrl* list = Details();
    Freeze();
    list->SetColumnWidth(column, list->GetColumnWidth(column) <= 0 ? 100 : 0);
    Thaw();
    SaveColumnLayout();
    list->Refresh();
    // A shown Image Size column has its picture sizes read.
    if (column == kColImageSize && ShowsImageSize() && !filling_) PostTotalsJob();
}

void CFileListView::ShowColumnMenu() {
    // The header's menu: every column with a check mark while it is shown. Name always shows.
    wxMenu menu;
    const int base = wxID_HIGHEST + 140;
    const int defaults = base + kListColumnCount;
    Details();
    for (int c = kColName; c < kListColumnCount; ++c) {
        if (c == kColFreeSpace) continue;
        menu.AppendCheckItem(base + c, orv::gui::ToolkitText(LoadResourceText(kColumnText[c])));
        menu.Check(base + c, details_->GetColumnWidth(c) > 0);
        // Name always shows; a folder list has no Folder column to show.
        if (c == kColName || (c == kColFolder && !searchRows_)) menu.Enable(base + c, false);
    }
    menu.AppendSeparator();
    menu.Append(defaults, orv::gui::ToolkitText(LoadResourceText(41032)));
    const int chosen = details_->GetPopupMenuSelectionFromUser(menu);
    if (chosen == defaults)
        DefaultColumns();
    else if (chosen != wxID_NONE)
        ToggleColumn(chosen - base);
}

void CFileListView::DefaultColumns() {
    const ListColumnLayout layout = DefaultColumnLayout(ShownListKind());
    ::orv::SaveColumnLayout(profile_, ShownListKind(), state_.PaneIndex(), layout);
    ApplyColumnLayout();
}

void CFileListView::ShowSortArrow() {
    if (!details_) return;
    const ListSortState& s = state_.Sort();
    details_->ShowSortIndicator(s.key, s.Direction() > 0);
}

void CFileListView::ClickColumn(int column) {
    state_.ClickColumn(column);
    SortBy(state_.Sort().key);
}

void CFileListView::SortBy(int key) {
    state_.SetSortKey(key);
    ShowSortArrow();
    const ListSortState& s = state_.Sort();
    // Size, date and attribute orders use the stat data collected by the fill; rows listed
    // without it are listed again rather than stat'ed inside the comparison. A fill still
    // running is replaced by one with the new order.
    if (filling_ || (s.NeedsData() && !detailsCollected_)) {
        if (haveFolder_) StartFill();
        return;
    }
    if (key == kColName || key == kColType)
        for (auto& r : rows_) PrepareSortText(*r, key);
    const long selected = SelectedRow();
    const FileListItem* keep = selected >= 0 ? rows_[static_cast<size_t>(selected)].get() : nullptr;
    SortFileListItems(rows_, s);
    typeTexts_.assign(rows_.size(), std::string());
    long newSel = -1;
    for (size_t i = 0; keep && i < rows_.size(); ++i)
        if (rows_[i].get() == keep) newSel = static_cast<long>(i);
    if (DetailsShown()) {
        if (selected >= 0) details_->SetItemState(selected, 0, wxLIST_STATE_SELECTED);
        if (newSel >= 0) {
            details_->SetItemState(newSel, wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED,
                                   wxLIST_STATE_SELECTED | wxLIST_STATE_FOCUSED);
            details_->EnsureVisible(newSel);
        }
    } else {
        grid_->Select(newSel);
    }
    RowsChanged();
}

bool CFileListView::InvertSelection() {
    if (rows_.empty()) return false;
    wxBusyCursor wait;
    if (DetailsShown()) {
        const long count = details_->GetItemCount();
        for (long i = 0; i < count; ++i) {
            const bool selected = details_->GetItemState(i, wxLIST_STATE_SELECTED) != 0;
            details_->SetItemState(i, selected ? 0 : wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        }
        details_->SetFocus();
    } else {
        grid_->InvertSelection();
        grid_->SetFocus();
    }
    return true;
}

long CFileListView::SelectedRow() const {
    if (DetailsShown()) return details_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
    return grid_->Selection();
}

namespace {

// The URL of a desktop entry of type Link; "" for any other file.
std::string LinkEntryUrl(const std::string& path) {
    std::string url;
    GKeyFile* file = g_key_file_new();
    if (g_key_file_load_from_file(file, path.c_str(), G_KEY_FILE_NONE, nullptr)) {
        gchar* type = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_TYPE, nullptr);
        if (type && std::string_view(type) == G_KEY_FILE_DESKTOP_TYPE_LINK)
            if (gchar* u = g_key_file_get_string(file, G_KEY_FILE_DESKTOP_GROUP, G_KEY_FILE_DESKTOP_KEY_URL, nullptr)) {
                url = u;
                g_free(u);
            }
        g_free(type);
    }
    g_key_file_free(file);
    return url;
}

// A local file with the desktop's application for its type, a URL with the one for its scheme.
bool LaunchDefault(const std::string& target, std::string* error) {
    if (target.find("://") == std::string::npos) return plat::shell::LaunchDefaultApp(target, error);
    GError* err = nullptr;
    if (g_app_info_launch_default_for_uri(target.c_str(), nullptr, &err)) return true;
    if (error) *error = err ? err->message : "cannot be opened";
    if (err) g_error_free(err);
    return false;
}

}  // namespace

bool CFileListView::OpenItem(size_t row) {
    if (row >= rows_.size()) return false;
    FileListItem& item = *rows_[row];
    const ShellId absolute = item.AbsoluteId();
    if (item.IsFolder()) {
        ShowFolder(absolute);
        return true;
    }
    const std::string path = ns_.PathOf(absolute);
    if (path.empty()) return false;
    // "no preview" on: the file opens in the program's viewer.
    if (NoPreview()) {
        if (!openFile) return false;
        lastOpen_ = wxGetLocalTimeMillis();
        openFile(path, path);
        return true;
    }
    // Otherwise the default command: a shortcut (a symbolic link, or a desktop entry of type
    // Link whatever its name) to a folder shows that folder; a Link entry's other targets and
    // any other file go to the desktop's application for their type.
    std::string target = path;
    if (!(item.shellAttributes & plat::shell::kAttrLink) && plat::shell::IsShortcut(path)) {
        const std::string url = LinkEntryUrl(path);
        if (!url.empty()) target = url;
        if (gchar* local = g_filename_from_uri(url.c_str(), nullptr, nullptr)) {
            target = local;
            g_free(local);
        }
    }
    std::error_code ec;
    if (target.find("://") == std::string::npos && std::filesystem::is_directory(target, ec) &&
        (target != path || (item.shellAttributes & plat::shell::kAttrLink)))
        return ShowFolder(target);
    std::string error;
    const bool launched = launchDefault ? launchDefault(target, &error) : LaunchDefault(target, &error);
    if (!launched) {
        ReportError(path + ": " + error);
    }
    return launched;
}

}  // namespace orv
