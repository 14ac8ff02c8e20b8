// Content-MD5 of decoded parts and the extraction of many parts of a mail file in one walk.
#include <glib.h>
#include <gtest/gtest.h>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/mail/ContentMd5.h"
#include "archives/mail/MimeMessage.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::mail;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Each byte gives its high half first, so 0xd4 becomes "d4". Letters come out in lower case, as in
// the expected strings the digests are compared with, and the 16 bytes always give 32 characters.
std::string Hex(const std::array<uint8_t, 16>& d) {
    static const char* digits = "0123456789abcdef";
    std::string out;
    for (uint8_t b : d) {
        out.push_back(digits[b >> 4]);
        out.push_back(digits[b & 15]);
    }
    return out;
}

// Each input is hashed twice, once whole and once in pieces. The raw digest of the first is
// checked against the table, and the Content-MD5 text of the second against GLib's base64 of that
// digest.
TEST(MimeDigest, Rfc1321VectorsAndTheirContentMd5Text) {
    struct Case {
        std::string input;
        const char* hex;
    } cases[] = {
        {"", "d41d8cd98f00b204e9800998ecf8427e"},
        {"a", "0cc175b9c0f1b6a831c399e269772661"},
        {"abc", "900150983cd24fb0d6963f7d28e17f72"},
        {"message digest", "f96b697d7cb7938d525a2f31aaf161d0"},
        {"abcdefghijklmnopqrstuvwxyz", "c3fcd3d76192e4007dfb496cca67e13b"},
        {"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789", "d174ab98d277d9f5a5611c2c9f419d9f"},
        {"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
         "57edf4a22be3c955ac49da2e2107b67a"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.input);
        Md5 whole;
        whole.Update(c.input);
        auto digest = whole.Final();
        EXPECT_EQ(Hex(digest), c.hex);
        // Fed in uneven pieces the digest is the same.
        Md5 pieces;
        // Seven does not divide MD5's block of 64 bytes, so pieces cross block ends. The
        // 80-character input goes in as eleven pieces of 7 and one of 3, and the piece starting at
        // byte 63 spans the first block's end. For the empty input the loop does not run, which
        // covers a context that was never updated.
        for (size_t at = 0; at < c.input.size(); at += 7) pieces.Update(std::string_view(c.input).substr(at, 7));
        std::string text = MakeContentMD5Text(pieces);
        // GLib allocates this string, so it goes back through g_free. The release stands before
        // the first ASSERT, which would leave the test on failure.
        gchar* b64 = g_base64_encode(digest.data(), digest.size());
        EXPECT_EQ(text, b64);
        g_free(b64);
        // Sixteen bytes are five groups of three and one byte over: 20 characters, then two more
        // and "==", 24 in all. The padding therefore starts at offset 22.
        ASSERT_EQ(text.size(), 24u);
        EXPECT_EQ(text.substr(22), "==");
        // Finishing starts the context over.
        EXPECT_EQ(Hex(pieces.Final()), "d41d8cd98f00b204e9800998ecf8427e");
    }
    // Blanks, tabs and comments on either side of the value are skipped, and comments may nest.
    EXPECT_TRUE(ContentMD5Matches("1B2M2Y8AsgTpgAmY7PhCfg==", " (a (nested) comment)\t1B2M2Y8AsgTpgAmY7PhCfg== (c)"));
    // Letter case carries data in base64, so the comparison must not fold it.
    EXPECT_FALSE(ContentMD5Matches("1B2M2Y8AsgTpgAmY7PhCfg==", "1b2m2y8asgtpgamy7phcfg=="));
    // A comment that is never closed runs to the end of the field and takes the digest with it,
    // which leaves nothing to compare.
    EXPECT_FALSE(ContentMD5Matches("1B2M2Y8AsgTpgAmY7PhCfg==", "(unclosed 1B2M2Y8AsgTpgAmY7PhCfg=="));
    // The field is an open parenthesis and a lone backslash. The backslash has no character after
    // it to escape, so the scan has to stop at the end of the field.
    EXPECT_FALSE(ContentMD5Matches("1B2M2Y8AsgTpgAmY7PhCfg==", "(\\"));
}

// The digest is taken over the decoded content with CR LF line ends, whatever the file's line
// ends and whatever a text part drops from its file; a mismatch keeps the file and is named once.
TEST(MimeDigest, ContentMd5ComparedOverCanonicalContent) {
    // The md5 text is put into the header as it stands, blanks and comments included. The first
    // two rows differ only in line ends and expect the same digest, which holds only if LF is
    // turned into CR LF before hashing.
    struct Case {
        const char* name;
        std::string header;
        std::string body;
        std::string md5;
        bool matches;
    } cases[] = {
        {"plain text with LF line ends", "Content-Type: text/plain", "hello\nworld", "akMWsY5hYs+fz6Q1yOt0wQ==", true},
        {"plain text with CR LF line ends", "Content-Type: text/plain", "hello\r\nworld",
         "akMWsY5hYs+fz6Q1yOt0wQ==", true},
        {"base64 text keeps its CR in the digest", "Content-Type: text/plain\nContent-Transfer-Encoding: base64",
         "YQ0KYg==", "ZdXwPEbmLj8rq75xLSzkZA==", true},
        {"quoted-printable encoded CR counts", "Content-Type: text/plain\nContent-Transfer-Encoding: quoted-printable",
         "x=0D\ny", "QYcavOcup6zQ4aYIBI2RTw==", true},
        {"binary base64", "Content-Type: application/octet-stream\nContent-Transfer-Encoding: base64", "QUJD",
         "kC+90rHfDE9wtKXSNSXpMg==", true},
        {"trailing comment and leading blanks", "Content-Type: application/x-a\nContent-Transfer-Encoding: base64",
         "QUJD", "  (sum) kC+90rHfDE9wtKXSNSXpMg== (checked)", true},
        {"other letter case differs", "Content-Type: application/x-a\nContent-Transfer-Encoding: base64", "QUJD",
         "KC+90RHFde9WTkxsnsxPmG==", false},
        {"wrong digest", "Content-Type: application/x-a\nContent-Transfer-Encoding: base64", "QUJD",
         "1B2M2Y8AsgTpgAmY7PhCfg==", false},
        {"empty value", "Content-Type: application/x-a\nContent-Transfer-Encoding: base64", "QUJD", " ", false},
    };
    ScratchDir dir;
    ShownNotices notices;
    orv::SetNotifier(&notices);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case expects either no notice or exactly one, so those of the case before must not
        // be counted.
        notices.shown.clear();
        fs::path file = dir / "m.eml";
        WriteFile(file, Multipart(Part(
                            c.header + "\nContent-MD5: " + c.md5 + "\nContent-Disposition: attachment; filename=f.dat",
                            c.body)));
        fs::path out = dir / "out";
        // Every case writes the same name, f.dat, so the folder is emptied to keep an earlier file
        // from standing in for this one.
        fs::remove_all(out);
        fs::create_directories(out);
        ExtractBudget budget;
        fs::path written;
        std::string error;
        // Extraction succeeds in the mismatching rows too. A wrong digest shows only in the
        // notices, not in the return value.
        ASSERT_TRUE(ExtractMimePart(file, 0, out, budget, &written, &error)) << error;
        EXPECT_TRUE(fs::exists(written));
        if (c.matches) {
            EXPECT_TRUE(notices.shown.empty());
        } else {
            ASSERT_EQ(notices.shown.size(), 1u);
            EXPECT_NE(notices.shown[0].find("f.dat"), std::string::npos);
        }
    }
    orv::SetNotifier(nullptr);
}

// One extraction of several parts names all of those that failed in a single message.
TEST(MimeDigest, OneMessageNamesEveryFailedPart) {
    ScratchDir dir;
    std::string parts;
    for (const char* name : {"good.bin", "bad1.bin", "bad2.bin"}) {
        // All three parts have the same body, so only the stated digest sets the good part apart
        // from the two bad ones.
        std::string md5 = std::string(name) == "good.bin" ? "kC+90rHfDE9wtKXSNSXpMg==" : "1B2M2Y8AsgTpgAmY7PhCfg==";
        parts += Part("Content-Type: application/x-a; name=" + std::string(name) +
                          "\nContent-Transfer-Encoding: base64\nContent-MD5: " + md5,
                      "QUJD");
    }
    WriteFile(dir / "m.eml", Multipart(parts));
    ShownNotices notices;
    orv::SetNotifier(&notices);
    ExtractBudget budget;
    std::vector<ExtractedMimePart> results;
    std::string error;
    // The call returns true although two digests differ, and the loop at the end expects the
    // decoded bytes in all three files.
    EXPECT_TRUE(ExtractMimeParts(dir / "m.eml", {0, 1, 2}, dir.Path(), budget, results, &error)) << error;
    // The notifier was given the address of a local object. It is taken down before the first
    // ASSERT, which could leave the test early.
    orv::SetNotifier(nullptr);
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0].find("good.bin"), std::string::npos);
    EXPECT_NE(notices.shown[0].find("bad1.bin"), std::string::npos);
    EXPECT_NE(notices.shown[0].find("bad2.bin"), std::string::npos);
    for (const auto& r : results) EXPECT_EQ(ReadFile(r.written), "ABC");
}

// Extracting every part of a 10,000-part message walks the file once, writing each part whole.
TEST(MimeExtractMany, AllPartsOfALargeMessageInOneWalk) {
    ScratchDir dir;
    constexpr int kParts = 10000;
    std::string parts;
    // Ninety bytes a part is only an estimate that saves regrowing the string. A larger total
    // would still fit, as the string grows on demand.
    parts.reserve(size_t(kParts) * 90);
    for (int i = 0; i < kParts; ++i)
        parts += Part("Content-Type: text/plain; name=p" + std::to_string(i) + ".txt", "body " + std::to_string(i));
    WriteFile(dir / "many.mme", Multipart(parts));
    ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, dir / "many.mme", kArchiveDetect));
    auto block = ctx.TakeListingBlock();
    ASSERT_EQ(block->size(), size_t(kParts));
    // The driver gets a plain pointer into the block. The block is declared first and so is
    // destroyed after the driver.
    ExtractDriver driver({kArchiveMime, dir / "many.mme", &*block}, {}, dir / "tmp");
    // The count is read after the listing, and only the difference is checked, so earlier walks do
    // not matter. One walk per part would give 10,000 here instead of 1.
    const uint64_t before = MimeWalksStarted();
    ASSERT_TRUE(driver.ExtractSelectedEntryWithRest({1234}, block->size(), kExtractToTempFolder)) << driver.LastError();
    EXPECT_EQ(MimeWalksStarted() - before, 1u);
    EXPECT_EQ(driver.ExtractedEntryName().filename(), "p1234.txt");
    EXPECT_EQ(ReadFile(driver.ExtractedEntryName()), "body 1234");
    const fs::path folder = driver.ExtractedEntryName().parent_path();
    size_t files = 0;
    // The bool adds 1 for a regular file and 0 for anything else, so a stray subfolder would not
    // be counted.
    for (const auto& e : fs::directory_iterator(folder)) files += e.is_regular_file();
    EXPECT_EQ(files, size_t(kParts));
    for (int i : {0, 1, 4999, kParts - 1})
        EXPECT_EQ(ReadFile(folder / ("p" + std::to_string(i) + ".txt")), "body " + std::to_string(i));
}

// Wanted parts the file does not hold fail one by one; the others are still written.
TEST(MimeExtractMany, MissingIndexesFailWithoutHidingTheOthers) {
    ScratchDir dir;
    WriteFile(dir / "m.eml", Multipart(Part("Content-Type: text/plain; name=a.txt", "a") +
                                       Part("Content-Type: text/plain; name=b.txt", "b")));
    ExtractBudget budget;
    std::vector<ExtractedMimePart> results;
    std::string error;
    // The file holds parts 0 and 1, so index 7 is missing, and that one failure makes the whole
    // call return false.
    EXPECT_FALSE(ExtractMimeParts(dir / "m.eml", {1, 7, 0}, dir.Path(), budget, results, &error));
    EXPECT_FALSE(error.empty());
    ASSERT_EQ(results.size(), 3u);
    // Results stand in the order of the request, not of the file: index 1 was asked for first, so
    // results[0] holds "b".
    EXPECT_TRUE(results[0].ok);
    EXPECT_EQ(ReadFile(results[0].written), "b");
    EXPECT_FALSE(results[1].ok);
    EXPECT_FALSE(results[1].error.empty());
    EXPECT_TRUE(results[2].ok);
    EXPECT_EQ(ReadFile(results[2].written), "a");
}

}  // namespace

namespace {

// The names a walk keeps live in its arena: past the walk's allocation limit the walk stops with
// one "Out of memory" notice and answers nothing, and the same file walks whole within the
// ordinary limit.
TEST(MimeWalkArena, AllocationLimitEndsTheWalkWithOutOfMemory) {
    ScratchDir dir;
    std::string parts;
    for (int i = 0; i < 2000; ++i)
        parts += Part("Content-Type: text/plain; name=\"" + std::string(200, 'n') + std::to_string(i) + ".txt\"", "x");
    WriteFile(dir / "names.eml", Multipart(parts));
    MimeLimits tight;
    // The limit is 65,536 bytes. Each of the 2,000 names has at least 205 characters, over 400,000
    // bytes together, so the names alone exceed it.
    tight.maxWalkBytes = 64 << 10;
    ShownNotices notices;
    orv::SetNotifier(&notices);
    std::vector<ZIPINFO> entries;
    EXPECT_EQ(ListMimeParts(dir / "names.eml", entries, tight), 0);
    EXPECT_TRUE(entries.empty());
    ASSERT_EQ(notices.shown.size(), 1u);
    EXPECT_EQ(notices.shown[0], "Out of memory");
    ExtractBudget budget;
    std::vector<ExtractedMimePart> results;
    std::string error;
    // Part 1999 is the last one, so the walk has to get past all the names before it and meets the
    // same limit. It adds a second notice to the one from the listing.
    EXPECT_FALSE(ExtractMimeParts(dir / "names.eml", {1999}, dir.Path(), budget, results, &error, tight));
    EXPECT_EQ(error, "Out of memory");
    EXPECT_EQ(notices.shown.size(), 2u);
    // Without the tight limits the same file lists in full, and the notice count stays at 2.
    EXPECT_EQ(ListMimeParts(dir / "names.eml", entries), 2000);
    EXPECT_EQ(notices.shown.size(), 2u);
    orv::SetNotifier(nullptr);
}

}  // namespace
