// The folder backends over real scratch folders: enumeration, attributes, names, data, binding.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <set>
#include <stop_token>

#include "platform/shell/MemFolder.h"
#include "platform/shell/PosixFolder.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/TestSupport.h"

using namespace plat::shell;
namespace fs = std::filesystem;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Collects a listing into a map keyed by name, so a test can look entries up whatever order the
// folder gives them in. It expects kDone, so tests that stop an enumeration or make it fail call
// Enumerate themselves. The flags must leave names on: entries with empty names would all fall on
// one key, and emplace keeps only the first.
std::map<std::string, EnumEntry> ListAll(ShellFolder& folder, EnumFlags flags = {}) {
    std::map<std::string, EnumEntry> out;
    const auto r = folder.Enumerate(flags, {}, [&](EnumEntry&& e) {
        // The key is copied from e.name before the entry is moved into the value, because a pair
        // builds its first member before its second.
        out.emplace(e.name, std::move(e));
        return true;
    });
    EXPECT_EQ(r, EnumResult::kDone);
    return out;
}

// A folder with the awkward names a Linux folder may hold.
struct AwkwardFolder {
    ScratchDir dir;
    // A lone 0xE9 byte followed by an ASCII letter is not valid UTF-8, so this name can only
    // survive if it is carried as raw bytes.
    const std::string bad = "bad\xE9name.txt";
    AwkwardFolder() {
        // The five bytes here are the size that the data test expects.
        WriteFile(dir / "plain.txt", "12345");
        WriteFile(dir / bad, "x");
        WriteFile(dir / "new\nline", "");
        WriteFile(dir / "back\\slash", "");
        WriteFile(dir / "pi|pe", "");
        WriteFile(dir / ".hidden", "");
        // These two stay separate files only on a case-sensitive file system; the count of 13
        // relies on that.
        WriteFile(dir / "Case", "");
        WriteFile(dir / "case", "");
        fs::create_directory(dir / "sub");
        // A relative target is resolved from the folder that holds the link, so "sub" means the
        // directory made just above.
        fs::create_symlink("sub", dir / "link-to-dir");
        fs::create_symlink("missing", dir / "dangling");
        // Creating a symlink does not check its target, so loop-a can point at loop-b before that
        // exists. Once both are made, following either one never ends and the system reports an
        // error.
        fs::create_symlink("loop-b", dir / "loop-a");
        fs::create_symlink("loop-a", dir / "loop-b");
        ::mkfifo((dir / "fifo").c_str(), 0600);
    }
};

}  // namespace

TEST(FolderBackendsTest, PosixEnumeratesEveryNameAsBytes) {
    AwkwardFolder f;
    PosixFolder folder(f.dir.Path().string(), ShellId());
    auto all = ListAll(folder);
    EXPECT_EQ(all.size(), 13u);  // everything but the hidden file
    EXPECT_FALSE(all.count(".hidden"));
    for (const char* name : {"new\nline", "back\\slash", "pi|pe", "Case", "case"}) EXPECT_TRUE(all.count(name)) << name;
    ASSERT_TRUE(all.count(f.bad));
    // The id keeps the raw bytes while the in-folder display name spells the bad byte as the four
    // characters \xE9. The parsing name is again the raw path, so it can still open the file.
    EXPECT_EQ(all[f.bad].id.LastIdentity(), f.bad);
    EXPECT_EQ(*folder.DisplayName(all[f.bad].id, NameKind::kInFolder), "bad\\xE9name.txt");
    EXPECT_EQ(*folder.DisplayName(all[f.bad].id, NameKind::kForParsing), (f.dir / f.bad).string());

    EXPECT_TRUE(all["sub"].attributes & kAttrFolder);
    EXPECT_TRUE(all["link-to-dir"].attributes & kAttrFolder);  // a link shows its target
    EXPECT_TRUE(all["link-to-dir"].attributes & kAttrLink);
    // Dangling links and loops are listed as links that are not folders, and do not fail the fill.
    for (const char* name : {"dangling", "loop-a", "loop-b"}) {
        // The mask drops the other attribute bits, so this checks two things at once: the link bit
        // is set and the folder bit is clear.
        EXPECT_EQ(all[name].attributes & (kAttrFolder | kAttrLink), kAttrLink) << name;
    }

    EnumFlags hidden;
    hidden.includeHidden = true;
    EXPECT_TRUE(ListAll(folder, hidden).count(".hidden"));
    EnumFlags onlyFolders;
    onlyFolders.nonfolders = false;
    auto folders = ListAll(folder, onlyFolders);
    EXPECT_EQ(folders.size(), 2u);  // sub and the link to it
}

TEST(FolderBackendsTest, PosixDataAndAttributeLetters) {
    AwkwardFolder f;
    PosixFolder folder(f.dir.Path().string(), ShellId());
    EnumFlags flags;
    flags.includeHidden = true;
    // Entries carry their data only on request here, and the hidden flag is needed as well because
    // .hidden is looked up below.
    flags.wantData = true;
    auto all = ListAll(folder, flags);
    ASSERT_TRUE(all["plain.txt"].data);
    EXPECT_EQ(all["plain.txt"].data->size, 5u);
    EXPECT_NE(all["plain.txt"].data->mtimeSec, 0);
    EXPECT_EQ(AttributeLetters(all["plain.txt"].data->fileAttributes), "");
    EXPECT_EQ(AttributeLetters(all[".hidden"].data->fileAttributes), "H");
    EXPECT_EQ(AttributeLetters(all["fifo"].data->fileAttributes), "S");
    // A file system may report a size of its own for a directory; the folder gives 0 instead.
    EXPECT_EQ(all["sub"].data->size, 0u);

    ItemData d;
    // An id built from just a name is enough to ask for data; it need not come from an
    // enumeration.
    ASSERT_TRUE(folder.GetData(*ShellId::Child("plain.txt"), d));
    EXPECT_EQ(d.size, 5u);
    EXPECT_FALSE(folder.GetData(*ShellId::Child("nope"), d));

    // R is "not writable by this user": only testable when not running as root.
    if (::geteuid() != 0) {
        fs::permissions(f.dir / "plain.txt", fs::perms::owner_read);
        ASSERT_TRUE(folder.GetData(*ShellId::Child("plain.txt"), d));
        EXPECT_EQ(AttributeLetters(d.fileAttributes), "R");
    }
    // A sparse file past 4 GiB keeps all 64 bits of its size.
    {
        const auto big = f.dir / "sparse";
        WriteFile(big, "");
        // Growing the file by resizing writes no data, so the test stays cheap. The size is
        // 5368709120 bytes; cut to 32 bits it would read as 1073741824, which the check below
        // would catch.
        fs::resize_file(big, 5ull << 30);
        ASSERT_TRUE(folder.GetData(*ShellId::Child("sparse"), d));
        EXPECT_EQ(d.size, 5ull << 30);
    }
}

TEST(FolderBackendsTest, PosixAttributesBindParseRename) {
    AwkwardFolder f;
    WriteFile(f.dir / "sub" / "inner.txt", "");
    // This directory is what gives "sub" its kAttrHasSubfolder bit; inner.txt alone would not.
    fs::create_directory(f.dir / "sub" / "deeper");
    WriteFile(f.dir / "app.desktop", "[Desktop Entry]\nType=Application\nExec=true\n");
    WriteFile(f.dir / "web.desktop", "[Desktop Entry]\nType=Link\nURL=http://127.0.0.1/\n");
    PosixFolder folder(f.dir.Path().string(), ShellId());
    const ShellId sub = *ShellId::Child("sub");
    EXPECT_EQ(folder.GetAttributes(sub, kAttrFolder | kAttrHasSubfolder | kAttrFileSystem),
              kAttrFolder | kAttrHasSubfolder | kAttrFileSystem);
    EXPECT_EQ(folder.GetAttributes(*ShellId::Child("plain.txt"), kAttrFolder | kAttrHasSubfolder), 0u);
    // web.desktop is a regular file, not a symlink: the link bit comes from the Type=Link line in
    // its content. In the same way app.desktop, an application entry, accepts drops while
    // plain.txt does not.
    EXPECT_TRUE(folder.GetAttributes(*ShellId::Child("web.desktop"), kAttrLink));
    EXPECT_TRUE(folder.GetAttributes(*ShellId::Child("app.desktop"), kAttrDropTarget));
    EXPECT_FALSE(folder.GetAttributes(*ShellId::Child("plain.txt"), kAttrDropTarget));
    // An id whose file does not exist yields no bits, even when every attribute is asked for.
    EXPECT_EQ(folder.GetAttributes(*ShellId::Child("gone"), kAttrAll), 0u);

    auto bound = folder.BindToObject(sub);
    ASSERT_TRUE(bound);
    EXPECT_EQ(bound->Path(), (f.dir / "sub").string());
    // The parent was built with an empty id, so the absolute id of the bound child is just the one
    // item "sub".
    EXPECT_EQ(bound->AbsoluteId(), sub);
    EXPECT_FALSE(folder.BindToObject(*ShellId::Child("plain.txt")));
    EXPECT_FALSE(folder.BindToObject(*ShellId::Child("loop-a")));

    auto parsed = folder.ParseDisplayName("sub/inner.txt");
    ASSERT_TRUE(parsed);
    // One item for each path component: "sub", then "inner.txt".
    EXPECT_EQ(parsed->ItemCount(), 2u);
    EXPECT_FALSE(folder.ParseDisplayName("sub/missing"));
    EXPECT_FALSE(folder.ParseDisplayName("../etc"));

    // Renames refuse bad names and never replace an existing entry.
    EXPECT_FALSE(folder.SetNameOf(*ShellId::Child("plain.txt"), "a/b"));
    EXPECT_FALSE(folder.SetNameOf(*ShellId::Child("plain.txt"), ".."));
    EXPECT_FALSE(folder.SetNameOf(*ShellId::Child("plain.txt"), "Case"));
    // This works only because the three refused renames left plain.txt in place. A pipe character
    // is legal in a Linux file name and is accepted.
    auto renamed = folder.SetNameOf(*ShellId::Child("plain.txt"), "new|name");
    ASSERT_TRUE(renamed);
    EXPECT_TRUE(fs::exists(f.dir / "new|name"));
}

TEST(FolderBackendsTest, PosixUnreadableAndVanishedFolders) {
    ScratchDir dir;
    // Constructing a folder on a missing path is allowed; the failure shows up when it is
    // enumerated.
    PosixFolder missing((dir / "none").string(), ShellId());
    EXPECT_EQ(missing.Enumerate({}, {}, [](EnumEntry&&) { return true; }), EnumResult::kFailed);

    // A folder removed while it is read ends the enumeration cleanly.
    fs::create_directory(dir / "doomed");
    for (int i = 0; i < 50; ++i) WriteFile(dir / "doomed" / ("f" + std::to_string(i)), "");
    PosixFolder doomed((dir / "doomed").string(), ShellId());
    size_t seen = 0;
    const auto r = doomed.Enumerate({}, {}, [&](EnumEntry&&) {
        // The post-increment makes the removal happen once, during the first entry, while the
        // enumeration is still open.
        if (seen++ == 0) fs::remove_all(dir / "doomed");
        return true;
    });
    // How many entries still arrive depends on what had been read before the removal, so both
    // kDone and kFailed are accepted. kStopped would be wrong, since the callback never asks to
    // stop.
    EXPECT_NE(r, EnumResult::kStopped);
    EXPECT_GE(seen, 1u);

    // Root ignores permission bits and could read the closed folder, so this part is skipped for
    // it.
    if (::geteuid() != 0) {
        fs::create_directory(dir / "closed");
        fs::permissions(dir / "closed", fs::perms::none);
        PosixFolder closed((dir / "closed").string(), ShellId());
        EXPECT_EQ(closed.Enumerate({}, {}, [](EnumEntry&&) { return true; }), EnumResult::kFailed);
        // Gives the owner access back, since a recursive removal could not read a folder with no
        // permissions.
        fs::permissions(dir / "closed", fs::perms::owner_all);
    }
}

TEST(FolderBackendsTest, PosixFolderOfManyReadsEndsWholeOrWhereAsked) {
    // Long names: the folder takes many reads of the kernel's entries.
    ScratchDir dir;
    // With the number added a name has at most 204 bytes, under the usual Linux limit of 255, and
    // 2000 of them come to roughly 400 KB.
    const std::string stem(200, 'x');
    for (int i = 0; i < 2000; ++i) WriteFile(dir / (stem + std::to_string(i)), "");
    PosixFolder folder(dir.Path().string(), ShellId());

    std::set<std::string> seen;
    EnumFlags idsOnly;
    // Without names, entries must be told apart by their ids, so this collects identities in a set
    // instead of using ListAll.
    idsOnly.names = false;
    EXPECT_EQ(folder.Enumerate(idsOnly, {},
                               [&](EnumEntry&& e) {
                                   EXPECT_TRUE(e.name.empty());  // asked for ids alone
                                   seen.emplace(e.id.FirstIdentity());
                                   return true;
                               }),
              EnumResult::kDone);
    EXPECT_EQ(seen.size(), 2000u);
    EXPECT_TRUE(seen.count(stem + "1999"));
    EXPECT_EQ(ListAll(folder).size(), 2000u);

    // Ended by the caller or by a stop request part-way: no entry comes after the end, and the
    // next enumeration of the same folder is whole again.
    size_t taken = 0;
    // The callback returns false on its 300th call, and that entry counts as taken, so the total
    // is exactly 300.
    EXPECT_EQ(folder.Enumerate({}, {}, [&](EnumEntry&&) { return ++taken < 300; }), EnumResult::kStopped);
    EXPECT_EQ(taken, 300u);
    std::stop_source stop;
    taken = 0;
    EXPECT_EQ(folder.Enumerate({}, stop.get_token(),
                               [&](EnumEntry&&) {
                                   // The callback still returns true here, so only the token can
                                   // end the run. The count staying at 1500 shows that the token
                                   // is checked before each further entry is handed over.
                                   if (++taken == 1500) stop.request_stop();
                                   return true;
                               }),
              EnumResult::kStopped);
    EXPECT_EQ(taken, 1500u);
    EXPECT_EQ(ListAll(folder).size(), 2000u);
}

TEST(FolderBackendsTest, MemFolderServesTheSameContract) {
    auto tree = std::make_shared<MemTree>();
    tree->AddFile("a.txt", 10, 100);
    // Adding a file by path also creates the folder "dir" that holds it.
    tree->AddFile("dir/inner", 1, 1);
    tree->AddFile(".dot", 0, 0);
    auto root = MemFolder::Root(tree);
    auto all = ListAll(*root);
    // The count is "a.txt" and "dir"; ".dot" is left out by default, as in the Posix folder.
    EXPECT_EQ(all.size(), 2u);
    EXPECT_TRUE(all["dir"].attributes & kAttrFolder);
    auto dir = root->BindToObject(all["dir"].id);
    ASSERT_TRUE(dir);
    EXPECT_EQ(ListAll(*dir).size(), 1u);
    ItemData d;
    ASSERT_TRUE(root->GetData(all["a.txt"].id, d));
    EXPECT_EQ(d.size, 10u);
    // "dir" holds only a file, so it has no subfolder to report.
    EXPECT_TRUE(root->GetAttributes(all["dir"].id, kAttrHasSubfolder) == 0);

    // Vanishing mid-way fails the enumeration at the next item.
    tree->beforeItem = [&](size_t i) {
        if (i == 1) tree->Root().vanished = true;
    };
    EXPECT_EQ(root->Enumerate({}, {}, [](EnumEntry&&) { return true; }), EnumResult::kFailed);
}

TEST(FolderBackendsTest, NameOrderIsNaturalAndCaseFolded) {
    // Each row sorts strictly before the next.
    const std::vector<std::string> ordered{"1",
                                           "2",
                                           "10",
                                           "a",
                                           "B",
                                           "c",
                                           "eclair",
                                           "\xC3\xA9"
                                           "clat",
                                           "ecru",
                                           "file2",
                                           "File9",
                                           "file10",
                                           "file010b",
                                           "z\xFF",
                                           "zeta"};
    // Comparing neighbours is enough to prove the whole order. Digit runs compare by value, so "2"
    // comes before "10", and "file010b" follows "file10" because both numbers are 10 and the extra
    // "b" decides. The accented "éclat" sorts as if it began with a plain e, between "eclair" and
    // "ecru". The invalid byte in "z\xFF" sorts before the "e" of "zeta".
    for (size_t i = 0; i + 1 < ordered.size(); ++i)
        EXPECT_LT(NameSortKey(ordered[i]), NameSortKey(ordered[i + 1])) << ordered[i] << " < " << ordered[i + 1];
    // Names that differ only by case share a key; the list then orders them by their bytes.
    EXPECT_EQ(NameSortKey("Readme"), NameSortKey("README"));
    // The folder is never enumerated: CompareIDs works on the ids alone, so neither name has to
    // exist under the root. A nonzero result keeps the two from being taken for the same item even
    // though their sort keys are equal.
    PosixFolder folder("/", ShellId());
    EXPECT_NE(folder.CompareIDs(0, *ShellId::Child("Readme"), *ShellId::Child("README")), 0);
}
