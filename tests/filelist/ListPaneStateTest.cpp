// The list pane's display-free state: settings of a first start and a restart, the caption rule,
// header clicks, and the column layouts kept in the profile.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "filelist/ListPaneState.h"
#include "platform/profile/Profile.h"

using namespace orv;

TEST(ListPaneState, FirstStartAndRestoredSettings) {
    plat::Profile profile;
    ListPaneState first(0);
    first.Load(profile);
    EXPECT_EQ(first.ViewMode(), kViewList);
    EXPECT_EQ(first.Slider(), 6);
    EXPECT_EQ(first.ThumbnailBox(), 108);
    EXPECT_TRUE(first.IncludeFolders());
    EXPECT_FALSE(first.SliderEnabled());

    // The thumbnail word and the slider come back at the next start, per pane.
    ASSERT_TRUE(first.SetViewMode(kViewThumbnails));
    EXPECT_TRUE(first.SetSlider(15));
    first.Save(profile);
    EXPECT_EQ(profile.GetInt("Default", "list type0", -1), 4);
    EXPECT_EQ(profile.GetInt("Default", "slider0", -1), 15);
    ListPaneState again(0), other(1);
    again.Load(profile);
    other.Load(profile);
    EXPECT_EQ(again.ViewMode(), kViewThumbnails);
    EXPECT_TRUE(again.SliderEnabled());
    EXPECT_EQ(again.ThumbnailBox(), 180);
    EXPECT_EQ(other.ViewMode(), kViewList);

    // Values no pane writes: the word falls back to the list, the slider is clamped.
    profile.WriteInt("Default", "list type1", 9);
    profile.WriteInt("Default", "slider1", -4);
    profile.WriteInt("Default", "sort", 3);
    other.Load(profile);
    EXPECT_EQ(other.Sort().key, kColSize);
    EXPECT_EQ(other.ViewMode(), kViewList);
    EXPECT_EQ(other.ThumbnailBox(), 60);
    EXPECT_FALSE(other.SetViewMode(5));
    EXPECT_FALSE(other.SetViewMode(-1));
    EXPECT_EQ(other.ViewMode(), kViewList);
}

TEST(ListPaneState, ViewButtonStepsThroughFourModes) {
    EXPECT_EQ(NextViewMode(kViewIcons), kViewList);
    EXPECT_EQ(NextViewMode(kViewList), kViewDetails);
    EXPECT_EQ(NextViewMode(kViewDetails), kViewThumbnails);
    EXPECT_EQ(NextViewMode(kViewThumbnails), kViewIcons);
    EXPECT_EQ(NextViewMode(kViewSmallIcons), kViewSmallIcons);
}

TEST(ListPaneState, CaptionMarksFilteredLists) {
    ListPaneState s(0);
    s.SetCurrentFolder("/home/u/Pictures");
    EXPECT_EQ(s.CaptionText(), "/home/u/Pictures");
    s.SetTypeFilter(".jpg;.png;");
    EXPECT_EQ(s.CaptionText(), "/home/u/Pictures [filtered]");
    s.SetTypeFilter("*.*");
    EXPECT_EQ(s.CaptionText(), "/home/u/Pictures");
}

TEST(ListPaneState, BackAndForwardReshowVisitsWithoutRecordingThem) {
    ListPaneState s(0);
    std::vector<std::string> shown;
    // A pane shows a folder by recording it, as the list does for every folder it opens.
    auto show = [&](const std::string& entry) {
        shown.push_back(entry);
        s.RecordVisit(entry);
    };
    EXPECT_FALSE(s.CanGoBack());
    EXPECT_EQ(s.GoBack(show), "");
    EXPECT_TRUE(shown.empty());

    for (const char* f : {"/a", "/b", "/b", "/c"}) s.RecordVisit(f);
    // The same folder twice in a row (a refresh, a filter change) is one visit.
    EXPECT_EQ(s.History().UsedCount(), 3);
    EXPECT_EQ(s.GoBack(show), "/b");
    EXPECT_EQ(s.GoBack(show), "/a");
    EXPECT_FALSE(s.CanGoBack());
    EXPECT_EQ(s.GoBack(show), "");
    EXPECT_TRUE(s.CanGoForward());
    EXPECT_EQ(s.GoForward(show), "/b");
    EXPECT_EQ(s.GoForward(show), "/c");
    EXPECT_FALSE(s.CanGoForward());
    EXPECT_EQ(shown, (std::vector<std::string>{"/b", "/a", "/b", "/c"}));
    EXPECT_EQ(s.History().UsedCount(), 3);
    EXPECT_FALSE(s.IsNavigating());

    // A new folder after going back is the newest entry; Forward has nothing left.
    s.GoBack(show);
    s.RecordVisit("/d");
    EXPECT_FALSE(s.CanGoForward());
    EXPECT_EQ(s.GoBack(show), "/c");

    // The history keeps the newest 20 folders.
    ListPaneState full(1);
    for (int i = 0; i < 25; ++i) full.RecordVisit("/f" + std::to_string(i));
    int steps = 0;
    std::string last;
    while (full.CanGoBack()) {
        last = full.GoBack(nullptr);
        ++steps;
    }
    EXPECT_EQ(steps, kFolderHistorySize - 1);
    EXPECT_EQ(last, "/f5");
}

TEST(ListPaneState, FolderSourcesEntryNamesItsFolders) {
    struct Case {
        const char* entry;
        std::vector<std::string> paths;
    } cases[] = {
        {"/a/b", {"/a/b"}},   // one folder
        {"/a/b|", {"/a/b"}},  // the folder sources' entry of one folder
        {"/a|/c d|/e|", {"/a", "/c d", "/e"}},
        {"/x|y", {"/x|y"}},  // a "|" inside a folder's name
        {"||/a||", {"/a"}},  // empty parts are no folders
        {"", {""}},
        // File URIs: a "|" of a name is percent-encoded.
        {"file:///a%7Cb|file:///c%20d|", {"/a|b", "/c d"}},
        {"file:///x|/y|", {"/x", "/y"}},
    };
    for (const Case& c : cases) EXPECT_EQ(FolderSourcePaths(c.entry), c.paths) << c.entry;
    EXPECT_EQ(FolderSourcesText(2), "2 Folder(s)");
    const std::vector<std::string> named = {"/a|b", "/c d", "sftp://h/x"};
    EXPECT_EQ(FolderSourcesEntry(named), "file:///a%7Cb|file:///c%20d|sftp://h/x|");
    EXPECT_EQ(FolderSourcePaths(FolderSourcesEntry(named)), named);

    ListPaneState s(0);
    s.RecordVisit("/a");
    s.RecordFolderSources(1, "/a|");
    EXPECT_EQ(s.History().UsedCount(), 2);
    ASSERT_FALSE(s.Addresses().Items().empty());
    EXPECT_EQ(s.Addresses().Items().front().text, "1 Folder(s)");
    EXPECT_EQ(ListPaneState::AddressTarget(s.Addresses().Items().front()), "/a|");
    // Only the empty list's entry stands for nothing to open.
    EXPECT_EQ(ClassifyAddress("0 Folder(s)"), AddressKind::kFolderSources);
    EXPECT_EQ(ClassifyAddress("1 Folder(s)"), AddressKind::kFolder);
}

TEST(ListPaneState, HeaderClicksReverseOrSwitchTheKey) {
    ListPaneState s(0);
    struct Step {
        int click;
        int key;
        int direction;
    };
    // Each column keeps its own direction while another column is the key.
    const Step steps[] = {
        {kColName, kColName, -1}, {kColSize, kColSize, 1},  {kColSize, kColSize, -1},         {kColName, kColName, -1},
        {kColName, kColName, 1},  {kColSize, kColSize, -1}, {kListColumnCount, kColSize, -1}, {-1, kColSize, -1},
    };
    for (const Step& st : steps) {
        s.ClickColumn(st.click);
        EXPECT_EQ(s.Sort().key, st.key) << "click " << st.click;
        EXPECT_EQ(s.Sort().Direction(), st.direction) << "click " << st.click;
    }
}

TEST(ListPaneState, ColumnLayoutsPerKindAndPane) {
    plat::Profile profile;
    ListColumnLayout folder = LoadColumnLayout(profile, kListFolder, 0);
    EXPECT_EQ(folder.widths, (std::array<int, 8>{135, 0, 125, 125, 125, 65, 0, 0}));
    EXPECT_EQ(folder.order, (std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(LoadColumnLayout(profile, kListSearch, 0).widths[kColFolder], 135);
    EXPECT_EQ(LoadColumnLayout(profile, kListKind5, 0).widths[kColAttributes], 0);

    folder.widths[kColSize] = 77;
    folder.order = {0, 2, 1, 3, 4, 5, 7, 6};
    SaveColumnLayout(profile, kListFolder, 1, folder);
    EXPECT_EQ(profile.GetInt("Default", "tab 1 3", -1), 77);
    EXPECT_EQ(profile.GetInt("Default", "array 1 1", -1), 2);
    EXPECT_EQ(LoadColumnLayout(profile, kListFolder, 1).widths, folder.widths);
    EXPECT_EQ(LoadColumnLayout(profile, kListFolder, 1).order, folder.order);
    // Another pane and another kind keep their own.
    EXPECT_EQ(LoadColumnLayout(profile, kListFolder, 0).widths[kColSize], 125);
    EXPECT_EQ(LoadColumnLayout(profile, kListSearch, 1).widths[kColSize], 125);

    // An order that is no permutation (a column twice) is not applied.
    profile.WriteInt("Default", "array 1 2", 0);
    EXPECT_EQ(LoadColumnLayout(profile, kListFolder, 1).order, (std::array<int, 8>{0, 1, 2, 3, 4, 5, 6, 7}));
}

#include "filelist/ListPrintLayout.h"

TEST(ListPrintLayout, PagesRowsAndColumnBoxes) {
    ListPrintMetrics m;
    m.pageWidth = 1000;
    m.pageHeight = 600;
    m.dpiY = 100;
    m.lineHeight = 20;  // 30 lines: 22 rows a page
    m.charWidth = 10;
    m.screenCharWidth = 7;
    struct Case {
        size_t rows;
        bool tractor;
        int perPage;
        int pages;
    } cases[] = {
        {0, false, 22, 1},   {22, false, 22, 1}, {23, false, 22, 2},
        {100, false, 22, 5}, {23, true, 12, 2},  // an inch less at top and bottom: 20 lines
    };
    for (const Case& c : cases) {
        m.tractorFeed = c.tractor;
        ListPrintPlan plan = PlanListPrint(m, c.rows);
        EXPECT_EQ(plan.rowsPerPage, c.perPage) << c.rows;
        EXPECT_EQ(plan.pageCount, c.pages) << c.rows;
    }
    m.tractorFeed = false;
    ListPrintPlan plan = PlanListPrint(m, 50);
    EXPECT_EQ(RowsOfPage(plan, 1, 50), (std::pair<size_t, size_t>{0, 22}));
    EXPECT_EQ(RowsOfPage(plan, 3, 50), (std::pair<size_t, size_t>{44, 50}));
    EXPECT_EQ(RowsOfPage(plan, 4, 50), (std::pair<size_t, size_t>{50, 50}));

    // A page with no room for its header still prints a row a page.
    m.pageHeight = 40;
    EXPECT_EQ(PlanListPrint(m, 3).rowsPerPage, 1);
    EXPECT_EQ(PlanListPrint(m, 3).pageCount, 3);

    // Display order; widths in printer characters; the line ends at the right edge.
    ListColumnLayout layout = DefaultColumnLayout(kListFolder);
    layout.order = {0, 3, 2, 1, 4, 5, 6, 7};
    auto boxes = PrintColumnBoxes(layout, m);
    ASSERT_GE(boxes.size(), 3u);
    EXPECT_EQ(boxes[0].column, kColName);
    EXPECT_EQ(boxes[0].width, (135 / 7 + 1) * 10);
    EXPECT_EQ(boxes[1].column, kColSize);
    EXPECT_EQ(boxes[1].left, boxes[0].width);
    EXPECT_EQ(boxes[3].width, 10);  // a hidden column keeps one character
    for (const auto& b : boxes) EXPECT_LT(b.left, m.pageWidth);

    EXPECT_EQ(PrintTitle("/home/u", "doc"), "/home/u");
    EXPECT_EQ(PrintTitle(std::string(69, 'x'), "doc"), "doc");
    EXPECT_EQ(PrintTitle(std::string(68, 'x'), "doc"), std::string(68, 'x'));
}
