// The display-free FTP site tree: where items go, paths, the listing merge, the directory
// cache, the site timer on an injected clock, the commands' enable rules and path arithmetic.
#include <gtest/gtest.h>

#include <algorithm>

#include "ftp/FtpSiteTree.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::ftp;

// Stands in for a live connection: the tests set the public fields directly to choose what the
// tree sees, and read calls to learn what the tree asked for. Nothing here touches a socket or a
// clock; the last activity is just a number of seconds that the test or the tree stores.
class FakeConnection : public SiteConnection {
public:
    int32_t status = kFtpStatusReady;
    int32_t cancelAnswer = 0;
    int64_t lastActivity = 0;
    std::vector<std::string> calls;
    int32_t Status() const override { return status; }
    int32_t CancelAnswer() const override { return cancelAnswer; }
    void SetCancelAnswer(int32_t v) override { cancelAnswer = v; }
    int64_t LastActivity() const override { return lastActivity; }
    void SetLastActivity(int64_t s) override { lastActivity = s; }
    std::string CurrentFolder() const override { return "/"; }
    void SendNoop() override { calls.push_back("NOOP"); }
    void ListFolder(const std::string& path) override { calls.push_back("LIST " + path); }
    // Only the number of folder records is kept, so a retry list of two shows up as "START 2".
    void StartTransfer(RemoteFolderList list) override { calls.push_back("START " + std::to_string(list.size())); }
    // The function is dropped, not run, because there is no FtpConnection here to hand to it. A
    // test can see that something was posted but never its effect.
    void Post(std::function<void(FtpConnection&)>) override { calls.push_back("POST"); }
};

// Builds a server listing from name and is-folder pairs, in the given order and with duplicates
// kept, since some tests depend on both. The other fields of each item keep their defaults.
RemoteItemList Listing(std::initializer_list<std::pair<const char*, bool>> entries) {
    RemoteItemList items;
    for (auto& [name, folder] : entries) {
        RemoteItem item;
        item.name = name;
        item.isFolder = folder;
        items.push_back(item);
    }
    return items;
}

// The usual starting point: the tree's root, a folder "Clients" and in it the connected site
// "Server", so Count() starts at 3. "<root>" is not there yet; it comes with the first remote path
// or listing.
struct Fixture {
    FtpSiteTree tree{"FTP Neighborhood", "<root>"};
    SiteItemId site = 0;
    // Borrowed from the site, which owns the connection. It dangles as soon as the site's
    // connection is replaced or reset.
    FakeConnection* conn = nullptr;
    Fixture() {
        FtpSiteRecord r;
        r.name = "Server";
        r.address = "127.0.0.1";
        r.anonymous = 1;
        // The inner call runs first: it makes "Clients" and returns the last item of the path,
        // which becomes the parent of the site.
        site = tree.InsertSite(r, tree.InsertPathItems("Clients", tree.Root(), nullptr));
        auto c = std::make_unique<FakeConnection>();
        // Must be taken before the move below, which leaves c empty.
        conn = c.get();
        tree.Site(site)->connection = std::move(c);
    }
    // Captions of the direct children in tree order, so one comparison checks both the names and
    // the order.
    std::vector<std::string> ChildCaptions(SiteItemId item) {
        std::vector<std::string> out;
        for (SiteItemId child : tree.Children(item)) out.push_back(tree.Caption(child));
        return out;
    }
};

TEST(FtpSiteTree, NewItemsGoWhereTheRulesSay) {
    FtpSiteTree tree("FTP Neighborhood", "<root>");
    FtpSiteRecord r;
    // The sites go in first and out of order, so the folders made later have to land ahead of them
    // and the sites have to be sorted on insertion.
    for (const char* name : {"b", "C", "a"}) {
        r.name = name;
        tree.InsertSite(r, tree.Root());
    }
    tree.InsertPathItems("Folder1/Inner", tree.Root(), nullptr);
    tree.InsertPathItems("Folder2", tree.Root(), nullptr);
    std::vector<std::string> captions;
    for (SiteItemId child : tree.Children(tree.Root())) captions.push_back(tree.Caption(child));
    // Folders in the order made, then sites in byte order (upper case first).
    EXPECT_EQ(captions, (std::vector<std::string>{"Folder1", "Folder2", "C", "a", "b"}));
    // Inserting a path that already exists makes nothing new and returns the item that is there.
    // The second argument also shows that a tree path is found without a trailing backslash.
    EXPECT_EQ(tree.InsertPathItems("Folder1/Inner", tree.Root(), nullptr),
              tree.FindItemByTreePath("FTP Neighborhood\\Folder1\\Inner"));

    // Clears the name left over from the loop, so the next site starts from an empty record.
    r = {};
    EXPECT_EQ(tree.MakeUniqueSiteName("", "", tree.Root()), "New Site");
    r.name = tree.MakeUniqueSiteName("", "", tree.Root());
    tree.InsertSite(r, tree.Root());
    // The bare "New Site" was taken just above, and numbering goes on from 2, not 1.
    EXPECT_EQ(tree.MakeUniqueSiteName("", "", tree.Root()), "New Site 2");
    // With an address the name is made from it: the dots, the colon and the slash each become "_".
    EXPECT_EQ(tree.MakeUniqueSiteName("", "ftp.example.org:21/pub", tree.Root()), "ftp_example_org_21_pub");
    // "a" is already a site under the root. The answer is not a numbered "a" but the next free
    // default name.
    EXPECT_EQ(tree.MakeUniqueSiteName("a", "", tree.Root()), "New Site 2");
}

// Every kind of item is asked for its three paths: the remote path for the server, the full tree
// path that starts with the root's caption, and the site path without that caption and without a
// trailing backslash.
TEST(FtpSiteTree, PathsOfItems) {
    Fixture f;
    // Makes the whole chain below the site, "<root>", "pub" and "linux", and returns the deepest
    // item.
    SiteItemId linux = f.tree.InsertRemotePath("/pub/linux", f.site);
    SiteItemId serverRoot = f.tree.ServerRoot(f.site);
    struct Row {
        const char* name;
        SiteItemId item;
        std::string remote, itemPath, sitePath;
    } rows[] = {
        {"root", f.tree.Root(), "", "FTP Neighborhood\\", ""},
        {"site", f.site, "", "FTP Neighborhood\\Clients\\Server\\", "Clients\\Server"},
        {"<root>", serverRoot, "/", "FTP Neighborhood\\Clients\\Server\\<root>\\", "Clients\\Server\\<root>"},
        {"folder", linux, "/pub/linux/", "FTP Neighborhood\\Clients\\Server\\<root>\\pub\\linux\\",
         "Clients\\Server\\<root>\\pub\\linux"},
    };
    for (const Row& r : rows) {
        // Only items on the server have a remote path; the tree's root and the site give an empty
        // one. "<root>" is "/", and its caption never appears in the path of a folder below it.
        EXPECT_EQ(f.tree.GetRemotePath(r.item), r.remote) << r.name;
        EXPECT_EQ(f.tree.GetItemPath(r.item), r.itemPath) << r.name;
        EXPECT_EQ(f.tree.GetItemSitePath(r.item), r.sitePath) << r.name;
        // The round trip: the path an item reports, with its trailing backslash, must lead back to
        // the same item.
        EXPECT_EQ(f.tree.FindItemByTreePath(r.itemPath), r.item) << r.name;
    }
    EXPECT_EQ(f.tree.FindRemoteItem(f.site, "/PUB/linux/"), linux);  // compared without case
    // Climbs from any depth below a site up to that site. "Clients" lies above the site, so the
    // next line gets 0, the id that means no item.
    EXPECT_EQ(f.tree.GetSiteItem(linux), f.site);
    EXPECT_EQ(f.tree.GetSiteItem(f.tree.Parent(f.site)), 0u);
    // A tree path has to begin with the caption of the tree's root; the rest is not looked at on
    // its own.
    EXPECT_EQ(f.tree.FindItemByTreePath("Elsewhere\\Clients"), 0u);
    // "." and ".." stay where they are.
    EXPECT_EQ(f.tree.InsertRemotePath("/pub/./../linux", f.site), linux);
}

TEST(FtpSiteTree, ListingMergeMakesDropsAndMarks) {
    Fixture f;
    // Before the merge "pub" holds "old", with "deeper" below it, and "keep". That gives the
    // listing one child to drop, one to leave alone and new ones to add.
    SiteItemId pub = f.tree.InsertRemotePath("/pub", f.site);
    f.tree.InsertRemotePath("/pub/old/deeper", f.site);
    f.tree.InsertRemotePath("/pub/keep", f.site);

    SiteItemId folder = f.tree.ApplyListing(f.site, "/pub/",
                                            Listing({{".", true},
                                                     {"..", true},
                                                     {"keep", true},
                                                     {"new", true},
                                                     {"new", true},
                                                     {"<root>", true},
                                                     {"file.txt", false}}));
    EXPECT_EQ(folder, pub);
    // "old" vanished on the server and went with its subtree; "." and ".." made nothing.
    EXPECT_EQ(f.ChildCaptions(pub), (std::vector<std::string>{"keep", "new", "<root>"}));
    // Bold marks a folder whose listing is cached, which the merge has just stored. The directory
    // cache test relies on the same mark.
    EXPECT_TRUE(f.tree.IsBold(pub));
    EXPECT_TRUE(f.tree.HasChildrenMark(pub));
    EXPECT_EQ(f.tree.FindRemoteItem(f.site, "/pub/old/deeper"), 0u);

    // A listing naming none of the children, with no folder: all go and the mark is cleared.
    f.tree.ApplyListing(f.site, "/pub/keep", Listing({{"inner", true}}));
    // A copy of the ids of "keep", "new" and "<root>", needed because the next merge deletes these
    // items and the checks further down still ask about them.
    const std::vector<SiteItemId> gone = f.tree.Children(pub);
    const size_t before = f.tree.Count();
    f.tree.ApplyListing(f.site, "/pub/", Listing({{"readme", false}}));
    EXPECT_TRUE(f.tree.Children(pub).empty());
    EXPECT_FALSE(f.tree.HasChildrenMark(pub));
    // The folder has no children left, yet its listing stays cached with its one file: files live
    // in the listing, not in the tree.
    EXPECT_EQ(f.tree.Listing(pub)->size(), 1u);
    EXPECT_EQ(f.tree.Count(), before - 4);  // keep/inner too
    // Items made after others went are new items, with nothing of the old ones.
    f.tree.ApplyListing(f.site, "/pub/", Listing({{"a", true}, {"b", true}, {"c", true}, {"d", true}}));
    // Ids are not handed out again. An old id must report that it is gone rather than point at one
    // of the four new items.
    for (SiteItemId old : gone) EXPECT_FALSE(f.tree.Exists(old));
    for (SiteItemId item : f.tree.Children(pub)) {
        EXPECT_EQ(std::count(gone.begin(), gone.end(), item), 0);
        // These checks look for state carried over from a deleted item: children, the bold mark, a
        // site record or another kind.
        EXPECT_TRUE(f.tree.Children(item).empty());
        EXPECT_FALSE(f.tree.IsBold(item));
        EXPECT_EQ(f.tree.Site(item), nullptr);
        EXPECT_EQ(f.tree.Kind(item), FTP_ITEM_REMOTE_FOLDER);
    }
    EXPECT_EQ(f.ChildCaptions(pub), (std::vector<std::string>{"a", "b", "c", "d"}));

    // A listing for a site that closed meanwhile is ignored.
    EXPECT_EQ(f.tree.ApplyListing(0, "/pub/", {}), 0u);
}

// A tree that goes ends its sites' connections; the next tree, often on the same memory, starts
// clean: nothing of the old tree may show.
TEST(FtpSiteTree, ATreeMadeAfterAnotherWentStartsClean) {
    // Makes n folders and, on request, a file after each: ("b", 2, true) gives b0, b0.txt, b1,
    // b1.txt. Reusing item is fine because push_back has already stored a copy of the folder.
    auto folders = [](const std::string& prefix, int n, bool withFiles) {
        RemoteItemList items;
        for (int k = 0; k < n; ++k) {
            RemoteItem item;
            item.name = prefix + std::to_string(k);
            item.isFolder = 1;
            items.push_back(item);
            if (withFiles) {
                item.name += ".txt";
                item.isFolder = 0;
                items.push_back(item);
            }
        }
        return items;
    };
    // Declared outside the block below, since the connection's destructor writes to it while the
    // old tree is being torn down.
    bool connectionEnded = false;
    struct EndingConnection : FakeConnection {
        bool* ended;
        explicit EndingConnection(bool* e) : ended(e) {}
        ~EndingConnection() override { *ended = true; }
    };
    {
        Fixture old;
        // Replaces the fixture's own fake, so old.conn must not be used from here on.
        old.tree.Site(old.site)->connection = std::make_unique<EndingConnection>(&connectionEnded);
        // Several chunks of nodes, long captions (heap strings), nested cached listings.
        old.tree.ApplyListing(old.site, "/", folders("a folder name longer than sixteen bytes ", 700, false));
        old.tree.ApplyListing(old.site, "/a folder name longer than sixteen bytes 3/", folders("inner", 40, true));
        // The 4 are the tree's root, "Clients", "Server" and "<root>". Only the 40 inner folders
        // count, as their 40 files make no items.
        ASSERT_EQ(old.tree.Count(), 4u + 700 + 40);
    }
    EXPECT_TRUE(connectionEnded);

    Fixture f;
    // Just the fixture's three items: none of the 744 from the tree before.
    EXPECT_EQ(f.tree.Count(), 3u);
    EXPECT_EQ(f.ChildCaptions(f.tree.Root()), std::vector<std::string>{"Clients"});
    EXPECT_EQ(f.ChildCaptions(f.tree.Parent(f.site)), std::vector<std::string>{"Server"});
    EXPECT_EQ(f.tree.Site(f.site)->name, "Server");
    EXPECT_EQ(f.tree.Site(f.tree.Parent(f.site)), nullptr);
    // A listing with a name twice and one that empties a folder again.
    RemoteItemList items = folders("b", 600, true);
    // A second "b0" at the far end of a listing of 1200 entries. The merge has to recognise it
    // although 599 other folders were made in between, so the child count stays at 600.
    items.push_back(items.front());
    // The path "/" stands for "<root>", which is made here and returned.
    SiteItemId top = f.tree.ApplyListing(f.site, "/", std::move(items));
    ASSERT_EQ(f.tree.Children(top).size(), 600u);
    for (size_t k = 0; k < 600; ++k) {
        // Children keep the order of the listing, so child k is folder k, with the files in
        // between skipped.
        SiteItemId item = f.tree.Children(top)[k];
        EXPECT_EQ(f.tree.Caption(item), "b" + std::to_string(k));
        EXPECT_EQ(f.tree.Kind(item), FTP_ITEM_REMOTE_FOLDER);
        EXPECT_TRUE(f.tree.Children(item).empty());
        EXPECT_FALSE(f.tree.HasChildrenMark(item));
        EXPECT_FALSE(f.tree.IsBold(item));
        EXPECT_EQ(f.tree.Site(item), nullptr);
        EXPECT_EQ(f.tree.GetRemotePath(item), "/b" + std::to_string(k) + "/");
    }
    EXPECT_EQ(f.tree.Count(), 4u + 600);
    // A count of 0 makes an empty listing. All 600 folders go, and what remains is the fixture's
    // three items and "<root>".
    f.tree.ApplyListing(f.site, "/", folders("c", 0, false));
    EXPECT_TRUE(f.tree.Children(top).empty());
    EXPECT_EQ(f.tree.Count(), 4u);
}

// An observer may merge another listing while a merge tells it about new items.
TEST(FtpSiteTree, AMergeFromAnObserverDuringAMerge) {
    // Starts a merge of "/other/" from inside the notifications of the merge of "/pub/". Any
    // working state the outer merge keeps must survive the inner one.
    struct Nested : FtpSiteTreeObserver {
        FtpSiteTree* tree = nullptr;
        SiteItemId site = 0;
        bool done = false;
        void OnItemInserted(SiteItemId, size_t) override {
            // The tree holds 6 items before the outer merge, so waiting for 8 puts the nested call
            // among its five insertions, with some made and some still to come.
            if (done || tree->Count() < 8) return;
            // Must be set before the nested merge, because that merge inserts items too and so
            // calls this method again.
            done = true;
            tree->ApplyListing(
                site, "/other/",
                Listing({{"v", true}, {"w", true}, {"x", true}, {"y", true}, {"z", true}, {"f", false}}));
        }
        void OnItemDeleting(SiteItemId) override {}
        void OnItemChanged(SiteItemId) override {}
        void OnItemExpand(SiteItemId) override {}
    };
    Fixture f;
    f.tree.InsertRemotePath("/pub/gone", f.site);
    Nested nested;
    nested.tree = &f.tree;
    nested.site = f.site;
    f.tree.SetObserver(&nested);
    SiteItemId pub = f.tree.ApplyListing(f.site, "/pub/",
                                         Listing({{"a", true}, {"b", true}, {"c", true}, {"d", true}, {"e", true}}));
    // The observer is declared after the fixture and is destroyed first. Without this the tree
    // would keep a pointer to a dead observer while it is torn down.
    f.tree.SetObserver(nullptr);
    EXPECT_TRUE(nested.done);
    EXPECT_EQ(f.ChildCaptions(pub), (std::vector<std::string>{"a", "b", "c", "d", "e"}));
    // Each merge must end with its own children only: the inner five under "/other", the outer
    // five under "/pub". "f" is a file and makes no item.
    EXPECT_EQ(f.ChildCaptions(f.tree.FindRemoteItem(f.site, "/other")),
              (std::vector<std::string>{"v", "w", "x", "y", "z"}));
    EXPECT_TRUE(f.tree.IsBold(pub));
}

// OnSelectionChanged takes the item moved to first and the item left second. In each outcome, bold
// tells whether a folder still has its cached listing.
TEST(FtpSiteTree, DirectoryCacheRules) {
    Fixture f;
    // "/a/" and "/b/" are cached although they have no children, because each listing holds just a
    // file. "/c" is made from a path alone and so has no listing.
    SiteItemId a = f.tree.ApplyListing(f.site, "/a/", Listing({{"x", false}}));
    SiteItemId b = f.tree.ApplyListing(f.site, "/b/", Listing({{"y", false}}));
    SiteItemId c = f.tree.InsertRemotePath("/c", f.site);

    // Cached: shown without asking the server.
    SelectionOutcome shown = f.tree.OnSelectionChanged(b, a, /*cacheOn=*/false);
    EXPECT_EQ(shown.kind, SelectionOutcome::ShowCached);
    EXPECT_TRUE(f.tree.IsBold(a));  // moving to a cached folder keeps both
    EXPECT_TRUE(f.conn->calls.empty());

    // Caching off, moving to an uncached folder drops the one left; the new one is listed.
    SelectionOutcome listed = f.tree.OnSelectionChanged(c, b, false);
    EXPECT_EQ(listed.kind, SelectionOutcome::ListFolder);
    EXPECT_EQ(f.conn->calls, std::vector<std::string>{"LIST /c/"});
    // Only the folder just left loses its listing. "a" was visited earlier and keeps its own.
    EXPECT_FALSE(f.tree.IsBold(b));
    EXPECT_TRUE(f.tree.IsBold(a));

    // Caching on keeps it.
    f.tree.OnSelectionChanged(a, c, true);
    // The second argument names the folder that is spared, which is the one on show.
    f.tree.DropCachedListings(f.site, a);
    EXPECT_TRUE(f.tree.IsBold(a));
    EXPECT_FALSE(f.tree.IsBold(b));

    // A busy site refuses to move to an uncached folder, not to a cached one.
    f.conn->status = 3;
    // "c" is still uncached here: the fake only noted the LIST request, and no listing was ever
    // applied for it.
    EXPECT_FALSE(f.tree.AllowSelectionChange(c));
    EXPECT_TRUE(f.tree.AllowSelectionChange(a));

    // The connection ends: "<root>" and every cached listing go.
    f.tree.SiteClosed(a);
    // SiteClosed was given a folder, not the site, and finds the site itself. The folder goes
    // along with "<root>", so a, b and c are dead ids from here on.
    EXPECT_EQ(f.tree.ServerRoot(f.site), 0u);
    EXPECT_FALSE(f.tree.Site(f.site)->Connected());
}

// OnSiteTimer takes the current time in seconds and whether keep-alive is on. Passing the time in
// lets the test step over hours without waiting.
TEST(FtpSiteTree, SiteTimerKeepsAliveAndRunsPendingWork) {
    Fixture f;
    FtpSite& site = *f.tree.Site(f.site);
    f.conn->lastActivity = 1000;
    f.tree.OnSiteTimer(1120, true);
    EXPECT_TRUE(f.conn->calls.empty());  // exactly 120 s: not yet
    // One second past the limit of 120 sends the NOOP and also stores 1121 as the last activity,
    // so at 1200 only 79 s have passed.
    f.tree.OnSiteTimer(1121, true);
    EXPECT_EQ(f.conn->calls, std::vector<std::string>{"NOOP"});
    f.tree.OnSiteTimer(1200, true);
    EXPECT_EQ(f.conn->calls.size(), 1u);  // activity restarted the wait
    // The connection has been idle for 3879 s by now, so only the switch holds the NOOP back.
    f.tree.OnSiteTimer(5000, false);
    EXPECT_EQ(f.conn->calls.size(), 1u);  // keep-alive off

    // A busy connection counts as active; pending work waits for Ready.
    site.retryList = RemoteFolderList(2);
    // Both kinds of pending work are set at once, to show that they wait while the connection is
    // busy and in which order they run afterwards.
    site.restartPending = true;
    site.findPending = true;
    f.conn->status = 3;
    EXPECT_TRUE(f.tree.OnSiteTimer(9000, true).openFind.empty());
    // The tick itself moved the last activity to 9000, so a long transfer is not followed at once
    // by a NOOP.
    EXPECT_EQ(f.conn->lastActivity, 9000);
    f.conn->status = kFtpStatusReady;
    f.tree.OnSiteTimer(9001, true);
    // The restart comes first and hands over the retry list with its two folders. The find is
    // still pending and is reported by the next tick.
    EXPECT_EQ(f.conn->calls.back(), "START 2");
    // The timer opens no dialog itself; it returns the sites whose find is due and leaves the
    // opening to its caller.
    EXPECT_EQ(f.tree.OnSiteTimer(9002, true).openFind, std::vector<SiteItemId>{f.site});

    // Without a connection, pending work is dropped.
    site.findPending = site.restartPending = true;
    // Destroys the fake, so f.conn must not be used after this.
    site.connection.reset();
    f.tree.OnSiteTimer(9003, true);
    EXPECT_FALSE(site.findPending || site.restartPending);
}

// Three sites without a connection differ in one field each, next to the fixture's connected one,
// so every connect row turns on a single condition.
TEST(FtpSiteTree, CommandEnableTable) {
    Fixture f;
    FtpSiteTree& t = f.tree;
    SiteItemId folder = t.InsertRemotePath("/pub", f.site);
    FtpSiteRecord noUser;
    noUser.name = "No user";
    noUser.address = "h";
    SiteItemId siteNoUser = t.InsertSite(noUser, t.Root());
    FtpSiteRecord withUser = noUser;
    withUser.name = "User only";
    withUser.user = "u";  // no saved password: the login asks
    SiteItemId siteUser = t.InsertSite(withUser, t.Root());
    FtpSiteRecord noAddress = withUser;
    noAddress.name = "No address";
    noAddress.address.clear();
    SiteItemId siteNoAddress = t.InsertSite(noAddress, t.Root());

    // Fills in the item for both current and selected, unless the test has already chosen a
    // selection. ctx is taken by value, so the caller's context stays as it was.
    auto on = [&](int command, SiteItemId item, FtpCommandContext ctx = {}) {
        ctx.current = item;
        if (!ctx.selected) ctx.selected = item;
        return t.IsCommandEnabled(command, ctx, true);
    };
    struct Row {
        const char* name;
        int command;
        SiteItemId item;
        bool enabled;
    } rows[] = {
        {"connect, already connected", CMD_FTP_CONNECT, f.site, false},
        {"connect, no user", CMD_FTP_CONNECT, siteNoUser, false},
        {"connect, user without password", CMD_FTP_CONNECT, siteUser, true},
        {"connect, no address", CMD_FTP_CONNECT, siteNoAddress, false},
        {"connect, a folder", CMD_FTP_CONNECT, t.Parent(f.site), false},
        {"disconnect, ready", CMD_FTP_DISCONNECT, folder, true},
        {"disconnect, not connected", CMD_FTP_DISCONNECT, siteUser, false},
        {"new folder on the site", CMD_FTP_NEW_FOLDER, f.site, false},
        {"new folder on a remote folder", CMD_FTP_NEW_FOLDER, folder, true},
        {"rename root", CMD_FTP_RENAME, t.Root(), false},
        {"rename site", CMD_FTP_RENAME, siteUser, true},
        {"shift+delete root", CMD_FTP_SHIFT_DELETE, t.Root(), false},
        {"remember on a site", CMD_FTP_REMEMBER_FOLDER, f.site, false},
        {"remember on a folder", CMD_FTP_REMEMBER_FOLDER, folder, true},
        {"retry without a chain", CMD_FTP_RETRY, f.site, false},
        {"find on a site", CMD_FTP_FIND, siteUser, true},
        {"find on a site folder", CMD_FTP_FIND, t.Parent(f.site), false},
        {"back before any connect", CMD_FTP_BACK, folder, false},
        {"stop/pause when ready", CMD_FTP_STOP_PAUSE, folder, false},
    };
    for (const Row& r : rows) EXPECT_EQ(on(r.command, r.item), r.enabled) << r.name;

    FtpCommandContext open;
    open.findDialogOpen = true;
    // An open find dialog turns the command off, whatever item is current.
    EXPECT_FALSE(on(CMD_FTP_FIND, f.site, open));
    // Any status other than ready counts as work in progress here: stop/pause becomes available
    // and refresh does not.
    f.conn->status = 5;
    EXPECT_TRUE(on(CMD_FTP_STOP_PAUSE, folder));
    EXPECT_FALSE(on(CMD_FTP_REFRESH, folder));
    t.Site(f.site)->retryList = RemoteFolderList(1);
    // The retry list belongs to the site, but the command is asked for on a folder below it, so
    // the rule has to look up the owning site.
    EXPECT_TRUE(on(CMD_FTP_RETRY, folder));
    EXPECT_FALSE(on(CMD_FTP_RESUME, folder));
    // The same busy connection with a cancel answer set is what makes resume available; the status
    // alone was not enough two lines above.
    f.conn->cancelAnswer = 1;
    EXPECT_TRUE(on(CMD_FTP_RESUME, folder));
}

TEST(FtpSiteTree, DeletingAndRenaming) {
    Fixture f;
    SiteItemId clients = f.tree.Parent(f.site);
    FtpSiteRecord r;
    r.name = "Second";
    // "Clients" exists already, so only "Inner" is made, and it becomes the parent of the second
    // site.
    f.tree.InsertSite(r, f.tree.InsertPathItems("Clients/Inner", f.tree.Root(), nullptr));
    // The item itself is counted: "Clients", "Server", "Inner" and "Second".
    EXPECT_EQ(f.tree.CountSitesAndFolders(clients), 4u);
    EXPECT_FALSE(f.tree.SetCaption(f.tree.Root(), "x"));
    EXPECT_FALSE(f.tree.SetCaption(clients, "a/b"));  // folder captions are path components
    // A slash is allowed in a site's caption, unlike a folder's. The new caption is also written
    // to the site's record, so the two stay equal.
    EXPECT_TRUE(f.tree.SetCaption(f.site, "Renamed/site"));
    EXPECT_EQ(f.tree.Site(f.site)->name, "Renamed/site");
    f.tree.DeleteItem(f.tree.Root());
    // Deleting the tree's root does nothing: the root and the four items below it are still there.
    EXPECT_EQ(f.tree.Count(), 5u);
    f.tree.DeleteItem(clients);
    // Deleting a folder takes the sites and folders inside it too, which leaves the root alone.
    EXPECT_EQ(f.tree.Count(), 1u);
}

TEST(FtpSiteCommands, PathArithmetic) {
    // The result is the old path and the new one, both without a trailing slash; only the last
    // component is replaced. From "/pub/old/" the parent "/pub/" stays and "new" is put after it.
    EXPECT_EQ(RenameRemoteFolderPaths("/pub/old/", "new"),
              std::make_pair(std::string("/pub/old"), std::string("/pub/new")));
    EXPECT_EQ(RenameRemoteFolderPaths("/top/", "x"), std::make_pair(std::string("/top"), std::string("/x")));
    EXPECT_EQ(RenameRemoteFolderPaths("/a\\b/c/", "d")->second, "/a\\b/d");  // "\" is a name character
    EXPECT_FALSE(RenameRemoteFolderPaths("/", "x"));                         // "<root>" sends nothing
    // The target "/" already ends in a slash, so the name follows directly and no "//" appears.
    EXPECT_EQ(MoveToTargetPath("/", "docs"), "/docs");
    EXPECT_EQ(MoveToTargetPath("/archive/", "docs"), "/archive/docs");

    struct Row {
        const char* name;
        std::string host, address, path, ftpFolder, newAddress;
    } rows[] = {
        {"<root>", "ftp.example.org", "ftp.example.org", "/", "/", "ftp.example.org/"},
        {"a folder", "ftp.example.org/", "x", "/pub/linux/", "/pub/linux/", "ftp.example.org/pub/linux/"},
        {"no host field", "", "10.0.0.1/old/dir", "/new/", "/new/", "10.0.0.1/new/"},
    };
    for (const Row& r : rows) {
        FtpSiteRecord s;
        s.host = r.host;
        s.address = r.address;
        RememberFolder(s, r.path);
        EXPECT_EQ(s.ftpFolder, r.ftpFolder) << r.name;
        EXPECT_EQ(s.address, r.newAddress) << r.name;
    }

    // The last component of the local folder is added to the remote one. The local "/" has no such
    // component, so the next line gets the remote folder back unchanged.
    EXPECT_EQ(UploadFolderTarget("/pub/", "/home/u/Data/"), "/pub/Data");
    EXPECT_EQ(UploadFolderTarget("/pub/", "/"), "/pub/");
    FtpSiteRecord s;
    s.address = "ftp.example.org/pub";
    // For the server's root the local folder is named after the address up to its first slash, not
    // after the caption "<root>".
    EXPECT_EQ(DownloadFolderTarget("/home/u/dl", "<root>", true, s), "/home/u/dl/ftp.example.org");
    EXPECT_EQ(DownloadFolderTarget("/home/u/dl/", "linux", false, s), "/home/u/dl/linux");
    s.host = "h";
    // Without a start folder the address is used as it stands, even though a host is set. With
    // one, the host is joined to that folder and the address is left out.
    EXPECT_EQ(ConnectAddress(s, ""), "ftp.example.org/pub");
    EXPECT_EQ(ConnectAddress(s, "/start"), "h/start");
}

// The plan depends on what was dropped: files alone make one list, a single folder is passed on as
// it is, and a mix makes a record for each entry.
TEST(FtpSiteCommands, DroppedUploadPlans) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "one.txt", "1");
    orv::test::WriteFile(dir / "two.txt", "22");
    std::filesystem::create_directories(dir / "folder/sub");
    const std::string one = (dir / "one.txt").string(), two = (dir / "two.txt").string(),
                      folder = (dir / "folder").string(), missing = (dir / "none").string();

    // The missing path is skipped without failing the drop, so "two.txt" with its 2 bytes becomes
    // the second item.
    DroppedUploadPlan files = PlanDroppedUpload("/up/", {one, missing, two});
    EXPECT_EQ(files.kind, DroppedUploadPlan::Files);
    ASSERT_EQ(files.files.items.size(), 2u);
    EXPECT_EQ(files.files.items[1].size, 2u);
    EXPECT_EQ(files.files.folder, "/up/");

    DroppedUploadPlan single = PlanDroppedUpload("/up/", {folder});
    EXPECT_EQ(single.kind, DroppedUploadPlan::OneFolder);
    EXPECT_EQ(single.folder, folder);

    DroppedUploadPlan mixed = PlanDroppedUpload("/up/", {one, folder, two});
    ASSERT_EQ(mixed.kind, DroppedUploadPlan::Records);
    // The records follow the order of the drop. The two files are not joined into one record,
    // because the folder lies between them.
    ASSERT_EQ(mixed.records.size(), 3u);
    EXPECT_EQ(mixed.records[0].targetFolder, "/up/");
    EXPECT_EQ(mixed.records[0].items.size(), 1u);
    // A folder gets its own name added to the target and is marked recursive, while the files
    // around it go straight into "/up/".
    EXPECT_EQ(mixed.records[1].targetFolder, "/up/folder");
    EXPECT_EQ(mixed.records[1].isRecursive, 1);
    EXPECT_EQ(mixed.records[1].sourceRoot, folder);
    EXPECT_EQ(PlanDroppedUpload("/up/", {missing}).kind, DroppedUploadPlan::None);
}

}  // namespace
