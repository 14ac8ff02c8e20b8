/*
 * Carries out what the user asks of files in a list: menu verbs, clipboard, drops, sending and
 * opening. RunVerb sends each verb to its method, and copying, moving, trashing and deleting meet
 * in Start, which hands them to jobs_ with a progress observer. Optional callbacks such as
 * showError, confirm, popup and openPaths replace the default windows and launches when set.
 * Before a cut, a move or a deletion from the menu, CloseViewers lets closeFileWindow refuse.
 * Results of jobs come back through the owner window and are dropped once this object is gone.
 */
#include "filelist/gui/ShellActions.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/window.h>

#include "app/core/SpecialFolders.h"
#include "browser/gui/ShellMenuPresenter.h"
#include "common/AppSharedState.h"
#include "common/GeneralOptions.h"
#include "common/Process.h"
#include "common/ResourceText.h"
#include "filelist/ListClipboard.h"
#include "filelist/ListSelection.h"
#include "filelist/gui/ChooseProgramDlg.h"
#include "filelist/gui/FileOpDialogs.h"
#include "filelist/gui/PropertiesWindow.h"
#include "filelist/gui/ShellIdListDataObject.h"
#include "platform/shell/AppLaunch.h"
#include "platform/shell/ContentTypes.h"
#include "platform/shell/DefaultApp.h"
#include "platform/shell/FileOperations.h"
#include "platform/shell/SendToFolder.h"
#include "common/gui/ShownText.h"

namespace orv {

using namespace plat::shell;

namespace {

// The caller must hold the clipboard open. The result is the raw data with its size, as it need
// not end in a zero byte; a missing type and a failed read both give an empty string.
std::string ClipboardText(const char* mime) {
    const wxDataFormat format(mime);
    if (!wxTheClipboard->IsSupported(format)) return {};
    wxCustomDataObject data(format);
    if (!wxTheClipboard->GetData(data)) return {};
    return std::string(static_cast<const char*>(data.GetData()), data.GetSize());
}

// "/a/b.txt" gives "b.txt", a path without a slash comes back whole, and one ending in a slash
// gives an empty name.
std::string NameOf(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Calls itself for the children, so nested submenus keep their depth. A kind that is neither
// submenu nor folder becomes an application.
std::vector<SendToChoice> ToChoices(const std::vector<SendToEntry>& entries) {
    std::vector<SendToChoice> out;
    for (const SendToEntry& e : entries) {
        SendToChoice c;
        c.kind = e.kind == SendToEntry::Kind::kSubmenu  ? SendToChoice::Kind::kSubmenu
                 : e.kind == SendToEntry::Kind::kFolder ? SendToChoice::Kind::kFolder
                                                        : SendToChoice::Kind::kApplication;
        c.name = e.name;
        c.path = e.path;
        c.iconName = e.iconName;
        c.children = ToChoices(e.children);
        out.push_back(std::move(c));
    }
    return out;
}

std::vector<std::string> ToStrings(const FileDropList& files) {
    std::vector<std::string> out;
    for (const auto& p : files.Paths()) out.push_back(p.string());
    return out;
}

}  // namespace

// Looks only at the offered types, not at the content, so ReadClipboardFiles can still find no
// files after this returned true. A clipboard that cannot be opened counts as having none.
bool ClipboardHasFiles() {
    wxClipboardLocker lock;
    if (!lock) return false;
    return wxTheClipboard->IsSupported(wxDataFormat(kGnomeCopiedFilesType)) ||
           wxTheClipboard->IsSupported(wxDataFormat(kUriListType));
}

// When the clipboard cannot be opened, files and cut are left as the caller had them; after that
// both are reset before anything is read.
bool ReadClipboardFiles(FileDropList& files, bool& cut) {
    wxClipboardLocker lock;
    if (!lock) return false;
    files.Clear();
    cut = false;
    const std::string copied = ClipboardText(kGnomeCopiedFilesType);
    // This type is tried first because it carries the files and the cut mark together. Once it
    // parses, its answer is final, even when the list is empty.
    if (!copied.empty() && ParseGnomeCopiedFiles(copied, files, cut)) return !files.Empty();
    const std::string uris = ClipboardText(kUriListType);
    if (uris.empty()) return false;
    // Replaces whatever a failed parse above may have left in files. A URI list has no cut mark of
    // its own, so that is read from a separate type, where "1" means cut.
    files = FileDropList::FromUriList(uris);
    cut = ClipboardText(kKdeCutSelectionType) == "1";
    return !files.Empty();
}

void SpendClipboardCut() {
    wxClipboardLocker lock;
    if (!lock) return;
    // Replaced by an empty text, whoever holds the cut: giving up our own clipboard would leave a
    // clipboard manager's copy of it, and another program's cut can only be taken by replacing it.
    wxTheClipboard->SetData(new wxTextDataObject(wxString()));
}

// One drag record for the whole program, created at the first call; callers get a reference and so
// share what they write to it.
OwnDrag& CurrentOwnDrag() {
    static OwnDrag drag;
    return drag;
}

// The jobs get a function that moves work to the UI thread through the owner's event queue.
CShellActions::CShellActions(wxWindow* owner) : owner_(owner) {
    std::weak_ptr<bool> alive = alive_;
    jobs_ = std::make_unique<FileOperationJobs>([owner, alive](std::function<void()> f) {
        owner->CallAfter([alive, f = std::move(f)] {
            // Tested when the event runs, not when it is posted, so work still queued when this
            // object is destroyed is skipped instead of using it.
            if (alive.lock()) f();
        });
    });
}

// The token goes first, so whatever the jobs post while they are being closed is already ignored.
CShellActions::~CShellActions() {
    alive_.reset();
    jobs_->Close();
}

void CShellActions::Error(const std::string& message) const {
    if (showError)
        showError(message);
    else
        wxMessageBox(orv::gui::ShownText(message), wxTheApp->GetAppDisplayName(), wxOK | wxICON_ERROR, owner_);
}

// Anything but a clear Yes counts as a refusal.
bool CShellActions::Ask(const std::string& question) const {
    if (confirm) return confirm(question);
    return wxMessageBox(orv::gui::ShownText(question), wxTheApp->GetAppDisplayName(), wxYES_NO | wxICON_INFORMATION,
                        owner_) == wxYES;
}

// Stops at the first refusal and then returns false; windows closed for earlier paths are not
// opened again. Without a callback there is nothing to ask, and the answer is true.
bool CShellActions::CloseViewers(const std::vector<std::string>& paths) const {
    if (!closeFileWindow) return true;
    for (const auto& p : paths)
        if (!closeFileWindow(p)) return false;
    return true;
}

// The first path alone decides the Open With and Send To entries, also for a larger selection.
// With an empty path neither is filled in.
ShellMenuContext CShellActions::MakeContext(const std::string& firstPath, bool exploreAllowed, bool canRename) const {
    ShellMenuContext ctx;
    ctx.clipboardHasFiles = ClipboardHasFiles();
    ctx.exploreAllowed = exploreAllowed;
    ctx.canRename = canRename;
    const GeneralOptions defaults;
    ctx.sendToText = defaults.sendToText;
    ctx.openWithText = defaults.openWithText;
    if (!firstPath.empty()) {
        struct stat st;
        // stat follows links, so a link to a folder counts as a folder and gets no programs. A
        // path that cannot be read counts as a file, and its name alone gives the content type.
        const bool folder = ::stat(firstPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
        if (!folder)
            for (const auto& app : RecommendedApps(ContentTypeForName(NameOf(firstPath), false)))
                ctx.openWith.push_back({app.id, app.name, app.iconName});
        AppSharedState state;
        // The call leaves the folder it found in state.scratchPath, which is read only when it
        // succeeds.
        if (app::GetSendToFolderPath(state)) ctx.sendTo = ToChoices(ReadSendToFolder(state.scratchPath.string()));
    }
    return ctx;
}

// The menu gets this object as its handler, so a chosen entry comes back through methods such as
// Popup and RunVerb. wxDefaultPosition stands for the mouse position.
int CShellActions::Track(const ShellContextMenu& menu, const wxPoint& screen, int verbCode, bool exploreAllowed,
                         bool canRename) {
    const auto paths = menu.AllPaths();
    const ShellMenuContext ctx = MakeContext(paths.empty() ? std::string() : paths.front(), exploreAllowed, canRename);
    const wxPoint at = screen == wxDefaultPosition ? wxGetMousePosition() : screen;
    return menu.TrackOrInvoke(*this, at.x, at.y, verbCode, ctx);
}

int CShellActions::Popup(const ShellMenu& menu, int x, int y) {
    if (popup) return popup(menu, wxPoint(x, y));
    return PopupShellMenu(owner_, menu, wxPoint(x, y));
}

// An unknown verb or an empty list does nothing. Paste takes the first path as the destination
// folder and ignores the others.
void CShellActions::RunVerb(const std::string& verb, const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    if (verb == "open" || verb == "explore") {
        // The callback receives the whole list in one call; the fallback starts each item by
        // itself, so one failure is reported and the rest still open.
        if (openPaths) {
            openPaths(paths);
            return;
        }
        for (const auto& p : paths) {
            std::string error;
            if (!LaunchDefaultApp(p, &error)) Error(p + ": " + error);
        }
    } else if (verb == "copy" || verb == "cut") {
        PutOnClipboard(paths, verb == "cut");
    } else if (verb == "paste") {
        PasteInto(paths.front());
    } else if (verb == "delete") {
        // False chooses the Trash, not a permanent deletion.
        DeletePaths(paths, false);
    } else if (verb == "link") {
        // Each shortcut is made beside its item, so "/a/b.txt" gets one in "/a". The call returns
        // an error number, with 0 for success.
        for (const auto& p : paths) {
            const std::string folder = std::filesystem::path(p).parent_path().string();
            if (const int err = CreateShortcutInFolder(folder, p)) Error(p + ": " + std::strerror(err));
        }
    } else if (verb == "properties") {
        if (showProperties)
            showProperties(paths);
        else
            CPropertiesWindow::Show(owner_, paths);
    }
}

void CShellActions::OpenWith(const std::string& appId, const std::vector<std::string>& paths) {
    std::string error;
    if (!LaunchAppWithFiles(appId, paths, &error)) Error(error);
}

void CShellActions::ChooseProgram(const std::vector<std::string>& paths) {
    if (paths.empty()) return;
    // The dialog starts the choice itself and stays open while a start fails.
    CChooseProgramDlg dlg(owner_, paths);
    dlg.ShowModal();
}

void CShellActions::SendTo(const SendToChoice& entry, const std::vector<std::string>& paths) {
    // An application entry starts with the files as they are; only folder entries go on to the
    // copy below.
    if (entry.kind == SendToChoice::Kind::kApplication) {
        std::string error;
        if (!LaunchDesktopFileWithFiles(entry.path, paths, &error)) Error(error);
        return;
    }
    // A folder entry (a Link entry, or a symlink to a folder): its target receives copies.
    std::string target;
    struct stat st;
    // lstat looks at the entry itself; stat would follow the link and never report one.
    if (::lstat(entry.path.c_str(), &st) == 0 && S_ISLNK(st.st_mode)) {
        // With a null buffer realpath allocates the result, which is why it is freed here. A link
        // whose target is gone gives null and leaves target empty, which is reported below.
        if (char* resolved = ::realpath(entry.path.c_str(), nullptr)) {
            target = resolved;
            ::free(resolved);
        }
    } else {
        target = LinkEntryFolder(entry.path);
    }
    if (target.empty()) {
        Error(entry.name + ": the folder is not there.");
        return;
    }
    Start({FileOpKind::kCopy, paths, target, false}, "Copying");
}

bool CShellActions::PutOnClipboard(const std::vector<std::string>& paths, bool cut) {
    // Only a cut has to close open viewers; a copy leaves the files where they are.
    if (cut && !CloseViewers(paths)) return false;
    FileDropList files;
    for (const auto& p : paths) files.Add(p);
    if (files.Empty()) return false;
    wxClipboardLocker lock;
    if (!lock) return false;
    // The clipboard takes ownership of the data object.
    if (!wxTheClipboard->SetData(MakeCopiedFilesDataObject(files, cut))) return false;
    // Flush asks for the data to stay available after the program exits.
    wxTheClipboard->Flush();
    return true;
}

// True means that the job was started, not that it has finished; its failures are reported later,
// from Start.
bool CShellActions::PasteInto(const std::string& folder) {
    FileDropList files;
    bool cut = false;
    if (folder.empty() || !ReadClipboardFiles(files, cut)) return false;
    const auto paths = ToStrings(files);
    // Tested before the cut is spent, so after a refusal the files are still on the clipboard and
    // can be pasted again.
    if (cut && !CloseViewers(paths)) return false;
    // A cut is spent by its paste: a second paste would move the moved files again.
    if (cut) SpendClipboardCut();
    // The last field asks for a new name on a collision, so pasting into the files' own folder can
    // make a second copy.
    Start({cut ? FileOpKind::kMove : FileOpKind::kCopy, paths, folder, true}, cut ? "Moving" : "Copying");
    return true;
}

void CShellActions::DeletePaths(const std::vector<std::string>& paths, bool permanent) {
    if (paths.empty() || !CloseViewers(paths)) return;
    // The question depends on the number of items and on the first one, its path and whether it is
    // a folder.
    const DeleteQuestion q =
        ChooseDeleteQuestion(permanent, paths.size(), std::filesystem::is_directory(paths.front()), paths.front());
    if (!Ask(q.text)) return;
    Start({permanent ? FileOpKind::kDelete : FileOpKind::kTrash, paths, {}, false},
          permanent ? "Deleting" : "Moving to the Trash");
}

// The return value tells the drag source what happened. Moves, copies and trashing are only
// started here, so their effect is reported before the outcome is known.
int CShellActions::PerformDrop(DropAction action, const std::vector<std::string>& paths, const std::string& folder,
                               bool renameOnCollision) {
    if (paths.empty()) return kDropEffectNone;
    switch (action) {
    case DropAction::kNone: return kDropEffectNone;
    case DropAction::kLink: {
        // Links are made at once and not through Start, so afterOperation is called here. With
        // three paths and one failure, that one is reported and the link effect is still returned.
        bool any = false;
        for (const auto& p : paths) {
            const int err = CreateShortcutInFolder(folder, p);
            if (err)
                Error(p + ": " + std::strerror(err));
            else
                any = true;
        }
        if (any && afterOperation) afterOperation();
        return any ? kDropEffectLink : kDropEffectNone;
    }
    case DropAction::kTrash: Start({FileOpKind::kTrash, paths, {}, false}, "Moving to the Trash"); break;
    case DropAction::kMove:
        // A refused close reports no effect, so the source does not take its files as moved.
        if (!CloseViewers(paths)) return kDropEffectNone;
        Start({FileOpKind::kMove, paths, folder, renameOnCollision}, "Moving");
        break;
    case DropAction::kCopy: Start({FileOpKind::kCopy, paths, folder, renameOnCollision}, "Copying"); break;
    }
    return ReportedDropEffect(action);
}

bool CShellActions::RunProgramWith(const std::string& program, const std::vector<std::string>& paths) {
    std::vector<std::string> argv{program};
    // Each path is an argument of its own, so spaces in a name do not split it.
    argv.insert(argv.end(), paths.begin(), paths.end());
    SpawnOptions options;
    options.searchPath = false;
    options.newSession = true;
    std::string error;
    if (SpawnProcess(argv, options, &error)) return true;
    std::string text = LoadResourceText(61207);
    // The mark is replaced by hand and not by a format function, so percent signs in the program's
    // path stay plain text. For "/opt/x" and the error "denied" it becomes "/opt/x: denied". A
    // text without the mark gets the error at its end.
    const size_t at = text.find("%s");
    if (at != std::string::npos)
        text.replace(at, 2, program + ": " + error);
    else
        text += " " + error;
    Error(text);
    return false;
}

int CShellActions::TrackDropMenu(DropMenuKind kind, const wxPoint& screen) {
    ShellMenu menu;
    for (const DropMenuLine& line : DropMenuLines(kind)) {
        ShellMenuEntry e;
        // A line with id 0 is a separator and needs no text.
        if (!line.id) {
            e.kind = ShellEntryKind::kSeparator;
        } else {
            e.id = line.id;
            const std::string text = LoadResourceText(line.textId);
            // The built-in text stands in when the resource has none, so no entry is left without
            // a label.
            e.text = text.empty() ? line.fallback : text;
        }
        menu.entries.push_back(std::move(e));
    }
    return Popup(menu, screen.x, screen.y);
}

// The observer is shared between the job and the completion function, so it lives until both are
// done with it.
void CShellActions::Start(FileOperationRequest request, const std::string& title) {
    auto observer = std::make_shared<CFileOpWindowObserver>(owner_, title);
    // Copied now because the request is moved away in the call below, while the failure text still
    // needs the kind.
    const FileOpKind kind = request.kind;
    jobs_->Start(std::move(request), observer, [this, observer, kind](FileOpResult result) {
        // The progress display ends first, then the list can refresh, and the error comes last,
        // because its message box holds up the rest until it is answered.
        observer->Finish();
        if (afterOperation) afterOperation();
        const std::string message = FileOpFailureText(result, kind);
        // An empty text means there is nothing to report.
        if (!message.empty()) Error(message);
    });
}

}  // namespace orv
