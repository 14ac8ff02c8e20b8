// The editor program's identity and the frame settings it reads at start and writes at close.
// Its settings file is its own (Textavo.ini beside the file manager's): a profile rewrites its
// whole file, so two programs sharing one would drop each other's writes.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "app/core/FramePersistence.h"

namespace plat {
class Profile;
}

namespace orv::textavo {

inline constexpr char kProgramName[] = "TextavoX";
inline constexpr char kProfileFileName[] = "Textavo.ini";
inline constexpr char kInstanceName[] = "Textavo";

// "Tabs": the least number of windows for the tab strip to show; the View command switches
// between showing it from the first window and never.
inline constexpr int kTabsAlways = 1;
inline constexpr int kTabsNever = 100000;

struct EditorFrameSettings {
    bool buttons = true;       // "Default"/"buttons": the main toolbar
    bool imageButtons = true;  // "Default"/"image buttons": the HTML toolbar
    bool editButtons = true;   // "Default"/"edit buttons": the editor toolbar
    int textLabels = 0;        // "APP"/"Text Label Toolbar": 0 selected text, 1 text on right, 2 none
    int tabs = kTabsAlways;    // "APP"/"Tabs"
    bool trayIcon = false;     // "APP"/"Tray Icon"
    bool reload = false;       // "Options"/"Reload": the open documents are written at close
};

EditorFrameSettings ReadFrameSettings(const plat::Profile& profile);
// Writes what the close writes ("Text Label Toolbar" and "Tabs" are written when changed).
void WriteFrameSettings(plat::Profile& profile, const EditorFrameSettings& s);
void WriteTabsSetting(plat::Profile& profile, int tabs);

// True when the strip of tabs shows for `windows` open windows.
inline bool TabStripShown(int windows, int tabs) { return windows > 0 && windows >= tabs; }

// The saved placement of the window: nullopt when there is none or it is not all ten numbers.
std::optional<app::WindowPlacement> ReadEditorPlacement(const plat::Profile& profile);
void WriteEditorPlacement(plat::Profile& profile, const app::WindowPlacement& p);

}  // namespace orv::textavo
