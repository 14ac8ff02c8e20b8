// Uuencoded files against sharutils' uuencode and uudecode: sections, names, the comment, the
// end rules and names that would lead out of the folder.
#include <gtest/gtest.h>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/formats/UuencodeReader.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// uuencode's output for `file` under `remoteName`.
std::string Uuencode(const fs::path& file, const std::string& remoteName) {
    // The tool reads `file` but writes remoteName on the begin line, so a test can store a name
    // that differs from the one on disk.
    int code = -1;
    std::string out = Capture({"/usr/bin/uuencode", file.string(), remoteName}, &code);
    EXPECT_EQ(code, 0);
    return out;
}

// Puts a CR before every LF. The input must have bare LFs, as a line that already ends in CR LF
// would get a second CR.
std::string WithCrLf(const std::string& text) {
    std::string out;
    for (char c : text) {
        if (c == '\n') out += '\r';
        out += c;
    }
    return out;
}

// Returns the decoded bytes on success and the error text on failure, so a caller that compares
// with its data sees the reason in the mismatch. Each call has a budget of its own, and no limit
// builds up between calls.
std::string Extract(const fs::path& archive, const fs::path& dest, int index, bool expectOk = true) {
    ExtractBudget budget;
    fs::path written;
    std::string why;
    bool ok = ExtractUuencodeSection(archive, dest, index, budget, &written, &why);
    EXPECT_EQ(ok, expectOk) << why;
    return ok ? ReadFile(written) : why;
}

}  // namespace

TEST(UuencodeReader, SectionsNamesCommentAndBytesAsTheToolsMakeThem) {
    ORV_NEED_TOOL("/usr/bin/uuencode");
    ORV_NEED_TOOL("/usr/bin/uudecode");
    ScratchDir dir;
    const std::string a = SampleBytes(10000, 1), b = SampleBytes(1, 2), c = SampleBytes(4096, 3);
    WriteFile(dir / "a", a);
    WriteFile(dir / "b", b);
    WriteFile(dir / "c", c);
    // Text stands before, between and behind the three sections. The begin-base64 line starts with
    // the same word as a section but must not open one.
    const std::string text = "Hello,\nhere are the files.\n\n" + Uuencode(dir / "a", "a.bin") +
                             "text between\nbegin-base64 starts nothing\n" + Uuencode(dir / "b", "my file.txt") +
                             Uuencode(dir / "c", "sub/c.dat") + "trailing text\n";
    for (bool crlf : {false, true}) {
        SCOPED_TRACE(crlf);
        fs::path uue = dir / (crlf ? "crlf.uue" : "lf.uue");
        WriteFile(uue, crlf ? WithCrLf(text) : text);

        orv::archives::ListingContext ctx;
        ASSERT_TRUE(ListArchive(ctx, uue, kArchiveDetect));
        EXPECT_EQ(ctx.listing.kind, kArchiveUuencode);
        // The comment is the text before the first begin line. It comes out with CR LF for both
        // variants, so LF input is converted and CR LF input is not doubled.
        EXPECT_EQ(ctx.listing.ArchiveCommentText, "Hello,\r\nhere are the files.\r\n\r\n");
        auto block = ctx.TakeListingBlock();
        ASSERT_TRUE(block);
        ASSERT_EQ(block->size(), 3u);
        // The whole rest of the begin line names the entry, blanks and all.
        EXPECT_EQ((*block)[0].name, "a.bin");
        EXPECT_EQ((*block)[1].name, "my file.txt");
        EXPECT_EQ((*block)[2].name, "sub/c.dat");
        for (size_t i = 0; i < 3; ++i) {
            // The index is 0 in all three entries and the size is that of the whole file, not of
            // the decoded data. An entry is therefore chosen by its place in the list.
            EXPECT_EQ((*block)[i].index, 0u);
            EXPECT_EQ((*block)[i].unpackedSize, fs::file_size(uue));
        }

        EXPECT_EQ(Extract(uue, dir / "out", 0), a);
        EXPECT_EQ(Extract(uue, dir / "out", 1), b);
        EXPECT_EQ(Extract(uue, dir / "out", 2), c);
        EXPECT_TRUE(fs::exists(dir / "out" / "my file.txt"));
        EXPECT_TRUE(fs::exists(dir / "out" / "sub" / "c.dat"));
        // Sections count from 0, so 3 is one past the last and must fail.
        Extract(uue, dir / "out", 3, false);
    }
    // The reference decoder reads the first section.
    fs::path ref = dir / "ref";
    fs::create_directories(ref);
    RunTool({"/usr/bin/uudecode", "-o", (ref / "a.bin").string(), (dir / "lf.uue").string()}, dir.Path());
    EXPECT_EQ(ReadFile(ref / "a.bin"), a);

    // Through the extraction driver, as the archive views run it.
    orv::archives::ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, dir / "lf.uue", kArchiveDetect));
    auto block = ctx.TakeListingBlock();
    // The driver is given a pointer to the listing block. Declared before it, the block is also
    // destroyed after it.
    ExtractDriver driver({kArchiveUuencode, dir / "lf.uue", &*block}, {}, dir / "driver");
    ASSERT_TRUE(driver.ExtractArchiveEntry(2, kExtractToTempFolder)) << driver.LastError();
    EXPECT_EQ(ReadFile(driver.ExtractedEntryName()), c);
}

TEST(UuencodeReader, EndRulesAndOddLines) {
    ORV_NEED_TOOL("/usr/bin/uuencode");
    ScratchDir dir;
    const std::string data = SampleBytes(300, 4);
    WriteFile(dir / "d", data);
    const std::string section = Uuencode(dir / "d", "d.bin");

    // The zero-length line before "end" removed: "end" itself ends the data.
    std::string noZeroLine = section;
    // A backquote is the count character for zero. Erasing two bytes from zero + 1 takes out the
    // backquote and its newline and keeps the newline that ends the last data line.
    size_t zero = noZeroLine.find("\n`\nend");
    ASSERT_NE(zero, std::string::npos);
    noZeroLine.erase(zero + 1, 2);
    WriteFile(dir / "nozero.uue", noZeroLine + "more text after\n");
    EXPECT_EQ(CountUuencodeSections(dir / "nozero.uue"), 1);
    EXPECT_EQ(Extract(dir / "nozero.uue", dir / "o1", 0), data);

    struct Case {
        const char* name;
        std::string text;
        int sections;
        std::vector<std::string> names;
    };
    // A section counts only when its end line is found. One without a valid octal mode, such as
    // "xyz" or 9, or with a blank name is still a section and is called "part" with its number,
    // counted from 1.
    const Case cases[] = {
        {"begin without end", "begin 644 x\nM86)C\n", 0, {}},
        {"no octal mode", "begin xyz\n#86)C\n`\nend\nbegin 9 q\n#86)C\n`\nend\n", 2, {"part1", "part2"}},
        {"blank name", "begin 644    \n#86)C\n`\nend\n", 1, {"part1"}},
        {"begin inside a section is data", "begin 644 a\nbegin 644 b\n`\nend\n", 1, {"a"}},
        {"end outside a section is text", "end\nbegin 644 a\n`\nend\n", 1, {"a"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        WriteFile(dir / "case.uue", c.text);
        std::vector<ZIPINFO> entries;
        EXPECT_EQ(CountUuencodeSections(dir / "case.uue"), c.sections);
        EXPECT_EQ(ListUuencodeNames(dir / "case.uue", entries), c.sections);
        for (size_t i = 0; i < c.names.size() && i < entries.size(); ++i) EXPECT_EQ(entries[i].name, c.names[i]);
    }
    // "#86)C" is three bytes, "abc". A count of 30 ("~") on a short line decodes the missing
    // characters as zero bits; a count above what a line piece can carry ("_", 63) decodes
    // what the piece holds.
    WriteFile(dir / "abc.uue", "begin 644 abc\n#86)C\n~86)C\n_86)C\n`\nend\n");
    // The count is the character's code less 32, kept to six bits: '#' gives 3, '~' gives 94 and
    // so 30, '_' gives 63. The lines yield 3, 3 + 27 zero and 3 bytes, 36 in all.
    EXPECT_EQ(Extract(dir / "abc.uue", dir / "o2", 0), "abcabc" + std::string(27, '\0') + "abc");
}

TEST(UuencodeReader, NamesThatLeaveTheFolderAndTheCommentLimit) {
    ScratchDir dir;
    // Seen from out/inner, "../x" and "a/../../x" lead to out/x and "../../x" to x in the scratch
    // folder. Those are the two places checked below.
    for (const char* name : {"../x", "../../x", "/etc/x", "a/../../x"}) {
        SCOPED_TRACE(name);
        WriteFile(dir / "bad.uue", std::string("begin 644 ") + name + "\n#86)C\n`\nend\n");
        Extract(dir / "bad.uue", dir / "out" / "inner", 0, false);
        EXPECT_FALSE(fs::exists(dir / "x"));
        EXPECT_FALSE(fs::exists(dir / "out" / "x"));
    }
    EXPECT_FALSE(fs::exists(dir / "out" / "inner") && !fs::is_empty(dir / "out" / "inner"));

    // 200 lines of 40 characters: the comment keeps whole lines up to 5000 characters.
    std::string text;
    for (int i = 0; i < 200; ++i) text += std::string(39, char('a' + i % 26)) + "\n";
    WriteFile(dir / "long.uue", text + "begin 644 a\n`\nend\n");
    std::string comment;
    EXPECT_TRUE(ReadUuencodePreamble(dir / "long.uue", comment));
    // 121 lines make 4961 characters, and one more would make 5002. The CR added to each line
    // counts towards the limit.
    EXPECT_EQ(comment.size(), 41u * 121);  // 121 lines of 39 characters and CR LF stay below 5000
    EXPECT_EQ(comment.substr(0, 41), std::string(39, 'a') + "\r\n");
}
