// The saved docking layout ("DockBars", the layout file) and the saved window placement, checked
// before the frame uses them. Both come from a settings file that another version, a crash or a
// hand edit may have written: a value the docking manager or the window system cannot take (a zero
// proportion, a negative size, a floating pane off every screen, the viewer area hidden) would
// crash or hang the next start, so nothing is applied that was not checked here first.
#pragma once

#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "app/core/FramePersistence.h"

namespace orv::app {

// One pane entry of a layout text: its name and its fields ("dir" -> "4"), as written.
struct DockPaneEntry {
    std::string name;
    std::map<std::string, std::string, std::less<>> fields;
};

// One "dock_size(dir,layer,row)=size" entry.
struct DockSizeEntry {
    int dir = 0, layer = 0, row = 0, size = 0;
};

struct DockLayoutText {
    std::vector<DockPaneEntry> panes;
    std::vector<DockSizeEntry> sizes;
};

// The docking manager's pane state bits this program takes from a saved layout; every other bit
// (toolbar, caption, buttons, resizable) belongs to the pane as the frame builds it.
inline constexpr unsigned kDockStateFloating = 1u << 0;
inline constexpr unsigned kDockStateHidden = 1u << 1;
inline constexpr unsigned kDockStateFloatable = 1u << 6;

// The pane that holds the viewer tabs: always the centre, never hidden or floating.
inline constexpr const char kDockCentrePane[] = "mdiclient";

// Splits a layout text ("layout2|name=...;dir=4;...|dock_size(4,0,0)=282|") into its entries and
// checks every value: known pane names only, each once; numbers within the ranges the docking
// manager can lay out (directions 1-5, positive proportions, sizes of 1 to 20000 pixels or -1).
// Captions may hold escaped ';' and '|'. nullopt for anything else.
std::optional<DockLayoutText> ParseDockLayout(std::string_view text,
                                              const std::set<std::string, std::less<>>& knownPanes);

// The layout to hand to the docking manager: the frame's own panes as `current` lists them (its
// kinds, captions, minimum sizes), each moved, sized, hidden or floated as `saved` says. The
// viewer area keeps its place; a pane `saved` floats off every display docks instead; panes
// `saved` does not name keep their place in `current`. nullopt when `saved` fails the checks of
// ParseDockLayout or puts a pane in the centre: the caller keeps its default layout.
std::optional<std::string> MergeDockLayout(std::string_view saved, std::string_view current,
                                           const std::set<std::string, std::less<>>& knownPanes,
                                           const std::vector<Rect>& displays);

// The smallest main window a saved placement may give.
inline constexpr int kMinFrameWidth = 400;
inline constexpr int kMinFrameHeight = 300;

// The saved normal rectangle when it is usable on the current displays: at least the minimum size,
// and its title strip on one of the displays (so the user can reach and move the window); it is
// shrunk to the display when larger. nullopt means the default placement.
std::optional<Rect> UsablePlacementRect(const Rect& r, const std::vector<Rect>& displays);

// The normal (un-maximised) rectangle of a frame without a usable saved one: three quarters of
// the display's work area each way, at least the minimum size where the area allows, centred.
Rect DefaultNormalRect(const Rect& area);

// True when a rectangle reported by the window system can be saved as the normal placement:
// windows that are not realized or are being restored report sizes like 4 x 26.
bool IsSaveablePlacementRect(const Rect& r);

}  // namespace orv::app
