// What the main frame does when it starts and when a second start hands it a path, as a list
// of actions decided from plain inputs. The frame applies the actions; the decision is here so
// it can be checked without a display.
#pragma once

#include <string_view>
#include <vector>

namespace orv::app {

enum class StartPathKind { None, File, Folder, Missing };

// The kind of a start or hand-over path on disk; an empty path is None. A FIFO, device or other
// non-folder counts as a file: the viewer decides what it can show.
StartPathKind ClassifyStartPath(std::string_view path);

// Show commands of a process start that OnStartup tells apart.
inline constexpr int kShowNormal = 1;
inline constexpr int kShowMaximized = 3;
inline constexpr int kShowMinNoActive = 7;

// Folder modes of the tree pane.
inline constexpr int kFolderModeNone = -1;
inline constexpr int kFolderModeFolders = 0;
inline constexpr int kFolderModeSearch = 1;
inline constexpr int kFolderModeFtp = 2;
inline constexpr int kFolderModeSingleFile = 99;

enum class StartupAction {
    LoadDockState,
    ShowAsGiven,     // apply the start's show command (minimised or maximised)
    ApplyPlacement,  // the saved "Window Placement"
    ShowMaximized,
    HideList2,
    SetSingleFileMode,  // folder mode 99
    HideTree,
    HideList1,
    ShowTree,
    ShowList1,
    CopyPathToOpenBuffers,  // open path and display path of the shared record
    ClearStartPath,
    PostOpenCurrentFile,    // command 0xA700 to the frame
    PostSelectStartFolder,  // command 43644 to the folder tree
    SelectFolders,          // the folder tree selects the path (hand-over)
    PostImageBrowser,       // command 10842 to the frame
    SetTreeModeSearch,      // SetTreeMode(1, flag 1)
    SetTreeModeFtp,         // SetTreeMode(2, flag 0)
    LockList1,              // command 9938 to list pane 1
    LockList2,
    HideToTray,
    ClearStepFile,          // forget the step commands' file and pane
    EnableSingleClickOpen,  // "no preview" off
};

struct StartupInputs {
    int showCommand = kShowNormal;
    StartPathKind pathKind = StartPathKind::None;
    int folderMode = 0;
    bool dockStateFits = false;
    bool placementReadable = false;
    int twoFilePanels = 0;  // "Default"/"2 file panels"
    int lock = 0;           // "Default"/"Lock"
    bool startedInTray = false;
};

std::vector<StartupAction> PlanStartup(const StartupInputs& in);

// The receiver of a second start's path (the sender already made it absolute and raises the
// window itself).
std::vector<StartupAction> PlanHandOverReceive(StartPathKind kind);

}  // namespace orv::app
