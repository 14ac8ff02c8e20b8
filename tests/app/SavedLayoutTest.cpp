// Saved docking layouts and window placements from settings files of any origin: only values the
// frame can use get through, everything else leaves the default.
#include <gtest/gtest.h>

#include "app/core/DockLayout.h"

using namespace orv::app;

namespace {

// Both functions under test get this set of accepted pane names. A text naming a pane outside it
// is refused as a whole, as the row that renames list1 to filelist shows.
const std::set<std::string, std::less<>> kKnown(std::begin(kDockPaneNames), std::end(kDockPaneNames));
// The rectangles hold edges (left, top, right, bottom), not sizes. The second display starts where
// the first ends, so it is 3200 - 1280 = 1920 wide and 1080 high.
const std::vector<Rect> kDisplays{{0, 0, 1280, 1024}, {1280, 0, 3200, 1080}};

// The frame's own layout as the docking manager writes it at creation (trimmed to what matters).
const std::string kOwn =
    "layout2|name=mdiclient;caption=;state=256;dir=5;layer=0;row=0;pos=0;prop=100000;bestw=20;besth=20|"
    "name=navbar;caption=;state=2106108;dir=1;layer=10;row=0;pos=0;prop=100000;bestw=460;besth=27|"
    "name=tree;caption=All Folders;state=2099196;dir=4;layer=0;row=0;pos=0;prop=100000;bestw=240;besth=400;"
    "minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=360;floath=480|"
    "name=list1;caption=File List;state=2099196;dir=4;layer=0;row=1;pos=0;prop=100000;bestw=560;besth=400;"
    "minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=560;floath=480|"
    "name=list2;caption=File List 2;state=2099198;dir=4;layer=0;row=2;pos=0;prop=100000;bestw=400;besth=400;"
    "minw=120;minh=80;maxw=-1;maxh=-1;floatx=-1;floaty=-1;floatw=400;floath=480|"
    "dock_size(5,0,0)=22|dock_size(1,10,0)=29|dock_size(4,0,0)=242|dock_size(4,0,1)=562|";

// Reads a field back through ParseDockLayout, so a merged text must also pass the parser. The
// bracketed results tell an unparsable text, a missing pane and a missing field apart in the
// failure output.
std::string Field(const std::string& layout, const std::string& pane, const std::string& key) {
    std::optional<DockLayoutText> t = ParseDockLayout(layout, kKnown);
    if (!t) return "<unparsed>";
    for (const DockPaneEntry& p : t->panes)
        if (p.name == pane) {
            auto it = p.fields.find(key);
            return it == p.fields.end() ? "<none>" : it->second;
        }
    return "<no pane>";
}

// Changes the first match only, so callers pick a search text long enough to hit the right pane:
// "state=2099196;dir=4" alone fits both tree and list1. A search text that is missing fails the
// test; otherwise an edit to kOwn could leave a row undamaged without notice.
std::string Replace(std::string s, const std::string& from, const std::string& to) {
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
}

}  // namespace

// Each row is a damaged, foreign or hostile layout text: none may reach the docking manager.
TEST(SavedLayout, RejectsTextsTheDockingManagerCannotLayOut) {
    // Each row damages kOwn in one place, so a refusal can be traced to that one fault.
    struct Row {
        const char* name;
        std::string text;
    } rows[] = {
        {"negative proportion and best width (crashed the start)",
         Replace(kOwn, "prop=100000;bestw=240", "prop=-100000;bestw=-280")},
        {"zero proportion", Replace(kOwn, "pos=0;prop=100000;bestw=560", "pos=0;prop=0;bestw=560")},
        {"zero floating size", Replace(kOwn, "floatw=560;floath=480", "floatw=0;floath=0")},
        {"direction out of range", Replace(kOwn, "name=tree;caption=All Folders;state=2099196;dir=4",
                                           "name=tree;caption=All Folders;state=2099196;dir=9")},
        {"not a number", Replace(kOwn, "bestw=400;besth=400", "bestw=4x0;besth=400")},
        {"negative dock size", Replace(kOwn, "dock_size(4,0,0)=242", "dock_size(4,0,0)=-500")},
        {"huge dock size", Replace(kOwn, "dock_size(4,0,0)=242", "dock_size(4,0,0)=99999999999")},
        {"dock size cut", Replace(kOwn, "dock_size(4,0,0)=242", "dock_size(4,0")},
        {"renamed pane (another version)", Replace(kOwn, "name=list1", "name=filelist")},
        {"cut in the middle", kOwn.substr(0, kOwn.size() / 2)},
        {"other format", Replace(kOwn, "layout2|", "layout3|")},
    };
    for (const Row& r : rows) {
        EXPECT_FALSE(ParseDockLayout(r.text, kKnown)) << r.name;
        // The merge must refuse the text as a whole rather than repair it from kOwn. An empty
        // result tells the caller to keep the frame's own layout.
        EXPECT_FALSE(MergeDockLayout(r.text, kOwn, kKnown, kDisplays)) << r.name;
    }
    // The undamaged text parses, so the refusals above come from the damage and not from something
    // in kOwn itself.
    EXPECT_TRUE(ParseDockLayout(kOwn, kKnown));
}

// In the state numbers, the lowest bit means floating and the next one hidden: 2099196 is docked
// and shown, 2099197 floats, 2099198 is hidden. The merge takes these two bits from the saved text
// and the remaining bits from the frame's own layout.
TEST(SavedLayout, TakesPlacesAndVisibilityButKeepsThePanesOwnKind) {
    // A user's layout: tree moved to the right, list 1 floating, list 2 shown, the navigation bar
    // saved by a version where it was an ordinary pane, the viewer area saved as hidden.
    std::string saved = Replace(kOwn, "name=tree;caption=All Folders;state=2099196;dir=4",
                                "name=tree;caption=Folders;state=2099198;dir=2");
    saved = Replace(saved, "name=list1;caption=File List;state=2099196;dir=4;layer=0;row=1",
                    "name=list1;caption=File List;state=2099197;dir=4;layer=0;row=1");
    // Tree has the same floatx and floaty; floatw=560 is what makes the match land on list1. At
    // 300,200 with a size of 560 x 480 the pane lies within the first display, so it may stay
    // floating.
    saved = Replace(saved, "floatx=-1;floaty=-1;floatw=560", "floatx=300;floaty=200;floatw=560");
    saved =
        Replace(saved, "name=list2;caption=File List 2;state=2099198", "name=list2;caption=File List 2;state=2099196");
    saved = Replace(saved, "name=navbar;caption=;state=2106108", "name=navbar;caption=;state=2099197");
    saved = Replace(saved, "name=mdiclient;caption=;state=256;dir=5", "name=mdiclient;caption=;state=259;dir=5");
    // The added entry gives a size to the dock on the right (direction 2), where tree now sits.
    saved = Replace(saved, "dock_size(4,0,0)=242", "dock_size(4,0,0)=300|dock_size(2,0,0)=250");
    std::optional<std::string> merged = MergeDockLayout(saved, kOwn, kKnown, kDisplays);
    ASSERT_TRUE(merged);
    EXPECT_EQ(Field(*merged, "tree", "dir"), "2");
    EXPECT_EQ(Field(*merged, "tree", "state"), "2099198") << "closed pane stays closed";
    EXPECT_EQ(Field(*merged, "tree", "caption"), "All Folders") << "captions are this version's";
    EXPECT_EQ(Field(*merged, "list1", "state"), "2099197") << "floating on a display";
    EXPECT_EQ(Field(*merged, "list1", "floatx"), "300");
    EXPECT_EQ(Field(*merged, "list2", "state"), "2099196") << "shown";
    // The own state 2106108 plus the saved floating bit gives 2106109. The saved 2099197 taken as
    // it stands would have turned the toolbar into an ordinary pane.
    EXPECT_EQ(Field(*merged, "navbar", "state"), "2106109") << "floats as saved but stays a toolbar";
    // The saved 259 is 256 with both the floating and the hidden bit set; for this pane neither is
    // taken over.
    EXPECT_EQ(Field(*merged, "mdiclient", "state"), "256") << "the viewer area never hides or floats";
    EXPECT_NE(merged->find("dock_size(4,0,0)=300|"), std::string::npos);
    EXPECT_NE(merged->find("dock_size(2,0,0)=250|"), std::string::npos);
    EXPECT_NE(merged->find("dock_size(4,0,1)=562|"), std::string::npos) << "own size of a dock the text lacks";
}

// The saved text names only tree and list1. Missing panes are no reason to refuse it: they are
// filled in from kOwn.
TEST(SavedLayout, FloatingPaneOffEveryDisplayDocksAndUnnamedPanesKeepTheirPlace) {
    // An older version without list 2; list 1 floats where a second monitor used to be.
    std::string saved =
        "layout2|name=tree;caption=All Folders;state=2099196;dir=4;layer=0;row=0;pos=0;prop=100000;bestw=300|"
        "name=list1;caption=File List;state=2099197;dir=4;layer=0;row=1;pos=0;prop=100000;bestw=500;"
        "floatx=5000;floaty=200;floatw=300;floath=400|";
    std::optional<std::string> merged = MergeDockLayout(saved, kOwn, kKnown, kDisplays);
    ASSERT_TRUE(merged);
    // The floating pane would start at x = 5000, while the displays end at 3200. Only the floating
    // bit is dropped, 2099197 to 2099196, and the rest of the layout is still used.
    EXPECT_EQ(Field(*merged, "list1", "state"), "2099196") << "docked instead";
    EXPECT_EQ(Field(*merged, "tree", "bestw"), "300");
    // Row 2 and the hidden state 2099198 come from kOwn, since the saved text has no list2.
    EXPECT_EQ(Field(*merged, "list2", "row"), "2");
    EXPECT_EQ(Field(*merged, "list2", "state"), "2099198");

    // A pane put into the centre beside the viewer area is not a layout this frame can have.
    EXPECT_FALSE(
        MergeDockLayout(Replace(saved, "state=2099196;dir=4", "state=2099196;dir=5"), kOwn, kKnown, kDisplays));
    // Fields a newer version added are passed over.
    EXPECT_TRUE(MergeDockLayout(Replace(saved, "bestw=300|", "bestw=300;notebookid=-1|"), kOwn, kKnown, kDisplays));
}

// An empty result means that the saved rectangle is not used. All rectangles are edges, so {100,
// 60, 344, 110} is a window of only 244 x 50.
TEST(SavedPlacement, UsedOnlyWhenUsableOnTheCurrentDisplays) {
    // The huge rectangle covers both displays fully; the second wins with 1920 x 1080 = 2073600
    // pixels against 1280 x 1024 = 1310720. The overflow row spans 4000000000, more than a signed
    // 32-bit int holds, so its width cannot be computed in that type.
    struct Row {
        const char* name;
        Rect in;
        std::optional<Rect> out;
    } rows[] = {
        {"ordinary", {100, 60, 900, 700}, Rect{100, 60, 900, 700}},
        {"on the second display", {1500, 100, 2300, 700}, Rect{1500, 100, 2300, 700}},
        {"un-maximized size seen at a restore", {100, 60, 344, 110}, std::nullopt},
        {"saved from an unrealized window", {0, 0, 4, 26}, std::nullopt},
        {"zero", {0, 0, 0, 0}, std::nullopt},
        {"negative size", {500, 500, 100, 100}, std::nullopt},
        {"off every display", {9000, 9000, 9800, 9600}, std::nullopt},
        {"title bar above the screen", {100, -500, 900, 400}, std::nullopt},
        {"huge shrinks onto the display it covers most", {0, 0, 100000, 100000}, Rect{1280, 0, 3200, 1080}},
        {"numbers that overflow a width", {-2000000000, 0, 2000000000, 600}, std::nullopt},
    };
    for (const Row& r : rows) EXPECT_EQ(UsablePlacementRect(r.in, kDisplays), r.out) << r.name;
    EXPECT_FALSE(UsablePlacementRect({100, 60, 900, 700}, {})) << "no display known";

    // Without a usable saved one, the un-maximised window takes a good share of the display.
    EXPECT_EQ(DefaultNormalRect({0, 0, 1280, 1024}), (Rect{160, 128, 1120, 896}));
    // The margin is an eighth of the area on each side, counted from its own corner: 1920 / 8 =
    // 240 gives 1520 to 2960, and 1056 / 8 = 132 gives 156 to 948.
    EXPECT_EQ(DefaultNormalRect({1280, 24, 3200, 1080}), (Rect{1520, 156, 2960, 948})) << "a display's work area";
    // Three quarters of 480 x 320 would be 360 x 240. The minimum of 400 x 300 applies instead and
    // is centred, which leaves margins of 40 and 10.
    EXPECT_EQ(DefaultNormalRect({0, 0, 480, 320}), (Rect{40, 10, 440, 310})) << "never below the minimum";
    EXPECT_EQ(DefaultNormalRect({0, 0, 300, 200}), (Rect{0, 0, 300, 200})) << "nor beyond a tiny display";

    // The check before saving needs no displays, only the rectangle. The two refused below are the
    // same ones UsablePlacementRect turns down on reading, so such sizes are stopped on both
    // sides.
    EXPECT_TRUE(IsSaveablePlacementRect({1, 20, 801, 660}));
    EXPECT_FALSE(IsSaveablePlacementRect({0, 0, 4, 26}));
    EXPECT_FALSE(IsSaveablePlacementRect({100, 60, 344, 110}));
}
