// The pane's command table: for each mode, where a command goes and whether it is on, row by row
// against a fake pane (the facts a pane would report).
#include <gtest/gtest.h>

#include <optional>
#include <set>
#include <string>

#include "filelist/ListPaneState.h"
#include "filelist/PaneCommandRoutes.h"

using namespace orv;

namespace {

using T = PaneTarget;
constexpr int kNs = 3;  // mode 0 showing a folder without a path, as a fourth column

PaneFacts FactsFor(int column) {
    PaneFacts f;
    f.mode = column == kNs ? kPaneFolder : column;
    f.namespaceFolder = column == kNs;
    f.canGoBack = true;
    f.canGoUp = true;
    f.canMakeFolder = true;
    f.bothListsShown = true;
    // The FTP view turns everything off, so that a route that asks it shows.
    f.ftpEnabled = [](int) { return false; };
    return f;
}

struct Row {
    const char* name;
    int command;
    // Targets in mode 0 (file list), mode 1, mode 2 and mode 0 without a path.
    T target[4];
};

}  // namespace

TEST(PaneCommandRoutes, ChildCommandsGoToTheViewOfTheMode) {
    const Row rows[] = {
        {"Open", 43523, {T::kFileList, T::kSearchList, T::kFtpView, T::kNamespaceList}},
        {"Properties", 43617, {T::kFileList, T::kSearchList, T::kNone, T::kNamespaceList}},
        {"Rename", 43024, {T::kFileList, T::kNone, T::kFtpView, T::kNamespaceList}},
        {"Copy to Folder", 43597, {T::kFileList, T::kSearchList, T::kNone, T::kNamespaceList}},
        {"Move to Folder", 43598, {T::kFileList, T::kSearchList, T::kNone, T::kNamespaceList}},
        {"Delete", 41080, {T::kFileList, T::kSearchList, T::kFtpView, T::kNamespaceList}},
        // Marks and the selection stay with the folder list even without a path.
        {"Toggle marks", 10858, {T::kFileList, T::kSearchList, T::kNone, T::kFileList}},
        {"Select All", 43933, {T::kFileList, T::kSearchList, T::kFtpView, T::kFileList}},
        {"Clear Selection", 43945, {T::kFileList, T::kSearchList, T::kFtpView, T::kFileList}},
        {"Select Marked", 43939, {T::kFileList, T::kSearchList, T::kNone, T::kFileList}},
        {"Details", 40968, {T::kFileList, T::kSearchList, T::kNone, T::kFileList}},
        {"Thumbnails", 43836, {T::kFileList, T::kSearchList, T::kNone, T::kFileList}},
    };
    for (const Row& row : rows) {
        for (int column = 0; column < 4; ++column) {
            SCOPED_TRACE(std::string(row.name) + " column " + std::to_string(column));
            const std::optional<PaneRoute> route = RoutePaneCommand(row.command, FactsFor(column));
            ASSERT_TRUE(route);
            EXPECT_EQ(route->target, row.target[column]);
            // Nothing to do in a mode is off; a view's own command is on as the view says (the
            // FTP view says no here); the file and search lists decide by their rows.
            if (row.target[column] == T::kNone || row.target[column] == T::kFtpView)
                EXPECT_EQ(route->enabled, std::optional<bool>(false));
            else
                EXPECT_EQ(route->enabled, std::nullopt);
        }
    }
}

TEST(PaneCommandRoutes, PaneCommandsFollowHistoryLockAndFolders) {
    PaneFacts f = FactsFor(kPaneFolder);
    f.canGoBack = false;  // a history of one entry
    EXPECT_EQ(RoutePaneCommand(43415, f)->enabled, false);
    EXPECT_EQ(RoutePaneCommand(43416, f)->enabled, false);
    f.canGoForward = true;
    EXPECT_EQ(RoutePaneCommand(43416, f)->enabled, true);
    EXPECT_EQ(RoutePaneCommand(40002, f)->enabled, true);

    // Lock: both lists on show and the folder list; the check mark follows the lock.
    f.locked = true;
    EXPECT_EQ(RoutePaneCommand(9938, f)->enabled, true);
    EXPECT_EQ(RoutePaneCommand(9938, f)->checked, true);
    f.bothListsShown = false;
    EXPECT_EQ(RoutePaneCommand(9938, f)->enabled, false);
    f.bothListsShown = true;
    for (int mode : {kPaneSearch, kPaneFtp}) {
        PaneFacts g = FactsFor(mode);
        EXPECT_EQ(RoutePaneCommand(9938, g)->enabled, false) << mode;
    }

    // New Folder: never while folders are left out; without a path the namespace list makes it.
    EXPECT_EQ(RoutePaneCommand(43377, f)->enabled, true);
    PaneFacts ns = FactsFor(kNs);
    EXPECT_EQ(RoutePaneCommand(43377, ns)->target, T::kNamespaceList);
    ns.canMakeFolder = false;  // the Trash, Computer
    EXPECT_EQ(RoutePaneCommand(43377, ns)->enabled, false);
    f.includeFolders = false;
    EXPECT_EQ(RoutePaneCommand(43377, f)->enabled, false);
    PaneFacts ftpNoFolders = FactsFor(kPaneFtp);
    ftpNoFolders.ftpEnabled = [](int) { return true; };
    ftpNoFolders.includeFolders = false;
    EXPECT_EQ(RoutePaneCommand(43377, ftpNoFolders)->enabled, false);

    // Up: the folder list only, where there is a parent; the FTP view answers in its mode.
    EXPECT_EQ(RoutePaneCommand(41778, FactsFor(kPaneSearch))->enabled, false);
    PaneFacts top = FactsFor(kNs);
    top.canGoUp = false;  // the desktop
    EXPECT_EQ(RoutePaneCommand(41778, top)->enabled, false);
    PaneFacts ftp = FactsFor(kPaneFtp);
    std::set<int> asked;
    ftp.ftpEnabled = [&asked](int command) {
        asked.insert(command);
        return true;
    };
    for (int command : {40002, 43415, 43416, 41778, 43377, 43024, 41080}) {
        const auto route = RoutePaneCommand(command, ftp);
        EXPECT_EQ(route->target, T::kFtpView) << command;
        EXPECT_EQ(route->enabled, true) << command;
    }
    EXPECT_EQ(asked, (std::set<int>{40002, 43415, 43416, 41778, 43377, 43024, 41080}));

    // The filter bar's toggle is checked by its flag; Sort and View are always on.
    f.filterBarShown = false;
    EXPECT_EQ(RoutePaneCommand(3110, f)->checked, false);
    for (int command : {43088, 10837, 65409, 43845})
        for (int mode : {kPaneFolder, kPaneSearch, kPaneFtp})
            EXPECT_EQ(RoutePaneCommand(command, FactsFor(mode))->enabled, true) << command << " " << mode;
}

TEST(PaneCommandRoutes, OtherCommandsAreNotThePanes) {
    for (int command : {0, 40998, 9001, 57600}) EXPECT_FALSE(RoutePaneCommand(command, FactsFor(0))) << command;
    for (int command : PaneRoutedCommands()) EXPECT_TRUE(RoutePaneCommand(command, FactsFor(0))) << command;
}
