/*
 * Maps a command id and a snapshot of the pane's state to the part that carries it out, with its
 * enabled and checked state. RoutePaneCommand tries the pane's own commands first, then the
 * always-on and view-mode lists, then the child-view table. In FTP mode most answers come from the
 * ftpEnabled callback. The same constants build the list PaneRoutedCommands returns, so a new
 * command needs a place in both.
 */
#include "filelist/PaneCommandRoutes.h"

#include <algorithm>
#include <array>
#include <iterator>

#include "filelist/ListPaneState.h"

namespace orv {

namespace {

constexpr int kRefresh = 40002;
constexpr int kBack = 43415;
constexpr int kForward = 43416;
constexpr int kUp = 41778;
constexpr int kNewFolder = 43377;
constexpr int kLock = 9938;
constexpr int kSearchBar = 3110;
constexpr int kOpenDefault = 43523;
constexpr int kProperties = 43617;
constexpr int kRename = 43024;
constexpr int kCopyToFolder = 43597;
constexpr int kMoveToFolder = 43598;
constexpr int kDelete = 41080;
constexpr int kToggleMarks = 10858;
constexpr int kSelectAll = 43933;
constexpr int kClearSelection = 43945;
constexpr int kSelectMarked = 43939;
constexpr int kViewModes[] = {40965, 40966, 40967, 40968, 43836};
constexpr int kAlwaysOn[] = {43088, 10837, 65409, 43845};

// The child-view commands: which modes hand them on. A list (shell view) route is the folder
// list showing a folder without a path; `listOnly` commands stay with the folder list even then.
struct ChildCommand {
    int command;
    bool inSearch;  // mode 1 hands it to the search results
    bool inFtp;     // mode 2 hands it to the FTP view
    bool listOnly;  // mode 0 always the folder list itself
};
constexpr ChildCommand kChildCommands[] = {
    {kOpenDefault, true, true, false},   {kProperties, true, false, false},   {kRename, false, true, false},
    {kCopyToFolder, true, false, false}, {kMoveToFolder, true, false, false}, {kDelete, true, true, false},
    {kToggleMarks, true, false, true},   {kSelectAll, true, true, true},      {kClearSelection, true, true, true},
    {kSelectMarked, true, false, true},
};

// Built at compile time: 7 + 10 + 5 + 4 = 26 ids. The 7 is the length of the braced list below and
// must change with it: too small fails to compile, too large leaves a trailing 0 that is reported
// as a command.
constexpr auto kAllCommands = [] {
    std::array<int, 7 + std::size(kChildCommands) + std::size(kViewModes) + std::size(kAlwaysOn)> all{};
    size_t n = 0;
    for (int c : {kRefresh, kBack, kForward, kUp, kNewFolder, kLock, kSearchBar}) all[n++] = c;
    for (const ChildCommand& c : kChildCommands) all[n++] = c.command;
    for (int c : kViewModes) all[n++] = c;
    for (int c : kAlwaysOn) all[n++] = c;
    return all;
}();

PaneRoute Ftp(int command, const PaneFacts& f) {
    // Without a callback the command is off; calling an empty std::function would throw.
    return {PaneTarget::kFtpView, f.ftpEnabled && f.ftpEnabled(command), std::nullopt};
}

PaneTarget FolderListTarget(const PaneFacts& f) {
    return f.namespaceFolder ? PaneTarget::kNamespaceList : PaneTarget::kFileList;
}

}  // namespace

std::span<const int> PaneRoutedCommands() { return kAllCommands; }

std::optional<PaneRoute> RoutePaneCommand(int command, const PaneFacts& f) {
    const bool ftp = f.mode == kPaneFtp;
    switch (command) {
    case kRefresh: return ftp ? Ftp(command, f) : PaneRoute{PaneTarget::kPane, true, std::nullopt};
    case kBack: return ftp ? Ftp(command, f) : PaneRoute{PaneTarget::kPane, f.canGoBack, std::nullopt};
    case kForward: return ftp ? Ftp(command, f) : PaneRoute{PaneTarget::kPane, f.canGoForward, std::nullopt};
    case kUp:
        if (ftp) return Ftp(command, f);
        // Search mode keeps the pane as target but switches the command off, even when canGoUp is
        // set.
        return PaneRoute{PaneTarget::kPane, f.mode == kPaneFolder && f.canGoUp, std::nullopt};
    case kNewFolder:
        // Tested before the FTP branch, so with folders excluded the FTP view is not asked.
        if (!f.includeFolders) return PaneRoute{ftp ? PaneTarget::kFtpView : PaneTarget::kPane, false, std::nullopt};
        if (ftp) return Ftp(command, f);
        return PaneRoute{f.namespaceFolder ? PaneTarget::kNamespaceList : PaneTarget::kPane,
                         f.mode == kPaneFolder && f.canMakeFolder, std::nullopt};
    // The check mark follows `locked` even while the command is off.
    case kLock: return PaneRoute{PaneTarget::kPane, f.bothListsShown && f.mode == kPaneFolder, f.locked};
    case kSearchBar: return PaneRoute{PaneTarget::kPane, true, f.filterBarShown};
    default: break;
    }
    if (std::find(std::begin(kAlwaysOn), std::end(kAlwaysOn), command) != std::end(kAlwaysOn))
        return PaneRoute{PaneTarget::kPane, true, std::nullopt};
    if (std::find(std::begin(kViewModes), std::end(kViewModes), command) != std::end(kViewModes)) {
        if (ftp) return PaneRoute{PaneTarget::kNone, false, std::nullopt};
        // namespaceFolder plays no part here: outside search the view modes go to kFileList even
        // for a folder without a path.
        return PaneRoute{f.mode == kPaneSearch ? PaneTarget::kSearchList : PaneTarget::kFileList, std::nullopt,
                         std::nullopt};
    }
    // For example, kRename in search mode gives kNone and off. In folder mode with namespaceFolder
    // set, kDelete goes to kNamespaceList, but kSelectAll, being listOnly, goes to kFileList.
    for (const ChildCommand& c : kChildCommands) {
        if (c.command != command) continue;
        switch (f.mode) {
        case kPaneSearch:
            if (!c.inSearch) return PaneRoute{PaneTarget::kNone, false, std::nullopt};
            return PaneRoute{PaneTarget::kSearchList, std::nullopt, std::nullopt};
        case kPaneFtp:
            if (!c.inFtp) return PaneRoute{PaneTarget::kNone, false, std::nullopt};
            return Ftp(command, f);
        default: return PaneRoute{c.listOnly ? PaneTarget::kFileList : FolderListTarget(f), std::nullopt, std::nullopt};
        }
    }
    // Tells an unknown id apart from a known command that has no target in this mode, which
    // returns kNone with enabled false.
    return std::nullopt;
}

}  // namespace orv
