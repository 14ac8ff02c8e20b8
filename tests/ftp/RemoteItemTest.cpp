#include <gtest/gtest.h>

#include "ftp/RemoteItem.h"
#include "tests/support/TestSupport.h"

namespace orv::ftp {
namespace {

TEST(RemoteItemPaths, JoinPathWithSeparator) {
    struct Row {
        const char* folder;
        const char* name;
        char sep;
        const char* want;
    };
    const Row rows[] = {
        {"/pub/", "/a", '/', "/pub/a"},  // leading separator not doubled
        {"/pub", "a", '/', "/pub/a"},
        {"/pub", "/a", '/', "/pub/a"},
        {"/pub/", "a", '/', "/pub/a"},
        {"/home/u", "", '/', "/home/u"},  // empty name: the folder
        {"/pub", "/", '/', "/pub"},       // the separator alone: the folder
        {"", "a", '/', "/a"},             // empty folder counts as not ending with it
        {"C:\\dl", "x.txt", '\\', "C:\\dl\\x.txt"},
    };
    for (const Row& r : rows)
        EXPECT_EQ(JoinPathWithSeparator(r.folder, r.name, r.sep), r.want) << r.folder << " + " << r.name;
}

TEST(RemoteItemPaths, FindFirstDifferenceAndHelpers) {
    EXPECT_EQ(FindFirstDifference("/pub", "/pub"), 3);
    EXPECT_EQ(FindFirstDifference("/pub/a", "/pub"), 3);
    EXPECT_EQ(FindFirstDifference("/pub", "/pib"), 2);
    EXPECT_EQ(FindFirstDifference("", "/x"), -1);
    EXPECT_EQ(AppendCharIfMissing("", '/'), "");
    EXPECT_EQ(AppendCharIfMissing("/pub", '/'), "/pub/");
    EXPECT_EQ(AppendCharIfMissing("/pub/", '/'), "/pub/");
    EXPECT_EQ(ConvertSlashes("a\\b\\c", true), "a/b/c");
    EXPECT_EQ(ConvertSlashes("a/b/c", false), "a\\b\\c");
    EXPECT_EQ(StripLeadingSlash("/a/b"), "a/b");
    EXPECT_EQ(StripLeadingSlash("\\a"), "a");
    EXPECT_EQ(StripLeadingSlash("a"), "a");
    EXPECT_EQ(ReplacePathCharsWithUnderscore("ftp.host:21/pub\\x"), "ftp_host_21_pub_x");
    // A folder tree mirrored below the target root.
    EXPECT_EQ(MirrorTargetFolder("/pub/a/b", "/pub", "/home/u/dl", '/'), "/home/u/dl/a/b");
    EXPECT_EQ(MirrorTargetFolder("/pub", "/pub", "/home/u/dl", '/'), "/home/u/dl");
}

TEST(RemoteItemPaths, MakeUniqueNameFromTemplate) {
    orv::test::ScratchDir dir;
    const std::string base = dir.Path().string();
    // Nothing there: the path itself.
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/report.txt", "%f (%n)"), base + "/report.txt");
    orv::test::WriteFile(dir / "report.txt", "x");
    orv::test::WriteFile(dir / "report (2).txt", "x");
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/report.txt", "%f (%n)"), base + "/report (3).txt");
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/report.txt", "%n-%f"), base + "/2-report.txt");
    // Invalid templates fall back to "%f (%n)".
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/report.txt", "copy"), base + "/report (3).txt");
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/report.txt", "%f%f%n"), base + "/report (3).txt");
    // Other % sequences stay literal; a name without extension gets no dot.
    orv::test::WriteFile(dir / "report", "x");
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/report", "%f_%x_%n%"), base + "/report_%x_2%");
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/report", ""), base + "/report (2)");
    // A folder at the path counts as taken.
    std::filesystem::create_directory(dir / "sub");
    EXPECT_EQ(MakeUniqueNameFromTemplate(base + "/sub", ""), base + "/sub (2)");
}

RemoteItemList MakeItems(std::initializer_list<const char*> names) {
    RemoteItemList items;
    for (const char* n : names) {
        items.emplace_back();
        items.back().name = n;
        items.back().size = 5000000000ULL;
        items.back().modified = 4102444800;  // 2100-01-01: beyond 32 bits
    }
    return items;
}

TEST(RemoteRecords, CopyStartsAtTheCursor) {
    // Two records; the first's cursor stands on its third item.
    RemoteFolderList list(2);
    list[0].sourceFolder = "/pub";
    list[0].items = MakeItems({"a", "b", "c", "d"});
    list[0].currentItem = 2;
    list[0].reportCode = 226;
    list[1].items = MakeItems({"x"});

    const RemoteFolderList one = CopyRemoteFolderList(list, 0, false);
    ASSERT_EQ(one.size(), 1u);
    EXPECT_EQ(one[0].sourceFolder, "/pub");
    EXPECT_EQ(one[0].reportCode, 226);
    ASSERT_EQ(one[0].items.size(), 2u);
    EXPECT_EQ(one[0].items[0].name, "c");
    EXPECT_EQ(one[0].currentItem, 0u);
    EXPECT_EQ(one[0].Current()->name, "c");
    EXPECT_EQ(one[0].items[0].size, 5000000000ULL);
    EXPECT_EQ(one[0].items[0].modified, 4102444800);

    const RemoteFolderList all = CopyRemoteFolderList(list, 0, true);
    ASSERT_EQ(all.size(), 2u);
    EXPECT_EQ(all[1].items[0].name, "x");
    EXPECT_EQ(CopyRemoteFolderList(list, 1, true).size(), 1u);
    EXPECT_TRUE(CopyRemoteFolderList(list, 2, true).empty());

    // Only the entry at the cursor; a cursor past the end copies none.
    EXPECT_EQ(CopyRemoteFolder(list[0], false).items.size(), 1u);
    list[0].currentItem = 4;
    EXPECT_EQ(list[0].Current(), nullptr);
    EXPECT_TRUE(CopyRemoteFolder(list[0]).items.empty());

    // Clear zeroes numbers and entries, keeps the texts.
    RemoteFolder cleared;
    cleared.sourceFolder = "/keep";
    cleared.openKind = 503;
    cleared.result = 4;
    cleared.resumeOffset = 6000000000LL;
    cleared.items = MakeItems({"a"});
    cleared.currentItem = 1;
    cleared.Clear();
    EXPECT_EQ(cleared.sourceFolder, "/keep");
    EXPECT_EQ(cleared.openKind, 503);
    EXPECT_EQ(cleared.result, 0);
    EXPECT_EQ(cleared.resumeOffset, 0);
    EXPECT_TRUE(cleared.items.empty());
    EXPECT_EQ(cleared.currentItem, 0u);
}

TEST(RemoteItemPaths, LocalFacts) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "five.bin", "12345");
    EXPECT_EQ(GetFileSizeByFind(dir / "five.bin"), 5u);
    EXPECT_EQ(GetFileSizeByFind(dir / "missing"), 0u);
    // By name only: the file need not exist.
    EXPECT_FALSE(GetShellTypeNameByName("nowhere/picture.png").empty());
    EXPECT_EQ(GetShellTypeNameByName("noextension_qqq"), "");
}

}  // namespace
}  // namespace orv::ftp
