// The secret scrambler, the site file's inner data and the site file itself (with Info-ZIP's
// zip, unzip and zipinfo as the peers that read and write the same archives).
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <random>
#include <set>

#include "common/ByteWriter.h"
#include "common/Process.h"
#include "common/SecretScrambler.h"
#include "ftp/FtpSiteFile.h"
#include "ftp/FtpSiteTree.h"
#include "tests/ftp/fuzz/SiteFileFuzzInput.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv;
using namespace orv::ftp;

std::vector<uint8_t> Bytes(std::string_view s) { return {s.begin(), s.end()}; }

// The code starts at -1, so a program that could not be run is not mistaken for one that ended
// with 0. Missing output becomes an empty string, which callers can't tell from a program that
// printed nothing.
std::string Capture(const std::vector<std::string>& argv, int* code = nullptr) {
    int rc = -1;
    auto out = RunProcessCapture(argv, &rc);
    if (code) *code = rc;
    return out.value_or("");
}

// ---- the scrambler ----

TEST(SecretScrambler, RandomRoundTripsThroughBothTextForms) {
    // The fixed seed gives the same secrets and times on each run, so a failure can be repeated.
    std::mt19937 rng(4711);
    for (size_t length : {1u, 2u, 3u, 17u, 60u, 68u, 200u}) {
        std::vector<uint8_t> secret(length);
        for (auto& b : secret) b = uint8_t(rng());
        const uint32_t now = rng();
        const std::string b64 = EncodeSecretBase64(secret, now);
        EXPECT_EQ(DecodeSecretBase64(b64, 4096), secret) << length;
        EXPECT_EQ(DecodeSecretBase64(" \t " + b64, 4096), secret) << "leading blanks";
        // Coder A: two characters per record byte, from sixteen characters.
        const std::string hex = EncodeSecretHex(secret, now);
        // Four header bytes go before the secret and each byte takes two characters: 17 bytes give
        // 2 * (17 + 4) = 42.
        EXPECT_EQ(hex.size(), 2 * (length + 4));
        // Only the number of different characters is checked, not which ones they are.
        std::set<char> alphabet(hex.begin(), hex.end());
        EXPECT_LE(alphabet.size(), 16u);
    }
    // An empty secret gives no text at all, not even the four header bytes.
    EXPECT_EQ(EncodeSecretBase64({}, 5), "");
    EXPECT_EQ(EncodeSecretHex({}, 5), "");
}

TEST(SecretScrambler, TheClockSeedsTheTextButNotTheSecret) {
    // The length is given because the literal has a NUL inside: seven letters and the NUL make 8
    // bytes, and the NUL has to survive the round trip.
    const auto secret = Bytes(std::string("hunter2\0", 8));
    EXPECT_EQ(EncodeSecretBase64(secret, 1000), EncodeSecretBase64(secret, 1000));
    EXPECT_NE(EncodeSecretBase64(secret, 1000), EncodeSecretBase64(secret, 1001));
    EXPECT_EQ(DecodeSecretBase64(EncodeSecretBase64(secret, 1001), 60), secret);
}

TEST(SecretScrambler, CoderBTextIsStandardBase64OfHeaderAndBytes) {
    if (!test::HaveTool("/usr/bin/base64")) ORV_SKIP_MISSING() << "coreutils base64 missing";
    test::ScratchDir dir;
    // The four bytes all differ, so a header in the wrong byte order can't pass.
    const uint32_t now = 0x64A1B2C3;
    test::WriteFile(dir / "coded", EncodeSecretBase64(Bytes("password"), now));
    const std::string decoded = Capture({"/usr/bin/base64", "-d", (dir / "coded").string()});
    ASSERT_EQ(decoded.size(), 8u + 4u);
    EXPECT_EQ(std::string(decoded.substr(0, 4)), std::string("\xC3\xB2\xA1\x64", 4));  // the time, LSB first
}

TEST(SecretScrambler, DecodingIsBoundedAndRefusesShortTexts) {
    // 67 bytes against a capacity of 60: the decoder cuts the result at the capacity and does not
    // refuse the text.
    const std::string coded = EncodeSecretBase64(std::vector<uint8_t>(67, 'x'), 42);
    EXPECT_EQ(DecodeSecretBase64(coded, 60).size(), 60u);              // never past the capacity
    EXPECT_EQ(DecodeSecretBase64(coded.substr(0, 4), 60).size(), 0u);  // 3 bytes: no header
    EXPECT_TRUE(DecodeSecretBase64("", 60).empty());
    EXPECT_TRUE(DecodeSecretBase64("   ", 60).empty());
    // None of these characters belongs to the Base64 alphabet, so nothing is left to decode.
    EXPECT_TRUE(DecodeSecretBase64("!!!!!!!!", 60).empty());
}

// ---- the inner data ----

FtpSiteTree NewTree() { return FtpSiteTree("FTP Neighborhood", "<root>"); }

// A minimal site without passwords; tests set on the copy just the fields they are about.
FtpSiteRecord Site(std::string name, std::string address = "127.0.0.1") {
    FtpSiteRecord s;
    s.name = std::move(name);
    s.address = std::move(address);
    s.user = "user";
    s.port = 21;
    s.passive = 1;
    return s;
}

TEST(SiteData, RootOnlyTreeIsNineteenPayloadBytes) {
    FtpSiteTree tree = NewTree();
    std::vector<uint8_t> data = WriteSiteData(tree);
    // The explicit size keeps the NULs inside the literal. 14 signature bytes and a 4-byte
    // little-endian length come first; the length is 0x13 = 19, for the caption's 16 letters, its
    // NUL and the two NULs that close the folder's list.
    std::string expected("OrvidexFTP0200\x13\0\0\0FTP Neighborhood\0\0\0", 14 + 4 + 19);
    EXPECT_EQ(std::string(data.begin(), data.end()), expected);
}

TEST(SiteData, SaveThenLoadGivesTheSameTree) {
    FtpSiteTree tree = NewTree();
    SiteItemId clients = tree.InsertPathItems("Clients", tree.Root(), nullptr);
    // The path names Clients again, and the existing folder is reused: Europe and Asia turn up
    // below as children of the one Clients folder.
    SiteItemId europe = tree.InsertPathItems("Clients/Europe", tree.Root(), nullptr);
    tree.InsertPathItems("Clients/Asia", tree.Root(), nullptr);  // after Europe: file order
    tree.InsertPathItems("Empty", tree.Root(), nullptr);
    // The slash in the name also separates folders in paths, which is why this site is looked up
    // with a backslash as separator further down.
    FtpSiteRecord slash = Site("a/b site");
    slash.ftpFolder = "/pub/";
    tree.InsertSite(slash, clients);
    tree.InsertSite(Site("Zeta"), clients);
    tree.InsertSite(Site("Alpha"), clients);  // sorts first among the sites
    FtpSiteRecord anon = Site("Anonymous");
    anon.anonymous = 1;
    anon.password = "me@example.org";
    tree.InsertSite(anon, europe);
    FtpSiteRecord saved = Site("Saved");
    // Both passwords are marked to be saved, yet neither may reach the file. The anonymous site's
    // password above is written as it stands.
    saved.savePassword = 1;
    saved.password = "never-in-the-file";
    saved.saveFirewallPassword = 1;
    saved.firewallPassword = "nor-this-one";
    tree.InsertSite(saved, europe);
    // 4,095 bytes is the longest text the reader accepts; the damaged-data test shows reading stop
    // at 4,096 or more.
    FtpSiteRecord big = Site(std::string(4095, 'n'));
    big.namePattern = std::string(4095, 'p');
    big.host = "h\xC3\xA9te";
    tree.InsertSite(big, tree.Root());

    const std::vector<uint8_t> first = WriteSiteData(tree);
    const std::string text(first.begin(), first.end());
    EXPECT_EQ(text.find("never-in-the-file"), std::string::npos);
    EXPECT_EQ(text.find("nor-this-one"), std::string::npos);
    EXPECT_NE(text.find("me@example.org"), std::string::npos);  // an address, kept plain

    FtpSiteTree loaded = NewTree();
    SiteDataRead read = ReadSiteData(first, loaded);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.sites, 6u);
    // Writing the loaded tree again and comparing the bytes covers every field the file holds, and
    // the order of the items, without a check for each.
    EXPECT_EQ(WriteSiteData(loaded), first);
    SiteItemId c = loaded.FindItemByTreePath("Clients");
    ASSERT_NE(c, 0u);
    std::vector<std::string> captions;
    for (SiteItemId child : loaded.Children(c)) captions.push_back(loaded.Caption(child));
    // Folders come first, in the order they were inserted. The sites follow sorted by byte value,
    // so "Zeta" goes before "a/b site" because Z (0x5A) is less than a (0x61).
    EXPECT_EQ(captions, (std::vector<std::string>{"Europe", "Asia", "Alpha", "Zeta", "a/b site"}));
    FtpSite* s = loaded.Site(loaded.FindItemByPath(c, "a/b site", '\\'));
    ASSERT_TRUE(s);
    EXPECT_EQ(s->ftpFolder, "/pub/");
    // A tree path may start with the root's caption or leave it out, as the lookup of "Clients"
    // above does.
    FtpSite* kept = loaded.Site(loaded.FindItemByTreePath("FTP Neighborhood\\Clients\\Europe\\Saved"));
    ASSERT_TRUE(kept);
    // The flag outlives the password, so a loaded site still tells that its password is to be had
    // elsewhere.
    EXPECT_EQ(kept->savePassword, 1);
    EXPECT_EQ(kept->password, "");
}

// Inner data written field by field, as an older program wrote it.
struct InnerBuilder {
    ByteWriter w;
    // The signature takes 14 bytes, so the length lies at offset 14. It is written as 0 here and
    // filled in by Done.
    InnerBuilder() {
        w.Text("OrvidexFTP0200");
        w.U32LE(0);
    }
    // Text ends with a NUL and Raw adds none, so Raw can write closing NULs, single marks and
    // deliberately unfinished texts.
    InnerBuilder& Text(std::string_view s) {
        w.Text(s);
        w.U8(0);
        return *this;
    }
    InnerBuilder& Int(int32_t v) {
        w.I32LE(v);
        return *this;
    }
    InnerBuilder& Raw(std::string_view s) {
        w.Text(s);
        return *this;
    }
    // Fields are known by position only, so one too many or too few shifts all that follow. The
    // password goes in as given: callers pass it through Coded for the older form, or plain for
    // anonymous sites.
    InnerBuilder& SiteRecord(std::string_view name, std::string_view password, int32_t anonymous = 0,
                             std::string_view firewallPassword = {}) {
        // The single blank after the name marks a site record; without it the reader stops, as the
        // "Xhost" case below shows.
        Text(name).Raw(" ").Text("host.example").Text("user").Int(1).Text(password).Text("").Int(anonymous);
        Int(1).Int(21).Text("").Text("").Int(1).Text(firewallPassword).Int(21).Int(0);
        for (int k = 0; k < 6; ++k) Text("");
        return *this;
    }
    std::vector<uint8_t> Done() {
        // The length counts only what follows the 14 signature bytes and the 4 bytes of the length
        // itself. It is known only when all is written, so Done must come last.
        w.PatchU32LE(14, uint32_t(w.Size() - 18));
        return w.Take();
    }
};

// The terminating NUL is coded along with the password, so "s3cret" goes in as 7 bytes. The reader
// has to drop it again, since the tests expect the password without it.
std::string Coded(std::string_view password) {
    std::vector<uint8_t> bytes(password.begin(), password.end());
    bytes.push_back(0);
    return EncodeSecretBase64(bytes, 1700000000);
}

TEST(SiteData, OlderFilesPasswordsAreDecodedAndMarkedForTheKeyring) {
    // With its NUL this makes 68 coded bytes, and the password must come back whole.
    const std::string longPassword(67, 'k');
    InnerBuilder b;
    b.Text("ftp neighborhood");  // the root's caption in another case
    b.SiteRecord("Plain", Coded("s3cret"), 0, Coded("fw-pass"));
    b.SiteRecord("Long", Coded(longPassword));
    b.SiteRecord("Garbage", "not coded at all");
    b.SiteRecord("Anon", "guest@example.org", 1);
    b.Raw(std::string("\0\0", 2));
    FtpSiteTree tree = NewTree();
    SiteDataRead read = ReadSiteData(b.Done(), tree);
    EXPECT_TRUE(read.complete);
    EXPECT_EQ(read.sites, 4u);
    struct Row {
        const char* site;
        std::string password;
        bool legacy;
    } rows[] = {
        {"Plain", "s3cret", true},
        {"Long", longPassword, true},
        {"Garbage", "", false},  // a text that does not decode gives no password
        {"Anon", "guest@example.org", false},
    };
    for (const Row& row : rows) {
        FtpSite* s = tree.Site(tree.FindItemByPath(tree.Root(), row.site, '\\'));
        ASSERT_TRUE(s) << row.site;
        EXPECT_EQ(s->password, row.password) << row.site;
        EXPECT_EQ(s->legacyPassword, row.legacy) << row.site;
    }
    EXPECT_EQ(tree.Site(tree.FindItemByPath(tree.Root(), "Plain", '\\'))->firewallPassword, "fw-pass");
    // Plain counts twice, for its password and its firewall password, and Long once. The
    // undecodable text and the anonymous address add nothing.
    EXPECT_EQ(read.legacyPasswords, 3u);
}

TEST(SiteData, DamagedInnerDataKeepsWhatWasRead) {
    InnerBuilder good;
    // Two folder blocks, each closed by two NULs, with 2 + 1 = 3 sites, which is the upper bound
    // for every cut below.
    good.Text("FTP Neighborhood").SiteRecord("One", "").SiteRecord("Two", "").Raw(std::string("\0\0", 2));
    good.Text("FTP Neighborhood/Sub").SiteRecord("Three", "").Raw(std::string("\0\0", 2));
    const std::vector<uint8_t> full = good.Done();

    // Cut at every byte: never more than the whole, never a crash or a read past the end.
    for (size_t cut = 0; cut <= full.size(); ++cut) {
        FtpSiteTree tree = NewTree();
        // The length field still states the full size, so each cut after it also tests a length
        // that promises more than there is.
        SiteDataRead read = ReadSiteData(std::span(full.data(), cut), tree);
        EXPECT_LE(read.sites, 3u);
        EXPECT_TRUE(orv::ftp::fuzz::RunSiteFileReader(full.data(), cut)) << "what was read saves and loads unchanged";
        if (cut < full.size()) {
            EXPECT_FALSE(read.complete) << cut;
        }
    }

    struct Case {
        const char* name;
        std::vector<uint8_t> data;
        size_t sites;
    };
    auto lying = full;
    // Little-endian 0x7FFFFFFF, the largest positive 32-bit value. All three sites are still read,
    // because the end of the data bounds the reading and not the stated length.
    lying[14] = 0xFF, lying[15] = 0xFF, lying[16] = 0xFF, lying[17] = 0x7F;
    auto shortLength = full;
    // 19 bytes cover the caption with its NUL (17) and the first two letters of "One", so no site
    // is complete.
    shortLength[14] = 19, shortLength[15] = shortLength[16] = shortLength[17] = 0;
    InnerBuilder longText;
    // The 5,000 letters stand where the next site's name would, so the reader gives up there and
    // keeps the one site before it.
    longText.Text("FTP Neighborhood").SiteRecord("Kept", "").Text(std::string(5000, 'x'));
    InnerBuilder noBlank;
    noBlank.Text("FTP Neighborhood").SiteRecord("Kept", "").Text("Bad").Raw("Xhost");
    InnerBuilder noNul;
    noNul.Text("FTP Neighborhood").Raw("Unterminated");
    InnerBuilder oddPaths;
    // The first component stands for the root whatever it is called, and the empty one between the
    // slashes is skipped, so the site ends up below a and b.
    oddPaths.Text("X/a//b").SiteRecord("Deep", "").Raw(std::string("\0\0", 2));
    oddPaths.Text("X/..").SiteRecord("Dots", "").Raw(std::string("\0\0", 2));
    Case cases[] = {
        {"a length beyond the data", lying, 3},
        {"a length that ends after the root", shortLength, 0},
        {"a text of 4,096 bytes or more", longText.Done(), 1},
        {"a record without its 0x20", noBlank.Done(), 1},
        {"no NUL before the end", noNul.Done(), 0},
        {"empty", {}, 0},
        {"empty folder components and dots", oddPaths.Done(), 2},
    };
    for (Case& c : cases) {
        FtpSiteTree tree = NewTree();
        EXPECT_EQ(ReadSiteData(c.data, tree).sites, c.sites) << c.name;
    }
    FtpSiteTree tree = NewTree();
    // Index 6 is the odd paths row, so a case inserted before it in the table changes which data
    // is read here.
    ReadSiteData(cases[6].data, tree);
    EXPECT_NE(tree.FindItemByTreePath("FTP Neighborhood\\a\\b\\Deep"), 0u);
}

// ---- the site file ----

class SiteFile : public ::testing::Test {
protected:
    void SetUp() override {
        // Skipping in SetUp keeps the test bodies from running, so none of them needs its own
        // check for the tools.
        if (!test::HaveTool("/usr/bin/zip") || !test::HaveTool("/usr/bin/unzip") || !test::HaveTool("/usr/bin/zipinfo"))
            ORV_SKIP_MISSING() << "Info-ZIP zip/unzip missing";
    }
    test::ScratchDir dir;
};

TEST_F(SiteFile, OursIsOneEncryptedMemberThatInfoZipReads) {
    FtpSiteTree tree = NewTree();
    FtpSiteRecord s = Site("Mine");
    s.savePassword = 1;
    s.password = "kept-in-keyring";
    tree.InsertSite(s, tree.Root());
    const auto inner = WriteSiteData(tree);
    const auto path = dir / "Orvixsite.kst";
    ASSERT_TRUE(SaveSiteFile(path, inner).ok);

    struct stat st {};
    ASSERT_EQ(::stat(path.c_str(), &st), 0);
    // The mask leaves out the file type bits; what remains must let only the owner read and write.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    int rc = -1;
    // With -p unzip writes just the member's bytes to its output, so they can be compared one by
    // one with the inner data.
    const std::string member = Capture({"/usr/bin/unzip", "-P", kDefaultSiteFileZipPassword, "-p", path.string()}, &rc);
    EXPECT_EQ(rc, 0);
    EXPECT_EQ(member.rfind("OrvidexFTP0200", 0), 0u);
    EXPECT_EQ(member, std::string(inner.begin(), inner.end()));
    EXPECT_EQ(member.find("kept-in-keyring"), std::string::npos);
    const std::string info = Capture({"/usr/bin/zipinfo", "-v", path.string()});
    // The run of blanks is zipinfo's own column layout and has to match exactly.
    EXPECT_NE(info.find("file security status:                           encrypted"), std::string::npos) << info;
    // With -1 zipinfo prints one name per line, so the line ends count the members.
    const std::string listing = Capture({"/usr/bin/zipinfo", "-1", path.string()});
    EXPECT_EQ(std::count(listing.begin(), listing.end(), '\n'), 1) << listing;

    FtpSiteTree loaded = NewTree();
    EXPECT_EQ(LoadSiteFile(path, loaded).status, SiteFileStatus::Loaded);
    EXPECT_EQ(WriteSiteData(loaded), inner);
}

TEST_F(SiteFile, ReadsInfoZipArchivesAndRefusesOthersLeavingTheTreeAlone) {
    InnerBuilder b;
    b.Text("FTP Neighborhood").SiteRecord("Made by zip", "").Raw(std::string("\0\0", 2));
    const auto inner = b.Done();
    test::WriteFile(dir / "inner.dat", std::string(inner.begin(), inner.end()));
    test::WriteFile(dir / "other.dat", "second member");
    // -j drops the directories from the member names. The lambda returns a value, so it uses
    // EXPECT_EQ: a fatal ASSERT works only in functions returning void.
    auto zip = [&](const char* name, const std::string& password, std::vector<std::string> members) {
        std::vector<std::string> argv{"/usr/bin/zip", "-q", "-j", "-P", password, (dir / name).string()};
        for (auto& m : members) argv.push_back((dir / m).string());
        EXPECT_EQ(RunProcess(argv), 0);
        return dir / name;
    };
    FtpSiteTree tree = NewTree();
    EXPECT_EQ(LoadSiteFile(zip("good.kst", kDefaultSiteFileZipPassword, {"inner.dat"}), tree).status,
              SiteFileStatus::Loaded);
    EXPECT_NE(tree.FindItemByTreePath("Made by zip"), 0u);

    // A plain open of a FIFO for reading waits for a writer, and there is none here, so a loader
    // that opened it that way would hang.
    ASSERT_EQ(::mkfifo((dir / "fifo").c_str(), 0600), 0);
    test::WriteFile(dir / "empty.kst", "");
    // Starts with the signature of a ZIP entry, so looking at the first bytes alone is not enough
    // to refuse it.
    test::WriteFile(dir / "junk.kst", "PK\x03\x04 not really");
    struct Case {
        const char* name;
        std::filesystem::path path;
        SiteFileStatus status;
    } cases[] = {
        {"another password", zip("other.kst", "wrong", {"inner.dat"}), SiteFileStatus::Unreadable},
        {"two members", zip("two.kst", kDefaultSiteFileZipPassword, {"inner.dat", "other.dat"}),
         SiteFileStatus::Unreadable},
        {"missing", dir / "none.kst", SiteFileStatus::Missing},
        {"empty", dir / "empty.kst", SiteFileStatus::Empty},
        {"a FIFO", dir / "fifo", SiteFileStatus::NotRegular},
        {"not a ZIP archive", dir / "junk.kst", SiteFileStatus::Unreadable},
    };
    for (const Case& c : cases) {
        FtpSiteTree other = NewTree();
        EXPECT_EQ(LoadSiteFile(c.path, other).status, c.status) << c.name;
        // Only the root may be there: a refused file must leave nothing behind in the tree.
        EXPECT_EQ(other.Count(), 1u) << c.name;
    }
}

TEST_F(SiteFile, AFailedSaveKeepsTheOldFile) {
    const auto path = dir / "Orvixsite.kst";
    FtpSiteTree tree = NewTree();
    tree.InsertSite(Site("Old"), tree.Root());
    ASSERT_TRUE(SaveSiteFile(path, WriteSiteData(tree)).ok);
    const std::string before = test::ReadFile(path);

    // A full disk, as the file-size limit makes it: every write past 8 KiB fails.
    std::mt19937 rng(7);
    for (int k = 0; k < 20; ++k) {
        FtpSiteRecord s = Site("Big " + std::to_string(k));
        // Random letters, because repeated ones would compress to less than the limit. 20 * 4,000
        // letters at about 4.7 bits each still need some 47,000 bytes, far above 8,192.
        for (int j = 0; j < 4000; ++j) s.namePattern += char('a' + rng() % 26);
        tree.InsertSite(s, tree.Root());
    }
    const auto inner = WriteSiteData(tree);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    // Passing the file-size limit raises SIGXFSZ, which ends the process by default. When it is
    // ignored, the write fails with an error that the saver can report.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit small = old;
    // Only the soft limit is lowered; the hard one stays, so the process may raise the soft limit
    // again afterwards.
    small.rlim_cur = 8192;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    // The limit holds for the whole process, so nothing but the save runs under it, and the checks
    // wait until it is lifted.
    SiteFileSave save = SaveSiteFile(path, inner);
    ::setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);
    EXPECT_FALSE(save.ok);
    EXPECT_FALSE(save.error.empty());
    EXPECT_EQ(test::ReadFile(path), before);
    std::vector<std::string> left;
    // The directory must hold the old file alone, so a failed save has to clear away whatever it
    // had begun to write.
    for (auto& e : std::filesystem::directory_iterator(dir.Path())) left.push_back(e.path().filename());
    EXPECT_EQ(left, std::vector<std::string>{"Orvixsite.kst"});
}

}  // namespace

namespace {

TEST(SiteData, FuzzCorpusReadsAndRoundTrips) {
    // The macro names another path; the corpus for site files is a directory beside it.
    const auto corpus = std::filesystem::path(ORV_FTP_FUZZ_CORPUS).parent_path() / "sitefile-corpus";
    size_t files = 0;
    for (const auto& entry : std::filesystem::directory_iterator(corpus)) {
        const std::string bytes = orv::test::ReadFile(entry.path());
        EXPECT_TRUE(orv::ftp::fuzz::RunSiteFileReader(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()))
            << entry.path();
        ++files;
    }
    // Without this an empty corpus directory would pass with nothing tested.
    EXPECT_GT(files, 0u);
}

}  // namespace
