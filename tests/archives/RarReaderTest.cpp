// RAR listing and extraction over libarchive, against the RAR samples in tests/fixtures and bsdtar.
#include <gtest/gtest.h>

#include <sstream>

#include "archives/ArchiveListing.h"
#include "archives/RarLibrary.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;

namespace {

// Uses the directory SourceDir reports and falls back on ORV_TEST_SOURCE_DIR when that is empty.
fs::path RarDir() {
    fs::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    return source / "tests" / "fixtures" / "rar";
}

// Gives bsdtar's member names in archive order, rewritten the way the listing spells them: "a/b/"
// becomes "a\b".
std::vector<std::string> BsdtarNames(const fs::path& archive) {
    std::istringstream in(Capture({"/usr/bin/bsdtar", "-tf", archive.string()}));
    std::vector<std::string> out;
    // Trailing slashes must go before the separators are converted, since this loop looks for '/'
    // and would miss a backslash.
    for (std::string line; std::getline(in, line);) {
        while (!line.empty() && line.back() == '/') line.pop_back();
        for (char& c : line)
            if (c == '/') c = '\\';
        out.push_back(line);
    }
    return out;
}

}  // namespace

// Names are compared position by position, so order counts as well as content, and each entry's
// index must equal its place in the list. The encrypted samples belong here too: their names can
// be listed without a password.
TEST(RarReader, SamplesListAsBsdtarListsThem) {
    ORV_NEED_TOOL("/usr/bin/bsdtar");
    for (const char* name :
         {"rar4-basic.rar", "rar4-unicode.rar", "rar5-compressed.rar", "rar5-multiple-files.rar", "rar5-solid.rar",
          "rar5-stored.rar", "rar5-symlink.rar", "rar4-encrypted.rar", "rar5-encrypted.rar"}) {
        SCOPED_TRACE(name);
        fs::path archive = RarDir() / name;
        if (!fs::exists(archive)) ORV_SKIP_MISSING() << "RAR samples are missing";
        ListingContext c;
        ASSERT_TRUE(ListArchive(c, archive, kArchiveDetect));
        auto block = c.TakeListingBlock();
        ASSERT_TRUE(block.has_value());
        // Taking the block hands it to the caller and leaves the context without one.
        EXPECT_FALSE(c.ListingBlockHandle.has_value());
        EXPECT_EQ(c.listing.kind, kArchiveRar);
        std::vector<std::string> expected = BsdtarNames(archive);
        ASSERT_EQ(block->size(), expected.size());
        for (size_t i = 0; i < expected.size(); ++i) {
            EXPECT_EQ((*block)[i].name, expected[i]);
            EXPECT_EQ((*block)[i].index, i);
        }
        EXPECT_EQ(c.CurrentArchivePath, archive.string());
    }
}

// Each entry is extracted by name and index and compared with what bsdtar writes to standard
// output for the same member.
TEST(RarReader, ExtractsFilesByteForByte) {
    ORV_NEED_TOOL("/usr/bin/bsdtar");
    for (const char* name : {"rar4-basic.rar", "rar5-compressed.rar", "rar5-solid.rar", "rar5-stored.rar"}) {
        SCOPED_TRACE(name);
        fs::path archive = RarDir() / name;
        if (!fs::exists(archive)) ORV_SKIP_MISSING() << "RAR samples are missing";
        ScratchDir dir;
        std::vector<ZIPINFO> entries;
        // The return value is the number of entries and bounds the loop below; 100 is the most
        // this call asks for.
        int n = ReadRarEntries(archive, entries, 100);
        ASSERT_GT(n, 0);
        ExtractBudget budget;
        for (int i = 0; i < n; ++i) {
            const ZIPINFO& e = entries[size_t(i)];
            fs::path written;
            std::string error;
            bool ok = ExtractRarEntry(archive, e.name, i, true, dir.Path(), budget, &written, &error);
            std::string stored = e.name;
            // The listing uses backslashes, but bsdtar finds members by their forward-slash names.
            // The extractor still gets the name as listed.
            for (char& ch : stored)
                if (ch == '\\') ch = '/';
            // A folder has no bytes to compare, so success is all that is asked of it.
            if (e.attributes & kAttrFolder) {
                EXPECT_TRUE(ok) << error;
                continue;
            }
            std::string reference = Capture({"/usr/bin/bsdtar", "-xOf", archive.string(), stored});
            if (std::string(name) == "rar4-basic.rar" && stored == "testlink") {
                EXPECT_FALSE(ok);  // links are not written
                continue;
            }
            // Stops the test on failure, because the path in written is of use only after a
            // successful extraction.
            ASSERT_TRUE(ok) << stored << ": " << error;
            EXPECT_EQ(ReadFile(written), reference) << stored;
        }
    }
}

TEST(RarReader, EncryptedAndMalformedSamplesFailCleanly) {
    fs::path enc4 = RarDir() / "rar4-encrypted.rar";
    if (!fs::exists(enc4)) ORV_SKIP_MISSING() << "RAR samples are missing";
    ScratchDir dir;
    ExtractBudget budget;
    for (const char* name : {"rar4-encrypted.rar", "rar5-encrypted.rar"}) {
        std::vector<ZIPINFO> entries;
        ASSERT_GT(ReadRarEntries(RarDir() / name, entries, 100), 0) << name;
        // Without this flag the loop would pass without checking anything if no entry were marked
        // as encrypted.
        bool anyEncrypted = false;
        for (size_t i = 0; i < entries.size(); ++i) {
            if (!(entries[i].attributes & kAttrEncrypted)) continue;
            anyEncrypted = true;
            std::string error;
            EXPECT_FALSE(
                ExtractRarEntry(RarDir() / name, entries[i].name, int(i), true, dir.Path(), budget, nullptr, &error));
            // The whole message is compared: the entry's name, a colon and a space, then resource
            // text 65333.
            EXPECT_EQ(error, entries[i].name + ": " + LoadResourceText(65333)) << name;
        }
        EXPECT_TRUE(anyEncrypted) << name;
    }
    // A damaged table: listed, but its data does not decode.
    std::vector<ZIPINFO> bad;
    // Listing succeeds with one entry because the damage is in the packed data, so the failure has
    // to come from extraction.
    ASSERT_EQ(ReadRarEntries(RarDir() / "rar5-malformed-bad-tables.rar", bad, 100), 1);
    EXPECT_FALSE(ExtractRarEntry(RarDir() / "rar5-malformed-bad-tables.rar", "", 0, true, dir.Path(), budget));
    // A truncated Huffman table: nothing to list.
    ListingContext c;
    EXPECT_FALSE(ListArchive(c, RarDir() / "rar5-malformed-truncated-huff.rar", kArchiveDetect));
    // A failed listing must leave the context as if nothing had been opened: no block to take and
    // kind still 0.
    EXPECT_FALSE(c.ListingBlockHandle.has_value());
    EXPECT_EQ(c.listing.kind, 0);
    // Entry dates are the stored wall-clock times.
    std::vector<ZIPINFO> stored;
    ASSERT_EQ(ReadRarEntries(RarDir() / "rar5-stored.rar", stored, 10), 1);
    // Only this piece of the date text is looked for, so the rest of its layout is not fixed here.
    // The whole text is printed on failure.
    EXPECT_NE(stored[0].dateText.find("/118 "), std::string::npos) << stored[0].dateText;
}
