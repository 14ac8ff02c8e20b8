#pragma once
// The program's side of the context menus and drops of the tree and the lists: it shows the menu
// model, carries out its verbs (open, clipboard, trash, links, properties, Open With, Send To),
// pastes what the clipboard holds and performs drops. File operations run on its own joined
// workers; a window owns one CShellActions and closes it before it goes.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <wx/gdicmn.h>

#include "browser/DropRules.h"
#include "browser/ShellContextMenu.h"
#include "common/FileDropList.h"
#include "filelist/FileOperationJobs.h"

class wxWindow;

namespace orv {

// The clipboard holds files (x-special/gnome-copied-files or text/uri-list).
bool ClipboardHasFiles();
// The files of the clipboard and whether they were cut; false when it holds none.
bool ReadClipboardFiles(FileDropList& files, bool& cut);
// Takes cut files off the clipboard once they are pasted.
void SpendClipboardCut();

// A drag the program itself runs: where it comes from and whether the right button started it
// (its drop then shows the drop menu).
struct OwnDrag {
    bool active = false;
    bool rightButton = false;
    std::string firstPath;
};
OwnDrag& CurrentOwnDrag();

class CShellActions : public ShellMenuHost {
public:
    explicit CShellActions(wxWindow* owner);
    ~CShellActions() override;
    CShellActions(const CShellActions&) = delete;
    CShellActions& operator=(const CShellActions&) = delete;

    // Hooks; each has a working default.
    std::function<bool(const std::string& path)> closeFileWindow;          // a viewer may hold it
    std::function<bool(const std::string& question)> confirm;              // yes/no
    std::function<void(const std::string& message)> showError;             //
    std::function<void(const std::vector<std::string>& paths)> openPaths;  // "open" of files
    std::function<void(const std::vector<std::string>& paths)> showProperties;
    std::function<void()> afterOperation;  // a file operation ended (rows to refresh)
    // Popup stand-in for tests (the real menu needs a user).
    std::function<int(const ShellMenu&, const wxPoint&)> popup;

    // The menu's surroundings: clipboard, Open With of the first path, the Send To folder.
    ShellMenuContext MakeContext(const std::string& firstPath, bool exploreAllowed, bool canRename) const;
    // TrackOrInvoke at a screen point (wxDefaultPosition: the pointer).
    int Track(const ShellContextMenu& menu, const wxPoint& screen, int verbCode, bool exploreAllowed, bool canRename);

    // ShellMenuHost
    int Popup(const ShellMenu& menu, int x, int y) override;
    void RunVerb(const std::string& verb, const std::vector<std::string>& paths) override;
    void OpenWith(const std::string& appId, const std::vector<std::string>& paths) override;
    void ChooseProgram(const std::vector<std::string>& paths) override;
    void SendTo(const SendToChoice& entry, const std::vector<std::string>& paths) override;

    // Puts paths on the clipboard as copied or cut files; false when nothing went.
    bool PutOnClipboard(const std::vector<std::string>& paths, bool cut);
    // Pastes the clipboard's files into a folder (copy, or move for cut files); false when the
    // clipboard holds none.
    bool PasteInto(const std::string& folder);
    // Trash (or delete for good) after the question.
    void DeletePaths(const std::vector<std::string>& paths, bool permanent);
    // Carries out a drop's action into `folder`; the effect reported to the source.
    int PerformDrop(DropAction action, const std::vector<std::string>& paths, const std::string& folder,
                    bool renameOnCollision = false);
    // Starts a program file with the dropped paths as its arguments; false (and the reason shown)
    // when it cannot start.
    bool RunProgramWith(const std::string& program, const std::vector<std::string>& paths);
    // The drop menu of a kind at a screen point; the chosen id (0 when none).
    int TrackDropMenu(DropMenuKind kind, const wxPoint& screen);

    FileOperationJobs& Jobs() { return *jobs_; }
    // Starts a file operation on a worker with a progress window.
    void Start(FileOperationRequest request, const std::string& title);
    // Shows an error to the user (through showError when set).
    void Error(const std::string& message) const;

private:
    bool Ask(const std::string& question) const;
    bool CloseViewers(const std::vector<std::string>& paths) const;

    wxWindow* owner_;
    std::unique_ptr<FileOperationJobs> jobs_;
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};

}  // namespace orv
