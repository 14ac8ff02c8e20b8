// The private drag block: its exact bytes, the refusal of forged blocks, and a drop of items from
// two folders onto a real folder.
#include "filelist/ShellIdListBlock.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "browser/ShellFolderTarget.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using plat::shell::ItemKind;

// Assembles the word little-endian. The top byte is widened to uint32_t before the shift, because
// 0x80 or more shifted by 24 would not fit a signed int. The caller must keep at + 4 within the
// block.
uint32_t Word(const GlobalBlock& b, size_t at) {
    const uint8_t* p = b.Data() + at;
    return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24;
}

// An absolute list of `count` child items whose total size is `bytes` (terminator included).
ShellId ListOfSize(size_t count, size_t bytes) {
    // Every item but the last takes 4 bytes and the last takes the rest. For (2, 30): 28 bytes are
    // left after the terminator, "a" uses 4, and 21 letters "b" make an item of 24. Too small a
    // `bytes` would wrap the unsigned subtraction.
    ShellId id;
    size_t left = bytes - 2;
    for (size_t i = 0; i < count; ++i) {
        const size_t item = i + 1 == count ? left : 4;
        id.Append(*ShellId::Child(std::string(item - 3, char('a' + i))));  // 2-byte count + kind byte
        left -= item;
    }
    return id;
}

// Pins the layout: a leading word, the count n, n + 1 offsets, the lists end to end, then one zero
// byte. The lists therefore start at 4 * (n + 3), which is 16 for one item and 24 for three.
TEST(ShellIdListBlock, ExactLayout) {
    // One folder whose list is 30 bytes: 4 + 30 + 13 = 47 bytes.
    const ShellId folder = ListOfSize(2, 30);
    ASSERT_EQ(folder.Size(), 30u);
    const GlobalBlock one = BuildShellIdListBlock({folder});
    ASSERT_EQ(one.Size(), 47u);
    EXPECT_EQ(Word(one, 0), 0u);
    EXPECT_EQ(Word(one, 4), 1u);
    EXPECT_EQ(Word(one, 8), 16u);
    EXPECT_EQ(Word(one, 12), 16u);
    EXPECT_TRUE(std::equal(folder.Bytes().begin(), folder.Bytes().end(), one.Data() + 16));
    EXPECT_EQ(one.Data()[46], 0);

    // Three items: words 2 and 3 are both 24; the lists follow one another.
    const std::vector<ShellId> three{ListOfSize(1, 10), ListOfSize(2, 14), ListOfSize(1, 6)};
    // The second argument lands in word 0, which is 0 when it is left out. The offsets add up the
    // list sizes: 24, 24 + 10 = 34, 34 + 14 = 48, and the closing byte sits at 54.
    const GlobalBlock b3 = BuildShellIdListBlock(three, 7);
    ASSERT_EQ(b3.Size(), 4 * 3 + 30 + 13u);
    EXPECT_EQ(Word(b3, 0), 7u);
    EXPECT_EQ(Word(b3, 8), 24u);
    EXPECT_EQ(Word(b3, 12), 24u);
    EXPECT_EQ(Word(b3, 16), 34u);
    EXPECT_EQ(Word(b3, 20), 48u);
    EXPECT_EQ(ReadShellIdListBlock({b3.Data(), b3.Size()}), three);

    // The desktop root: one 2-byte empty list.
    const GlobalBlock root = BuildShellIdListBlock({ShellId()});
    // 16 bytes of words, the 2-byte terminator and the closing byte.
    ASSERT_EQ(root.Size(), 19u);
    const auto back = ReadShellIdListBlock({root.Data(), root.Size()});
    ASSERT_TRUE(back);
    EXPECT_TRUE(back->at(0).IsDesktop());

    // Every build is a new block with the same bytes.
    const GlobalBlock again = BuildShellIdListBlock({folder});
    // Both blocks are still alive here, so different addresses prove separate memory.
    EXPECT_NE(again.Data(), one.Data());
    EXPECT_TRUE(std::equal(one.Data(), one.Data() + one.Size(), again.Data()));
}

TEST(ShellIdListBlock, ForgedBlocksAreRefused) {
    const std::vector<ShellId> two{ListOfSize(1, 10), ListOfSize(2, 14)};
    const GlobalBlock good = BuildShellIdListBlock(two);
    ASSERT_TRUE(ReadShellIdListBlock({good.Data(), good.Size()}));
    // Each change works on a fresh copy of the good block, so a row fails for its own damage
    // alone.
    auto forged = [&](auto change) {
        std::vector<uint8_t> b(good.Data(), good.Data() + good.Size());
        change(b);
        return ReadShellIdListBlock(b);
    };
    auto put = [](std::vector<uint8_t>& b, size_t at, uint32_t v) {
        for (int i = 0; i < 4; ++i) b[at + i] = uint8_t(v >> (8 * i));
    };
    struct Row {
        const char* name;
        std::function<void(std::vector<uint8_t>&)> change;
    };
    // The good block has 45 bytes: the count at 4, offsets at 8, 12 and 16, lists at 20 and 30,
    // the closing byte at 44. Byte 20 begins the first item's count, byte 34 that of the second
    // list's second item, and byte 43 ends the last terminator.
    const Row rows[] = {
        {"huge n", [&](auto& b) { put(b, 4, 0xFFFFFFFF); }},
        {"n one too many", [&](auto& b) { put(b, 4, 3); }},
        {"n zero", [&](auto& b) { put(b, 4, 0); }},
        {"offset outside", [&](auto& b) { put(b, 16, 0x7FFFFFF0); }},
        {"offset into the table", [&](auto& b) { put(b, 12, 4); }},
        {"offset on the closing byte", [&](auto& b) { put(b, 16, uint32_t(b.size() - 1)); }},
        {"no closing zero byte", [&](auto& b) { b.back() = 1; }},
        {"cut before the end", [&](auto& b) { b.resize(b.size() - 3); }},
        {"last list without terminator", [&](auto& b) { b[b.size() - 2] = 9; }},
        {"item count past the end", [&](auto& b) { b[34] = 0xFF; }},
        {"item count below 2", [&](auto& b) { b[20] = 1; }},
        {"header only", [&](auto& b) { b.resize(12); }},
        {"empty", [&](auto& b) { b.clear(); }},
    };
    for (const Row& row : rows) EXPECT_FALSE(forged(row.change)) << row.name;
    // The word at offset 8 is not used by readers.
    EXPECT_TRUE(forged([&](auto& b) { put(b, 8, 0xDEADBEEF); }));
}

TEST(ShellIdListBlock, RunsOfOneParentAndDropOntoAFolder) {
    orv::test::ScratchDir dir;
    plat::shell::NamespaceRoots roots;
    roots.home = (dir / "home").string();
    roots.desktopDir = roots.home;
    plat::shell::ShellNamespace ns(roots);
    for (const char* folder : {"home/a", "home/b", "home/to"}) fs::create_directories(dir / folder);
    for (const char* file : {"home/a/1", "home/a/2", "home/b/3", "home/a/4"}) orv::test::WriteFile(dir / file, file);
    auto id = [&](const char* rel) { return *ns.Parse((dir / "home" / rel).string()); };
    // a/4 comes after b/3 on purpose, so the parent a appears twice without its items being
    // neighbours.
    const std::vector<ShellId> items{id("a/1"), id("a/2"), id("b/3"), id("a/4")};

    const auto runs = SplitIntoParentRuns(items);
    // Only neighbouring items with the same parent share a run: {1, 2}, {3}, {4}. Merging both
    // runs of a would change the order of the items.
    ASSERT_EQ(runs.size(), 3u);
    EXPECT_EQ(runs[0].parent, id("a"));
    EXPECT_EQ(runs[0].items.size(), 2u);
    EXPECT_EQ(runs[1].parent, id("b"));
    EXPECT_EQ(runs[2].parent, id("a"));
    // The desktop root yields no run at all.
    EXPECT_TRUE(SplitIntoParentRuns({ShellId()}).empty());

    ShellFolderTarget target(ns, id("to"));
    const GlobalBlock block = BuildShellIdListBlock(items);
    EXPECT_EQ(
        DropShellIdListBlock({block.Data(), block.Size()}, target, ns, true, nullptr, DefaultFileTransferService()),
        kTransferOk);
    // The names differ across both source folders, so the three runs can land in one folder
    // without a clash.
    for (const char* name : {"1", "2", "3", "4"}) EXPECT_TRUE(fs::exists(dir / "home/to" / name)) << name;
    // The drop was called with true as its fourth argument, and the source file is gone
    // afterwards: it was moved, not copied.
    EXPECT_FALSE(fs::exists(dir / "home/a/1"));
    // 13 zero bytes is the length the size formula gives for no items, so this block is refused
    // although its length fits its count of 0.
    const uint8_t junk[13] = {};
    EXPECT_EQ(DropShellIdListBlock(junk, target, ns, true, nullptr, DefaultFileTransferService()),
              kTransferInvalidData);
}

}  // namespace
}  // namespace orv
