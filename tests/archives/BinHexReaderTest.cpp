// BinHex 4.0 against macutils' binhex and hexbin, byte-built files for the forks, check values
// and run-length cases, and the older hex format built line by line.
#include <gtest/gtest.h>

#include <algorithm>

#include "archives/ArchiveListing.h"
#include "archives/formats/BinHexReader.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

constexpr char kAlphabet[] = "!\"#$%&'()*+,-012345689@ABCDEFGHIJKLMNPQRSTUVXYZ[`abcdefhijklmpqr";

uint16_t Crc(const std::string& bytes) {
    uint16_t crc = 0;
    for (char c : bytes) crc = BinHexCrc(crc, uint8_t(c));
    return crc;
}

// Appends the low `bytes` bytes of `v`, highest first: 5000 in two bytes becomes 0x13 0x88.
void Be(std::string& s, uint32_t v, int bytes) {
    for (int i = bytes - 1; i >= 0; --i) s.push_back(char((v >> (8 * i)) & 0xFF));
}

// Both forks are given by position, so {data, 1} means these bytes with a stored check value that
// is one too high.
struct Fork {
    std::string bytes;
    int crcDelta = 0;  // added to the stored check value to damage it
};

// The decoded stream of a BinHex 4.0 file.
std::string Stream(const std::string& name, const Fork& data, const Fork& rsrc, int headerCrcDelta = 0) {
    std::string h;
    h.push_back(char(name.size()));
    h += name;
    h.push_back(0);
    h += "TEXTttxt";
    Be(h, 0, 2);
    Be(h, uint32_t(data.bytes.size()), 4);
    Be(h, uint32_t(rsrc.bytes.size()), 4);
    // Covers every header byte written so far, 23 of them for a three-letter name. The cast wraps
    // the sum to 16 bits, so a delta always changes the stored value.
    Be(h, uint16_t(Crc(h) + headerCrcDelta), 2);
    h += data.bytes;
    // Each fork has a check value of its own, written even when the fork is empty. A damaged fork
    // thus leaves the header valid.
    Be(h, uint16_t(Crc(data.bytes) + data.crcDelta), 2);
    h += rsrc.bytes;
    Be(h, uint16_t(Crc(rsrc.bytes) + rsrc.crcDelta), 2);
    return h;
}

// Encodes an already run-length coded stream in 64-character lines.
std::string Encode(const std::string& coded) {
    std::string chars;
    for (size_t i = 0; i < coded.size(); i += 3) {
        uint32_t v = uint32_t(uint8_t(coded[i])) << 16;
        size_t n = std::min<size_t>(3, coded.size() - i);
        if (n > 1) v |= uint32_t(uint8_t(coded[i + 1])) << 8;
        if (n > 2) v |= uint8_t(coded[i + 2]);
        // Each six-bit group, highest first, picks its character by position in the alphabet. A
        // last group of n bytes gives n + 1 characters: a lone 0x90 becomes 36 and 0, written
        // "N!".
        for (size_t k = 0; k < n + 1; ++k) chars.push_back(kAlphabet[(v >> (18 - 6 * k)) & 63]);
    }
    std::string text = "(This file must be converted with BinHex 4.0)\n\n:";
    for (size_t i = 0; i < chars.size(); ++i) {
        // The opening colon takes a place on the first line, so that line breaks after 63
        // characters and the later ones after 64.
        if (i > 0 && (i + 1) % 64 == 0) text += "\n";
        text.push_back(chars[i]);
    }
    return text + ":\n";
}

// 0x90 written as 0x90 0x00, nothing else coded.
std::string Escape(const std::string& stream) {
    std::string out;
    // Needed for the whole stream, header and check values included: 0x90 marks a run wherever it
    // stands, and the zero after it says that the byte itself is meant.
    for (char c : stream) {
        out.push_back(c);
        if (uint8_t(c) == 0x90) out.push_back(0);
    }
    return out;
}

// Extracts; the fork's bytes, or "" when extraction fails (with no file left behind).
std::string ExtractFork(const fs::path& file, const fs::path& dest) {
    ExtractBudget budget;
    fs::path written;
    std::string why;
    if (!ExtractBinHexFile(file, dest, budget, &written, &why)) {
        // Callers must pass a missing or empty folder, or files from an earlier case would count
        // as left behind.
        EXPECT_TRUE(!fs::exists(dest) || fs::is_empty(dest)) << "a failed extraction leaves nothing";
        return "";
    }
    return ReadFile(written);
}

}  // namespace

TEST(BinHexReader, WhatBinhexWritesReadsAsHexbinReadsIt) {
    ORV_NEED_TOOL("/usr/bin/binhex");
    ORV_NEED_TOOL("/usr/bin/hexbin");
    ScratchDir dir;
    // The 300 letters are more than a one-byte run count can hold, and the 0x90 bytes come both in
    // a row and next to other data. "b" is a separate literal because it would otherwise be read
    // as part of the hex escape.
    std::string runs = std::string(300, 'a') + "\x90\x90\x90" + "b" + std::string(3, '\x90') + SampleBytes(20000, 5);
    WriteFile(dir / "data.bin", runs);
    struct Case {
        const char* file;
        std::vector<std::string> options;
        const char* fork;  // which file hexbin -3 writes the fork into
    } cases[] = {
        {"rle.hqx", {"-d"}, ".data"},
        {"plain.hqx", {"-R", "-d"}, ".data"},
        {"rsrc.hqx", {"-r"}, ".rsrc"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::vector<std::string> argv = {"/usr/bin/binhex"};
        argv.insert(argv.end(), c.options.begin(), c.options.end());
        argv.push_back((dir / "data.bin").string());
        std::string text = Capture(argv);
        ASSERT_FALSE(text.empty());
        WriteFile(dir / c.file, text);

        // binhex stores the path it was given; a "/" shows as "\\" and becomes "_" on disk, as
        // hexbin writes it.
        std::string macName = (dir / "data.bin").string();
        std::string listed = macName, onDisk = macName;
        std::replace(listed.begin(), listed.end(), '/', '\\');
        std::replace(onDisk.begin(), onDisk.end(), '/', '_');
        ListingContext ctx;
        ASSERT_TRUE(ListArchive(ctx, dir / c.file, kArchiveBinHex));
        auto block = ctx.TakeListingBlock();
        ASSERT_EQ(block->size(), 1u);
        EXPECT_EQ((*block)[0].name, listed);

        fs::path ref = dir / (std::string("ref-") + c.file);
        fs::create_directories(ref);
        // hexbin writes into its working folder, so each reference gets its own, away from the
        // reader's output.
        RunTool({"/usr/bin/hexbin", "-3", (dir / c.file).string()}, ref);
        fs::path out = dir / (std::string("out-") + c.file);
        // Compared inside EXPECT_TRUE so that a failure does not print 20,000 bytes of data.
        EXPECT_TRUE(ExtractFork(dir / c.file, out) == runs);
        EXPECT_TRUE(ReadFile(out / onDisk) == ReadFile(ref / (onDisk + c.fork)));
    }
}

TEST(BinHexReader, ForksCheckValuesNamesAndRuns) {
    ScratchDir dir;
    // Different sizes and seeds, so that taking the wrong fork shows up as wrong bytes.
    const std::string data = SampleBytes(5000, 6), rsrc = SampleBytes(700, 7);
    // Damage to the header stops the listing. Damage to a fork, or data that ends inside it,
    // leaves the entry listed and only makes extraction fail. In the last case ten lines come
    // before the "(This file" line, which puts it on the eleventh.
    struct Case {
        const char* what;
        std::string text;
        bool lists;
        std::string listedName;
        std::string extracted;  // "" when extraction fails
        const char* diskName;
    } cases[] = {
        {"both forks: the data fork", Encode(Escape(Stream("Doc", {data}, {rsrc}))), true, "Doc", data, "Doc"},
        {"empty data fork: the resource fork", Encode(Escape(Stream("R", {""}, {rsrc}))), true, "R", rsrc, "R"},
        {"both forks empty", Encode(Escape(Stream("E", {""}, {""}))), true, "E", "", nullptr},
        {"damaged header", Encode(Escape(Stream("H", {data}, {""}, 1))), false, "", "", nullptr},
        {"damaged data fork", Encode(Escape(Stream("D", {data, 1}, {""}))), true, "D", "", nullptr},
        {"damaged resource fork", Encode(Escape(Stream("S", {""}, {rsrc, 1}))), true, "S", "", nullptr},
        {"slash in the name", Encode(Escape(Stream("a/b", {"x"}, {""}))), true, "a\\b", "x", "a_b"},
        {"name that is a step up", Encode(Escape(Stream("..", {"x"}, {""}))), true, "..", "", nullptr},
        {"Macintosh letters", Encode(Escape(Stream("caf\x8e", {"x"}, {""}))), true, "caf\xc3\xa9", "x", "caf\xc3\xa9"},
        {"data ends inside the fork", Encode(Escape(Stream("T", {data}, {""})).substr(0, 2000)), true, "T", "",
         nullptr},
        {"no (This file line in ten", "1\n2\n3\n4\n5\n6\n7\n8\n9\n10\n" + Encode(Escape(Stream("N", {"x"}, {""}))),
         false, "", "", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = dir / "t.hqx";
        WriteFile(file, c.text);
        ZIPINFO e;
        ASSERT_EQ(ListBinHexFile(file, e), c.lists);
        if (c.lists) EXPECT_EQ(e.name, c.listedName);
        fs::path out = dir / "out";
        // Starts each case without output, as the check for leftovers after a failure requires.
        fs::remove_all(out);
        EXPECT_EQ(ExtractFork(file, out), c.extracted);
        if (c.diskName) EXPECT_TRUE(fs::exists(out / c.diskName));
    }

    // Run lengths: 0x90 0 is 0x90 itself; "x" 0x90 5 is five x; a count of 1 adds nothing.
    const std::string coded = std::string("x\x90\x05", 3) + std::string("\x90\x00", 2) + std::string("y\x90\x01z", 4);
    const std::string want = std::string("xxxxx") + "\x90" + "yz";
    // Written out by hand because the data fork here is already run-length coded; passing it
    // through Stream and Escape would escape its run marks as well.
    std::string header;
    header.push_back(1);
    header += "r";
    header.push_back(0);
    header += "TEXTttxt";
    Be(header, 0, 2);
    // The length after decoding, 8 bytes, not the 9 bytes of the coded form.
    Be(header, uint32_t(want.size()), 4);
    Be(header, 0, 4);
    Be(header, Crc(header), 2);
    std::string stream = Escape(header) + coded;
    std::string tail;
    // The check value is likewise taken over the decoded bytes. The empty resource fork has the
    // value 0.
    Be(tail, Crc(want), 2);
    Be(tail, 0, 2);
    // The tail is escaped separately, since a byte of the check value can happen to be 0x90.
    WriteFile(dir / "runs.hqx", Encode(stream + Escape(tail)));
    fs::remove_all(dir / "out");
    EXPECT_EQ(ExtractFork(dir / "runs.hqx", dir / "out"), want);
}

TEST(BinHexReader, OldHexFormat) {
    ScratchDir dir;
    // The first line is the same as in a 4.0 file; here a "#" line follows in place of the colon
    // that opens 4.0 data.
    const std::string head = "(This file must be converted with BinHex 4.0)\n#TEXTttxt0000\n";
    // In the compressed case " V%B8P" gives the groups 0, 54, 5, 34, 24 and 48. Joined, their bits
    // make the bytes 3, 0x61, 0x62 and 0x63, that is a count of 3 and "abc", with four bits left
    // over.
    struct Case {
        const char* what;
        std::string body;
        std::string extracted;  // "" when extraction fails
    } cases[] = {
        {"hex data fork", "***DATA\n48656C6C6F\n***END\n***CHECKSUM:0000\n", "Hello"},
        {"lower-case digits are zero", "***DATA\n4a4A\n***END\n***CHECKSUM:0000\n", std::string("\x40\x4A", 2)},
        {"a second data fork replaces the first", "***DATA\n41\n***END\n***DATA\n42\n***END\n***CHECKSUM:00\n", "B"},
        {"resource before data is replaced", "***RESOURCE\n41\n***END\n***DATA\n42\n***END\n***CHECKSUM:0\n", "B"},
        {"resource after data is skipped", "***DATA\n42\n***END\n***RESOURCE\n41\n***END\n***CHECKSUM:0\n", "B"},
        // Six-bit groups (c - 32) & 63 whose first byte counts the bytes after it: 3, "abc".
        {"compressed data fork", "***COMPRESSED\n***DATA\n V%B8P\n***END\n***CRC:0000\n", "abc"},
        {"no closing line", "***DATA\n41\n***END\n", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        fs::path file = dir / "old.hcx";
        WriteFile(file, head + c.body);
        ZIPINFO e;
        // Listing succeeds in every case, even for the file without a closing line; the fork data
        // matters only at extraction.
        ASSERT_TRUE(ListBinHexFile(file, e));
        EXPECT_EQ(e.name, "old");  // ".hcx" taken off the file's own name
        fs::remove_all(dir / "out");
        std::string got = ExtractFork(file, dir / "out");
        if (!c.extracted.empty() || got.empty()) EXPECT_EQ(got, c.extracted);
    }
}
