// The file list's selection, marks, clipboard and file operation commands, and its keys, clicks,
// label edits and drag out.
#include <sys/stat.h>

#include <chrono>
#include <cstring>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dirdlg.h>
#include <wx/dnd.h>
#include <wx/msgdlg.h>
#include <wx/textdlg.h>
#include <wx/time.h>
#include <wx/utils.h>

#include "common/PathHelpers.h"
#include "common/TempFolder.h"
#include "common/TextFold.h"
#include "common/gui/BrowseFolderDlg.h"
#include "common/ByteSizeText.h"
#include "filelist/MarkedFiles.h"
#include "filelist/gui/BaseListCtrl.h"
#include "filelist/gui/FileGridCtrl.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/PropertiesWindow.h"
#include "filelist/gui/ShellActions.h"
#include "filelist/gui/ShellIdListDataObject.h"
#include "platform/profile/Profile.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/ShellNamespace.h"
#include "common/gui/ShownText.h"

namespace orv {

using plat::shell::FileOpKind;
using plat::shell::FileOpResult;
using plat::shell::ShellId;

namespace {

// The remembered date range of the file lists.
DateRangeSelector& FileListDateRange() {
    static DateRangeSelector range;
    return range;
}

// How long after a drag that moved search results their rows are looked at once more.
constexpr int kDragRecheckMs = 1500;

}  // namespace

// ---- set-up ----

void CFileListView::SetUpInput() {
    jobs_ = std::make_unique<FileOperationJobs>([this](std::function<void()> f) { CallAfter(std::move(f)); });
    showWxTimer_.SetOwner(this);
    Bind(
        wxEVT_TIMER, [this](wxTimerEvent&) { OnShowTimer(); }, showWxTimer_.GetId());
    dragRecheckTimer_.SetOwner(this);
    Bind(
        wxEVT_TIMER,
        [this](wxTimerEvent&) {
            if (searchRows_) DropMissingSearchRows();
        },
        dragRecheckTimer_.GetId());

    grid_->Bind(wxEVT_KEY_DOWN, &CFileListView::OnListKeyDown, this);
    grid_->Bind(wxEVT_LEFT_UP, [this](wxMouseEvent& e) {
        e.Skip();
        const long row = grid_->HitTest(e.GetPosition());
        if (row >= 0) CallAfter([this, row, e] { OnRowClick(row, e.ShiftDown(), e.ControlDown(), e.AltDown()); });
    });
    grid_->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        if (e.AltDown() || e.ControlDown() || e.ShiftDown()) {
            OnRowDoubleClick(grid_->HitTest(e.GetPosition()), e.AltDown(), e.ControlDown(), e.ShiftDown());
            return;
        }
        e.Skip();
    });
    grid_->onBeginDrag = [this] { BeginDragOut(); };
    SetUpShellMenus();
}

void CFileListView::WireDetailsInput() {
    wxWindow* rows = details_->RowWindow() ? details_->RowWindow() : details_;
    rows->Bind(wxEVT_KEY_DOWN, &CFileListView::OnListKeyDown, this);

    // Clicks: the toolkit has selected the row when the click arrives.
    // The press is remembered: by the time the selection event comes, a quick click is over.
    auto rememberPress = [this](wxMouseEvent& e) {
        e.Skip();
        rowPress_ = wxGetMouseState();
        rowPress_->SetShiftDown(e.ShiftDown());
        rowPress_->SetControlDown(e.ControlDown());
        rowPress_->SetAltDown(e.AltDown());
    };
    rows->Bind(wxEVT_LEFT_DOWN, rememberPress);
    rows->Bind(wxEVT_RIGHT_DOWN, rememberPress);
    details_->Bind(wxEVT_LIST_ITEM_SELECTED, [this](wxListEvent& e) {
        e.Skip();
        wxMouseState m = wxGetMouseState();
        const bool pressed = rowPress_.has_value();
        if (pressed) m = *rowPress_;
        rowPress_.reset();
        if (pressed || m.LeftIsDown() || m.RightIsDown())
            CallAfter([this, row = e.GetIndex(), m] { OnRowClick(row, m.ShiftDown(), m.ControlDown(), m.AltDown()); });
    });
    // A press that selected nothing (the row was selected already) is forgotten when it ends.
    auto forgetPress = [this](wxMouseEvent& e) {
        e.Skip();
        CallAfter([this] { rowPress_.reset(); });
    };
    rows->Bind(wxEVT_LEFT_UP, forgetPress);
    rows->Bind(wxEVT_RIGHT_UP, forgetPress);
    rows->Bind(wxEVT_LEFT_DCLICK, [this](wxMouseEvent& e) {
        int flags = 0;
        const long row = details_->HitTest(e.GetPosition(), flags);
        if (e.AltDown() || e.ControlDown() || e.ShiftDown()) {
            OnRowDoubleClick(row, e.AltDown(), e.ControlDown(), e.ShiftDown());
            return;  // not an activation
        }
        e.Skip();
    });
    details_->Bind(wxEVT_LIST_BEGIN_LABEL_EDIT, &CFileListView::OnBeginLabelEdit, this);
    details_->Bind(wxEVT_LIST_END_LABEL_EDIT, &CFileListView::OnEndLabelEdit, this);
    details_->Bind(wxEVT_LIST_BEGIN_DRAG, [this](wxListEvent&) { BeginDragOut(); });
    details_->Bind(wxEVT_LIST_BEGIN_RDRAG, [this](wxListEvent&) { BeginDragOut(true); });
}

int64_t CFileListView::Now() const {
    if (clock) return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

bool CFileListView::NoPreview() const { return profile_.GetInt("Default", "no preview", 1) != 0; }

std::string CFileListView::RowFullPath(size_t row) const {
    if (row >= rows_.size()) return {};
    return RowPath(*rows_[row]).string();
}

std::string CFileListView::RowLocation(size_t row) const {
    std::string path = RowFullPath(row);
    if (!path.empty() || row >= rows_.size() || !rows_[row]->folder) return path;
    const FileListItem& item = *rows_[row];
    const bool trashEntry = item.relative.FirstKind() == plat::shell::ItemKind::kTrashItem;
    std::string parsed = item.folder->DisplayName(item.relative, plat::shell::NameKind::kForParsing).value_or("");
    return trashEntry || plat::shell::IsLocationUri(parsed) ? parsed : std::string();
}

bool CFileListView::ShowsTrash() const {
    return haveFolder_ && current_.ItemCount() == 1 && current_.FirstKind() == plat::shell::ItemKind::kTrash;
}

// ---- selection ----

std::vector<size_t> CFileListView::SelectedRows() const {
    if (!DetailsShown()) return grid_->SelectedRows();
    std::vector<size_t> out;
    for (long i = details_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
         i = details_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
        out.push_back(static_cast<size_t>(i));
    return out;
}

bool CFileListView::HasSelectedRows() const {
    if (!DetailsShown()) return grid_->Selection() >= 0;
    return details_->GetSelectedItemCount() > 0;
}

void CFileListView::SetSelectedRows(const std::vector<size_t>& rows, long focus) {
    if (DetailsShown()) {
        for (long i = details_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED); i >= 0;
             i = details_->GetNextItem(i, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED))
            details_->SetItemState(i, 0, wxLIST_STATE_SELECTED);
        for (size_t r : rows)
            if (r < rows_.size()) details_->SetItemState(long(r), wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        if (focus >= 0) {
            details_->SetItemState(focus, wxLIST_STATE_FOCUSED, wxLIST_STATE_FOCUSED);
            details_->EnsureVisible(focus);
        }
    } else {
        grid_->Select(-1);
        // The grid selects one row by Select and adds with a Ctrl click.
        for (size_t r : rows)
            if (r < rows_.size()) grid_->ClickRow(long(r), true, false);
        if (focus >= 0 && !grid_->IsSelected(size_t(focus))) grid_->ClickRow(focus, true, false);
        grid_->Refresh();
    }
}

long CFileListView::FocusedRow() const {
    if (!DetailsShown()) return grid_->Selection();
    const long focused = details_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_FOCUSED);
    if (focused >= 0) return focused;
    return details_->GetNextItem(-1, wxLIST_NEXT_ALL, wxLIST_STATE_SELECTED);
}

void CFileListView::SelectAll() {
    if (rows_.empty()) return;
    wxBusyCursor wait;
    if (DetailsShown()) {
        // One call for every row: a million rows stay quick.
        details_->SetItemState(-1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
        details_->SetFocus();
    } else {
        grid_->SelectAll();
        grid_->SetFocus();
    }
    ShowSelectionStatus();
}

void CFileListView::ClearSelection() {
    SetSelectedRows({});
    ShowSelectionStatus();
}

void CFileListView::RedrawRows() {
    if (DetailsShown())
        details_->Refresh();
    else
        grid_->Refresh();
}

void CFileListView::MarkSelection(bool mark) {
    MarkedFiles& marks = SharedMarkedFiles();
    for (size_t r : SelectedRows()) {
        FileListItem& item = *rows_[r];
        item.marked = mark;
        const std::string path = RowFullPath(r);
        if (path.empty()) continue;  // marked, but nothing to remember
        if (mark)
            marks.Add(path);
        else
            marks.Remove(path);
    }
    RedrawRows();
}

void CFileListView::ToggleMarkSelection() {
    const auto selected = SelectedRows();
    size_t marked = 0;
    for (size_t r : selected) marked += rows_[r]->marked ? 1 : 0;
    MarkSelection(!ToggleUnmarks(selected.size(), marked));
}

size_t CFileListView::SelectMarked() {
    std::vector<size_t> marked;
    for (size_t r = 0; r < rows_.size(); ++r)
        if (rows_[r]->marked) marked.push_back(r);
    SetSelectedRows(marked);
    if (!marked.empty()) ShowSelectionStatus();
    return marked.size();
}

void CFileListView::UnmarkAll() {
    for (auto& row : rows_) row->marked = false;
    RedrawRows();
}

void CFileListView::ApplyMarks(size_t from) {
    const MarkedFiles& marks = SharedMarkedFiles();
    if (marks.Empty()) return;
    for (size_t r = from; r < rows_.size(); ++r)
        if (!rows_[r]->marked) rows_[r]->marked = marks.IsMarked(RowFullPath(r));
}

void CFileListView::SelectByDateRange(const LocalDate& from, const LocalDate& to, bool shift, bool ctrl) {
    if (totals_.earliestTime == 0) return;  // no dated rows yet
    const auto plan = FileListDateRange().Select(from, to, shift, ctrl);
    std::vector<size_t> rows = plan.clearFirst ? std::vector<size_t>() : SelectedRows();
    long first = -1;
    for (size_t r = 0; r < rows_.size(); ++r) {
        const ShellFindData& d = rows_[r]->details;
        if (!d.detailsRead || d.mtimeSec == 0) continue;
        if (!DateRangeSelector::Contains(plan, LocalSecondsOf(static_cast<time_t>(d.mtimeSec)))) continue;
        rows.push_back(r);
        if (first < 0) first = long(r);
    }
    std::sort(rows.begin(), rows.end());
    rows.erase(std::unique(rows.begin(), rows.end()), rows.end());
    SetSelectedRows(rows, first);
    ShowSelectionStatus();
}

long CFileListView::FindItemByPath(const std::string& path) const {
    for (size_t r = 0; r < rows_.size(); ++r)
        if (RowFullPath(r) == path) return long(r);
    return -1;
}

long CFileListView::FindStepRow(const std::string& path) const {
    std::vector<std::string> locations(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) {
        locations[r] = RowLocation(r);
        if (locations[r] == path) return long(r);
    }
    // Without an exact match a row that differs in case only, when it is the only one: "a.JPG"
    // and "a.jpg" are two files here.
    const std::string folded = FoldCase(path);
    long found = -1;
    for (size_t r = 0; r < rows_.size(); ++r) {
        if (locations[r].empty() || FoldCase(locations[r]) != folded) continue;
        if (found >= 0) return -1;
        found = long(r);
    }
    return found;
}

int CFileListView::SelectListItem(int step, const std::string& path) {
    const long found = step == int(SelectStep::kFirst) || step == int(SelectStep::kLast) ? -1 : FindStepRow(path);
    const auto outcome =
        FileListSelectStep(rows_.size(), step, found >= 0 ? std::optional<size_t>(size_t(found)) : std::nullopt);
    if (!outcome.fromRow) return outcome.answer;
    const auto file = FirstFileFrom(*outcome.fromRow, rows_.size(), [this](size_t r) {
        const FileListItem& item = *rows_[r];
        return (item.shellAttributes & plat::shell::kAttrFileSystem) && !item.IsFolder();
    });
    if (!file) {
        SetSelectedRows({});
        return outcome.answer;
    }
    SetSelectedRows({*file}, long(*file));
    ShowSelectionStatus();
    ShowItem(*file, true);
    return outcome.answer;
}

size_t CFileListView::ShowSelectionStatus() {
    const auto selected = SelectedRows();
    if (selected.empty()) return 0;
    uint64_t size = 0;
    std::vector<std::string> missing;
    for (size_t r : selected) {
        const FileListItem& item = *rows_[r];
        if (item.details.detailsRead)
            size += item.details.size;
        else if (!item.IsFolder())
            missing.push_back(RowFullPath(r));
    }
    const std::string text = SelectionStatusText(selected.size());
    if (onSelectionStatus) onSelectionStatus(text, size);
    if (!missing.empty()) {
        // Details not read yet: their sizes come from a worker, and the status follows.
        jobs_->Run([this, missing = std::move(missing), size, text]() mutable -> std::function<void()> {
            for (const std::string& p : missing) {
                struct stat st;
                if (::lstat(p.c_str(), &st) == 0 && S_ISREG(st.st_mode)) size += uint64_t(st.st_size);
            }
            return [this, text, size] {
                if (onSelectionStatus) onSelectionStatus(text, size);
            };
        });
    }
    return selected.size();
}

// ---- clipboard and file operations ----

FileDropList CFileListView::BuildSelectionDropFiles() {
    FileDropList list;
    for (size_t r : SelectedRows()) {
        const std::string path = RowFullPath(r);
        if (path.empty()) continue;
        if (closeFileWindow && !closeFileWindow(path)) return {};
        list.Add(path);
    }
    return list;
}

std::vector<std::string> CFileListView::SelectedLocations() {
    std::vector<std::string> out;
    for (size_t r : SelectedRows()) {
        std::string location = RowLocation(r);
        if (location.empty()) continue;
        if (closeFileWindow && !closeFileWindow(location)) return {};
        out.push_back(std::move(location));
    }
    return out;
}

bool CFileListView::PutSelectionOnClipboard(bool cut) {
    if (SelectedRows().empty()) return false;
    const FileDropList files = BuildSelectionDropFiles();
    if (files.Empty()) return false;
    wxClipboardLocker lock;
    if (!lock) return false;
    if (!wxTheClipboard->SetData(MakeCopiedFilesDataObject(files, cut))) return false;
    wxTheClipboard->Flush();  // stays for other programs after this one ends
    if (cut) RedrawRows();
    return true;
}

void CFileListView::DeleteSelection(bool permanent) {
    // A fill or refresh running: the delete does nothing and asks nothing.
    if (filling_ || refreshRunning_) return;
    const auto selected = SelectedRows();
    if (selected.empty()) return;
    // In the Trash, Delete removes the entries for good (after the permanent delete's question).
    if (ShowsTrash()) permanent = true;
    std::vector<std::string> paths;
    for (size_t r : selected) {
        std::string p = RowLocation(r);
        if (!p.empty()) paths.push_back(std::move(p));
    }
    if (paths.empty()) return;
    const FileListItem& first = *rows_[selected.front()];
    const DeleteQuestion q = ChooseDeleteQuestion(permanent, selected.size(), first.IsFolder(), paths.front());
    const bool yes = confirm ? confirm(q.text)
                             : wxMessageBox(orv::gui::ShownText(q.text), wxTheApp->GetAppDisplayName(),
                                            wxYES_NO | wxICON_INFORMATION, this) == wxYES;
    if (!yes) return;
    StartFileOperation({permanent ? FileOpKind::kDelete : FileOpKind::kTrash, std::move(paths), {}, false},
                       permanent ? "Deleting" : "Moving to the Trash");
}

void CFileListView::CopyOrMoveToFolder(bool move) {
    if (SelectedRows().empty()) return;
    std::vector<std::string> sources = SelectedLocations();
    if (sources.empty()) return;
    const std::string start = KeptFolder(profile_.GetString("Copy", "Dir"));
    std::string folder;
    // The program's own chooser: a folder typed that is not there yet can be made with it.
    folder = chooseFolder ? chooseFolder(start) : BrowseForFolder(this, "Select Folder", start, true);
    if (folder.empty()) return;
    // A folder chosen before it exists is made now: the files go into it, never onto its name.
    if (folder.find("://") == std::string::npos && !CreateDirectoryPath(folder)) {
        ReportError(folder + ": the folder could not be made");
        return;
    }
    if (!IsRemovedAtExit(folder)) profile_.WriteString("Copy", "Dir", folder);
    StartFileOperation({move ? FileOpKind::kMove : FileOpKind::kCopy, std::move(sources), folder, false},
                       move ? "Moving" : "Copying");
}

void CFileListView::StartFileOperation(FileOperationRequest request, const std::string& title) {
    auto observer = std::make_shared<CFileOpWindowObserver>(this, title, askCollision);
    const FileOpKind kind = request.kind;
    jobs_->Start(std::move(request), observer, [this, observer, kind](FileOpResult result) {
        observer->Finish();
        // The list's own change: the gone rows go now, whatever the change watch says later.
        RefreshRows();
        ReportFailures(result, kind);
        if (onFileOperationDone) onFileOperationDone(result);
    });
}

void CFileListView::ReportFailures(const FileOpResult& result, FileOpKind kind) {
    const std::string message = FileOpFailureText(result, kind);
    if (message.empty()) return;
    ReportError(message);
}

void CFileListView::ReportError(const std::string& message) {
    if (showError)
        showError(message);
    else
        wxMessageBox(orv::gui::ShownText(message), wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, this);
}

bool CFileListView::BeginRename() {
    const long row = FocusedRow();
    if (row < 0 || size_t(row) >= rows_.size()) return false;
    if (DetailsShown()) {
        details_->EditLabel(row);
        return true;
    }
    // The grid has no in-place editor: a small box asks for the name.
    const std::string old(rows_[size_t(row)]->Name());
    if (onLabelEdit) onLabelEdit(true);
    wxTextEntryDialog dlg(this, "New name:", "Rename", orv::gui::ToolkitFileName(old));
    const bool ok = dlg.ShowModal() == wxID_OK;
    if (onLabelEdit) onLabelEdit(false);
    if (ok) RenameRow(size_t(row), orv::gui::PathFromToolkit(dlg.GetValue()).native());
    return true;
}

void CFileListView::OnBeginLabelEdit(wxListEvent& e) {
    const long row = e.GetIndex();
    // Whether the name may change is the folder's to say (the rows' attributes from the listing
    // do not carry it).
    const FileListItem* item = row >= 0 && size_t(row) < rows_.size() ? rows_[size_t(row)].get() : nullptr;
    if (!item || RowLocation(size_t(row)).empty() || !item->folder ||
        !(item->folder->GetAttributes(item->relative, plat::shell::kAttrCanRename) & plat::shell::kAttrCanRename)) {
        e.Veto();
        return;
    }
    labelEditing_ = true;
    labelEditRow_ = row;
    if (onLabelEdit) onLabelEdit(true);
}

void CFileListView::OnEndLabelEdit(wxListEvent& e) {
    labelEditing_ = false;
    const long edited = labelEditRow_;
    labelEditRow_ = -1;
    if (edited >= 0 && edited < details_->GetItemCount()) details_->RefreshItem(edited);
    if (onLabelEdit) onLabelEdit(false);
    // The virtual list shows the model's text: the model is changed here, never the label.
    e.Veto();
    if (e.IsEditCancelled()) return;
    const long row = e.GetIndex();
    if (row < 0) return;
    // A name typed around the name's toolkit text: its bytes, those of the name kept.
    const std::string text = orv::gui::PathFromToolkit(e.GetLabel()).native();
    CallAfter([this, row, text] { RenameRow(size_t(row), text); });
}

bool CFileListView::RenameRow(size_t row, const std::string& newName) {
    if (row >= rows_.size()) return false;
    FileListItem& item = *rows_[row];
    const std::string old = RowLocation(row);
    if (old.empty() || newName == item.Name()) return false;
    if (closeFileWindow && !closeFileWindow(old)) return false;
    // The list changes its own row: the change this makes in the folder is not listed again.
    SetRefreshOnChange(false);
    const int err = plat::shell::RenameEntry(old, newName);
    if (err) {
        SetRefreshOnChange(true);
        ReportError("\"" + newName + "\": " + std::strerror(err));
        return false;
    }
    if (auto id = ShellId::Child(newName)) item.relative = *id;
    // The row's key follows the new name, so the next sort (a refresh) places it by that name.
    const int key = state_.Sort().key;
    if (key == kColName || key == kColType)
        PrepareSortText(item, key);
    else
        item.sortText.clear();
    if (row < typeTexts_.size()) typeTexts_[row].clear();
    MarkedFiles& marks = SharedMarkedFiles();
    if (marks.Remove(old)) marks.Add(RowFullPath(row));
    if (details_) details_->RefreshItem(long(row));
    grid_->Refresh();
    return true;
}

void CFileListView::CreateShortcuts() {
    for (size_t r : SelectedRows()) {
        const std::string path = RowFullPath(r);
        if (path.empty()) continue;
        const std::string folder = std::filesystem::path(path).parent_path().string();
        const int err = plat::shell::CreateShortcutInFolder(folder, path);
        if (err) ReportError(path + ": " + std::strerror(err));
    }
}

void CFileListView::ShowSelectionProperties() {
    std::vector<std::string> paths;
    for (size_t r : SelectedRows())
        if (std::string p = RowFullPath(r); !p.empty()) paths.push_back(std::move(p));
    if (paths.empty()) return;
    if (paths.size() == 1 && showProperties)
        showProperties(paths.front());
    else
        CPropertiesWindow::Show(this, paths);  // several rows: one window for all
}

void CFileListView::ShowItem(size_t row, bool force) {
    if (row >= rows_.size()) return;
    const auto selected = SelectedRows();
    if (selected.size() != 1 || rows_[row]->IsFolder()) return;
    if (NoPreview() && !force) return;
    const std::string path = RowFullPath(row);
    if (path.empty() || !previewFile) return;
    previewFile(path, std::string(rows_[row]->Name()));
}

// ---- keys, clicks, drags ----

void CFileListView::StartShowTimer(int64_t delayMs) { StartListShowTimer(showTimer_, showWxTimer_, Now(), delayMs); }

void CFileListView::OnShowTimer() {
    if (!ListShowTimerDue(showTimer_, showWxTimer_, Now())) return;
    const auto selected = SelectedRows();
    if (selected.empty()) return;
    ShowSelectionStatus();
    ShowItem(selected.front(), false);
}

bool CFileListView::HandleListKey(int keyCode, bool shift, bool ctrl, bool alt) {
    if (IsModifierKeyCode(keyCode)) return false;
    const ListKey key = ListKeyOfCode(keyCode);
    switch (ActionForKey(key, shift, alt)) {
    case ListKeyAction::kNone: return false;
    case ListKeyAction::kOpenFirstSelected: {
        const auto selected = SelectedRows();
        if (!selected.empty()) OpenItem(selected.front());
        return true;
    }
    case ListKeyAction::kShowAfterPaging: StartShowTimer(kPagingShowDelayMs); return false;
    case ListKeyAction::kShowAfterTyping:
        if (ctrl) return false;  // shortcuts are not typing
        StartShowTimer(kTypingShowDelayMs);
        return false;
    case ListKeyAction::kShowNext:
        // The control moves the selection; the row it reaches shows right after.
        CallAfter([this] {
            const long row = FocusedRow();
            if (row < 0) return;
            ShowSelectionStatus();
            ShowItem(size_t(row), false);
        });
        return false;
    case ListKeyAction::kDelete: DeleteSelection(false); return true;
    case ListKeyAction::kDeletePermanently: DeleteSelection(true); return true;
    case ListKeyAction::kRename: return BeginRename();
    }
    return false;
}

void CFileListView::OnListKeyDown(wxKeyEvent& e) {
    // Ctrl+A selects every row here, so that the status bar counts them (the control's own
    // select-all tells nobody).
    if (e.GetKeyCode() == 'A' && e.ControlDown() && !e.ShiftDown() && !e.AltDown()) {
        SelectAll();
        return;
    }
    if (!HandleListKey(e.GetKeyCode(), e.ShiftDown(), e.ControlDown(), e.AltDown())) e.Skip();
}

void CFileListView::OnRowClick(long row, bool shift, bool ctrl, bool alt) {
    if (row < 0 || size_t(row) >= rows_.size()) return;
    // The release of a double click's second press: the file has been opened, and what the open
    // said stays in the status bar.
    if (wxGetLocalTimeMillis() - lastOpen_ < 500) return;
    ShowSelectionStatus();
    // The row the click selected (the layout may have moved under the pointer since).
    const long focused = FocusedRow();
    if (!shift && !ctrl && !alt && focused >= 0) ShowItem(size_t(focused), false);
}

void CFileListView::OnRowDoubleClick(long row, bool alt, bool ctrl, bool shift) {
    (void)row;
    if (alt) {
        ShowSelectionProperties();
        return;
    }
    (void)ctrl;
    (void)shift;  // Ctrl or Shift double clicks do nothing
}

int CFileListView::BeginDragOut(bool rightButton) {
    std::vector<ShellId> ids;
    FileDropList paths;
    for (size_t r : SelectedRows()) {
        ids.push_back(rows_[r]->AbsoluteId());
        const std::string p = RowFullPath(r);
        if (!p.empty()) paths.Add(p);
    }
    if (ids.empty()) return wxDragNone;
    wxDataObject* data = MakeShellIdListDataObject(ids, paths);
    if (!data) return wxDragNone;
    wxDropSource source(this);
    source.SetData(*data);
    // The program's own targets read where the drag comes from and which button started it.
    OwnDrag& own = CurrentOwnDrag();
    own = {true, rightButton, paths.Empty() ? std::string() : paths.Paths().front().string()};
    const wxDragResult result = source.DoDragDrop(wxDrag_AllowMove);
    own = {};
    delete data;
    // Search results moved elsewhere leave the list: now, and once more after a while for a
    // target that moves them on a worker of its own.
    if (searchRows_ && result == wxDragMove) {
        DropMissingSearchRows();
        dragRecheckTimer_.StartOnce(kDragRecheckMs);
    }
    return result;
}

}  // namespace orv
