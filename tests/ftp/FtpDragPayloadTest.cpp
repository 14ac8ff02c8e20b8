// The remote drag's payload: its bytes, and every way a block that this process did not make
// for a live drag is refused.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/FileDropList.h"
#include "ftp/FtpDragPayload.h"

using namespace orv::ftp;

namespace {

// Checks both directions of the drag payload: one test encodes a stamp of id, pid and token and
// inspects the bytes, the other feeds hand-built blocks to the decoder and expects a specific
// error for each. The block is a 20-byte drop-file header followed by the text "id:pid:token" and
// zero fill. This helper builds such blocks without the encoder, so malformed entries and odd
// sizes can be made too. An entry too long for the block is cut to the room left, which leaves no
// NUL behind it.
std::vector<uint8_t> Block(const std::string& entry, size_t size = kFtpDragPayloadSize) {
    std::vector<uint8_t> b(size, 0);
    // The header's first field is the little-endian offset of the file list; its upper bytes are
    // already 0.
    if (size >= 4) b[0] = 20;
    std::memcpy(b.data() + std::min<size_t>(20, size), entry.data(), std::min(entry.size(), size > 20 ? size - 20 : 0));
    return b;
}

TEST(FtpDragPayload, LayoutOfOneDecimalEntry) {
    // The token is the largest 64-bit value, so a signed or narrowed conversion would show in the
    // text.
    const std::vector<uint8_t> b = EncodeFtpDragPayload({1234, 4321, 18446744073709551615ull});
    ASSERT_EQ(b.size(), 281u);
    EXPECT_EQ(b[0], 20);
    for (size_t k = 1; k < 20; ++k) EXPECT_EQ(b[k], 0) << k;
    const std::string entry = "1234:4321:18446744073709551615";
    // Building the string stops at the first NUL, so equality also proves that the entry is
    // terminated right after its last digit.
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(b.data() + 20)), entry);
    for (size_t k = 20 + entry.size(); k < b.size(); ++k) EXPECT_EQ(b[k], 0) << k;
    // A drop-file reader sees exactly one entry.
    auto list = orv::FileDropList::FromDropFilesBlock(b.data(), b.size());
    ASSERT_TRUE(list);
    ASSERT_EQ(list->Count(), 1u);
    EXPECT_EQ(list->Paths()[0].string(), entry);

    FtpDragDecoded d = AcceptFtpDragPayload(b.data(), b.size(), 4321, 18446744073709551615ull);
    EXPECT_EQ(d.error, FtpDragPayloadError::None);
    EXPECT_EQ(d.stamp, (FtpDragStamp{1234, 4321, 18446744073709551615ull}));
    // Two encodings are two equal, independent blocks.
    EXPECT_EQ(EncodeFtpDragPayload({1234, 4321, 18446744073709551615ull}), b);
}

TEST(FtpDragPayload, RefusesWhatThisProcessDidNotMake) {
    // Rows such as "05:777:99" carry this pid and token, so the leading zero alone can cause the
    // refusal.
    const uint32_t pid = 777;
    const uint64_t token = 99;
    struct Row {
        const char* name;
        std::vector<uint8_t> block;
        FtpDragPayloadError error;
    } rows[] = {
        {"empty", {}, FtpDragPayloadError::TooShort},
        {"header only", std::vector<uint8_t>(20, 0), FtpDragPayloadError::TooShort},
        {"offset not 20",
         [] {
             auto b = Block("1:777:99");
             b[0] = 24;
             return b;
         }(),
         FtpDragPayloadError::BadHeader},
        {"wide list",
         [] {
             auto b = Block("1:777:99");
             // Byte 16 starts the drop-file header's wide flag; nonzero announces UTF-16 names.
             b[16] = 1;
             return b;
         }(),
         FtpDragPayloadError::BadHeader},
        {"no NUL in the block", Block(std::string(30, '7'), 50), FtpDragPayloadError::NoTerminator},
        {"entry past 260 characters", Block(std::string(270, '1'), 400), FtpDragPayloadError::NoTerminator},
        {"a bare number (the old window handle)", Block("1234"), FtpDragPayloadError::BadEntry},
        {"garbage text", Block("hello:world:!"), FtpDragPayloadError::BadEntry},
        {"negative id", Block("-5:777:99"), FtpDragPayloadError::BadEntry},
        {"plus sign", Block("+5:777:99"), FtpDragPayloadError::BadEntry},
        {"spaces", Block(" 5:777:99"), FtpDragPayloadError::BadEntry},
        {"leading zero", Block("05:777:99"), FtpDragPayloadError::BadEntry},
        {"id 0", Block("0:777:99"), FtpDragPayloadError::BadEntry},
        {"id beyond 64 bits", Block("18446744073709551616:777:99"), FtpDragPayloadError::BadEntry},
        {"pid beyond 32 bits", Block("5:4294967296:99"), FtpDragPayloadError::BadEntry},
        {"a fourth field", Block("5:777:99:1"), FtpDragPayloadError::BadEntry},
        {"another process", Block("5:778:99"), FtpDragPayloadError::OtherProcess},
        {"this pid, another run", Block("5:777:98"), FtpDragPayloadError::StaleToken},
    };
    for (const Row& row : rows) {
        FtpDragDecoded d = AcceptFtpDragPayload(row.block.data(), row.block.size(), pid, token);
        // EXPECT lets the remaining rows run after a mismatch, and the name tells which row
        // failed.
        EXPECT_EQ(int(d.error), int(row.error)) << row.name;
    }
    // A block cut short after the entry's NUL is still read; a null pointer is not.
    const std::vector<uint8_t> shortBlock = Block("5:777:99", 29);
    // 29 bytes are the 20 of the header, the 8 characters of "5:777:99" and one NUL.
    EXPECT_EQ(AcceptFtpDragPayload(shortBlock.data(), shortBlock.size(), pid, token).stamp.id, 5u);
    // The size given is that of a full block, so only the null pointer can be the reason for
    // TooShort.
    EXPECT_EQ(AcceptFtpDragPayload(nullptr, 281, pid, token).error, FtpDragPayloadError::TooShort);
}

}  // namespace
