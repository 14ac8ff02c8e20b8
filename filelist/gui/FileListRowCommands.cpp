// The rows' open, send, tool and photo commands: Open As, the editor program, mail, the tool
// dialogs of other parts of the program, turns, the wallpaper and the slideshow.
#include <unistd.h>

#include <map>
#include <thread>

#include <wx/app.h>
#include <wx/choicdlg.h>
#include <wx/display.h>
#include <wx/msgdlg.h>

#include "browser/ShellContextMenu.h"
#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "common/UserFolders.h"
#include "filelist/FileOperationJobs.h"
#include "filelist/ListCommands.h"
#include "filelist/gui/FileListView.h"
#include "platform/shell/FileOperations.h"
#include "filelist/gui/ListRowCommands.h"
#include "imaging/formats/OpeningFilters.h"
#include "platform/shell/ShellNamespace.h"
#include "ui/SmallDialogs.h"
#include "common/gui/ShownText.h"
#include "common/gui/ToolkitText.h"

namespace orv {

using namespace listcmd;

namespace {

// One tool dialog as another part of the program registers it. Either function may be null:
// HasTool counts an entry without an opener as missing, and ToolBusy takes an entry without a busy
// check as free.
struct RegisteredTool {
    CFileListView::ToolOpener open;
    std::function<bool()> busy;  // its dialog is open (one at a time)
};

// The map is built on the first call, so a tool may register itself while static objects are still
// being set up. It is shared by every list view, not kept per window.
std::map<int, RegisteredTool>& Tools() {
    static std::map<int, RegisteredTool> tools;
    return tools;
}

// The menu text of a command: its resource text up to the prompt.
std::string MenuText(int command) {
    // The command number doubles as the id of its text. A text such as "Rotate\nTurns the picture"
    // gives "Rotate"; one without a line break is used whole.
    std::string text = LoadResourceText(unsigned(command));
    const size_t nl = text.find('\n');
    if (nl != std::string::npos) text.resize(nl);
    return text;
}

// A text with "%s" replaced.
std::string FormatText(unsigned id, const std::string& value) {
    // Only the first "%s" is replaced, and by plain text replacement rather than printf
    // formatting, so percent signs in a file name come through unchanged. A text without the mark
    // comes back as it is.
    std::string text = LoadResourceText(id);
    const size_t at = text.find("%s");
    if (at != std::string::npos) text.replace(at, 2, value);
    return text;
}

constexpr unsigned kRotateFailedText = 48399;
constexpr unsigned kMissingFileText = 48378;
constexpr unsigned kWallpaperFailedText = 48409;
constexpr unsigned kPhotoSizeTitleText = 48411;
constexpr unsigned kPhotoSizeChoicesText = 48412;  // "|"-separated
constexpr unsigned kMailLeftOutText = 39841;       // "%s": one "path: why" a line
constexpr unsigned kOpenAsMenuText = 48413;
constexpr unsigned kToolsMenuText = 48414;
constexpr unsigned kNotAvailableText = 48415;

// The order here is the order in the Open As submenu. RunRowCommand does not use this table: it
// recognises these commands through OpenAsCode.
constexpr int kOpenAsCommands[] = {kOpenAsDefault, kOpenAsText,     kOpenAsRtf,   kOpenAsImage,
                                   kOpenAsHex,     kOpenAsResource, kOpenAsMedia, kOpenUsingWebView};
constexpr int kPhotoCommands[] = {kRotateLeft, kRotateRight, kSetWallpaper, kSendPhotos, kSlideshow};
// This table does three jobs: it sets the order of the tools submenu, makes IsRowCommandEnabled
// look up the registration, and makes RunRowCommand pass the command to OpenTool. A tool command
// left out of it would get none of these.
constexpr int kRowToolCommands[] = {
    kZip,        kUnzip,       kPrintFiles,  kBurn,        kOrganize, kRenameFiles, kChangeProperties,
    kImageSound, kImageFormat, kImageRotate, kImageResize, kImageFix, kPhotoExport, kPhotoPrint};

}  // namespace

// A second registration for the same command replaces the first, both the opener and its busy
// check.
void CFileListView::RegisterTool(int command, ToolOpener opener, std::function<bool()> busy) {
    Tools()[command] = {std::move(opener), std::move(busy)};
}
bool CFileListView::HasTool(int command) {
    auto it = Tools().find(command);
    return it != Tools().end() && it->second.open;
}
bool CFileListView::ToolBusy(int command) {
    auto it = Tools().find(command);
    return it != Tools().end() && it->second.busy && it->second.busy();
}

// An empty result means that there is no path to hand to code that opens files directly.
// OpenSelectionAs and OpenInEditor then look at RowLocation themselves and go through
// WithLocalFile if it is a URI.
std::string CFileListView::LocalFilePath(size_t row) const {
    std::string location = RowLocation(row);
    return plat::shell::IsLocationUri(location) ? std::string() : location;
}

// Folders and rows without a path are dropped, so the result can be shorter than the selection, or
// empty while rows are selected. Callers have to test the paths, not the selection.
std::vector<std::string> CFileListView::SelectedFilePaths() const {
    std::vector<std::string> paths;
    for (size_t r : SelectedRows()) {
        if (rows_[r]->IsFolder()) continue;
        std::string p = RowFullPath(r);
        if (!p.empty()) paths.push_back(std::move(p));
    }
    return paths;
}

// Handles are for callers that keep hold of rows for a while: GetFileRecord finds a row by its
// handle wherever it has moved to, and can tell that it is gone, which a row index could not.
std::vector<uint64_t> CFileListView::SelectedRowHandles() const {
    std::vector<uint64_t> handles;
    for (size_t r : SelectedRows())
        if (!RowFullPath(r).empty()) handles.push_back(rows_[r]->handle);
    return handles;
}

// The record is loaded from the file at the time of the call, not copied from the row. Nothing is
// returned for a row that is gone, a location without a local path, or a file that can no longer
// be loaded.
std::optional<FoundFileInfo> CFileListView::GetFileRecord(uint64_t handle) const {
    const auto it = byHandle_.find(handle);
    if (it == byHandle_.end()) return std::nullopt;  // the row went
    const FileListItem& item = *it->second;
    const std::filesystem::path path = RowPath(item);
    if (path.empty() || plat::shell::IsLocationUri(path.string())) return std::nullopt;
    FoundFileInfo record;
    record.LoadFromPath(path);
    if (record.path.empty()) return std::nullopt;  // the file went
    // The picture size comes from what the list has already read; until then the record goes out
    // without one being set here.
    if (item.pictureSizeRead) record.SetImageSize(int32_t(item.pictureWidth), int32_t(item.pictureHeight));
    return record;
}

// Drops everything kept about the row's picture: the thumbnail, the size, and the entries in both
// caches, which are keyed by handle. The request flag is cleared along with them, or the row would
// still count as asked for. Outside the thumbnail view nothing is queued here.
void CFileListView::RenewRowThumbnail(size_t row) {
    if (row >= rows_.size()) return;
    FileListItem& item = *rows_[row];
    item.thumbnail.reset();
    item.thumbnailRequested = false;
    item.pictureSizeRead = false;
    pictures_.erase(item.handle);
    boxed_.erase(item.handle);
    if (state_.ViewMode() == kViewThumbnails) QueueItemImage(item);
}

// Gathers the facts about the list into a ListCommandState and leaves the decision to
// ListCommandEnabled. The menu and RunRowCommand both ask here, so an entry's state and what
// happens on choosing it follow the same rule.
bool CFileListView::IsRowCommandEnabled(int command) const {
    ListCommandState s;
    s.searchRows = searchRows_;
    s.rowCount = rows_.size();
    const auto selected = SelectedRows();
    s.selected = selected.size();
    // Open As takes a file of a location without a local path too (through a local copy).
    const bool anyLocation = OpenAsCode(command).has_value();
    s.firstIsFile = !selected.empty() && !rows_[selected.front()]->IsFolder() &&
                    !(anyLocation ? RowLocation(selected.front()) : LocalFilePath(selected.front())).empty();
    // Mail is looked into just for the two commands that send, so mailAvailable is not called for
    // each menu entry. Without a mailAvailable callback, having mailFiles is enough.
    if (command == kSendFiles || command == kSendPhotos)
        s.mailAvailable = mailFiles && (!mailAvailable || mailAvailable());
    s.programFolderKnown = !GetModuleFolder().empty();
    s.slideshowRunning = SlideshowRunner::Running();
    if (std::find(std::begin(kRowToolCommands), std::end(kRowToolCommands), command) != std::end(kRowToolCommands)) {
        // A tool whose dialog is already open is not opened a second time.
        s.toolAvailable = HasTool(command) && !ToolBusy(command);
    }
    return ListCommandEnabled(command, s);
}

bool CFileListView::RunRowCommand(int command) {
    // A disabled Open As or editor command is reported as handled although nothing runs; other
    // disabled commands return false, so the caller can tell that they were not taken.
    if (!IsRowCommandEnabled(command)) return OpenAsCode(command).has_value() || command == kOpenInEditor;
    if (auto code = OpenAsCode(command)) {
        OpenSelectionAs(*code);
        return true;
    }
    switch (command) {
    case kOpenInEditor: OpenInEditor(); return true;
    case kSendFiles: MailSelection(); return true;
    case kSendPhotos: SendPhotos(); return true;
    case kRotateLeft: RotateSelection(false); return true;
    case kRotateRight: RotateSelection(true); return true;
    case kSetWallpaper: SetSelectionAsWallpaper(); return true;
    case kSlideshow: StartSlideshow(); return true;
    default: break;
    }
    if (std::find(std::begin(kRowToolCommands), std::end(kRowToolCommands), command) != std::end(kRowToolCommands))
        return OpenTool(command);
    return false;
}

void CFileListView::OpenSelectionAs(uint32_t code) {
    if (!openFileAs) return;
    const auto selected = SelectedRows();
    // A folder's list opens its first selected row only; search results open every one.
    for (size_t r : selected) {
        if (!rows_[r]->IsFolder()) {
            const std::string path = LocalFilePath(r);
            if (!path.empty()) {
                // The requested code does not go out as it stands: ForcedTypeCode works out the
                // final one from the file's own type and the request.
                openFileAs(path, ForcedTypeCode(FileTypeOf(path), code));
            } else if (std::string location = RowLocation(r); plat::shell::IsLocationUri(location)) {
                // The callback runs later, once the copy is there, so it tests openFileAs again
                // and takes the type from the local copy instead of the remote location.
                WithLocalFile(std::move(location), [this, code](const std::string& local) {
                    if (openFileAs) openFileAs(local, ForcedTypeCode(FileTypeOf(local), code));
                });
            }
        }
        // This stands outside the folder test on purpose: in a folder's list, a folder as the
        // first selected row ends the loop and nothing opens, even if files are selected after it.
        if (!searchRows_) break;
    }
}

// Works in two stages: the job makes the local copy and returns a closure, and that closure alone
// calls back into the view. "use" gets a non-empty path or is not called at all; a failed copy
// ends in ReportError. The call returns before either happens, so callers must not count on the
// file being open yet.
void CFileListView::WithLocalFile(std::string location, std::function<void(const std::string&)> use) {
    // The copy of a remote file takes its time: on a worker, the list stays live.
    jobs_->Run([this, location = std::move(location), use = std::move(use)]() -> std::function<void()> {
        std::string error;
        std::string local = OpenableLocalFile(location, &error);
        return [this, local = std::move(local), error = std::move(error), use] {
            if (!local.empty()) {
                use(local);
            } else {
                ReportError(error);
            }
        };
    });
}

// Only the first selected row counts. A remote file is copied first and the editor starts
// afterwards; a local file goes straight to StartEditor; with a folder or no selection the editor
// starts without a file.
void CFileListView::OpenInEditor() {
    const auto selected = SelectedRows();
    if (!selected.empty() && !rows_[selected.front()]->IsFolder() && LocalFilePath(selected.front()).empty()) {
        if (std::string location = RowLocation(selected.front()); plat::shell::IsLocationUri(location)) {
            WithLocalFile(std::move(location), [this](const std::string& local) { StartEditor(local); });
            return;
        }
    }
    StartEditor(selected.empty() || rows_[selected.front()]->IsFolder() ? std::string()
                                                                        : LocalFilePath(selected.front()));
}

void CFileListView::StartEditor(const std::string& path) {
    const std::string program = (GetModuleFolder() / "TextavoX").string();
    std::vector<std::string> argv = {program};
    // A binary file (or one that cannot be read) is not handed over: the editor starts empty.
    // The path is absolute (it starts with "/"), so no name is ever taken for an option.
    if (!path.empty() && path.front() == '/' && IsBinaryFile(path) == 0) argv.push_back(path);
    SpawnOptions options;
    // The program is given by its full path in this program's own folder, so a namesake elsewhere
    // on the search path is not picked up.
    options.searchPath = false;
    options.newSession = true;
    options.nullStdio = true;
    std::string error;
    auto pid = SpawnProcess(argv, options, &error);
    if (!pid) {
        ReportError(program + ": " + error);
        return;
    }
    // The thread holds a copy of the process id and nothing of the view, so it may outlive this
    // window while the editor stays open. Without the wait, the ended editor would remain as a
    // zombie process.
    std::thread([p = *pid] { WaitProcess(p); }).detach();  // reaped off the UI thread
}

void CFileListView::MailSelection() {
    if (!mailFiles) return;
    std::vector<std::string> paths;
    for (const std::string& p : SelectedFilePaths()) {
        // Each file's viewer is asked before anything is mailed, so one refusal stops the whole
        // command and no partial set goes out.
        if (closeFileWindow && !closeFileWindow(p)) return;  // a viewer kept it: nothing is sent
        paths.push_back(p);
    }
    if (!paths.empty()) mailFiles(paths);
}

void CFileListView::SendPhotos() {
    // Empty means the user cancelled and nothing is sent, which differs from 0: that sends the
    // files in their own size.
    std::optional<int> box;
    if (askPhotoSize) {
        box = askPhotoSize();
    } else {
        wxArrayString choices;
        std::string all = LoadResourceText(kPhotoSizeChoicesText);
        // Splits at each "|". The test is "<=" so that an empty last piece counts too: "A|" has
        // size 2, gives "A" with at = 2 next, then an empty piece, and ends with at = 3.
        for (size_t at = 0; at <= all.size();) {
            size_t end = all.find('|', at);
            if (end == std::string::npos) end = all.size();
            choices.Add(orv::gui::ToolkitText(all.substr(at, end - at)));
            at = end + 1;
        }
        wxSingleChoiceDialog dlg(this, orv::gui::ToolkitText(LoadResourceText(kPhotoSizeTitleText)),
                                 wxTheApp->GetAppDisplayName(), choices);
        dlg.SetSelection(1);
        if (dlg.ShowModal() != wxID_OK) return;
        // The entries match the choices in the resource text by position, so the two must be
        // changed together. The second choice, preselected above, stands for 1024; an index beyond
        // the table falls back to 0.
        static constexpr int kBoxes[] = {0, 1024, 800, 640, 300};
        const int n = dlg.GetSelection();
        box = n >= 0 && n < int(std::size(kBoxes)) ? kBoxes[n] : 0;
    }
    if (box) SendPhotos(*box);
}

void CFileListView::SendPhotos(int box) {
    if (!mailFiles) return;
    std::vector<std::string> paths;
    for (const std::string& p : SelectedFilePaths()) {
        if (closeFileWindow && !closeFileWindow(p)) return;
        paths.push_back(p);
    }
    if (paths.empty()) return;
    // With a box of 0 this block is skipped and the selected files themselves are mailed.
    if (box > 0) {
        // The copies live in a private folder until the program ends: the mail program reads
        // them after the hand-over has returned.
        const std::filesystem::path folder = NewMailCopyFolder();
        if (folder.empty()) {
            ReportError("No private folder for the mail copies could be made.");
            return;
        }
        std::vector<std::string> leftOut;
        {
            // The inner scope ends the busy cursor before the report below can open a message.
            wxBusyCursor busy;
            paths = MakeMailCopies(paths, box, folder, &leftOut);
        }
        if (!leftOut.empty()) {
            std::string list;
            // Each line brings its own leading line break, so the list starts on a new line
            // wherever the "%s" stands in the text.
            for (const std::string& line : leftOut) list += "\n" + line;
            ReportError(FormatText(kMailLeftOutText, list));
        }
    }
    // Pictures left out do not stop the mail: the remaining copies still go. If none could be
    // made, the list is empty and no mail is started.
    if (!paths.empty()) mailFiles(paths);
}

void CFileListView::RotateSelection(bool clockwise) {
    // Asks after a failed turn whether to carry on with the remaining files. True goes on to the
    // next one, false ends the command; askGoOn, when set, answers in place of the message box.
    auto goOn = [this](const std::string& message) {
        if (askGoOn) return askGoOn(message);
        return wxMessageBox(orv::gui::ShownText(message), wxTheApp->GetAppDisplayName(), wxOK | wxCANCEL | wxICON_ERROR,
                            this) == wxOK;
    };
    for (size_t r : SelectedRows()) {
        if (rows_[r]->IsFolder()) continue;
        std::string path = RowFullPath(r);
        if (path.empty()) continue;
        std::error_code ec;
        if (searchRows_) {
            // A result whose file went: the user may say where it is now (for this turn only).
            while (!std::filesystem::is_regular_file(path, ec)) {
                std::optional<std::string> found;
                if (findMissingFile) {
                    found = findMissingFile(path);
                } else if (wxMessageBox(orv::gui::ShownText(FormatText(kMissingFileText, path)),
                                        wxTheApp->GetAppDisplayName(), wxOK | wxCANCEL | wxICON_ERROR, this) == wxOK) {
                    ui::CEnterFilePathDlg dlg(this);
                    if (dlg.ShowModal() == wxID_OK) found = dlg.m_strPath;
                }
                // Cancelling ends the whole command, not just this file. Files turned before it
                // stay turned.
                if (!found) return;
                // The loop then tests the new path as well, so a wrong entry brings the question
                // up again, now naming the path just entered.
                path = *found;
            }
        }
        // A viewer showing the file stays and shows the turned picture afterwards (onFileChanged);
        // a refusal stops the command.
        if (saveFileWindow ? !saveFileWindow(path) : !searchRows_ && closeFileWindow && !closeFileWindow(path)) return;
        // The row is known by its handle: a refresh while the question above was open may have
        // moved it.
        const uint64_t handle = rows_[r]->handle;
        std::string why;
        if (!RotatePictureFile(path, clockwise, &why)) {
            if (!goOn(FormatText(kRotateFailedText, path) + "\n" + why)) return;
            continue;
        }
        if (r < rows_.size() && rows_[r]->handle == handle) {
            RenewRowThumbnail(r);
        } else if (byHandle_.count(handle)) {
            for (size_t at = 0; at < rows_.size(); ++at)
                if (rows_[at]->handle == handle) RenewRowThumbnail(at);
        }
        // For search results this is the file that was really turned, which may be the place the
        // user named instead of the row's own path.
        if (onFileChanged) onFileChanged(path);
    }
    if (!searchRows_) RefreshRows();
    RedrawRows();
}

void CFileListView::SetSelectionAsWallpaper() {
    const auto paths = SelectedFilePaths();
    if (paths.empty()) return;
    // With several files selected, the first one becomes the wallpaper and the others are ignored.
    const std::string& path = paths.front();
    if (!searchRows_ && closeFileWindow && !closeFileWindow(path)) return;
    // The picture is made for this size, so it has to be known before MakeWallpaperFile runs. The
    // screenSize callback, when set, takes the place of the first display's size.
    wxSize screen = screenSize ? screenSize() : wxDisplay(0u).GetGeometry().GetSize();
    std::string why;
    std::filesystem::path file;
    {
        wxBusyCursor busy;
        file = MakeWallpaperFile(path, screen.x, screen.y, WallpaperFolder(), &why);
    }
    // ApplyWallpaper is tried only if a file was made; "why" then holds the reason from whichever
    // of the two steps failed.
    if (file.empty() || !ApplyWallpaper(file, &why)) {
        ReportError(LoadResourceText(kWallpaperFailedText) + "\n" + why);
    }
}

void CFileListView::StartSlideshow() {
    // Without a selected file, which includes a selection of folders alone, the show takes every
    // file row of the list in its present order.
    std::vector<std::string> paths = SelectedFilePaths();
    if (paths.empty())
        for (size_t r = 0; r < rows_.size(); ++r)
            if (!rows_[r]->IsFolder())
                if (std::string p = RowFullPath(r); !p.empty()) paths.push_back(std::move(p));
    if (paths.empty()) return;
    for (const std::string& p : paths)
        if (closeFileWindow && !closeFileWindow(p)) return;
    std::string why;
    if (!SlideshowRunner::Start(paths, &why)) ReportError(why);
}

// The result says whether the command was taken, not whether a dialog opened: false means no
// opener is registered, while an empty selection or a viewer that refuses to close still gives
// true.
bool CFileListView::OpenTool(int command) {
    auto it = Tools().find(command);
    if (it == Tools().end() || !it->second.open) return false;
    std::vector<std::string> paths;
    // Folders are passed on too, unlike in SelectedFilePaths; what to do with them is up to the
    // tool.
    for (size_t r : SelectedRows())
        if (std::string p = RowFullPath(r); !p.empty()) paths.push_back(std::move(p));
    // Renaming and changing properties open even with no paths; the other tools need at least one.
    if (paths.empty() && command != kRenameFiles && command != kChangeProperties) return true;
    for (const std::string& p : paths)
        if (closeFileWindow && !closeFileWindow(p)) return true;
    it->second.open(this, paths);
    return true;
}

// Ids are handed out in sequence from firstId and noted in rowMenuIds_, where RowMenuCommand looks
// up the user's choice. From 0x7001, the eight Open As commands take 0x7001 to 0x7008 and the file
// types follow from 0x7009. The table is cleared on each call, so ids from an earlier menu no
// longer hold.
void CFileListView::AddRowCommandEntries(std::vector<ShellMenuEntry>& entries, int firstId) {
    rowMenuIds_.clear();
    int next = firstId;
    auto item = [&](int command, std::string text = {}) {
        ShellMenuEntry e;
        e.id = next++;
        e.text = text.empty() ? MenuText(command) : text;
        e.enabled = IsRowCommandEnabled(command);
        rowMenuIds_.push_back({e.id, command});
        return e;
    };
    ShellMenuEntry separator;
    separator.kind = ShellEntryKind::kSeparator;

    ShellMenuEntry openAs;
    openAs.kind = ShellEntryKind::kSubmenu;
    openAs.text = LoadResourceText(kOpenAsMenuText);
    for (int c : kOpenAsCommands) openAs.submenu.push_back(item(c));
    openAs.submenu.push_back(separator);
    // Each file type of the opening filters, one submenu per group.
    const OpeningFilterGroups groups = BuiltInOpeningFilters();
    const auto titles = LoadFilterGroupNames(profile_);
    // Asked once for all file types, since the answer depends on the selection and not on the
    // type.
    const bool canOpen = IsRowCommandEnabled(kOpenAsDefault);
    // Groups and titles are paired by position and the shorter list sets the end, so a group
    // without a title is left out.
    for (size_t g = 0; g < groups.size() && g < titles.size(); ++g) {
        ShellMenuEntry group;
        group.kind = ShellEntryKind::kSubmenu;
        group.text = titles[g];
        for (const OpeningFilterRecord& record : groups[g]) {
            ShellMenuEntry e;
            e.id = next++;
            e.text = record.name;
            e.enabled = canOpen;
            // Codes are stored as negative numbers to keep them apart from commands, and shifted
            // by one so that code 0 becomes -1 and not the 0 that means "not found". Code 504 is
            // stored as -505, and the menu handler gets it back as 505 - 1 = 504.
            rowMenuIds_.push_back({e.id, -int(record.code) - 1});  // a type code, not a command
            group.submenu.push_back(std::move(e));
        }
        openAs.submenu.push_back(std::move(group));
    }
    entries.push_back(std::move(openAs));
    entries.push_back(item(kOpenInEditor));
    entries.push_back(item(kSendFiles));
    entries.push_back(separator);
    for (int c : kPhotoCommands) entries.push_back(item(c));
    entries.push_back(separator);
    ShellMenuEntry tools;
    tools.kind = ShellEntryKind::kSubmenu;
    tools.text = LoadResourceText(kToolsMenuText);
    for (int c : kRowToolCommands) {
        ShellMenuEntry e = item(c);
        // The note marks tools that nobody registered. A tool that is merely busy keeps its plain
        // text.
        if (!HasTool(c)) e.text += " " + LoadResourceText(kNotAvailableText);
        tools.submenu.push_back(std::move(e));
    }
    entries.push_back(std::move(tools));
    entries.push_back(separator);
}

// 0 says that the id is not one of the list's own, and the popup then passes it on as the shell
// menu's answer. For this reason no row command may have the number 0.
int CFileListView::RowMenuCommand(int id) const {
    for (const auto& [menuId, command] : rowMenuIds_)
        if (menuId == id) return command;
    return 0;
}

}  // namespace orv
