// The namespace from the desktop down, and the shell item helpers over it.
#include <gtest/gtest.h>
#include <sys/statvfs.h>

#include <filesystem>
#include <set>

#include "browser/ShellFolderTarget.h"
#include "common/AppSharedState.h"
#include "common/ShellItems.h"
#include "common/ShellItemsSpecial.h"
#include "platform/shell/ContentTypes.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/TestSupport.h"

using namespace plat::shell;
namespace fs = std::filesystem;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// The shell namespace is tested over a scratch folder that plays the user's home, desktop and
// trash, so ids, display names, icons and transfers can be checked against known files. Home
// builds that folder and a ShellNamespace rooted in it; tests parse a path to an id, bind the id
// to a folder and then query the folder or hand it to the orv helpers. Mounts, /etc and the file
// system data come from the machine itself, so those checks are looser.
struct Home {
    ScratchDir dir;
    // Must stay declared after dir: members are built in order of declaration, and the roots are
    // computed from dir.
    ShellNamespace ns;
    // The body runs after ns is built, so the namespace gets its root paths before the folders
    // exist. The trash folder is not made here at all; the test that needs it creates it.
    Home() : ns(Roots(dir)) {
        fs::create_directories(dir / "home/docs");
        fs::create_directories(dir / "home/Desktop");
        WriteFile(dir / "home/docs/Report.TXT", "hello");
        WriteFile(dir / "home/Desktop/note.txt", "n");
    }
    // Static because it runs in the initializer list, while ns is not built yet. It depends on
    // nothing but the scratch folder passed in.
    static NamespaceRoots Roots(const ScratchDir& d) {
        NamespaceRoots r;
        r.home = (d / "home").string();
        r.desktopDir = (d / "home/Desktop").string();
        r.trashDirs = {(d / "trash").string()};
        return r;
    }
    // An empty rel gives the home folder with a slash at its end, as joining a path with an empty
    // one adds the separator. Tests use that form to parse the home folder itself.
    std::string HomePath(const std::string& rel) const { return (dir / "home" / rel).string(); }
};

// Collects the names into a set, so tests do not depend on the order of enumeration. Hidden
// entries are asked for as well, which makes an unexpected one fail the comparison. Returning true
// from the callback keeps the enumeration going.
std::set<std::string> Names(ShellFolder& folder) {
    std::set<std::string> out;
    EnumFlags f;
    f.includeHidden = true;
    folder.Enumerate(f, {}, [&](EnumEntry&& e) {
        out.insert(e.name);
        return true;
    });
    return out;
}

}  // namespace

TEST(NamespaceTest, PathsParseToIdsAndBack) {
    Home h;
    const std::string report = h.HomePath("docs/Report.TXT");
    auto id = h.ns.Parse(report);
    ASSERT_TRUE(id);
    EXPECT_EQ(id->FirstKind(), ItemKind::kHome);  // below the home folder: through Home
    // The three items are Home, "docs" and "Report.TXT"; the folders above the home folder do not
    // appear in the id.
    EXPECT_EQ(id->ItemCount(), 3u);
    EXPECT_EQ(h.ns.PathOf(*id), report);
    EXPECT_EQ(*h.ns.Parse("file://" + report), *id);
    // The joined text contains "docs/.//Report.TXT": a dot component and a doubled slash drop out,
    // so different spellings of one path give equal ids.
    EXPECT_EQ(*h.ns.Parse(h.HomePath("docs/./") + "/Report.TXT"), *id);
    EXPECT_FALSE(h.ns.Parse(h.HomePath("docs/missing")));
    // The folder docs/../docs does exist, but a path with ".." in it is refused rather than
    // resolved.
    EXPECT_FALSE(h.ns.Parse(h.HomePath("docs/../docs")));
    EXPECT_FALSE(h.ns.Parse("relative/path"));

    // Elsewhere: Computer, the root mount, then the names.
    auto etc = h.ns.Parse("/etc");
    ASSERT_TRUE(etc);
    EXPECT_EQ(etc->FirstKind(), ItemKind::kComputer);
    EXPECT_EQ(h.ns.PathOf(*etc), "/etc");
    EXPECT_EQ(h.ns.Bind(*etc)->Path(), "/etc");

    EXPECT_EQ(h.ns.Parse("computer:///")->FirstKind(), ItemKind::kComputer);
    EXPECT_EQ(h.ns.Parse("trash:///")->FirstKind(), ItemKind::kTrash);
    EXPECT_EQ(*h.ns.DisplayNameOf(*id, NameKind::kInFolder), "Report.TXT");
    // The empty id stands for the desktop itself, so it has a name although it holds no item.
    EXPECT_EQ(*h.ns.DisplayNameOf(ShellId(), NameKind::kNormal), kDesktopName);
}

TEST(NamespaceTest, DesktopComputerAndTrash) {
    Home h;
    auto desktop = h.ns.Desktop();
    // The desktop merges the three fixed entries with the contents of the desktop folder, here the
    // note.txt written by Home.
    EXPECT_EQ(Names(*desktop), (std::set<std::string>{kHomeName, kComputerName, kTrashName, "note.txt"}));
    EXPECT_EQ(desktop->Path(), h.HomePath("Desktop"));

    auto computer = h.ns.Bind(*h.ns.Parse("computer:///"));
    ASSERT_TRUE(computer);
    std::vector<std::string> mounts;
    computer->Enumerate({}, {}, [&](EnumEntry&& e) {
        mounts.emplace_back(e.id.FirstIdentity());
        return true;
    });
    ASSERT_FALSE(mounts.empty());
    EXPECT_EQ(mounts.front(), "/");  // the root file system first
    // The id is put together by hand, so the name must come from the identity "/" alone and not
    // from an earlier enumeration.
    EXPECT_EQ(*computer->DisplayName(*ShellId::Item(ItemKind::kMount, "/"), NameKind::kNormal), "File System (/)");

    // A trash folder in the freedesktop layout: files/ plus info/<name>.trashinfo.
    fs::create_directories(h.dir / "trash/files");
    fs::create_directories(h.dir / "trash/info");
    WriteFile(h.dir / "trash/files/report.2", "abc");
    // The record holds the original path percent-encoded. The entry stored as "report.2" is
    // therefore shown as "my report.txt", the decoded last part of Path.
    WriteFile(h.dir / "trash/info/report.2.trashinfo",
              "[Trash Info]\nPath=/home/u/my%20report.txt\nDeletionDate=2026-01-02T03:04:05\n");
    // Without a record there is no original path, so this entry is shown under its stored name.
    WriteFile(h.dir / "trash/files/orphan", "");
    auto trash = h.ns.Bind(*h.ns.Parse("trash:///"));
    ASSERT_TRUE(trash);
    EXPECT_EQ(Names(*trash), (std::set<std::string>{"my report.txt", "orphan"}));
    // Parsing takes the stored name, not the one shown: "report.2" leads to the file whose three
    // bytes "abc" give the size below.
    auto item = trash->ParseDisplayName("report.2");
    ASSERT_TRUE(item);
    ItemData d;
    ASSERT_TRUE(trash->GetData(*item, d));
    EXPECT_EQ(d.size, 3u);
    EXPECT_EQ(orv::IsRecycleBinFolder((h.dir / "trash").string()), 0);  // not named as a trash folder
    // Now the folder is named Trash and has both files/ and info/. The trash folder itself is
    // recognized, and so is files/ inside it, even with a slash at the end.
    fs::create_directories(h.dir / "x/Trash/files");
    fs::create_directories(h.dir / "x/Trash/info");
    EXPECT_EQ(orv::IsRecycleBinFolder((h.dir / "x/Trash").string()), 1);
    EXPECT_EQ(orv::IsRecycleBinFolder((h.dir / "x/Trash/files/").string()), 1);
    EXPECT_EQ(orv::IsRecycleBinFolder(h.HomePath("docs")), 0);
}

TEST(NamespaceTest, GioFolderServesUris) {
    Home h;
    const std::string uri = "file://" + h.HomePath("docs");
    // The docs folder is reached through its URI this time, not through the namespace; children
    // still go by their plain names.
    auto folder = MakeGioFolder(uri, *ShellId::Item(ItemKind::kUri, uri));
    ASSERT_TRUE(folder);
    EXPECT_EQ(Names(*folder), std::set<std::string>{"Report.TXT"});
    const ShellId child = *ShellId::Child("Report.TXT");
    ItemData d;
    ASSERT_TRUE(folder->GetData(child, d));
    EXPECT_EQ(d.size, 5u);
    // The parsing name is the folder's URI, a slash and the child's name, so it can be used as a
    // location in turn.
    EXPECT_EQ(*folder->DisplayName(child, NameKind::kForParsing), uri + "/Report.TXT");
    // A folder that does not exist is reported at creation, by an empty result, and not first when
    // it is enumerated.
    EXPECT_FALSE(MakeGioFolder("file://" + h.HomePath("nope"), ShellId()));
}

TEST(NamespaceTest, ItemHelpers) {
    Home h;
    auto docsId = *h.ns.Parse(h.HomePath("docs"));
    auto docs = h.ns.Bind(docsId);
    ASSERT_TRUE(docs);
    // A ShellItemRef pairs a bound folder with an id relative to it. To ask about docs itself the
    // pair has to start one level up, at the home folder.
    const orv::ShellItemRef report{docs, *ShellId::Child("Report.TXT")};
    const orv::ShellItemRef docsRef{h.ns.Bind(*h.ns.Parse(h.HomePath(""))), *ShellId::Child("docs")};
    EXPECT_EQ(orv::ShellItemIsFolder(report), 0);
    EXPECT_EQ(orv::ShellItemIsFolder(docsRef), 1);
    EXPECT_EQ(orv::IsFolderAttributes(kAttrFolder | kAttrBrowsable), 0);  // browsed in place: no folder
    EXPECT_NE(orv::ShellItemIsFileSystem(report), 0u);
    EXPECT_EQ(orv::ShellItemHasSubfolders(nullptr), 0u);

    // Find data once; the fallback gives zero and 0 for a vanished item.
    orv::ShellFindData data;
    EXPECT_EQ(orv::LoadShellItemFindData(report, data), 1);
    // The size is the length of "hello", the content written by Home.
    EXPECT_EQ(data.size, 5u);
    EXPECT_TRUE(data.detailsRead);
    orv::ShellFindData gone;
    EXPECT_EQ(orv::LoadShellItemFindData({docs, *ShellId::Child("gone")}, gone), 0);
    EXPECT_EQ(gone.mtimeSec, 0);

    std::string type;
    orv::GetShellItemTypeName(docsRef, type);
    EXPECT_EQ(type, "File Folder");
    EXPECT_EQ(orv::ShellItemHasListedExtension(report, ".jpg;.txt;", false), 1);  // case folded
    EXPECT_EQ(orv::ShellItemHasListedExtension(report, ".jpg;", false), 0);

    std::string text;
    EXPECT_EQ(orv::GetPidlDisplayName(h.ns, docsId, text), 1);
    EXPECT_EQ(text, "docs");
    EXPECT_EQ(orv::PidlHasPath(h.ns, docsId), 1);
    // Computer is a valid id but has no place in the file system, so it counts as having no path.
    EXPECT_EQ(orv::PidlHasPath(h.ns, *h.ns.Parse("computer:///")), 0);

    // Goes in as well as out: the flag is set before the call and must still be the only one set
    // after it.
    uint32_t attrs = kAttrFolder;
    EXPECT_EQ(orv::IsShellParsablePath(h.ns, h.HomePath("docs"), &attrs), 1);
    EXPECT_EQ(attrs, kAttrFolder);
    // The absolute id is the folder's own id followed by the relative one, which equals what
    // parsing the full path gives.
    EXPECT_EQ(*orv::GetAbsolutePidl(h.ns, *docs, report.relative), *h.ns.Parse(h.HomePath("docs/Report.TXT")));

    orv::AppSharedState state;
    std::shared_ptr<ShellFolder> parent;
    std::optional<ShellId> rel;
    // Here 0 means success and 1 failure, the reverse of the helpers above. The call also leaves
    // the parent's path, with its closing slash, in state.scratchPath.
    EXPECT_EQ(orv::BindParentFolder(h.ns, h.HomePath("docs/Report.TXT"), state, parent, rel), 0);
    EXPECT_EQ(state.scratchPath, h.HomePath("docs/"));
    ASSERT_TRUE(rel);
    EXPECT_EQ(*rel, report.relative);
    EXPECT_EQ(orv::BindParentFolder(h.ns, h.HomePath("nope/x"), state, parent, rel), 1);
}

TEST(NamespaceTest, NamePathsEscapeSeparators) {
    Home h;
    // Both characters are legal in Linux names, yet they have a meaning in the text form of a name
    // path, so they need escaping there.
    fs::create_directories(h.dir / "home/a\\b/c|d");
    auto home = h.ns.Bind(*h.ns.Parse(h.HomePath("")));
    ShellId list = *ShellId::Child("a\\b");
    list.Append(*ShellId::Child("c|d"));
    std::string text;
    ASSERT_GT(orv::GetPidlNamePath(*home, list, text), 0u);
    // Without the C++ escapes the text is a\\b\c\|d: the doubled backslash and the \| belong to
    // the names, and the single backslash before c is the separator. Splitting must undo exactly
    // this.
    EXPECT_EQ(text, "a\\\\b\\c\\|d");
    EXPECT_EQ(orv::SplitTreeTextPath(text), (std::vector<std::string>{"a\\b", "c|d"}));
}

TEST(NamespaceTest, ExtensionListsMatchWholeEntries) {
    // An entry reaches up to the next ";" or the end of the list, and the extension has to equal
    // all of it. An empty extension and an empty list match nothing.
    struct Case {
        const char* list;
        const char* ext;
        int expected;
    } cases[] = {
        {".jpeg;.jpe;", ".jpe", 1},                          // the second entry, not the prefix of the first
        {".jpe;.jpeg;", ".jpe", 1}, {".tar.gz;", ".gz", 0},  // not the tail of a longer entry
        {".gz;.tar.gz;", ".GZ", 1},                          // case folded
        {".jpg;.png", ".png", 1},                            // last entry without ";"
        {".jpg;", "", 0},           {"", ".jpg", 0},
    };
    for (const auto& c : cases) {
        std::string ext = c.ext;
        EXPECT_EQ(orv::IsExtensionInList(c.list, ext), c.expected) << c.list << " " << c.ext;
    }
}

TEST(NamespaceTest, DrivesAndIcons) {
    Home h;
    uint64_t free = 0;
    const auto kind = orv::GetDriveKindOfPath(h.HomePath(""));
    struct statvfs vfs {};
    ASSERT_EQ(::statvfs(h.HomePath("").c_str(), &vfs), 0);
    // What lies under the scratch folder depends on the machine, so free space and type text are
    // checked only when it is a fixed drive.
    if (kind == orv::DriveKind::kFixed) {
        ASSERT_EQ(orv::GetDriveFreeSpaceByPidl(h.ns, *h.ns.Parse(h.HomePath("")), free), 1);
        // Free space moves while other tests write: compare within a margin of 1 GiB.
        const uint64_t expected = static_cast<uint64_t>(vfs.f_bfree) * vfs.f_frsize;
        // Both values are unsigned, so the smaller is taken from the larger: with free 5 and
        // expected 7 a plain free - expected would wrap to a huge number. The expected value
        // counts blocks in units of f_frsize and includes those reserved for the superuser.
        EXPECT_LT(free > expected ? free - expected : expected - free, 1ull << 30);
        std::string text;
        EXPECT_EQ(orv::GetDriveTypeText(h.ns, *h.ns.Parse(h.HomePath("")), text), 1);
        EXPECT_EQ(text, "Local Disk");
    }
    EXPECT_EQ(orv::GetDriveFreeSpaceByName("no drive here", free), 0);
    std::string text;
    // Computer is no drive, yet the call succeeds and gives a general text for it.
    EXPECT_EQ(orv::GetDriveTypeText(h.ns, *h.ns.Parse("computer:///"), text), 1);
    EXPECT_EQ(text, "System Folder");

    // Types come from the name alone (no file needed), in any case of letters.
    EXPECT_EQ(ContentTypeForName("/nowhere/a.PNG", false), "image/png");
    EXPECT_FALSE(ContentTypeDescription("image/png").empty());
    EXPECT_EQ(ContentTypeForName("anything", true), "inode/directory");
    // Icons by name never need the file; one type gives one index.
    const int png = orv::GetSmallIconIndexByAttributes("/nowhere/a.png", 0);
    // Zero attributes and kFileNormal must be treated alike, and neither the folder nor the case
    // of the extension may change the index.
    EXPECT_EQ(png, orv::GetSmallIconIndexByAttributes("other.PNG", kFileNormal));
    EXPECT_NE(png, orv::GetSmallIconIndexByAttributes("x", kFileDirectory));
    EXPECT_EQ(SystemIconIndexes().NameAt(orv::GetSmallIconIndexByAttributes("x", kFileDirectory)), kFolderIcon);
    // This variant goes by the item itself and not by its name, so a missing file gives index 0.
    EXPECT_EQ(orv::GetSmallIconIndex(h.HomePath("missing")), 0);
}

TEST(NamespaceTest, TransferTargetCopiesAndMoves) {
    Home h;
    fs::create_directories(h.dir / "home/src/folder");
    fs::create_directories(h.dir / "home/dst");
    // A line break is legal in a file name; a transfer that passed its items on as lines of text
    // would split this one in two.
    WriteFile(h.dir / "home/src/one\nline", "1");
    WriteFile(h.dir / "home/src/taken", "new");
    // The same name exists on both sides with different content, so the transfer below meets one
    // collision.
    WriteFile(h.dir / "home/dst/taken", "old");
    orv::ShellFolderTarget src(h.ns, *h.ns.Parse(h.HomePath("src")));
    orv::ShellFolderTarget dst(h.ns, *h.ns.Parse(h.HomePath("dst")));
    EXPECT_EQ(dst.GetItemPath(), h.HomePath("dst"));
    const ShellId one = *ShellId::Child("one\nline");
    // With a child id the name is appended to the folder's path; without one the folder's own path
    // is returned.
    EXPECT_EQ(dst.GetItemPath(&one), h.HomePath("dst/one\nline"));
    // A target made from a one-item id has the desktop as its parent folder.
    orv::ShellFolderTarget top(h.ns, *h.ns.Parse(h.HomePath("")));
    EXPECT_TRUE(top.ParentFolder()->AbsoluteId().IsDesktop());

    // Keeps the notifications in the order they arrive, with copies of the ids, because the checks
    // below go by position.
    struct Recorder : orv::ShellChangeSink {
        std::vector<std::pair<orv::ShellChange, ShellId>> seen;
        void Notify(orv::ShellChange c, const ShellId& id) override { seen.emplace_back(c, id); }
    } changes;
    // Parses at the time of the call and dereferences the result, so the path must exist at that
    // moment. The source ids are therefore taken before the move, and the id of dst/one only after
    // it.
    auto abs = [&](const char* rel) { return *h.ns.Parse(h.HomePath(rel)); };
    const std::vector<ShellId> items{abs("src/one\nline"), abs("src/folder"), abs("src/taken")};
    // An empty list gives kTransferOutOfMemory and notifies nobody; the count of four further down
    // includes this call.
    EXPECT_EQ(dst.TransferItems(src, {}, true, &changes, orv::DefaultFileTransferService()), orv::kTransferOutOfMemory);
    // The item that collided is left where it is, and the transfer as a whole still reports
    // kTransferOk.
    EXPECT_EQ(dst.TransferItems(src, items, true, &changes, orv::DefaultFileTransferService()), orv::kTransferOk);
    EXPECT_TRUE(fs::exists(h.dir / "home/dst/one\nline"));
    EXPECT_FALSE(fs::exists(h.dir / "home/src/one\nline"));
    EXPECT_TRUE(fs::is_directory(h.dir / "home/dst/folder"));
    EXPECT_EQ(orv::test::ReadFile(h.dir / "home/dst/taken"), "old");  // never replaced
    // Notifications only for the two items that arrived: create+delete, mkdir+rmdir.
    ASSERT_EQ(changes.seen.size(), 4u);
    EXPECT_EQ(changes.seen[0].first, orv::ShellChange::kCreate);
    EXPECT_EQ(changes.seen[0].second, abs("dst/one\nline"));
    EXPECT_EQ(changes.seen[1].first, orv::ShellChange::kDelete);
    EXPECT_EQ(changes.seen[2].first, orv::ShellChange::kMkdir);
    EXPECT_EQ(changes.seen[3].first, orv::ShellChange::kRmdir);

    // A copy sends no deletions.
    changes.seen.clear();
    orv::ShellFolderTarget back(h.ns, *h.ns.Parse(h.HomePath("src")));
    // The move above took this name out of src, so copying it back meets no collision.
    EXPECT_EQ(back.TransferItems(dst, {abs("dst/one\nline")}, false, &changes, orv::DefaultFileTransferService()),
              orv::kTransferOk);
    ASSERT_EQ(changes.seen.size(), 1u);
    EXPECT_EQ(changes.seen[0].first, orv::ShellChange::kCreate);
    EXPECT_TRUE(fs::exists(h.dir / "home/dst/one\nline"));
}
