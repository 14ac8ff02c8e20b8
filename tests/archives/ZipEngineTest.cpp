// The ZIP engine against archives made by Info-ZIP zip, 7z and Python's zipfile, and archives
// it writes checked by unzip -t and 7z t.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <ctime>
#include <sstream>

#include "archives/ZipEngine.h"
#include "common/Notifier.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Lists an archive in two steps with one record: a count call, then a next-entry call for each
// entry counted. The code of the count call goes to `result`, and when it fails the list is empty.
std::vector<ZIPINFO> ListAll(const fs::path& zip, int* result = nullptr) {
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.function = kUnzipCount;
    r.zipFile = zip.string();
    int rc = dunzipS(r);
    if (result) *result = rc;
    std::vector<ZIPINFO> out;
    if (rc != kUnzipOk) return out;
    ZIPINFO z;
    r.zipInfo = &z;
    r.function = kUnzipNextEntry;
    // The count is copied before the loop, so the bound holds whatever the later calls leave in
    // returnCount.
    for (uint32_t i = 0, n = r.returnCount; i < n; ++i) {
        EXPECT_EQ(dunzipS(r), kUnzipOk);
        out.push_back(z);
    }
    return out;
}

// Extracts everything with folders, overwriting without a question, and returns the engine's code.
// `detail`, when given, is filled on success as well as on failure.
int ExtractAllZip(const fs::path& zip, const fs::path& dest, const std::string& password = {},
                  std::string* detail = nullptr) {
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.function = kUnzipExtract;
    r.zipFile = zip.string();
    r.fileSpec = "*.*";
    r.destination = dest.string();
    // The record starts with folder names turned off, so they must be switched on to get the tree
    // back.
    r.noDirectoryNames = 0;
    r.overwrite = 1;
    r.noPrompt = 1;
    // An empty password leaves decryption off, which is how a test asks for an encrypted archive
    // without giving a password.
    if (!password.empty()) {
        r.decrypt = 1;
        r.decryptCode = password;
    }
    int rc = dunzipS(r);
    if (detail) *detail = r.errorDetail;
    return rc;
}

// A tree of stored and compressible files in folders.
void MakeSource(const fs::path& root) {
    // Packing Docs gives four entries, the folders Docs/ and Docs/Sub/ and a file in each. The
    // empty file beside it is there because zip stores such a file even at its highest level.
    fs::create_directories(root / "Docs" / "Sub");
    WriteFile(root / "Docs" / "ReadMe.TXT", SampleBytes(5000, 1));
    WriteFile(root / "Docs" / "Sub" / "data.bin", SampleBytes(100000, 2));
    WriteFile(root / "a-rather-long-file-name.text", SampleBytes(300, 3));
    WriteFile(root / "empty.txt", "");
}

const char* kPython = "/usr/bin/python3";

}  // namespace

// Setting up a record that was already used must give the same result as a new one. The password
// and the session in particular must be gone, or one archive's state would reach the next.
TEST(ZipEngine, RecordsStartFromTheirDefaults) {
    UnzipCommandRecord u;
    u.function = 8;
    u.zipFile = "x";
    u.decryptCode = "secret";
    InitUnzipCommand(u);
    UnzipCommandRecord once;
    InitUnzipCommand(once);
    EXPECT_EQ(u.recordSize, 202u);
    EXPECT_EQ(u.function, 9u);
    EXPECT_EQ(u.index, -1);
    EXPECT_EQ(u.noDirectoryNames, 1u);
    EXPECT_EQ(u.field52, 1u);
    EXPECT_EQ(u.field56, 1u);
    EXPECT_EQ(u.options, 1);
    EXPECT_TRUE(u.zipFile.empty() && u.decryptCode.empty() && !u.session);
    EXPECT_EQ(u.function, once.function);

    ZipCommandRecord z;
    z.encryptCode = "x";
    z.function = 4;
    InitZipCommand(z);
    EXPECT_EQ(z.recordSize, 252u);
    EXPECT_EQ(z.function, 6u);
    EXPECT_EQ(z.level, 9u);
    EXPECT_TRUE(z.encryptCode.empty());
    EXPECT_EQ(z.encrypt, 0u);

    std::string reply = "untouched";
    // A prompt that isn't for a password returns 1 and leaves the reply alone.
    EXPECT_EQ(AnswerUnzipPrompt("the preamble of the archive", "kept", reply), 1);
    EXPECT_EQ(reply, "untouched");
    // A password prompt returns -1 and fills the reply. The last argument limits its length, so
    // "kept code" is cut to its first four characters.
    EXPECT_EQ(AnswerUnzipPrompt("password", "kept code", reply, 4), -1);
    EXPECT_EQ(reply, "kept");
    EXPECT_EQ(AnswerUnzipPrompt("password", DefaultUnzipPromptAnswer(), reply), -1);
    EXPECT_EQ(reply, DefaultUnzipPromptAnswer());
    EXPECT_FALSE(reply.empty());
}

// zipinfo's list is the reference for names and order, and the source tree the reference for
// sizes, contents and times.
TEST(ZipEngine, ListsAndExtractsInfoZipArchives) {
    ORV_NEED_TOOL("/usr/bin/zip");
    // -0 stores the data as it is and -9 compresses it, so both ways of reading an entry are run.
    for (const char* level : {"-0", "-9"}) {
        SCOPED_TRACE(level);
        ScratchDir dir;
        MakeSource(dir / "src");
        RunTool({"/usr/bin/zip", "-q", "-r", level, (dir / "t.zip").string(), "Docs", "a-rather-long-file-name.text",
                 "empty.txt"},
                dir / "src");
        EXPECT_TRUE(orv::IsZipArchive(dir / "t.zip"));
        std::vector<ZIPINFO> entries = ListAll(dir / "t.zip");
        std::istringstream names(Capture({"/usr/bin/zipinfo", "-1", (dir / "t.zip").string()}));
        size_t i = 0;
        for (std::string line; std::getline(names, line); ++i) {
            // Stops before the index passes the end of a list that came out too short. A list that
            // is too long is caught by the comparison of i after the loop.
            ASSERT_LT(i, entries.size());
            EXPECT_EQ(entries[i].name, line);
            EXPECT_EQ(entries[i].index, i);
            fs::path src = dir / "src" / line;
            if (fs::is_regular_file(src)) {
                EXPECT_EQ(entries[i].unpackedSize, fs::file_size(src)) << line;
                // Method 0 is stored and 8 is deflate. The condition groups as (level is -0 or the
                // file is empty) ? 0 : 8, so empty.txt is expected to be stored even with -9.
                EXPECT_EQ(entries[i].method, std::string(level) == "-0" || fs::file_size(src) == 0 ? 0 : 8) << line;
            } else {
                EXPECT_TRUE(entries[i].attributes & kAttrFolder) << line;
            }
        }
        EXPECT_EQ(i, entries.size());
        ASSERT_EQ(ExtractAllZip(dir / "t.zip", dir / "out"), kUnzipOk);
        for (const char* f : {"Docs/ReadMe.TXT", "Docs/Sub/data.bin", "a-rather-long-file-name.text", "empty.txt"}) {
            EXPECT_EQ(ReadFile(dir / "out" / f), ReadFile(dir / "src" / f)) << f;
            EXPECT_EQ(MtimeOf(dir / "out" / f), MtimeOf(dir / "src" / f)) << f;
        }
    }
}

// Entry times read as zipinfo shows them, in and out of daylight saving time, from the
// extended timestamp (UTC) and from the DOS fields alone (local time).
TEST(ZipEngine, EntryTimesMatchZipinfoInAndOutOfSummerTime) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/zipinfo");
    // Locals are destroyed in reverse order, so this one, declared before the TZ variable, runs
    // after that is restored. tzset then reads the old value again and later tests get their own
    // time zone.
    struct TimeZoneBack {
        ~TimeZoneBack() { ::tzset(); }  // after the variable below is restored
    } back;
    // One hour ahead of UTC in winter and two in summer, changing on the last Sundays of March and
    // October. The rule is spelled out, so the test needs no time zone files.
    orv::test::ScopedEnv tz("TZ", std::string("CET-1CEST,M3.5.0,M10.5.0/3"));
    ::tzset();
    ScratchDir dir;
    fs::create_directories(dir / "src");
    struct File {
        const char* name;
        int month;
    } files[] = {{"winter.txt", 1}, {"summer.txt", 7}};
    for (const File& f : files) {
        WriteFile(dir / "src" / f.name, f.name);
        struct tm tm {};
        tm.tm_year = 120;
        tm.tm_mon = f.month - 1;
        tm.tm_mday = 15;
        tm.tm_hour = 10;
        tm.tm_min = 30;
        // A value of -1 lets mktime work out whether summer time applies. With 0, the July time
        // would be taken as winter time and come out an hour off.
        tm.tm_isdst = -1;
        const struct timespec times[2] = {{std::mktime(&tm), 0}, {std::mktime(&tm), 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, (dir / "src" / f.name).c_str(), times, 0), 0);
    }
    // Without an option zip adds the extended timestamp, and -X leaves such extra fields out, so
    // the time must come from the DOS fields.
    for (const char* extra : {"", "-X"}) {
        const fs::path zip = dir / (std::string("t") + extra + ".zip");
        std::vector<std::string> argv = {"/usr/bin/zip", "-q"};
        // An empty string must not get into the list, as zip would take it for an argument.
        if (*extra) argv.push_back(extra);
        argv.insert(argv.end(), {zip.string(), "winter.txt", "summer.txt"});
        RunTool(argv, dir / "src");
        std::vector<ZIPINFO> entries = ListAll(zip);
        ASSERT_EQ(entries.size(), 2u) << extra;
        std::istringstream lines(Capture({"/usr/bin/zipinfo", "-T", zip.string(), "winter.txt", "summer.txt"}));
        size_t matched = 0;
        for (std::string line; std::getline(lines, line);) {
            std::istringstream words(line);
            std::vector<std::string> w;
            for (std::string word; words >> word;) w.push_back(word);
            // Keeps the lines of entries and passes over headings and totals: the word before the
            // name must have 15 characters with a dot at position 8. The size test comes first
            // because the others index from the end.
            if (w.size() < 2 || w[w.size() - 2].size() != 15 || w[w.size() - 2][8] != '.') continue;
            const std::string& t = w[w.size() - 2];  // yyyymmdd.hhmmss
            // "20200115.103000" splits into 2020, 01, 15, 10 and 30. The seconds are left out, as
            // the entry's text has none.
            const std::string expected = FormatEntryDateShortYear(std::stoi(t.substr(0, 4)), std::stoi(t.substr(4, 2)),
                                                                  std::stoi(t.substr(6, 2)), std::stoi(t.substr(9, 2)),
                                                                  std::stoi(t.substr(11, 2)));
            for (const ZIPINFO& e : entries)
                if (e.name == w.back()) {
                    EXPECT_EQ(e.dateText, expected) << extra << " " << e.name;
                    ++matched;
                }
        }
        // Without this count, a change in zipinfo's layout would make the loop skip every line and
        // the test pass unchecked.
        EXPECT_EQ(matched, 2u) << extra;
        // The year is shown as years since 1900, so 2020 reads 120, and a month of one digit has a
        // blank in front. This holds the text to fixed values, apart from the formatter used
        // above.
        for (const ZIPINFO& e : entries)
            EXPECT_EQ(e.dateText, e.name == "winter.txt" ? " 1/15/120 10:30" : " 7/15/120 10:30") << extra;
    }
}

// One record goes through several functions in turn. Fields that aren't set again keep their
// values, which the later steps build on.
TEST(ZipEngine, CommentsAndFunctionsByIndexAndMemory) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    MakeSource(dir / "src");
    RunTool({"/usr/bin/zip", "-q", "-r", (dir / "t.zip").string(), "Docs"}, dir / "src");
    std::string comment(6000, 'c');
    // A different first character marks the start, so a copy taken from the middle or the end of
    // the comment doesn't pass as the first 5000.
    comment[0] = 'S';
    WriteFile(dir / "comment.txt", comment);
    RunTool(
        {kPython, "-c",
         "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'a')\nz.comment=open(sys.argv[2],'rb').read()\nz.close()",
         (dir / "t.zip").string(), (dir / "comment.txt").string()},
        dir.Path());
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.zipFile = (dir / "t.zip").string();
    r.function = kUnzipCommentLength;
    ASSERT_EQ(dunzipS(r), kUnzipOk);
    EXPECT_EQ(r.returnCount, 6000u);
    std::string got;
    r.comment = &got;
    // For this function returnCount is an input, the most characters to copy. The 6000-character
    // comment comes back cut to 5000.
    r.returnCount = 5000;
    r.function = kUnzipCopyComment;
    ASSERT_EQ(dunzipS(r), kUnzipOk);
    EXPECT_EQ(got, comment.substr(0, 5000));

    // Function 7 gives one entry's record, function 9 its bytes.
    std::vector<ZIPINFO> all = ListAll(dir / "t.zip");
    size_t which = 0;
    while (which < all.size() && all[which].name != "Docs/Sub/data.bin") ++which;
    // The search ends at the size when the name is absent, so this stops the test before a wrong
    // index is used.
    ASSERT_LT(which, all.size());
    ZIPINFO info;
    r.function = kUnzipEntryInfo;
    r.index = int32_t(which);
    r.zipInfo = &info;
    ASSERT_EQ(dunzipS(r), kUnzipOk);
    EXPECT_EQ(info.unpackedSize, 100000u);
    std::vector<uint8_t> bytes;
    // The index set for the entry's record is still in place and picks the entry here and in the
    // extraction below.
    r.function = kUnzipToMemory;
    r.memoryOut = &bytes;
    ASSERT_EQ(dunzipS(r), kUnzipOk);
    EXPECT_EQ(std::string(bytes.begin(), bytes.end()), ReadFile(dir / "src" / "Docs" / "Sub" / "data.bin"));

    // Extraction of one index without its folders.
    r.function = kUnzipExtract;
    r.destination = (dir / "flat").string();
    r.noDirectoryNames = 1;
    r.noPrompt = 1;
    ASSERT_EQ(dunzipS(r), kUnzipOk);
    EXPECT_TRUE(fs::exists(dir / "flat" / "data.bin"));
    // The function is still extraction, so this tests the index. An unknown function number, set
    // next, gives a different error.
    r.index = 9999;
    EXPECT_EQ(dunzipS(r), kUnzipIndexOutOfBounds);
    r.function = 3;
    EXPECT_EQ(dunzipS(r), kUnzipSyntaxError);
}

// The same file is encrypted in the traditional way by zip and with AES by 7z. Each archive is
// tried without a password, with a wrong one and with the right one.
TEST(ZipEngine, PasswordsTraditionalAndAes) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/7z");
    ScratchDir dir;
    MakeSource(dir / "src");
    RunTool({"/usr/bin/zip", "-q", "-P", "s3cret", (dir / "trad.zip").string(), "Docs/ReadMe.TXT"}, dir / "src");
    RunTool({"/usr/bin/7z", "a", "-bd", "-bso0", "-tzip", "-mem=AES256", "-ps3cret", (dir / "aes.zip").string(),
             "Docs/ReadMe.TXT"},
            dir / "src");
    for (const char* name : {"trad.zip", "aes.zip"}) {
        SCOPED_TRACE(name);
        std::vector<ZIPINFO> entries = ListAll(dir / name);
        ASSERT_EQ(entries.size(), 1u);
        EXPECT_TRUE(entries[0].attributes & kAttrEncrypted);
        EXPECT_EQ(ExtractAllZip(dir / name, dir / "none"), kUnzipBadPassword);
        int wrong = ExtractAllZip(dir / name, dir / "wrong", "guess");
        // A traditional header check passes one wrong password in 256; the entry then fails as
        // damaged compressed data or by its CRC.
        EXPECT_TRUE(wrong == kUnzipBadPassword || wrong == kUnzipBadCrc || wrong == kUnzipStructureInvalid) << wrong;
        // Whichever way the wrong password is noticed, no output may stay behind, not even when
        // the data was partly decoded first.
        EXPECT_FALSE(fs::exists(dir / "wrong" / "Docs" / "ReadMe.TXT"));
        ASSERT_EQ(ExtractAllZip(dir / name, dir / "right", "s3cret"), kUnzipOk);
        EXPECT_EQ(ReadFile(dir / "right" / "Docs" / "ReadMe.TXT"), ReadFile(dir / "src" / "Docs" / "ReadMe.TXT"));
        // Without this the second archive's check could pass on the file that the first one left.
        fs::remove_all(dir / "right");
    }
}

TEST(ZipEngine, Zip64Archives) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    MakeSource(dir / "src");
    // -fz makes zip write the 64-bit records even for small files, so no file of over 4 GB is
    // needed to reach them.
    RunTool({"/usr/bin/zip", "-q", "-fz", "-r", (dir / "z64.zip").string(), "Docs"}, dir / "src");
    std::vector<ZIPINFO> entries = ListAll(dir / "z64.zip");
    // Docs/, Docs/ReadMe.TXT, Docs/Sub/ and Docs/Sub/data.bin.
    ASSERT_EQ(entries.size(), 4u);
    ASSERT_EQ(ExtractAllZip(dir / "z64.zip", dir / "out"), kUnzipOk);
    EXPECT_EQ(ReadFile(dir / "out" / "Docs" / "Sub" / "data.bin"), ReadFile(dir / "src" / "Docs" / "Sub" / "data.bin"));
}

TEST(ZipEngine, HostileNamesAndLinksAreRefused) {
    ORV_NEED_TOOL(kPython);
    ScratchDir dir;
    // System 3 is Unix, which puts the file mode in the upper 16 bits of the attributes, so
    // S_IFLNK makes the entry a symlink with its content as the target. If the link were created,
    // the next entry would be written through it into the outside folder. good.txt comes last to
    // show that extraction goes on after the refusals.
    const char* script =
        "import sys,zipfile,stat\n"
        "z=zipfile.ZipFile(sys.argv[1],'w')\n"
        "for n in ['../escape.txt','/etc/escape.txt','C:\\\\escape.txt','..\\\\escape2.txt']:\n"
        "  z.writestr(n,'bad')\n"
        "i=zipfile.ZipInfo('link')\n"
        "i.create_system=3\n"
        "i.external_attr=(stat.S_IFLNK|0o777)<<16\n"
        "z.writestr(i,sys.argv[2])\n"
        "z.writestr('link/through.txt','bad')\n"
        "z.writestr('good.txt','good')\n"
        "z.close()\n";
    fs::create_directories(dir / "outside");
    RunTool({kPython, "-c", script, (dir / "evil.zip").string(), (dir / "outside").string()}, dir.Path());
    // The destination is one level down, so "../escape.txt" would land in out, where the checks
    // below look for it.
    fs::create_directories(dir / "out" / "deep");
    std::string detail;
    // A refused entry makes the whole call return an error, although the others are still written.
    EXPECT_EQ(ExtractAllZip(dir / "evil.zip", dir / "out" / "deep", {}, &detail), kUnzipCreateOutputError);
    EXPECT_FALSE(detail.empty());
    EXPECT_EQ(ReadFile(dir / "out" / "deep" / "good.txt"), "good");
    EXPECT_FALSE(fs::exists(dir / "out" / "escape.txt"));
    EXPECT_FALSE(fs::exists(dir / "out" / "escape2.txt"));
    EXPECT_FALSE(fs::is_symlink(dir / "out" / "deep" / "link"));
    EXPECT_TRUE(fs::is_empty(dir / "outside"));
}

TEST(ZipEngine, DamagedArchivesAndBombsFailCleanly) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    MakeSource(dir / "src");
    RunTool({"/usr/bin/zip", "-q", "-r", (dir / "t.zip").string(), "Docs"}, dir / "src");
    std::string bytes = ReadFile(dir / "t.zip");
    struct Case {
        const char* what;
        std::string data;
    };
    std::string corrupt = bytes;
    // The first match is the name in the entry's local header, since the central directory with
    // its second copy stands at the end of the file.
    size_t dataAt = bytes.find("Docs/Sub/data.bin");
    ASSERT_NE(dataAt, std::string::npos);
    corrupt[dataAt + 2000] ^= 0xFF;  // inside that entry's compressed data
    // Cutting 30 bytes removes the 22-byte end record and 8 bytes of the central directory. The
    // 70000 bytes of garbage put the end record farther back than the longest archive comment,
    // 65535 bytes, would allow.
    const Case cases[] = {
        {"central directory cut", bytes.substr(0, bytes.size() - 30)},
        {"half the file", bytes.substr(0, bytes.size() / 2)},
        {"garbage after the end record", bytes + std::string(70000, 'x')},
        {"not a zip", "plain text, not an archive"},
        {"corrupted data", corrupt},
    };
    for (const Case& c : cases) {
        WriteFile(dir / "bad.zip", c.data);
        int listed = 0;
        std::vector<ZIPINFO> entries = ListAll(dir / "bad.zip", &listed);
        // A damaged archive may still list. Then extraction just has to return, and must fail for
        // the corrupted data. If it doesn't list, the quick check must also say it is no archive.
        if (listed == kUnzipOk) {
            fs::remove_all(dir / "out");
            int rc = ExtractAllZip(dir / "bad.zip", dir / "out");
            if (std::string(c.what) == "corrupted data") EXPECT_NE(rc, kUnzipOk) << c.what;
        } else {
            EXPECT_FALSE(orv::IsZipArchive(dir / "bad.zip")) << c.what;
        }
    }

    // A bomb: 50 MB of zeros, stopped by the limits.
    WriteFile(dir / "zeros", std::string(50 << 20, '\0'));
    RunTool({"/usr/bin/zip", "-q", "-9", (dir / "bomb.zip").string(), "zeros"}, dir.Path());
    UnzipCommandRecord r;
    InitUnzipCommand(r);
    r.function = kUnzipExtract;
    r.zipFile = (dir / "bomb.zip").string();
    r.destination = (dir / "bombout").string();
    r.overwrite = 1;
    // The limit is 1048576 bytes against 52428800 of content. Passing it is reported with the
    // disk-full code, so the detail text tells the two apart, and the partly written file must be
    // gone.
    r.limits.maxEntryBytes = 1 << 20;
    EXPECT_EQ(dunzipS(r), kUnzipDiskFull);
    EXPECT_EQ(r.errorDetail, LimitExceededText());
    EXPECT_FALSE(fs::exists(dir / "bombout" / "zeros"));
}

TEST(ZipEngine, OverwriteModes) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    WriteFile(dir / "f.txt", "archived");
    RunTool({"/usr/bin/zip", "-q", (dir / "t.zip").string(), "f.txt"}, dir.Path());

    // Answers at once, inside AskAsync, so the reply is there before the call returns and no event
    // loop is needed. The counter shows whether a question was asked at all.
    struct Answer : orv::Notifier {
        orv::NoticeAnswer answer;
        int asked = 0;
        void Show(orv::NoticeKind, const std::string&, const std::string&) override {}
        void AskAsync(orv::Question, orv::AnswerCallback reply) override {
            ++asked;
            reply({answer, {}});
        }
    };
    struct Case {
        uint32_t overwrite, noPrompt;
        orv::NoticeAnswer answer;
        const char* expected;
        int asked;
        bool readOnly = false;
    };
    // Columns are overwrite, noPrompt, the answer given, the content expected and the number of
    // questions. Where no question is due, the answer is the opposite of the expected outcome, so
    // using it would show.
    const Case cases[] = {
        {1, 1, orv::NoticeAnswer::No, "archived", 0},   // overwrite all
        {0, 1, orv::NoticeAnswer::Yes, "existing", 0},  // never overwrite
        {0, 0, orv::NoticeAnswer::Yes, "archived", 1},  // ask: yes
        {0, 0, orv::NoticeAnswer::No, "existing", 1},   // ask: no
        // A read-only file is never replaced without the question.
        {1, 1, orv::NoticeAnswer::Yes, "existing", 0, true},
        {1, 0, orv::NoticeAnswer::Yes, "archived", 1, true},
        {1, 0, orv::NoticeAnswer::No, "existing", 1, true},
    };
    for (const Case& c : cases) {
        fs::remove_all(dir / "out");
        fs::create_directories(dir / "out");
        WriteFile(dir / "out" / "f.txt", "existing");
        if (c.readOnly) fs::permissions(dir / "out" / "f.txt", fs::perms::owner_read);
        Answer notifier;
        notifier.answer = c.answer;
        // The notifier is a local of this loop pass. It is taken out again after the call, before
        // it is destroyed, so that no dangling pointer stays registered.
        orv::SetNotifier(&notifier);
        UnzipCommandRecord r;
        InitUnzipCommand(r);
        r.function = kUnzipExtract;
        r.zipFile = (dir / "t.zip").string();
        r.destination = (dir / "out").string();
        r.overwrite = c.overwrite;
        r.noPrompt = c.noPrompt;
        // Keeping the existing file is a normal outcome, so the code is the same whether the file
        // was replaced or not.
        EXPECT_EQ(dunzipS(r), kUnzipOk);
        orv::SetNotifier(nullptr);
        EXPECT_EQ(ReadFile(dir / "out" / "f.txt"), c.expected);
        EXPECT_EQ(notifier.asked, c.asked);
    }
}

// Archives the engine writes are read by unzip, 7z and zipinfo rather than by the engine itself,
// so the same mistake in its writer and reader can't cancel out.
TEST(ZipEngine, WritesArchivesThatOtherToolsAccept) {
    ORV_NEED_TOOL("/usr/bin/unzip");
    ORV_NEED_TOOL("/usr/bin/7z");
    ScratchDir dir;
    MakeSource(dir / "src");
    ZipCommandRecord z;
    InitZipCommand(z);
    z.function = kZipAdd;
    z.zipFile = (dir / "new.zip").string();
    // The items are one string, parted by blanks. The quotes hold a path with blanks together; the
    // single path in the next part goes without them.
    z.itemList = "\"" + (dir / "src" / "Docs").string() + "\" \"" + (dir / "src" / "empty.txt").string() + "\"";
    z.recurse = 1;
    z.options = 1;  // paths relative to the packed folder
    ASSERT_EQ(dzipS(z), kZipOk) << z.errorDetail;
    int code = -1;
    Capture({"/usr/bin/unzip", "-tq", (dir / "new.zip").string()}, &code);
    EXPECT_EQ(code, 0);
    Capture({"/usr/bin/7z", "t", (dir / "new.zip").string()}, &code);
    EXPECT_EQ(code, 0);
    std::string names = Capture({"/usr/bin/zipinfo", "-1", (dir / "new.zip").string()});
    EXPECT_NE(names.find("Docs/Sub/data.bin"), std::string::npos) << names;
    EXPECT_NE(names.find("empty.txt"), std::string::npos) << names;

    // Encrypted and stored, read back by unzip with the password.
    ZipCommandRecord e;
    InitZipCommand(e);
    e.function = kZipAdd;
    e.zipFile = (dir / "enc.zip").string();
    e.itemList = (dir / "src" / "a-rather-long-file-name.text").string();
    e.noDirectoryNames = 1;
    // Level 0 stores the data without compression, so this covers encryption on its own.
    e.level = 0;
    e.encrypt = 1;
    e.encryptCode = "pw";
    ASSERT_EQ(dzipS(e), kZipOk) << e.errorDetail;
    std::string out = Capture({"/usr/bin/unzip", "-p", "-P", "pw", (dir / "enc.zip").string()}, &code);
    EXPECT_EQ(code, 0);
    EXPECT_EQ(out, ReadFile(dir / "src" / "a-rather-long-file-name.text"));
    Capture({"/usr/bin/7z", "t", "-ppw", (dir / "enc.zip").string()}, &code);
    EXPECT_EQ(code, 0);

    // Freshen replaces only newer files already in the archive; update also adds new ones.
    fs::path readme = dir / "src" / "Docs" / "ReadMe.TXT";
    WriteFile(readme, "changed");
    // An hour ahead is well beyond the two-second steps of DOS times, so the file counts as newer
    // even though it was packed moments ago.
    fs::last_write_time(readme, fs::file_time_type::clock::now() + std::chrono::hours(1));
    WriteFile(dir / "src" / "Docs" / "new.txt", "new");
    ZipCommandRecord f;
    InitZipCommand(f);
    f.function = kZipFreshen;
    f.zipFile = (dir / "new.zip").string();
    f.itemList = (dir / "src" / "Docs").string();
    f.recurse = 1;
    f.options = 1;
    ASSERT_EQ(dzipS(f), kZipOk) << f.errorDetail;
    names = Capture({"/usr/bin/zipinfo", "-1", (dir / "new.zip").string()});
    // new.txt lies in the packed folder but isn't in the archive yet, so freshen has to leave it
    // out.
    EXPECT_EQ(names.find("Docs/new.txt"), std::string::npos);
    EXPECT_EQ(Capture({"/usr/bin/unzip", "-p", (dir / "new.zip").string(), "Docs/ReadMe.TXT"}), "changed");
    // The same record runs again with just the function changed. That new.txt now appears is thus
    // due to update alone.
    f.function = kZipUpdate;
    ASSERT_EQ(dzipS(f), kZipOk) << f.errorDetail;
    names = Capture({"/usr/bin/zipinfo", "-1", (dir / "new.zip").string()});
    EXPECT_NE(names.find("Docs/new.txt"), std::string::npos);

    // A multi-volume set on a fixed disk and unknown operations are refused.
    f.multiVolume = 0x8000;
    EXPECT_EQ(dzipS(f), kZipBadMultiVolume);
    EXPECT_FALSE(f.errorDetail.empty());
    // Cleared first, so that the next refusal comes from the function number. 6 is also the value
    // InitZipCommand leaves, so a record whose function was never set is refused too.
    f.multiVolume = 0;
    f.function = 6;
    EXPECT_EQ(dzipS(f), kZipBadParameters);
}

TEST(ZipEngine, ShortNames) {
    struct Case {
        const char* name;
        const char* shortName;
    };
    // Blanks and all dots but the last are dropped, then the name is cut to eight characters and
    // the extension to three, in capitals. "archive.tar.gz" becomes ARCHIVETAR and GZ, so
    // ARCHIVET.GZ. A name that starts with its only dot gets "_" as its base.
    const Case cases[] = {
        {"readme.txt", "README.TXT"},
        {"a-rather-long-file-name.text", "A-RATHER.TEX"},
        {"archive.tar.gz", "ARCHIVET.GZ"},
        {"no extension here", "NOEXTENS"},
        {".profile", "_.PRO"},
    };
    for (const Case& c : cases) EXPECT_EQ(ToShortName(c.name), c.shortName) << c.name;
}

TEST(ZipEngine, ArchivesOtherReadersTakeAreFoundAndListed) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    // Python's zipfile: repeated names, a name in CP437 without the UTF-8 flag in an archive
    // made on MS-DOS, padding before the central directory (unzip and bsdtar read all three).
    RunTool({kPython, "-c",
             "import io,struct,sys,zipfile\n"
             "class Cp437(zipfile.ZipInfo):\n"
             "    __slots__=()\n"
             "    def __init__(self,*a): super().__init__(*a); self.create_system=0\n"
             "    def _encodeFilenameFlags(self): return (self.filename.encode('cp437'), self.flag_bits)\n"
             "with zipfile.ZipFile(sys.argv[1]+'/dup.zip','w') as z:\n"
             "    z.writestr('a.txt','one'); z.writestr('a.txt','two')\n"
             "with zipfile.ZipFile(sys.argv[1]+'/cp437.zip','w') as z:\n"
             "    z.writestr(Cp437('\\u00fcber \\u00e9t\\u00e9.txt'),'cp')\n"
             "b=io.BytesIO()\n"
             "with zipfile.ZipFile(b,'w') as z:\n"
             "    z.writestr('a.txt','hello'); z.writestr('b.txt','world')\n"
             "d=b.getvalue(); e=d.rfind(b'PK\\x05\\x06'); off=struct.unpack('<I',d[e+16:e+20])[0]\n"
             "d=d[:off]+bytes(16)+d[off:e]+d[e:e+16]+struct.pack('<I',off+16)+d[e+20:]\n"
             "open(sys.argv[1]+'/padded.zip','wb').write(d)\n",
             dir.Path().string()},
            dir.Path());
    // Info-ZIP writing to a pipe: data descriptors after each entry.
    WriteFile(dir / "in.txt", "streamed");
    RunTool({"/bin/sh", "-c", "/usr/bin/zip -q - in.txt > streamed.zip"}, dir.Path());
    // A program with an archive after it (a self-extracting file).
    RunTool({"/usr/bin/zip", "-q", "plain.zip", "in.txt"}, dir.Path());
    // The 5000 bytes in front shift the archive, so its stored offsets are too small by that much.
    // zip -A on the next line corrects them to count from the start of the file.
    WriteFile(dir / "sfx.exe", std::string(5000, '\x90') + ReadFile(dir / "plain.zip"));
    RunTool({"/usr/bin/zip", "-q", "-A", "sfx.exe"}, dir.Path());

    struct Case {
        const char* file;
        std::vector<std::string> names;
        std::vector<std::string> contents;
    };
    // Names are expected in UTF-8 whatever the archive holds. The literal is split after \xbc
    // because a hex escape takes in every hex digit that follows, and the "be" of "ber" would
    // become part of it.
    const Case cases[] = {
        {"dup.zip", {"a.txt", "a.txt"}, {"one", "two"}},
        {"cp437.zip",
         {"\xc3\xbc"
          "ber \xc3\xa9t\xc3\xa9.txt"},
         {"cp"}},
        {"padded.zip", {"a.txt", "b.txt"}, {"hello", "world"}},
        {"streamed.zip", {"in.txt"}, {"streamed"}},
        {"sfx.exe", {"in.txt"}, {"streamed"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        EXPECT_EQ(orv::IsZipArchive(dir / c.file), 1);
        int rc = -1;
        std::vector<ZIPINFO> entries = ListAll(dir / c.file, &rc);
        ASSERT_EQ(rc, kUnzipOk);
        ASSERT_EQ(entries.size(), c.names.size());
        for (size_t i = 0; i < entries.size(); ++i) {
            EXPECT_EQ(entries[i].name, c.names[i]);
            UnzipCommandRecord r;
            InitUnzipCommand(r);
            std::vector<uint8_t> bytes;
            r.function = kUnzipToMemory;
            r.zipFile = (dir / c.file).string();
            // Entries are read by index, the one way to tell the two a.txt entries of dup.zip
            // apart: 0 gives "one" and 1 gives "two".
            r.index = int32_t(i);
            r.memoryOut = &bytes;
            ASSERT_EQ(dunzipS(r), kUnzipOk) << r.errorDetail;
            EXPECT_EQ(std::string(bytes.begin(), bytes.end()), c.contents[i]);
        }
    }
    // Extracted under its decoded name.
    ASSERT_EQ(ExtractAllZip(dir / "cp437.zip", dir / "out"), kUnzipOk);
    EXPECT_EQ(ReadFile(dir / "out" /
                       "\xc3\xbc"
                       "ber \xc3\xa9t\xc3\xa9.txt"),
              "cp");

    // Not archives: text, a cut archive, an empty file, folders, missing files and a pipe with
    // no writer (which must not block).
    WriteFile(dir / "text.zip", std::string(4000, 'a'));
    std::string plain = ReadFile(dir / "plain.zip");
    // The end record stands in the last bytes, so half the file begins like an archive but has no
    // end record.
    WriteFile(dir / "cut.zip", plain.substr(0, plain.size() / 2));
    WriteFile(dir / "empty.zip", "");
    // Opening a pipe to read normally waits for a writer, so a check that simply opens the file
    // would hang the test here.
    ASSERT_EQ(::mkfifo((dir / "pipe.zip").c_str(), 0600), 0);
    // "out" is the folder left by the extraction above, and missing.zip is never created.
    for (const char* name : {"text.zip", "cut.zip", "empty.zip", "pipe.zip", "missing.zip", "out"})
        EXPECT_EQ(orv::IsZipArchive(dir / name), 0) << name;
    // The end record alone: a real, empty archive.
    WriteFile(dir / "noentries.zip", std::string("PK\x05\x06", 4) + std::string(18, '\0'));
    // The signature and 18 zero bytes make 22, the size of an end record without a comment, with
    // all its counts at zero.
    EXPECT_EQ(orv::IsZipArchive(dir / "noentries.zip"), 1);
}
