// The program's own context menu: items' verbs by attribute, grouping of paths, merging, verb
// lookup and what a chosen entry runs, with a scripted host in place of the popup.
#include "browser/ShellContextMenu.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "platform/shell/ShellNamespace.h"
#include "tests/support/TestSupport.h"

using namespace orv;
using namespace plat::shell;

namespace {

// Plays the user: picks the entry with a given caption (or id) and records what runs.
class ScriptedHost : public ShellMenuHost {
public:
    std::string pick;  // caption to choose ("" cancels)
    // A nonzero id takes precedence over `pick` and is returned as it stands, without looking it
    // up, so a test can answer with an id the menu does not hold.
    int pickId = 0;
    ShellMenu shown;
    // One line per callback, in call order: the verb or a prefix such as "openwith", then the
    // paths. "copy /a/x /b/y" is one call with two paths, while two calls give two lines.
    std::vector<std::string> log;

    // Answers as a popup would, with the id of the chosen entry. Zero stands for a cancelled
    // popup, which is also the result when no entry carries the wanted caption.
    int Popup(const ShellMenu& menu, int, int) override {
        shown = menu;
        if (pickId) return pickId;
        const ShellMenuEntry* e = Find(menu.entries);
        return e ? e->id : 0;
    }
    void RunVerb(const std::string& verb, const std::vector<std::string>& paths) override { Log(verb, paths); }
    void OpenWith(const std::string& app, const std::vector<std::string>& paths) override {
        Log("openwith " + app, paths);
    }
    void ChooseProgram(const std::vector<std::string>& paths) override { Log("choose", paths); }
    void SendTo(const SendToChoice& entry, const std::vector<std::string>& paths) override {
        Log("sendto " + entry.path, paths);
    }

private:
    // Searches depth first, so a caption inside a submenu is found without naming its parent:
    // "mailer" is reached through Send To and then More. The pointer refers into the menu passed
    // in and is good only as long as that menu lives.
    const ShellMenuEntry* Find(const std::vector<ShellMenuEntry>& entries) {
        for (const auto& e : entries) {
            // An entry without an id cannot be chosen, since returning 0 would read as a cancel.
            // Its submenu is still searched below.
            if (CompareMenuText(e.text, pick) == 0 && e.id) return &e;
            if (const auto* sub = Find(e.submenu)) return sub;
        }
        return nullptr;
    }
    void Log(const std::string& what, const std::vector<std::string>& paths) {
        std::string line = what;
        for (const auto& p : paths) line += " " + p;
        log.push_back(line);
    }
};

// The attributes of an ordinary file that may be changed. Tests add kAttrFolder to get a folder,
// or list fewer flags to get an item that cannot be moved, deleted or renamed.
constexpr uint32_t kFileAttrs =
    kAttrFileSystem | kAttrCanCopy | kAttrCanLink | kAttrCanMove | kAttrCanDelete | kAttrCanRename;

// Builds a group without touching the disk. The item path is folder, slash and name, so "/d" and
// "x" give "/d/x" and the folder must come without a trailing slash. The result of Child is
// dereferenced unchecked, so each name has to be one it accepts. With no items, the group stands
// for the folder's background.
ShellMenuGroup Group(const std::string& folder, std::vector<std::pair<std::string, uint32_t>> items) {
    ShellMenuGroup g;
    g.folderPath = folder;
    for (auto& [name, attrs] : items) g.items.push_back({*ShellId::Child(name), folder + "/" + name, attrs});
    return g;
}

// Flattens the top level only. Ampersands are kept, so the expected lists pin the access keys as
// well as the order and the separators.
std::vector<std::string> Captions(const std::vector<ShellMenuEntry>& entries) {
    std::vector<std::string> out;
    for (const auto& e : entries) out.push_back(e.kind == ShellEntryKind::kSeparator ? "-" : e.text);
    return out;
}

}  // namespace

TEST(ShellContextMenu, GroupsSortedPathsByExactParentFolder) {
    // A shared first/last folder does not make one group: /a/b/c has its own parent.
    const struct {
        std::vector<std::string> paths;
        std::vector<std::vector<std::string>> groups;
    } cases[] = {
        {{"/a/z", "/b/y", "/a/x"}, {{"/a/x", "/a/z"}, {"/b/y"}}},
        {{"/a/a", "/a/b/c", "/a/d"}, {{"/a/a", "/a/d"}, {"/a/b/c"}}},
        {{"/one"}, {{"/one"}}},
        {{"/x/b", "/x/a"}, {{"/x/a", "/x/b"}}},
    };
    for (const auto& c : cases) {
        const PathGroups g = GroupPathsByFolder(c.paths);
        std::vector<std::vector<std::string>> got;
        for (const auto& indexes : g.groups) {
            got.emplace_back();
            // The groups hold indexes into `sorted`, not into the caller's list. For "/a/a",
            // "/a/b/c", "/a/d" they are {0, 2} and {1}: the path in the middle belongs to another
            // parent and does not split the group around it.
            for (size_t i : indexes) got.back().push_back(g.sorted[i]);
        }
        EXPECT_EQ(got, c.groups) << c.paths.front();
    }
}

TEST(ShellContextMenu, VerbsFollowAttributesAndContext) {
    // One context serves the three menus of this test and is changed on the way, so the order of
    // the blocks matters: the clipboard flag set for the folder menu is still on for the
    // background menu.
    ShellMenuContext ctx;
    ctx.openWith = {{"viewer.desktop", "Viewer", "viewer"}};
    ctx.sendTo = std::vector<SendToChoice>{};

    ShellContextMenu file;
    file.SetGroups({Group("/d", {{"f.txt", kFileAttrs}})});
    const ShellMenu fm = file.BuildMenu(ctx);
    EXPECT_EQ(Captions(fm.entries),
              (std::vector<std::string>{"&Open", "Op&en with", "-", "Send &To", "-", "Cu&t", "&Copy", "-",
                                        "Create &Link", "&Delete", "Rena&me", "-", "P&roperties"}));
    const ShellMenuEntry* openWith = fm.FindText("open with");
    ASSERT_TRUE(openWith);
    ASSERT_EQ(openWith->submenu.size(), 3u);  // the application, a separator, Choose Program...
    EXPECT_EQ(openWith->submenu[0].id, kOpenWithFirstId);
    EXPECT_EQ(openWith->submenu[2].kind, ShellEntryKind::kChooseProgram);
    // An empty Send To folder greys the item.
    EXPECT_FALSE(fm.FindText("send to")->enabled);

    // A read-only folder's item: no cut, delete or rename; a folder with files on the clipboard
    // gets Paste and Explore but no Open With.
    ctx.clipboardHasFiles = true;
    ShellContextMenu folder;
    folder.SetGroups({Group("/ro", {{"sub", kAttrFolder | kAttrFileSystem | kAttrCanCopy | kAttrCanLink}})});
    EXPECT_EQ(Captions(folder.BuildMenu(ctx).entries),
              (std::vector<std::string>{"&Open", "E&xplore", "-", "Send &To", "-", "&Copy", "&Paste", "-",
                                        "Create &Link", "-", "P&roperties"}));

    // The caller may forbid renaming; the background menu pastes into its folder.
    ctx.canRename = false;
    // BuildMenu takes the context at each call, so the same `file` object, which offered Rename
    // above, now yields a menu without it.
    EXPECT_FALSE(file.BuildMenu(ctx).FindText("rename"));
    ShellContextMenu background;
    background.SetGroups({Group("/d", {})});
    EXPECT_EQ(Captions(background.BuildMenu(ctx).entries), (std::vector<std::string>{"&Paste", "-", "P&roperties"}));
}

TEST(ShellContextMenu, MergeKeepsWhatEveryGroupOffers) {
    // Two folders, one read-only: Delete and Cut are not offered for the three items.
    ShellContextMenu menu;
    // The second group lacks the move, delete and rename flags. Copy survives the merge because
    // both groups have kAttrCanCopy.
    menu.SetGroups({Group("/rw", {{"a", kFileAttrs}, {"b", kFileAttrs}}),
                    Group("/ro", {{"c", kAttrFileSystem | kAttrCanCopy | kAttrCanLink}})});
    ShellMenuContext ctx;
    ctx.sendTo = std::vector<SendToChoice>{{SendToChoice::Kind::kFolder, "Backup", "/s/Backup", "folder", {}}};
    const ShellMenu m = menu.BuildMenu(ctx);
    EXPECT_FALSE(m.FindText("delete"));
    EXPECT_FALSE(m.FindText("cut"));
    EXPECT_FALSE(m.FindText("rename"));  // several items
    EXPECT_TRUE(m.FindText("copy"));
    const ShellMenuEntry* sendTo = m.FindText("send to");
    ASSERT_TRUE(sendTo);
    EXPECT_TRUE(sendTo->enabled);
    EXPECT_EQ(sendTo->submenu.at(0).id, kSendToFirstId);

    // Submenus are pruned against each other; separators do not pile up.
    ShellMenu a, b;
    a.entries = {
        {ShellEntryKind::kVerb, 1, "x", "X"}, {ShellEntryKind::kSeparator}, {ShellEntryKind::kVerb, 2, "y", "Y"}};
    b.entries = {{ShellEntryKind::kVerb, 1, "x", "X"}, {ShellEntryKind::kSeparator}};
    // Y goes because `b` lacks it. That would leave X followed by a separator with nothing after
    // it, so the separator goes too.
    EXPECT_EQ(Captions(BuildMergedMenu({a, b}).entries), std::vector<std::string>{"X"});
}

TEST(ShellContextMenu, VerbCodesAndResults) {
    const uint32_t folderAttrs = kAttrFolder | kFileAttrs;
    ShellMenuContext ctx;
    // Set for every case, so whether Paste is found depends on the item's attributes alone.
    ctx.clipboardHasFiles = true;
    const struct {
        const char* name;
        uint32_t attrs;
        // kVerbPopup asks the host; the other codes run without it. The default case shows this:
        // its empty pick would cancel a popup, yet "open" runs.
        int code;
        const char* pick;
        bool exploreAllowed;
        // kMenuRename and kMenuExplore come with an empty log: no verb reaches the host, and the
        // caller has to act on the result itself.
        int result;
        const char* log;  // "" when nothing ran
    } cases[] = {
        {"rename is handed back", kFileAttrs, kVerbPopup, "rename", true, kMenuRename, ""},
        {"explore is handed back", folderAttrs, kVerbPopup, "explore", true, kMenuExplore, ""},
        {"a folder's open answers like explore", folderAttrs, kVerbOpen, "", true, kMenuExplore, ""},
        {"unless explore is not allowed", folderAttrs, kVerbOpen, "", false, kMenuRan, "open /d/x"},
        {"paste on a folder", folderAttrs, kVerbPaste, "", true, kMenuRan, "paste /d/x"},
        {"paste on a file finds no verb", kFileAttrs, kVerbPaste, "", true, kMenuNothing, ""},
        {"the default entry opens", kFileAttrs, kVerbDefault, "", true, kMenuRan, "open /d/x"},
        {"properties", kFileAttrs, kVerbProperties, "", true, kMenuRan, "properties /d/x"},
        {"undo is not offered", kFileAttrs, kVerbUndo, "", true, kMenuNothing, ""},
        {"a cancelled popup", kFileAttrs, kVerbPopup, "", true, kMenuNothing, ""},
        {"delete from the popup", kFileAttrs, kVerbPopup, "delete", true, kMenuRan, "delete /d/x"},
        {"no delete without the attribute", kAttrFileSystem | kAttrCanCopy, kVerbDelete, "", true, kMenuNothing, ""},
    };
    for (const auto& c : cases) {
        ShellContextMenu menu;
        menu.SetGroups({Group("/d", {{"x", c.attrs}})});
        // A new host for each case keeps the log of one from leaking into the next.
        ScriptedHost host;
        host.pick = c.pick;
        ctx.exploreAllowed = c.exploreAllowed;
        EXPECT_EQ(menu.TrackOrInvoke(host, 0, 0, c.code, ctx), c.result) << c.name;
        // front() on an empty vector is undefined, so an empty log is turned into "" first,
        // matching the table.
        EXPECT_EQ(host.log.empty() ? std::string() : host.log.front(), c.log) << c.name;
    }
}

TEST(ShellContextMenu, SeveralGroupsRunOnEveryItem) {
    ShellContextMenu menu;
    menu.SetGroups({Group("/a", {{"x", kFileAttrs}, {"z", kFileAttrs}}), Group("/b", {{"y", kFileAttrs}})});
    ShellMenuContext ctx;
    ctx.openWith = {{"viewer.desktop", "Viewer", ""}};
    // A choice nested one level deeper, to show that an entry inside a submenu of Send To gets an
    // id and leads back to its own path.
    ctx.sendTo =
        std::vector<SendToChoice>{{SendToChoice::Kind::kSubmenu,
                                   "More",
                                   "/s/More",
                                   "",
                                   {{SendToChoice::Kind::kApplication, "Mailer", "/s/More/m.desktop", "", {}}}}};
    const struct {
        const char* pick;
        // The whole log is compared, so the number and order of calls count. "create link" expects
        // two calls, with the last group, /b, before /a.
        std::vector<std::string> log;
    } cases[] = {
        // One clipboard content, one question, one window for all items.
        {"copy", {"copy /a/x /a/z /b/y"}},
        {"delete", {"delete /a/x /a/z /b/y"}},
        {"properties", {"properties /a/x /a/z /b/y"}},
        // Other verbs run per group.
        {"create link", {"link /b/y", "link /a/x /a/z"}},
        // The first item picks the application list; the program gets every item.
        {"viewer", {"openwith viewer.desktop /a/x /a/z /b/y"}},
        {"choose program...", {"choose /a/x /a/z /b/y"}},
        {"mailer", {"sendto /s/More/m.desktop /a/x /a/z /b/y"}},
    };
    for (const auto& c : cases) {
        ScriptedHost host;
        host.pick = c.pick;
        // The same menu object is tracked again for each case, so a run must leave its groups as
        // they were.
        EXPECT_EQ(menu.TrackOrInvoke(host, 5, 5, kVerbPopup, ctx), kMenuRan) << c.pick;
        EXPECT_EQ(host.log, c.log) << c.pick;
    }
    // An id the menu does not hold runs nothing.
    ScriptedHost host;
    host.pickId = 5000;
    EXPECT_EQ(menu.TrackOrInvoke(host, 0, 0, kVerbPopup, ctx), kMenuNothing);
    EXPECT_TRUE(host.log.empty());
}

TEST(ShellContextMenu, IdRangesDoNotOverlap) {
    // 2,000 Send To entries: only the range's 1,000 are numbered; Open With stays from 1999.
    ShellMenuContext ctx;
    std::vector<SendToChoice> many;
    for (int i = 0; i < 2000; ++i)
        many.push_back({SendToChoice::Kind::kApplication, "e" + std::to_string(i), "/s/" + std::to_string(i), "", {}});
    ctx.sendTo = many;
    for (int i = 0; i < 30; ++i) ctx.openWith.push_back({"app" + std::to_string(i), "App " + std::to_string(i), ""});
    ShellContextMenu menu;
    menu.SetGroups({Group("/d", {{"f.txt", kFileAttrs}})});
    const ShellMenu m = menu.BuildMenu(ctx);
    const auto& sendTo = m.FindText("send to")->submenu;
    // The size equals the whole id range and the last entry holds its last id, so the surplus
    // entries are left out of the submenu rather than shown without a working id.
    EXPECT_EQ(sendTo.size(), size_t(kSendToLastId - kSendToFirstId + 1));
    EXPECT_EQ(sendTo.back().id, kSendToLastId);
    EXPECT_EQ(m.FindText("open with")->submenu.front().id, kOpenWithFirstId);
    // Popup hands back nothing but an id, so a verb numbered inside the Send To range could not be
    // told from a Send To entry.
    for (const auto& e : m.entries)
        if (e.kind == ShellEntryKind::kVerb) EXPECT_LT(e.id, kSendToFirstId);
}

TEST(ShellContextMenu, MenuTextsCompareWithoutCaseAndAmpersands) {
    EXPECT_EQ(CompareMenuText("S&enden an", "senden an"), 0);
    EXPECT_EQ(CompareMenuText("Send &To", "SEND TO"), 0);
    // A trailing space counts as a difference. The result is 1 although the first text is the
    // shorter one, so read it as "differs", not as a sort order.
    EXPECT_EQ(CompareMenuText("Send To", "Send To "), 1);
}

TEST(ShellContextMenu, SetPathsReadsRealFolders) {
    orv::test::ScratchDir dir;
    const std::string root = dir.Path().string();
    std::filesystem::create_directories(root + "/a/b");
    orv::test::WriteFile(dir.Path() / "a/x", "1");
    orv::test::WriteFile(dir.Path() / "a/b/c", "2");
    NamespaceRoots roots;
    roots.home = root;
    roots.desktopDir = root;
    ShellNamespace ns(roots);
    ShellContextMenu menu;
    // The missing file is dropped and the call still succeeds with the other two. The last check
    // of this test shows that it fails when no path is left.
    ASSERT_TRUE(menu.SetPaths(ns, {root + "/a/x", root + "/a/b/c", root + "/a/missing"}));
    ASSERT_EQ(menu.Groups().size(), 2u);
    // Paths come back in sorted order, not as passed: "a/b/c" precedes "a/x". The parents "a" and
    // "a/b" differ, which makes the two groups.
    EXPECT_EQ(menu.AllPaths(), (std::vector<std::string>{root + "/a/b/c", root + "/a/x"}));
    // Nothing here passes attributes in; they are read from the file just written.
    EXPECT_TRUE(menu.Groups()[0].items[0].attributes & kAttrCanCopy);
    EXPECT_FALSE(menu.SetPaths(ns, {root + "/none/x"}));
}
