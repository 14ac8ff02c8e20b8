// The split frame's layout rules and the child-frame book-keeping, without a display.
#include <gtest/gtest.h>

#include "app/core/ChildFrames.h"
#include "app/core/SplitLayout.h"
#include "platform/profile/Profile.h"

using namespace orv::app;

TEST(SplitLayout, OpeningSizesAndHiddenPanes) {
    SplitLayoutSettings set;  // (0, 0): nothing remembered
    set.orientation = kStacked;
    SplitLayoutModel m(set, {0, 0});
    auto [first, second] = m.PaneSizes(kStacked, {601, 401});
    EXPECT_EQ(first, (PaneSize{200, 200}));
    EXPECT_EQ(second, (PaneSize{400, 200}));

    SplitLayoutSettings given{0, 300, 250, 120, 90};
    SplitLayoutModel g(given, {120, 90});
    std::tie(first, second) = g.PaneSizes(kSideBySide, {800, 500});
    EXPECT_EQ(first, (PaneSize{300, 250}));
    EXPECT_EQ(second, (PaneSize{500, 250}));
    g.Created();  // the size after creation becomes the remembered one
    EXPECT_EQ(g.Remembered(kSideBySide), (PaneSize{120, 90}));

    // Both panes visible: remembered and opening sizes follow; a hidden pane leaves them and
    // moves only the restore size.
    g.UpdatePaneSizes(false, false, {310, 500}, true);
    EXPECT_EQ(g.Remembered(kSideBySide), (PaneSize{310, 500}));
    EXPECT_EQ(given.openCx, 310);
    g.UpdatePaneSizes(false, false, {800, 500}, false);
    EXPECT_EQ(g.Remembered(kSideBySide), (PaneSize{310, 500}));
    EXPECT_EQ(given.openCx, 310);
    EXPECT_EQ(given.restoreCx, 800);
    // Closing with the second pane hidden: the restore size is the last one seen with both
    // panes, the opening size the current first pane.
    EXPECT_EQ(g.RestoreSize(false, {800, 500}, false), (PaneSize{310, 500}));
    EXPECT_EQ(g.OpeningSize(false, {800, 500}, false), (PaneSize{800, 500}));

    g.SetOrientation(kStacked);
    EXPECT_EQ(given.orientation, kStacked);

    SplitCommandState s = SplitCommandStates(false, true);
    EXPECT_FALSE(s.firstOnly);
    EXPECT_TRUE(s.secondOnly);
    EXPECT_TRUE(s.showBoth);
    s = SplitCommandStates(false, false);
    EXPECT_TRUE(s.firstOnly && s.secondOnly);
    EXPECT_FALSE(s.showBoth);
}

TEST(SplitLayout, SetsReadTheirDefaultsAndWriteBack) {
    plat::Profile p;
    SplitLayoutSettings html = ReadSplitLayout(p, "Default", SplitLayoutSet::Html);
    SplitLayoutSettings res = ReadSplitLayout(p, "Default", SplitLayoutSet::Resource);
    EXPECT_EQ(html.orientation, 1);
    EXPECT_EQ(res.orientation, 0);
    EXPECT_EQ(html.openCx + html.restoreCy, 0);
    WriteSplitLayout(p, "Default", SplitLayoutSet::Html, {10, 20}, 0, {30, 40});
    html = ReadSplitLayout(p, "Default", SplitLayoutSet::Html);
    EXPECT_EQ(html.orientation, 0);
    EXPECT_EQ(html.restoreCx, 10);
    EXPECT_EQ(html.restoreCy, 20);
    EXPECT_EQ(html.openCx, 30);
    EXPECT_EQ(html.openCy, 40);
    EXPECT_EQ(p.GetInt("Default", "res size1 x", -1), -1);
}

TEST(ChildFrames, CountOrderMaximiseAndPlacement) {
    ChildFrameBook b;
    int a = 0, c = 0, d = 0;
    b.Created(&a);
    b.Created(&c);
    EXPECT_EQ(b.Oldest(), &a);
    EXPECT_EQ(b.Last(), &c);
    b.Destroyed(&a);
    b.Destroyed(&a);  // twice: still one open
    EXPECT_EQ(b.Count(), 1);
    b.Destroyed(&c);
    b.Destroyed(&d);
    EXPECT_EQ(b.Count(), 0) << "never below 0";
    EXPECT_EQ(b.Last(), nullptr);

    // Maximised children: no placement. Only the active child's size changes count.
    b.Created(&a);
    EXPECT_FALSE(b.PlaceNew(1, ChildRect{1, 2, 3, 4}).size);
    b.Sized(&a, ChildSizeType::Restored);
    EXPECT_TRUE(b.Maximized()) << "not the active child";
    b.Activated(&a);
    b.Sized(&a, ChildSizeType::Restored);
    EXPECT_FALSE(b.Maximized());

    ChildPlacement p = b.PlaceNew(1, ChildRect{10, 20, 300, 200});
    EXPECT_TRUE(p.move && p.size);
    EXPECT_EQ(p.rect, (ChildRect{10, 20, 300, 200}));
    p = b.PlaceNew(2, ChildRect{10, 20, 300, 200});
    EXPECT_TRUE(p.size);
    EXPECT_FALSE(p.move);

    // The only child closed while restored: the next takes its size.
    b.Closing(&a, false, {5, 6, 640, 480});
    b.Destroyed(&a);
    p = b.PlaceNew(1, std::nullopt);
    EXPECT_TRUE(p.size);
    EXPECT_FALSE(p.move);
    EXPECT_EQ(p.rect.width, 640);
    b.Activated(&c);
    b.Sized(&c, ChildSizeType::Maximized);
    EXPECT_TRUE(b.Maximized());
}
