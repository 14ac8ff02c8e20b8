#pragma once
// Which part of a list pane carries out a command and whether the command is on: the pane itself,
// the list of its mode (the folder list, the search results or the FTP view) or nothing. The pane
// and the frame's update pass ask this one table, so that a button, a menu item and a key agree.
#include <functional>
#include <optional>
#include <span>

namespace orv {

enum class PaneTarget {
    kNone,           // the command does nothing in this mode
    kPane,           // the pane's own handler
    kNamespaceList,  // the folder list showing a folder without a local path (Trash, Computer, GIO)
    kFileList,       // the folder list showing a folder of the file system
    kSearchList,     // the search results
    kFtpView,        // the FTP view (pane mode 2)
};

// What the table needs to know about a pane.
struct PaneFacts {
    int mode = 0;                  // ListPaneMode
    bool namespaceFolder = false;  // mode 0 shows a folder without a local path
    bool includeFolders = true;
    bool canGoBack = false;
    bool canGoForward = false;
    bool canGoUp = false;         // the folder shown has a parent to go to
    bool canMakeFolder = false;   // the folder shown takes a new folder
    bool bothListsShown = false;  // both list panes are on show
    bool locked = false;
    bool filterBarShown = true;
    // Mode 2: whether the FTP view would run a command now.
    std::function<bool(int command)> ftpEnabled;
};

struct PaneRoute {
    PaneTarget target = PaneTarget::kNone;
    // nullopt: the target's own state decides (a list asks its selection).
    std::optional<bool> enabled;
    std::optional<bool> checked;
};

// The route of a pane command; nullopt for a command the pane does not route.
std::optional<PaneRoute> RoutePaneCommand(int command, const PaneFacts& facts);
// Every command RoutePaneCommand answers.
std::span<const int> PaneRoutedCommands();

}  // namespace orv
