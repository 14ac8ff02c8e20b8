// The frame's process-wide state, in one object the application owns and lends to the frame,
// the panes and the viewers (other parts of the program know some of these by other names:
// the status bar as MainStatusBar, frameClosing as MainFrameClosing, stepListPane as
// OpenedFilePane, stepFilePath as CurrentFileText, showListBar as FileListToolbarVisible,
// ftpStatusWindow as ShowFtpStatus, inPlaceRenameActive as LabelEditActive).
#pragma once

#include <array>
#include <string>

namespace orv::app {

class IListPane;

struct FrameState {
    int folderMode = 0;  // -1 no tree, 0 folders, 1 search, 2 FTP sites, 99 single file
    bool maximizeEditor = false;
    int textLabelMode = 0;    // "APP"/"Text Label Toolbar": 0 right, 1 below, 2 none
    int showListBar = 1;      // "Default"/"listbar"
    int ftpStatusWindow = 1;  // "FTP"/"Status"
    int editorStatusBar = 1;  // "Default"/"editor status"
    bool systemShutdown = false;
    bool frameClosing = false;
    bool waitWindowShown = false;
    std::string stepFilePath;
    IListPane* stepListPane = nullptr;
    int noPreview = 1;  // 0 while the single-click open mode is on
    int childFramesMaximized = 1;
    int ruler = 0;
    int foregroundColor = 0;
    // The object count a list last put into status pane 0, shown there again when a menu closes.
    std::string lastStatusText;

    // Set by the trees and lists while a name is edited in place, and the list panes' four edit
    // boxes (pane 1 address, pane 1 filter, pane 2 address, pane 2 filter). Keys typed there must
    // never reach the menu accelerators; the toolkit already gives the focused text box every key
    // before the accelerators (tests/app/gui/KeyRoutingTest.cpp), so no filter reads these yet.
    bool inPlaceRenameActive = false;
    std::array<const void*, 4> listPaneEditBoxes{};

    // Start-up.
    std::string startPath;   // the path to show after start; empty when none
    bool trayStart = false;  // started with the notification-area switch
    int daylight = -1;       // 1 daylight saving time in force, 0 not, -1 undecided
};

}  // namespace orv::app
