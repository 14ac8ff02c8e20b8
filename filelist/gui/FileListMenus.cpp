// The file list's context menus (rows and background), Paste and the list as a drop target.
#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/listctrl.h>
#include <wx/msgdlg.h>

#include "browser/ShellContextMenu.h"
#include "browser/gui/ShellMenuPresenter.h"
#include "common/ResourceText.h"
#include "filelist/ListCommands.h"
#include "filelist/gui/FileGridCtrl.h"
#include "filelist/gui/FileListView.h"
#include "platform/fs/AtomicOutputFile.h"
#include "filelist/gui/PropertiesWindow.h"
#include "filelist/gui/ShellActions.h"
#include "filelist/gui/ShellDropTarget.h"
#include "platform/shell/DefaultApp.h"
#include "platform/shell/ShellNamespace.h"
#include "common/gui/ShownText.h"

namespace orv {

using plat::shell::kAttrCanRename;

namespace {

// Open As Resource (command 43834) of a file row's menu, and the file-type code it opens with;
// in the menu it has an id above the shell's ranges that the toolkit takes (below 0x7FFF).
constexpr int kRowOpenAsResourceCommand = 0x7000;
constexpr unsigned kRowOpenAsResourceText = 62483;
constexpr uint32_t kRowResourceTypeCode = 504;
// The list's own commands in a row's menu take the ids from here on (below 0x7FFF).
constexpr int kRowCommandFirstId = 0x7001;

// A regular file the user may run: a drop onto its row starts it with the dropped paths.
bool IsProgramFile(const std::string& path) {
    struct stat st;
    return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && ::access(path.c_str(), X_OK) == 0;
}

}  // namespace

std::string CFileListView::ShownFolderPath() const { return haveFolder_ ? ns_.PathOf(current_) : std::string(); }

void CFileListView::SetUpShellMenus() {
    actions_ = std::make_unique<CShellActions>(this);
    actions_->closeFileWindow = [this](const std::string& path) { return !closeFileWindow || closeFileWindow(path); };
    actions_->confirm = [this](const std::string& q) {
        if (confirm) return confirm(q);
        return wxMessageBox(orv::gui::ShownText(q), wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_INFORMATION,
                            this) == wxYES;
    };
    actions_->showError = [this](const std::string& message) { ReportError(message); };
    actions_->openPaths = [this](const std::vector<std::string>& paths) {
        for (const auto& p : paths) {
            const long row = FindItemByPath(p);
            if (row >= 0) {
                OpenItem(size_t(row));
            } else {
                std::string error;
                if (!plat::shell::LaunchDefaultApp(p, &error)) actions_->showError(p + ": " + error);
            }
        }
    };
    actions_->showProperties = [this](const std::vector<std::string>& paths) {
        if (paths.size() == 1 && showProperties)
            showProperties(paths.front());
        else
            CPropertiesWindow::Show(this, paths);  // several items: one window for all
    };
    actions_->afterOperation = [this] { RefreshRows(); };

    grid_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) { OnRowsMenu(false, e); });
    grid_->Bind(wxEVT_RIGHT_DOWN, [this](wxMouseEvent& e) {
        const long row = grid_->HitTest(e.GetPosition());
        if (row >= 0 && !grid_->IsSelected(size_t(row))) grid_->Select(row);
        e.Skip();
    });
    // Drops: one target per view, on the windows that hold the rows (the details list's when it
    // is made).
    gridDrop_ = MakeDropTarget(false);
    grid_->SetDropTarget(gridDrop_);
}

void CFileListView::WireDetailsMenus() {
    details_->Bind(wxEVT_CONTEXT_MENU, [this](wxContextMenuEvent& e) { OnRowsMenu(true, e); });
    detailsDrop_ = MakeDropTarget(true);
    details_->SetDropTarget(detailsDrop_);
}

void CFileListView::OnRowsMenu(bool details, wxContextMenuEvent& e) {
    const wxPoint screen = e.GetPosition();
    if (screen == wxDefaultPosition) {  // the keyboard's menu key or Shift+F10
        if (!ShowContextMenuAtSelection()) RunBackgroundMenu(ClientToScreen(wxPoint(10, 10)));
        return;
    }
    long row = -1;
    if (details) {
        int flags = 0;
        wxWindow* rowWindow = details_->RowWindow() ? details_->RowWindow() : details_;
        row = details_->HitTest(rowWindow->ScreenToClient(screen), flags);
    } else {
        row = grid_->HitTest(grid_->ScreenToClient(screen));
    }
    if (row < 0) {
        RunBackgroundMenu(screen);
        return;
    }
    const auto selected = SelectedRows();
    if (std::find(selected.begin(), selected.end(), size_t(row)) == selected.end()) SetSelectedRows({size_t(row)}, row);
    RunItemContextMenu(row, &screen, kVerbPopup);
}

CShellDropTarget* CFileListView::MakeDropTarget(bool details) {
    // The report list hands its drop target to the window that holds its rows: the points come
    // in that window's coordinates.
    wxWindow* window = details ? (details_->RowWindow() ? details_->RowWindow() : details_) : grid_;
    auto* target = new CShellDropTarget(window, *actions_, ns_);
    target->spotAt = [this, details](const wxPoint& client) { return DropSpotAt(details, client); };
    // The row a drop would go to stands out while the drag is over it.
    target->highlight = [this](const DropSpot* spot) {
        SetDropHighlight(spot && spot->key ? long(spot->key - 1) : -1);
    };
    target->scroll = [this, details](int, int vertical) {
        const int lines = vertical == DragHoverTracker::kScrollUp     ? -1
                          : vertical == DragHoverTracker::kScrollDown ? 1
                                                                      : 0;
        if (!lines) return;
        if (details)
            details_->ScrollList(0, lines * 20);
        else
            grid_->ScrollLines(lines);
    };
    return target;
}

void CFileListView::SetDropHighlight(long row) {
    if (row >= long(rows_.size())) row = -1;
    if (row == dropHighlight_) return;
    const long old = dropHighlight_;
    dropHighlight_ = row;
    if (DetailsShown()) {
        for (long r : {old, row})
            if (r >= 0 && r < details_->GetItemCount()) details_->RefreshItem(r);
    }
    grid_->SetDropHighlight(row);
}

DropSpot CFileListView::DropSpotAt(bool details, const wxPoint& client) {
    DropSpot spot;
    long row = -1;
    if (details) {
        int flags = 0;
        row = details_->HitTest(client, flags);
    } else {
        row = grid_->HitTest(client);
    }
    if (row >= 0 && size_t(row) < rows_.size()) {
        spot.key = uint64_t(row) + 1;
        const std::string path = RowFullPath(size_t(row));
        if (path.empty()) return spot;
        if (rows_[size_t(row)]->IsFolder()) {
            spot.valid = true;
            spot.folder = path;
        } else if (IsProgramFile(path)) {
            spot.valid = true;
            spot.program = path;
        }
        // Other file rows take nothing.
        return spot;
    }
    // The background: the folder shown, however it came to be shown.
    spot.folder = ShownFolderPath();
    spot.valid = !spot.folder.empty();
    return spot;
}

int CFileListView::RunItemContextMenu(long row, const wxPoint* screen, int verb) {
    const auto selected = SelectedRows();
    if (selected.empty() || row < 0 || size_t(row) >= rows_.size()) return 0;
    const wxPoint at = screen ? *screen : wxPoint(0, 0);
    auto explore = [this](const std::string& path) {
        if (exploreFolder)
            exploreFolder(path);
        else
            ShowFolder(path);
    };
    // The rows' menu starts with the list's own commands (Open As, the editor, mail, photos,
    // tools); a file row's with Open As Resource (the file in the resource viewer) before them.
    const auto shellPopup = actions_->popup;
    struct PopupRestore {
        CShellActions& actions;
        std::function<int(const ShellMenu&, const wxPoint&)> popup;
        ~PopupRestore() { actions.popup = std::move(popup); }
    } restore{*actions_, shellPopup};
    if (verb == kVerbPopup) {
        const bool resourceEntry =
            selected.size() == 1 && !searchRows_ && openFileAs && !rows_[selected.front()]->IsFolder();
        const std::string path = resourceEntry ? RowFullPath(selected.front()) : std::string();
        actions_->popup = [this, shellPopup, path, resourceEntry](const ShellMenu& shown, const wxPoint& screen) {
            ShellMenu menu = shown;
            std::vector<ShellMenuEntry> own;
            ShellMenuEntry separator;
            separator.kind = ShellEntryKind::kSeparator;
            if (resourceEntry) {
                ShellMenuEntry openAs;
                openAs.id = kRowOpenAsResourceCommand;
                openAs.text = LoadResourceText(kRowOpenAsResourceText);
                own.push_back(openAs);
                own.push_back(separator);
            }
            AddRowCommandEntries(own, kRowCommandFirstId);
            menu.entries.insert(menu.entries.begin(), own.begin(), own.end());
            const int id = shellPopup ? shellPopup(menu, screen) : PopupShellMenu(this, menu, screen);
            if (id == kRowOpenAsResourceCommand) {
                CallAfter([this, path] {
                    if (openFileAs) openFileAs(path, kRowResourceTypeCode);
                });
                return 0;
            }
            if (const int command = RowMenuCommand(id)) {
                // After the menu has closed: the command may show dialogs of its own.
                CallAfter([this, command] {
                    if (command < 0)
                        OpenSelectionAs(uint32_t(-command - 1));
                    else
                        RunRowCommand(command);
                });
                return 0;
            }
            return id;
        };
    }
    if (selected.size() == 1 && !searchRows_) {
        const size_t r = selected.front();
        auto folder = ns_.Bind(current_);
        if (!folder) return 0;
        ShellContextMenu menu;
        menu.SetItem(folder, rows_[r]->relative);
        const int answer = actions_->Track(menu, at, verb, true, true);
        if (answer == kMenuRename) {
            BeginRename();
        } else if (answer == kMenuExplore) {
            explore(RowFullPath(r));
        } else if (answer) {
            RedrawRows();
        }
        return answer;
    }
    // Several rows, or rows of search results (each from its own folder): the menu of their
    // paths, one group per folder.
    std::vector<std::string> paths;
    bool renameable = false;
    const long focused = selected.size() == 1 ? long(selected.front()) : FocusedRow();
    for (size_t r : selected) {
        const std::string p = RowFullPath(r);
        if (p.empty()) continue;
        if (long(r) == focused && rows_[r]->folder)
            renameable = (rows_[r]->folder->GetAttributes(rows_[r]->relative, kAttrCanRename) & kAttrCanRename) != 0;
        paths.push_back(p);
    }
    if (paths.empty()) return 0;
    ShellContextMenu menu;
    if (!menu.SetPaths(ns_, paths)) {
        // Rows whose files went (search results found before a move): the shell has no menu for
        // them, the list's own commands (a turn asks where the file is now) still apply.
        if (verb != kVerbPopup) return 0;
        const ShellMenu none;
        return actions_->popup ? actions_->popup(none, at) : PopupShellMenu(this, none, at);
    }
    const bool one = paths.size() == 1;
    const std::string first = paths.front();
    const int answer = actions_->Track(menu, at, verb, one, renameable);
    if (answer == kMenuRename)
        BeginRename();
    else if (answer == kMenuExplore && one)
        explore(first);
    RedrawRows();
    return one ? answer : -1;
}

bool CFileListView::OpenSelection() {
    const auto selected = SelectedRows();
    if (selected.empty()) return false;
    // Search results: every selected one opens.
    if (searchRows_) return RunItemContextMenu(long(selected.front()), nullptr, kVerbDefault) != 0;
    // The folder list: the default command of the first selected row when it is a file.
    const size_t first = selected.front();
    if (rows_[first]->IsFolder()) return false;
    auto folder = ns_.Bind(current_);
    if (!folder) return false;
    ShellContextMenu menu;
    menu.SetItem(folder, rows_[first]->relative);
    return actions_->Track(menu, wxDefaultPosition, kVerbDefault, false, false) != 0;
}

bool CFileListView::ShowContextMenuAtSelection() {
    const auto selected = SelectedRows();
    if (selected.empty()) return false;
    const size_t row = selected.front();
    wxPoint screen;
    if (DetailsShown()) {
        wxRect r;
        if (!details_->GetItemRect(long(row), r, wxLIST_RECT_BOUNDS)) return false;
        screen = details_->ClientToScreen(r.GetTopLeft() + wxPoint(10, 10));
    } else {
        const wxRect r = grid_->CellRect(row);
        screen = grid_->ClientToScreen(grid_->CalcScrolledPosition(r.GetTopLeft()) + wxPoint(10, 10));
    }
    RunItemContextMenu(long(row), &screen, kVerbPopup);
    return true;
}

int CFileListView::RunBackgroundMenu(const wxPoint& screen) {
    if (!haveFolder_) return 0;
    if (backgroundMenu) return backgroundMenu(screen);
    auto folder = ns_.Bind(current_);
    if (!folder) return 0;
    ShellContextMenu menu;
    menu.SetFolder(folder);
    return actions_->Track(menu, screen, kVerbPopup, false, false);
}

void CFileListView::ShowFolderProperties() {
    const std::string folder = ShownFolderPath();
    if (folder.empty()) return;
    if (showProperties)
        showProperties(folder);
    else
        CPropertiesWindow::Show(this, {folder});
}

bool CFileListView::SaveFileList(const std::string& path, std::string* error) const {
    // A folder's rows by their names, search rows (each from its own folder) by path: their bytes,
    // as the folder line is, so that a name that is not UTF-8 is written as the file is named.
    std::vector<std::string> lines;
    lines.reserve(rows_.size());
    for (size_t r = 0; r < rows_.size(); ++r) lines.push_back(searchRows_ ? RowFullPath(r) : RowName(r));
    plat::AtomicOutputFile out;
    if (!out.Open(path) || !out.Write(FormatListFile(CurrentFolderText(), lines)) || !out.Commit()) {
        if (error) *error = out.Error();
        out.Abort();
        return false;
    }
    return true;
}

bool CFileListView::PasteIntoSelection() {
    const auto selected = SelectedRows();
    if (selected.size() == 1 && rows_[selected.front()]->IsFolder())
        return actions_->PasteInto(RowFullPath(selected.front()));
    return actions_->PasteInto(ShownFolderPath());
}

}  // namespace orv
