// The main frame's saved arrangement: the window placement text, the two-list settings, the
// docking layout check, the order of the close sequence and the options it writes.
#pragma once

#include <cstdint>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "common/AppSharedState.h"
#include "common/GeneralOptions.h"

namespace plat {
class Profile;
}

namespace orv::app {

struct ProcessDefaults;

struct Rect {
    int left = 0, top = 0, right = 0, bottom = 0;
    int Width() const { return right - left; }
    int Height() const { return bottom - top; }
    bool operator==(const Rect&) const = default;
};

// The window placement record as the saved text gives it:
// "flags,showCmd,minX,minY,maxX,maxY,left,top,right,bottom".
struct WindowPlacement {
    unsigned flags = 0;
    unsigned showCmd = 1;
    int minX = 0, minY = 0, maxX = 0, maxY = 0;
    Rect normal;
    bool operator==(const WindowPlacement&) const = default;
};

inline constexpr const char kPlacementSection[] = "Frame";
inline constexpr const char kPlacementKey[] = "Window Placement";

// Exactly ten numbers separated by commas (blanks around them allowed), each within its type;
// anything else is nullopt.
std::optional<WindowPlacement> ParsePlacementText(std::string_view text);
std::string FormatPlacementText(const WindowPlacement& p);  // flags written as given

std::optional<WindowPlacement> ReadWindowPlacement(const plat::Profile& profile, std::string_view section,
                                                   std::string_view key);
void WriteWindowPlacement(plat::Profile& profile, std::string_view section, std::string_view key,
                          const WindowPlacement& p);

// The normal rectangle moved (and shrunk when needed) so that it lies on one of the displays:
// a placement saved on a monitor that is gone must not put the window out of reach. An empty or
// inverted rectangle gives nullopt (use the default placement).
std::optional<Rect> FitRectToDisplays(const Rect& r, const std::vector<Rect>& displays);

// "Lock" written at close: 1 list pane 1 locked, 2 list pane 2 locked (pane 1 wins); 0 when
// nothing is locked or list pane 2 is hidden.
int ComputeLockValue(bool list2Visible, bool list1Locked, bool list2Locked);

// The panes and bars of the main frame's docking layout ("mdiclient" holds the viewer tabs).
inline constexpr const char* kDockPaneNames[] = {"mdiclient", "tree", "list1", "list2", "navbar", "contextbar"};

// True when a saved docking layout text (the docking manager's perspective string) passes the
// checks of ParseDockLayout (DockLayout.h): the known form, known panes each once, usable values.
// A layout that fails is ignored and the default layout stays.
bool CheckDockLayoutText(std::string_view text, const std::set<std::string, std::less<>>& knownPanes);

// The steps of closing the main frame, in order, from what the frame reports about itself.
enum class CloseStep {
    HideToTray,  // the tray option is on and no exit was asked: only hide
    ClosePrintPreview,
    SetFrameClosing,
    WaitForBackgroundWork,
    SaveWindowPlacement,
    SaveMarkedFiles,
    RemoveContextToolBar,
    SaveListRebars,
    WriteLockAndPanels,
    SaveDockState,
    SaveTreeState,
    SaveOptions,
    CleanUpAtClose,
    DestroyToolWindows,
    DestroyFrame,
    DeleteTempFiles,
};

struct CloseInputs {
    bool trayIcon = false;
    bool exitRequested = false;
    bool printPreviewActive = false;
    bool waitWindowShown = false;  // a close is already waiting for background work
    bool backgroundWorkPending = false;
    bool minimized = false;
    int folderMode = 0;
    bool maximizeEditor = false;
};

std::vector<CloseStep> PlanClose(const CloseInputs& in);

// Frame values written beside the general options.
struct FrameOptionValues {
    int childFramesMaximized = 1;  // "Frame"/"MDI"
    int trayIcon = 0;              // "APP"/"Tray Icon"
    int folderMode = 0;            // "Frame"/"folder mode"
    int toolsBar = 0;
    int listBar = 1;
    int previewBar = 1;
    int buttons = 1;
    int ruler = 0;
    int foregroundColor = 0;
    int editorStatus = 1;
    int ftpStatus = 1;  // "FTP"/"Status"
    int ftpLog = 1;     // "FTP"/"Log"
    int ftpLogClear = 0;
};

// Writes every option of the close sequence in one batch (one save of the settings file).
void SaveOptions(plat::Profile& profile, const FrameOptionValues& frame, const ProcessDefaults& defaults,
                 const AppSharedState& state, const GeneralOptions& options);

// The two-list keys of section "Default".
void WriteListPaneSettings(plat::Profile& profile, bool list2Visible, bool list1Locked, bool list2Locked);

// The folder list 1 showed when the program closed (an absolute path), shown again by a start
// without a path unless the user chose a start folder ("Options"/"Default Dir").
inline constexpr const char kLastFolderSection[] = "Frame";
inline constexpr const char kLastFolderKey[] = "Last Folder";

struct StartFolderChoice {
    std::string folder;   // the folder to show; empty: the folder tree's own start folder
    std::string missing;  // the saved folder, when it is gone and `folder` is the nearest one above it
};
// Where a start without a path shows its list: the saved last folder, or when that is gone (a
// removed folder, an unmounted disk) the nearest folder above it that exists. Nothing when no
// folder was saved, it is not an absolute path, or the user chose a start folder.
StartFolderChoice ChooseStartFolder(const plat::Profile& profile);

}  // namespace orv::app
