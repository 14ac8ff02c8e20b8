#include <gtest/gtest.h>

#include "ftp/RemoteItem.h"
#include "tests/support/TestSupport.h"

namespace orv::ftp {
namespace {

TEST(RemoteItemPaths, JoinPathWithSeparator) {
    struct Row { const char* folder; const char* name; char sep; const char* want; };
    const Row rows[] = {
        {"/pub/", "/a", '/', "/pub/a"},       // leading separator not doubled
        {"/pub", "a", '/', "/pub/a"},
        {"/pub", "/a", '/', "/pub/a"},
        {"/pub/", "a", '/', "/pub/a"},
        {"/home/u", "", '/', "/home/u"},      // empty name: the folder
        {"/pub", "/", '/', "/pub"},           // the separator alone: the folder
        {"", "a", '/', "/a"},                 // empty folder counts as not ending with it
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

RemoteItem* MakeChain(std::initializer_list<const char*> names) {
    RemoteItem* head = nullptr;
    RemoteItem** tail = &head;
    for (const char* n : names) {
        *tail = new RemoteItem;
        (*tail)->name = n;
        (*tail)->size = 5000000000ULL;
        (*tail)->modified = 4102444800;  // 2100-01-01: beyond 32 bits
        tail = &(*tail)->next;
    }
    return head;
}

TEST(RemoteRecords, CopyStartsAtCursorAndFreesEveryChain) {
    // Two records; the first's cursor stands on its third item. The sanitizer build checks that
    // each item is freed exactly once.
    auto* first = new RemoteFolder;
    first->sourceFolder = "/pub";
    first->firstItem = MakeChain({"a", "b", "c", "d"});
    first->currentItem = first->firstItem->next->next;
    first->reportCode = 226;
    auto* second = new RemoteFolder;
    second->firstItem = MakeChain({"x"});
    second->currentItem = second->firstItem;
    first->next = second;
    RemoteFolderList original(first);

    RemoteFolderList one(CopyRemoteFolderList(first, false));
    ASSERT_TRUE(one);
    EXPECT_EQ(one->next, nullptr);
    EXPECT_EQ(one->sourceFolder, "/pub");
    EXPECT_EQ(one->reportCode, 226);
    ASSERT_EQ(CountRemoteItems(one->firstItem), 2u);
    EXPECT_EQ(one->firstItem->name, "c");
    EXPECT_EQ(one->currentItem, one->firstItem);
    EXPECT_EQ(one->firstItem->size, 5000000000ULL);
    EXPECT_EQ(one->firstItem->modified, 4102444800);

    RemoteFolderList all(CopyRemoteFolderList(first, true));
    ASSERT_TRUE(all && all->next);
    EXPECT_EQ(all->next->firstItem->name, "x");
    EXPECT_EQ(all->next->next, nullptr);

    RemoteItemList items(CopyRemoteItemList(first->firstItem, false));
    EXPECT_EQ(CountRemoteItems(items.get()), 1u);

    // Clear zeroes numbers and pointers, keeps the texts (the caller frees the list first).
    RemoteFolder cleared;
    cleared.sourceFolder = "/keep";
    cleared.openKind = 503;
    cleared.result = 4;
    cleared.resumeOffset = 6000000000LL;
    cleared.Clear();
    EXPECT_EQ(cleared.sourceFolder, "/keep");
    EXPECT_EQ(cleared.openKind, 503);
    EXPECT_EQ(cleared.result, 0);
    EXPECT_EQ(cleared.resumeOffset, 0);

    // A long chain frees without deep recursion.
    RemoteItem* longChain = nullptr;
    for (int i = 0; i < 200000; ++i) {
        auto* item = new RemoteItem;
        item->next = longChain;
        longChain = item;
    }
    FreeRemoteItemList(longChain);
}

TEST(RemoteRecords, TransferSourcesFreeWithoutTheirItems) {
    auto* items = MakeChain({"a", "b"});
    auto* src = new TransferSource{"/pub", items, new TransferSource{"/up", nullptr, nullptr}};
    FreeTransferSourceList(src);
    EXPECT_EQ(items->next->name, "b");  // still alive: the records own them
    FreeRemoteItemList(items);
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
