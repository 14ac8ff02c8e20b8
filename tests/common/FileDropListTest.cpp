// The typed drop list, its byte forms, and the shared blocks.
#include "common/FileDropList.h"

#include <gtest/gtest.h>

#include "common/ByteReader.h"
#include "common/ByteWriter.h"
#include "common/Notifier.h"
#include "common/SharedBlocks.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

// Copies by length rather than up to a NUL, so the terminators inside a block stay in the string
// and take part in the comparisons.
std::string Bytes(const orv::GlobalBlock& b) { return std::string(reinterpret_cast<const char*>(b.Data()), b.Size()); }

// The caller keeps off + 4 within the block, since only a bare pointer is passed on.
uint32_t Field(const orv::GlobalBlock& b, size_t off) { return orv::LoadU32LE(b.Data() + off); }

}  // namespace

TEST(FileDropList, DropFilesBlockLayout) {
    // One path (a long one: sizes follow content, nothing is cut).
    const std::string longPath = "/" + std::string(300, 'p') + "/f\xc3\xa9.txt";
    orv::GlobalBlock one = orv::CreateDropFilesForPath(longPath);
    ASSERT_FALSE(one.IsNull());
    // The path is 1 + 300 + 8 = 309 bytes (the accented letter takes two), so the block is 20 +
    // 309 + 2 = 331 bytes.
    ASSERT_EQ(one.Size(), 20 + longPath.size() + 2);
    EXPECT_EQ(Field(one, 0), 20u) << "list offset";
    // The word at 16 tells byte paths from UTF-16 ones: it is 0 here, and the wide block in the
    // next test stores 1 there.
    for (size_t off : {4, 8, 12, 16}) EXPECT_EQ(Field(one, off), 0u) << off;
    EXPECT_EQ(Bytes(one).substr(20), longPath + "\0\0"s) << "the path, its NUL and the closing NUL";

    // Three paths.
    orv::FileDropList list;
    // The last path is not valid UTF-8. Its two bytes must come out unchanged, so the list may not
    // convert text on the way.
    for (const char* p : {"/a", "/bb/c d", "/x/\xff\xfe"}) ASSERT_TRUE(list.Add(p));
    orv::GlobalBlock three = list.ToDropFilesBlock();
    EXPECT_EQ(three.Size(), list.DropFilesBlockSize());
    EXPECT_EQ(Bytes(three).substr(20), "/a\0/bb/c d\0/x/\xff\xfe\0\0"s);
    EXPECT_EQ(list.ToMultiString(), Bytes(three).substr(20));

    // An empty list is the header and one terminator.
    orv::GlobalBlock none = orv::FileDropList().ToDropFilesBlock();
    // The block is 21 bytes: with no path there is no path NUL, just the closing one.
    EXPECT_EQ(Bytes(none).substr(20), "\0"s);

    // Paths that no list form can carry are refused.
    orv::FileDropList bad;
    EXPECT_FALSE(bad.Add(""));
    // The s suffix keeps the NUL inside the path. Without it the literal would end at "/a", which
    // is a path the list accepts.
    EXPECT_FALSE(bad.Add(fs::path("/a\0b"s)));
    EXPECT_TRUE(bad.Empty());
    EXPECT_TRUE(orv::CreateDropFilesForPath("").IsNull());
}

TEST(FileDropList, ReadsBlocksBackAndRefusesBadOnes) {
    orv::FileDropList list;
    list.Add("/a");
    list.Add("/b c/d");
    orv::GlobalBlock block = list.ToDropFilesBlock();
    auto back = orv::FileDropList::FromDropFilesBlock(block);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->Paths(), list.Paths());

    // A wide (UTF-16LE) block as the desktop may hand over, with its list at offset 24.
    orv::ByteWriter w;
    // The header takes 4 + 12 + 4 = 20 bytes and four zero bytes follow, so the list starts at 24.
    // A reader that assumed 20 instead of using the stored offset would meet a NUL first and find
    // no path.
    w.U32LE(24);
    w.Zeros(12);
    w.U32LE(1);
    w.Zeros(4);
    for (char16_t c : u"/\u00e9t\u00e9") w.U16LE(c);  // includes the NUL
    w.U16LE(0);
    auto wide = orv::FileDropList::FromDropFilesBlock(w.Data().data(), w.Size());
    ASSERT_TRUE(wide);
    ASSERT_EQ(wide->Count(), 1u);
    EXPECT_EQ(wide->Paths()[0].native(), "/\xc3\xa9t\xc3\xa9");

    struct Bad {
        const char* why;
        std::vector<uint8_t> bytes;
    };
    std::vector<uint8_t> good(block.Data(), block.Data() + block.Size());
    auto withOffset = [&](uint32_t off) {
        // Works on a copy, so each bad block differs from the good one in its first four bytes
        // alone.
        std::vector<uint8_t> b = good;
        orv::StoreU32LE(b.data(), off);
        return b;
    };
    std::vector<uint8_t> unterminated = good;
    unterminated.resize(20 + 3);  // "/a\0" then "/b" cut off
    // This byte begins a second path that the block's end cuts off. Without it the 23 bytes would
    // stop right after a complete path, a form accepted below.
    unterminated.push_back('/');
    const Bad bads[] = {
        {"shorter than the header", std::vector<uint8_t>(good.begin(), good.begin() + 12)},
        {"offset past the end", withOffset(static_cast<uint32_t>(good.size() + 1))},
        {"offset inside the header", withOffset(8)},
        {"huge offset", withOffset(0xFFFFFFFFu)},
        {"a path without its NUL", unterminated},
    };
    // One bad spot refuses the whole block: the unterminated case yields no list, although its
    // first path "/a" is complete. The good block has 31 bytes, so the offset past the end is 32.
    for (const Bad& b : bads)
        EXPECT_FALSE(orv::FileDropList::FromDropFilesBlock(b.bytes.data(), b.bytes.size())) << b.why;
    EXPECT_FALSE(orv::FileDropList::FromDropFilesBlock(nullptr, 0));
    // The list may end at the end of the block without its closing NUL.
    auto atEnd = orv::FileDropList::FromDropFilesBlock(good.data(), good.size() - 1);
    ASSERT_TRUE(atEnd);
    EXPECT_EQ(atEnd->Count(), 2u);
}

TEST(FileDropList, UriList) {
    orv::FileDropList list;
    list.Add("/tmp/a b#c%.txt");
    list.Add("/tmp/\xc3\xa9t\xc3\xa9");
    list.Add("/tmp/raw\xff");
    // Add takes a relative path, but ToUriList leaves it out, as a file URI needs an absolute one.
    list.Add("relative/left-out");
    const std::string uris = list.ToUriList();
    EXPECT_EQ(uris, "file:///tmp/a%20b%23c%25.txt\r\nfile:///tmp/%C3%A9t%C3%A9\r\nfile:///tmp/raw%FF\r\n");

    // Mixes CRLF and bare LF line ends. The comment, the web address, the file on another host and
    // the plain text are skipped without spoiling the rest, while "localhost" counts as this
    // machine.
    std::string incoming = "# a comment\r\n" + uris +
                           "http://example.com/x\nfile://otherhost/etc/passwd\n"
                           "file://localhost/tmp/local\nnot a uri\n";
    orv::FileDropList back = orv::FileDropList::FromUriList(incoming);
    std::vector<fs::path> expected = {"/tmp/a b#c%.txt", "/tmp/\xc3\xa9t\xc3\xa9", "/tmp/raw\xff", "/tmp/local"};
    EXPECT_EQ(back.Paths(), expected);
}

namespace {
struct CountingNotifier : orv::Notifier {
    std::vector<std::string> shown;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    // Answers at once, inside the call, with the question's own fallback, so no test waits for a
    // user.
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override { reply({q.fallback, {}}); }
};
}  // namespace

TEST(SharedBlocks, TextBlockPaletteAndClipboardPicture) {
    CountingNotifier notes;
    orv::SetNotifier(&notes);

    orv::GlobalBlock text = orv::GlobalBlock::Alloc(64);
    // A non-zero byte goes in first, so the 0 read after the reset must come from the reset
    // itself.
    text.Data()[0] = 'x';
    EXPECT_EQ(orv::ResetSharedTextBlock(text, 1), 1);
    ASSERT_EQ(text.Size(), 1u);
    EXPECT_EQ(text.Data()[0], 0) << "the empty list";
    EXPECT_EQ(orv::ResetSharedTextBlock(text, 0), 0);
    EXPECT_TRUE(text.IsNull());
#if !defined(__SANITIZE_ADDRESS__)  // the address sanitizer stops the process on such a request
    // More than any machine has: the user is told, the block stays empty.
    EXPECT_EQ(orv::ResetSharedTextBlock(text, SIZE_MAX / 2), 0);
    EXPECT_TRUE(text.IsNull());
    // One notice in total: the request for size 0 above also returned 0, but it told the user
    // nothing.
    EXPECT_EQ(notes.shown, std::vector<std::string>{"Out of memory"});
#endif

    orv::GlobalBlock pal = orv::AllocPaletteBlock();
    ASSERT_EQ(pal.Size(), 1032u);
    for (size_t i = 0; i < pal.Size(); ++i) ASSERT_EQ(pal.Data()[i], 0) << i;
    orv::FreeLockedBlock(pal);
    EXPECT_TRUE(pal.IsNull());
    orv::GlobalBlock nothing;
    orv::FreeGlobalBlock(nothing);  // an empty block is left alone

    orv::SharedViewBlock view;
    orv::FreeSharedClipboardImage(view);  // neither set: harmless
    bool deleted = false;
    view.hCurrentBitmap = orv::GuiObjectHandle(new int(5), [&](void* p) {
        // The handle passes its object as void*, so the cast back to int* is needed before delete.
        delete static_cast<int*>(p);
        deleted = true;
    });
    view.currentDib = orv::GlobalBlock::Alloc(40);
    orv::FreeSharedClipboardImage(view);
    EXPECT_TRUE(deleted) << "the gui's deleter runs";
    EXPECT_FALSE(view.hCurrentBitmap);
    EXPECT_TRUE(view.currentDib.IsNull());
    // The notifier is a local object, so its registration is taken back before it goes out of
    // scope.
    orv::SetNotifier(nullptr);
}
