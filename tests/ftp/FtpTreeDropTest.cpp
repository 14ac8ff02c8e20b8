// The site tree's drop rules: effects and keys, edge flags, timed scrolling and expanding, and
// which remote moves a drop makes (none into the moved folder itself, none across servers).
#include <gtest/gtest.h>

#include "ftp/FtpTreeDrop.h"

using namespace orv::ftp;

namespace {

class ReadyConnection : public SiteConnection {
public:
    int32_t status = kFtpStatusReady;
    int32_t Status() const override { return status; }
    int32_t CancelAnswer() const override { return 0; }
    void SetCancelAnswer(int32_t) override {}
    int64_t LastActivity() const override { return 0; }
    void SetLastActivity(int64_t) override {}
    std::string CurrentFolder() const override { return "/"; }
    void SendNoop() override {}
    void ListFolder(const std::string&) override {}
    void StartTransfer(RemoteFolderList) override {}
    void Post(std::function<void(FtpConnection&)>) override {}
};

RemoteItemList Folders(std::initializer_list<const char*> names) {
    RemoteItemList items;
    for (const char* n : names) {
        RemoteItem item;
        item.name = n;
        item.isFolder = 1;
        items.push_back(item);
    }
    return items;
}

TEST(FtpTreeDrop, EffectByItemClassAndKeys) {
    struct Row {
        int itemClass;
        bool ctrl, shift;
        TreeDropEffect effect;
    } rows[] = {
        {-1, false, false, TreeDropEffect::None}, {-1, true, true, TreeDropEffect::None},
        {0, false, false, TreeDropEffect::Move},  {1, false, false, TreeDropEffect::Copy},
        {0, true, false, TreeDropEffect::Copy},   {1, false, true, TreeDropEffect::Move},
        {1, true, true, TreeDropEffect::Link},    {0, true, true, TreeDropEffect::Link},
    };
    for (const Row& r : rows)
        EXPECT_EQ(int(TreeDropEffectFor(r.itemClass, r.ctrl, r.shift)), int(r.effect))
            << r.itemClass << r.ctrl << r.shift;
}

TEST(FtpTreeDrop, EdgeFlags) {
    // A 200 x 100 client area, inset 11.
    struct Row {
        int x, y;
        bool collapsed;
        uint32_t flags;
    } rows[] = {
        {-1, 50, false, 0},    {200, 50, false, 0},    {100, 100, false, 0},   {100, 50, false, 0x01},
        {10, 50, false, 0x03}, {11, 50, false, 0x01},  {189, 50, false, 0x05}, {188, 50, false, 0x01},
        {100, 0, false, 0x09}, {100, 99, false, 0x11}, {0, 99, true, 0x33},    {100, 50, true, 0x21},
    };
    for (const Row& r : rows)
        EXPECT_EQ(DragEdgeFlags(r.x, r.y, 200, 100, 11, r.collapsed), r.flags) << r.x << "," << r.y;
}

TEST(FtpTreeDrop, ScrollAfter200msAndExpandAfter2s) {
    DragHoverState h;
    h.Enter(100, 50);
    // In the middle nothing is timed; resting there answers at once.
    auto s = h.Over(100, 50, 0x01, 1000);
    EXPECT_FALSE(s.scrollBit);
    // Entering the bottom edge starts the clock; scrolling waits 200 ms, then repeats.
    s = h.Over(100, 95, 0x11, 1000);
    EXPECT_TRUE(s.scrollBit);
    EXPECT_EQ(s.vertical, DragHoverState::kNone);
    s = h.Over(101, 95, 0x11, 1200);
    EXPECT_EQ(s.vertical, DragHoverState::kNone);
    s = h.Over(100, 95, 0x11, 1201);
    EXPECT_EQ(s.vertical, 1);
    EXPECT_EQ(s.horizontal, DragHoverState::kNone);
    s = h.Over(100, 95, 0x11, 1300);  // the same point while an edge is held still scrolls
    EXPECT_EQ(s.vertical, 1);
    // Leaving the edge stops the clock; the top edge starts it again.
    s = h.Over(100, 50, 0x01, 1400);
    EXPECT_EQ(s.vertical, DragHoverState::kNone);
    EXPECT_FALSE(s.scrollBit);
    s = h.Over(5, 3, 0x0B, 1500);
    EXPECT_EQ(s.vertical, DragHoverState::kNone);
    s = h.Over(5, 4, 0x0B, 1701);
    EXPECT_EQ(s.vertical, 0);
    EXPECT_EQ(s.horizontal, 0);

    // Hovering over a collapsed folder expands it after two seconds, not before.
    h.Enter(50, 50);
    s = h.Over(50, 51, 0x21, 5000);
    EXPECT_FALSE(s.expand);
    s = h.Over(50, 52, 0x21, 7000);
    EXPECT_FALSE(s.expand);
    EXPECT_EQ(s.vertical, DragHoverState::kNone);  // no edge: nothing scrolls
    s = h.Over(50, 53, 0x21, 7001);
    EXPECT_TRUE(s.expand);
    // Outside the window everything stops.
    s = h.Over(-5, 53, 0, 7100);
    EXPECT_FALSE(s.expand);
    s = h.Over(50, 54, 0x21, 7200);
    EXPECT_FALSE(s.expand);
}

TEST(FtpTreeDrop, RemoteMovesOnlyOnOneReadyConnectionAndNeverIntoThemselves) {
    FtpSiteTree tree("FTP Neighborhood", "<root>");
    FtpSiteRecord a, b;
    a.name = "A";
    b.name = "B";
    const SiteItemId siteA = tree.InsertSite(a, tree.Root());
    const SiteItemId siteB = tree.InsertSite(b, tree.Root());
    auto* connA = new ReadyConnection;
    auto* connB = new ReadyConnection;
    tree.Site(siteA)->connection.reset(connA);
    tree.Site(siteB)->connection.reset(connB);
    tree.ApplyListing(siteA, "/", Folders({"pub", "incoming"}));
    tree.ApplyListing(siteA, "/pub", Folders({"linux", "docs"}));
    tree.ApplyListing(siteA, "/pub/linux", Folders({"deep"}));
    tree.ApplyListing(siteB, "/", Folders({"other"}));
    auto at = [&](SiteItemId site, const char* path) { return tree.FindRemoteItem(site, path); };
    const SiteItemId linux = at(siteA, "/pub/linux"), pub = at(siteA, "/pub"), deep = at(siteA, "/pub/linux/deep");
    const SiteItemId incoming = at(siteA, "/incoming"), rootA = tree.ServerRoot(siteA);
    ASSERT_TRUE(linux && deep && incoming);

    EXPECT_EQ(IsSameReadySite(tree, linux, incoming), 1);
    EXPECT_EQ(IsSameReadySite(tree, linux, at(siteB, "/other")), 0);
    EXPECT_EQ(IsSameReadySite(tree, linux, siteA), 1);
    EXPECT_EQ(IsSameReadySite(tree, linux, tree.Root()), -1);

    using Move = std::optional<std::pair<std::string, std::string>>;
    EXPECT_EQ(PlanTreeFolderMove(tree, linux, incoming), Move(std::make_pair("/pub/linux", "/incoming/linux")));
    EXPECT_EQ(PlanTreeFolderMove(tree, linux, rootA), Move(std::make_pair("/pub/linux", "/linux")));
    EXPECT_EQ(PlanTreeFolderMove(tree, linux, linux), std::nullopt);                // into itself
    EXPECT_EQ(PlanTreeFolderMove(tree, pub, deep), std::nullopt);                   // into its own subfolder
    EXPECT_EQ(PlanTreeFolderMove(tree, rootA, incoming), std::nullopt);             // "<root>"
    EXPECT_EQ(PlanTreeFolderMove(tree, linux, siteA), std::nullopt);                // not a remote folder
    EXPECT_EQ(PlanTreeFolderMove(tree, linux, at(siteB, "/other")), std::nullopt);  // another server
    connA->status = 3;                                                              // busy
    EXPECT_EQ(PlanTreeFolderMove(tree, linux, incoming), std::nullopt);
    connA->status = kFtpStatusReady;

    // Rows of a view showing /pub.
    using Into = std::optional<std::string>;
    EXPECT_EQ(PlanRowsMove(tree, pub, {"/pub/linux", "/pub/readme.txt"}, incoming), Into("/incoming"));
    EXPECT_EQ(PlanRowsMove(tree, pub, {"/pub/docs", "/pub/linux"}, deep), std::nullopt);
    EXPECT_EQ(PlanRowsMove(tree, pub, {"/pub/lin"}, deep), Into("/pub/linux/deep"));  // a prefix is not a parent
    EXPECT_EQ(PlanRowsMove(tree, pub, {}, incoming), std::nullopt);
    EXPECT_EQ(PlanRowsMove(tree, pub, {"readme.txt"}, incoming), std::nullopt);
    EXPECT_EQ(PlanRowsMove(tree, pub, {"/"}, incoming), std::nullopt);
    EXPECT_EQ(PlanRowsMove(tree, pub, {"/pub/x"}, at(siteB, "/other")), std::nullopt);
    // The site went away during the drag: its items are gone and nothing moves.
    tree.SiteClosed(siteA);
    EXPECT_EQ(PlanRowsMove(tree, pub, {"/pub/x"}, incoming), std::nullopt);
    EXPECT_EQ(IsSameReadySite(tree, pub, incoming), -1);
}

}  // namespace

namespace {

// The merge's name table: duplicates, names that never make a folder, a folder that is now a
// file, and enough names that the table's probing wraps around.
TEST(FtpListingMerge, NamesTableKeepsOneItemPerFolder) {
    FtpSiteTree tree("FTP Neighborhood", "<root>");
    FtpSiteRecord r;
    r.name = "s";
    const SiteItemId site = tree.InsertSite(r, tree.Root());
    RemoteItemList first = Folders({"a", "a", ".", "..", "", "x/y", "b", "keep"});
    for (int k = 0; k < 3000; ++k) first.push_back(Folders({("f" + std::to_string(k)).c_str()}).front());
    const SiteItemId root = tree.ApplyListing(site, "/", first);
    ASSERT_NE(root, 0u);
    auto names = [&] {
        std::vector<std::string> out;
        for (SiteItemId c : tree.Children(root)) out.push_back(tree.Caption(c));
        return out;
    };
    std::vector<std::string> got = names();
    ASSERT_EQ(got.size(), 3003u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 4),
              (std::vector<std::string>{"a", "b", "keep", "f0"}));
    // Next time "b" is a file (its item stays: the name is still listed), "keep" stays, the
    // f-folders with odd numbers go, and "new" comes.
    RemoteItemList second = Folders({"keep", "new"});
    RemoteItem file;
    file.name = "b";
    second.push_back(file);
    for (int k = 0; k < 3000; k += 2) second.push_back(Folders({("f" + std::to_string(k)).c_str()}).front());
    ASSERT_EQ(tree.ApplyListing(site, "/", second), root);
    got = names();
    ASSERT_EQ(got.size(), 1503u);
    EXPECT_EQ(std::vector<std::string>(got.begin(), got.begin() + 3), (std::vector<std::string>{"b", "keep", "f0"}));
    EXPECT_EQ(got.back(), "new");
    EXPECT_EQ(tree.FindRemoteItem(site, "/f1"), 0u);
    EXPECT_NE(tree.FindRemoteItem(site, "/f2998"), 0u);
    EXPECT_EQ(tree.Listing(root)->size(), second.size());
}

}  // namespace
