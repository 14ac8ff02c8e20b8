// Archive listing (kind detection, ZIP record rules) and the extraction driver.
#include <gtest/gtest.h>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/UnzipRun.h"
#include "archives/ZipCommandRecords.h"
#include "common/Notifier.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Records what the code under test shows and answers password questions.
struct RecordingNotifier : orv::Notifier {
    // Text of each plain message, in order. The tests check that it stays empty where nothing may
    // be told, and its size where a message must appear once.
    std::vector<std::string> shown;
    std::vector<std::string> prompts;
    // questions, kinds and paths grow together, one element each per non-password question, so the
    // same index in all three describes one question.
    std::vector<std::string> questions;
    std::vector<orv::QuestionKind> kinds;
    std::vector<fs::path> paths;
    // No value means the password question is cancelled. An empty string is still a value, so it
    // goes back as Ok with an empty code.
    std::optional<std::string> password;
    std::optional<orv::NoticeAnswer> answer;  // else the fallback
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    // Replies before it returns, so a test can check the outcome right after the call that asked.
    // Password questions are recorded in prompts alone, which lets a test count them apart from
    // replace questions.
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        if (q.kind == orv::QuestionKind::Password) {
            prompts.push_back(q.text);
            return reply({password ? orv::NoticeAnswer::Ok : orv::NoticeAnswer::Cancel, password});
        }
        questions.push_back(q.text);
        kinds.push_back(q.kind);
        paths.push_back(q.path);
        reply({answer.value_or(q.fallback), {}});
    }
};

// Installs the notifier for the length of a test. Declare it after the notifier it points to: it
// is then destroyed first and the global pointer is cleared while the object still exists. It
// resets to null rather than to the previous notifier, so scopes don't nest.
struct NotifierScope {
    explicit NotifierScope(orv::Notifier* n) { orv::SetNotifier(n); }
    ~NotifierScope() { orv::SetNotifier(nullptr); }
};

// Leaves the source tree in dir/src as well as the archive, and some tests pack that tree again
// with tar. Running zip inside src makes the stored names start at Docs, and -r also stores the
// folder itself, so the archive holds three entries.
void MakeZip(const fs::path& dir, const fs::path& zip) {
    fs::create_directories(dir / "src" / "Docs");
    WriteFile(dir / "src" / "Docs" / "ReadMe.TXT", "read me");
    WriteFile(dir / "src" / "Docs" / "a-long-file-name.txt", "long");
    RunTool({"/usr/bin/zip", "-q", "-r", zip.string(), "Docs"}, dir / "src");
}

}  // namespace

// Each sample file isolates one way of finding the kind: by a known extension, by ZIP content
// under an unknown one, or not at all. The ZIP copies share the same bytes, so any difference in
// their results comes from the name.
TEST(ArchiveListing, KindsAreFoundByExtensionThenZipContent) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    MakeZip(dir.Path(), dir / "real.zip");
    fs::copy_file(dir / "real.zip", dir / "x.dat");
    // ZIP bytes under a .rar name: detection is expected to refuse this file, although the same
    // bytes are listed as x.dat.
    fs::copy_file(dir / "real.zip", dir / "x.rar");
    WriteFile(dir / "empty.xyz", "");
    WriteFile(dir / "text.xyz", "just text");
    RunTool({"/usr/bin/tar", "-cf", (dir / "t.tar").string(), "src"}, dir.Path());
    // The -k keeps t.tar, which is needed as a case of its own.
    RunTool({"/usr/bin/gzip", "-k", "t.tar"}, dir.Path());
    fs::copy_file(dir / "t.tar.gz", dir / "t.tgz");
    WriteFile(dir / "mail.eml", "From: a\n\nbody\n");

    struct Case {
        const char* file;
        bool listed;
        int32_t kind;
    };
    // A file that can't be listed is expected to leave the kind at 0.
    const Case cases[] = {
        {"real.zip", true, kArchiveZip},  {"x.dat", true, kArchiveZip},  {"x.rar", false, 0},
        {"empty.xyz", false, 0},          {"text.xyz", false, 0},        {"t.tar", true, kArchiveTar},
        {"t.tar.gz", true, kArchiveGzip}, {"t.tgz", true, kArchiveGzip}, {"mail.eml", true, kArchiveMime},
        {"missing.zip", false, 0},
    };
    // A fresh context for each case keeps a successful listing from hiding what a failed one
    // leaves behind. Success must set both the block and the current path, and failure neither.
    for (const Case& c : cases) {
        ListingContext ctx;
        EXPECT_EQ(ListArchive(ctx, dir / c.file, kArchiveDetect), c.listed) << c.file;
        EXPECT_EQ(ctx.listing.kind, c.kind) << c.file;
        EXPECT_EQ(ctx.ListingBlockHandle.has_value(), c.listed) << c.file;
        EXPECT_EQ(ctx.CurrentArchivePath.empty(), !c.listed) << c.file;
    }
    // A kind given by the caller runs its lister directly.
    ListingContext ctx;
    // Detection refused x.rar above, but naming the kind skips that choice. The value 6 in the
    // bits from 16 up must not disturb the choice of lister.
    EXPECT_TRUE(ListArchive(ctx, dir / "x.rar", kArchiveZip | (6 << 16)));
    // An unknown kind fails even for a valid ZIP file; there is no fallback to detection.
    EXPECT_FALSE(ListArchive(ctx, dir / "real.zip", 42));
    EXPECT_TRUE(IsZipJarOrExeArchive(dir / "real.zip"));
    // x.dat is a byte copy of real.zip, so this answer depends on the file name and not on the
    // content.
    EXPECT_FALSE(IsZipJarOrExeArchive(dir / "x.dat"));
}

TEST(ArchiveListing, ZipNamesCommentsAndTotals) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    MakeZip(dir.Path(), dir / "t.zip");
    // Longer than the listing keeps: of these 6000 characters the first 5000 are expected back.
    WriteFile(dir / "comment.txt", std::string(6000, 'k'));
    // Opening in append mode and setting the comment rewrites the end of the archive and leaves
    // the entries as they were.
    RunTool(
        {"/usr/bin/python3", "-c",
         "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'a')\nz.comment=open(sys.argv[2],'rb').read()\nz.close()",
         (dir / "t.zip").string(), (dir / "comment.txt").string()},
        dir.Path());
    ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, dir / "t.zip", kArchiveDetect));
    EXPECT_EQ(ctx.listing.ArchiveCommentText, std::string(5000, 'k'));
    // Taking the block hands it over, so a second take finds nothing. The totals in ctx.listing
    // stay readable afterwards, as the checks further down rely on.
    auto block = ctx.TakeListingBlock();
    ASSERT_TRUE(block);
    EXPECT_FALSE(ctx.TakeListingBlock());
    ASSERT_EQ(block->size(), 3u);
    std::vector<std::string> names;
    uint64_t total = 0;
    for (const ZIPINFO& e : block->Entries()) {
        names.push_back(e.name);
        total += e.unpackedSize;
    }
    // Both names come back with backslashes. The short ReadMe.TXT is expected in lower case
    // together with its folder, while the long name keeps its case and that of its folder.
    EXPECT_NE(std::find(names.begin(), names.end(), "docs\\readme.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Docs\\a-long-file-name.txt"), names.end());
    // The folder length leaves out the separator: "docs" gives 4, so the file name starts at index
    // 5.
    for (const ZIPINFO& e : block->Entries())
        if (e.name == "docs\\readme.txt") EXPECT_EQ(e.folderLength, 4);
    EXPECT_EQ(ctx.listing.count, 3);
    // The files hold 7 and 4 bytes and the folder entry none, so both sums come to 11.
    EXPECT_EQ(ctx.listing.totalUnpacked, total);

    // A later failed listing clears everything.
    ASSERT_TRUE(ListArchive(ctx, dir / "t.zip", kArchiveDetect));
    // The same context is reused on purpose: it still holds the block, count and comment of the
    // listing before, and the failure has to clear them.
    EXPECT_FALSE(ListArchive(ctx, dir / "comment.txt", kArchiveDetect));
    EXPECT_FALSE(ctx.ListingBlockHandle.has_value());
    EXPECT_EQ(ctx.listing.count, 0);
    EXPECT_TRUE(ctx.listing.ArchiveCommentText.empty());
}

// Runs the whole path for three kinds: list the archive, take the block, find a position in it and
// give kind, path and block to a driver. Each driver then extracts to the archive's own folder and
// to the plain temp folder.
TEST(ExtractDriver, ExtractsOneEntryOfEachKind) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    MakeZip(dir.Path(), dir / "pack.zip");
    RunTool({"/usr/bin/tar", "-cf", (dir / "pack.tar").string(), "Docs"}, dir / "src");
    RunTool({"/usr/bin/gzip", "-k", "pack.tar"}, dir.Path());
    RecordingNotifier notifier;
    NotifierScope scope(&notifier);

    // wantedSuffix is the path below the temp root. The file comes out under its stored name,
    // ReadMe.TXT, even where the listing shows it in lower case.
    struct Case {
        const char* archive;
        const char* wantedSuffix;
    };
    const Case cases[] = {
        {"pack.zip", "Orvix90/pack.zip/Docs/ReadMe.TXT"},
        {"pack.tar", "Orvix90/pack.tar/Docs/ReadMe.TXT"},
        {"pack.tar.gz", "Orvix90/pack.tar.gz/pack.tar"},
    };
    for (const Case& c : cases) {
        ListingContext ctx;
        ASSERT_TRUE(ListArchive(ctx, dir / c.archive, kArchiveDetect)) << c.archive;
        auto block = ctx.TakeListingBlock();
        size_t position = 0;
        // Two spellings are searched because the listing may give the name in lower case or as
        // stored. In the gzip file neither matches, so position stays 0, which is its pack.tar.
        for (size_t i = 0; i < block->size(); ++i)
            if ((*block)[i].name.find("eadme") != std::string::npos ||
                (*block)[i].name.find("eadMe") != std::string::npos)
                position = i;
        // The driver gets a pointer to the block, so the block is declared first and outlives it.
        ExtractDriver driver({ctx.listing.kind, dir / c.archive, &*block}, {}, dir / "tmp");
        ASSERT_TRUE(driver.ExtractArchiveEntry(position, kExtractToArchiveFolder)) << c.archive << driver.LastError();
        EXPECT_EQ(driver.ExtractedEntryName(), dir / "tmp" / c.wantedSuffix);
        EXPECT_TRUE(fs::is_regular_file(driver.ExtractedEntryName())) << c.archive;
        // Exactly one selected entry.
        EXPECT_FALSE(driver.ExtractSelectedEntry({0, 1}, kExtractToTempFolder));
        EXPECT_FALSE(driver.ExtractSelectedEntry({}, kExtractToTempFolder));
        ASSERT_TRUE(driver.ExtractSelectedEntryWithRest({position}, block->size(), kExtractToTempFolder));
        // rfind with start 0 tests for a prefix. The empty last part adds a trailing slash, so a
        // sibling folder whose name merely begins with "tmp" would not match.
        EXPECT_EQ(driver.ExtractedEntryName().string().rfind((dir / "tmp" / "").string(), 0), 0u);
        EXPECT_EQ(driver.ExtractedEntryName().string().find("Orvix90"), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(driver.ExtractedEntryName())) << c.archive;
    }
    EXPECT_TRUE(notifier.shown.empty());
}

// Covers who tells the user about a failure: for ZIP the driver leaves it to the caller and only
// keeps the result code, while for TAR and uuencoded files it shows a message itself.
TEST(ExtractDriver, PasswordsAndFailureMessages) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "secret.txt", "hidden");
    RunTool({"/usr/bin/zip", "-q", "-P", "pw", (dir / "enc.zip").string(), "secret.txt"}, dir / "src");
    RecordingNotifier notifier;
    NotifierScope scope(&notifier);
    ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, dir / "enc.zip", kArchiveDetect));
    auto block = ctx.TakeListingBlock();
    ExtractDriver driver({kArchiveZip, dir / "enc.zip", &*block}, {}, dir / "tmp");
    notifier.password = "pw";
    ASSERT_TRUE(driver.ExtractArchiveEntry(0, kExtractToTempFolder)) << driver.LastError();
    EXPECT_EQ(ReadFile(driver.ExtractedEntryName()), "hidden");
    // A right code is asked for once. The prompt must name the entry.
    ASSERT_EQ(notifier.prompts.size(), 1u);
    EXPECT_EQ(notifier.prompts[0], DecryptionPrompt("secret.txt"));
    notifier.password = "";                    // an empty code is tried as one blank, and fails
    notifier.answer = orv::NoticeAnswer::Yes;  // replace the file extracted before
    EXPECT_FALSE(driver.ExtractArchiveEntry(0, kExtractToTempFolder));
    notifier.answer.reset();
    // The code check is one byte of a random header: one wrong code in 256 passes it and the entry
    // then fails as damaged compressed data or by its CRC.
    const int result = driver.LastZipResult();
    EXPECT_TRUE(result == kUnzipBadPassword || result == kUnzipBadCrc || result == kUnzipStructureInvalid) << result;
    EXPECT_TRUE(notifier.shown.empty());  // ZIP failures are the caller's to show

    // A failed TAR extraction shows its kind's message once.
    RunTool({"/usr/bin/tar", "-cf", (dir / "t.tar").string(), "secret.txt"}, dir / "src");
    ListingContext tctx;
    ASSERT_TRUE(ListArchive(tctx, dir / "t.tar", kArchiveDetect));
    auto tblock = tctx.TakeListingBlock();
    // A TAR header takes 512 bytes, so 600 leaves 88 bytes of the 512-byte block that follows. The
    // listing was made before the cut, so the driver starts from an entry that looks whole and
    // fails while extracting.
    fs::resize_file(dir / "t.tar", 600);  // the data is gone now
    ExtractDriver tdriver({kArchiveTar, dir / "t.tar", &*tblock}, {}, dir / "tmp");
    EXPECT_FALSE(tdriver.ExtractArchiveEntry(0, kExtractToTempFolder));
    // The count of one also shows that the failed ZIP extraction above added no message.
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].rfind(LoadResourceText(65303), 0), 0u);
    // A uuencoded file that is not there: its kind's message and the reason.
    ExtractDriver udriver({kArchiveUuencode, dir / "t.uue", &*tblock}, {}, dir / "tmp");
    // t.uue is never created. The TAR block is passed again only so that position 0 refers to an
    // entry.
    EXPECT_FALSE(udriver.ExtractArchiveEntry(0, kExtractToTempFolder));
    EXPECT_EQ(notifier.shown.back().rfind(LoadResourceText(65214) + "\n", 0), 0u);
}

// Cancel on an encrypted entry's code question is the user's choice: no failure is told, on the
// routes that open an entry (one entry; the entry with the rest, where it ends the rest: one
// question, not one per entry) and on an Unzip run, where Cancel skips the entry.
TEST(ExtractDriver, CancelOfTheCodeQuestionIsNoFailure) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "open.txt", "in the clear");
    for (const char* name : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / "src" / name, name);
    RunTool({"/usr/bin/zip", "-q", (dir / "mixed.zip").string(), "open.txt"}, dir / "src");
    // Adds to the archive made one line above, so open.txt stays unencrypted and the three new
    // entries need a code.
    RunTool({"/usr/bin/zip", "-q", "-P", "pw", (dir / "mixed.zip").string(), "a.txt", "b.txt", "c.txt"}, dir / "src");
    RecordingNotifier notifier;  // no password: the questions are cancelled
    NotifierScope scope(&notifier);
    ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, dir / "mixed.zip", kArchiveDetect));
    auto block = ctx.TakeListingBlock();
    ASSERT_EQ(block->size(), 4u);
    size_t plain = 0, encrypted = 0;
    // The conditional picks which variable receives i. plain ends as the one unencrypted entry and
    // encrypted as the last of the three.
    for (size_t i = 0; i < block->size(); ++i) ((*block)[i].attributes & kAttrEncrypted ? encrypted : plain) = i;

    ExtractDriver one({kArchiveZip, dir / "mixed.zip", &*block}, {}, dir / "tmp");
    EXPECT_FALSE(one.ExtractArchiveEntry(encrypted, kExtractToTempFolder));
    EXPECT_TRUE(one.Cancelled());
    EXPECT_FALSE(one.FailureShown());
    EXPECT_EQ(notifier.prompts.size(), 1u);

    notifier.prompts.clear();
    ExtractDriver rest({kArchiveZip, dir / "mixed.zip", &*block}, {}, dir / "rest");
    // The wanted entry is the unencrypted one, so the call succeeds even though the rest stops at
    // the first cancelled question. One prompt instead of three proves the stop.
    ASSERT_TRUE(rest.ExtractSelectedEntryWithRest({plain}, block->size(), kExtractToTempFolder)) << rest.LastError();
    EXPECT_EQ(ReadFile(rest.ExtractedEntryName()), "in the clear");
    EXPECT_EQ(notifier.prompts.size(), 1u);
    EXPECT_TRUE(notifier.shown.empty());

    // The Unzip run: Cancel skips the entry, the others come out, and the run is no failure.
    notifier.prompts.clear();
    UnzipSettings settings;
    settings.folder = (dir / "unzipped").string();
    ExtractRun run(settings, nullptr);
    EXPECT_EQ(run.ExtractArchive(dir / "mixed.zip"), kUnzipOk) << run.ErrorDetail();
    EXPECT_EQ(ReadFile(dir / "unzipped" / "open.txt"), "in the clear");
    EXPECT_FALSE(fs::exists(dir / "unzipped" / "a.txt"));
    // Unlike the driver's route, the run goes on after each Cancel, so all three encrypted entries
    // count as skipped.
    EXPECT_EQ(run.Skipped(), 3u);
    EXPECT_TRUE(notifier.shown.empty());
}

// Runs four archive kinds against four answers, each time with an old a.txt already in place, and
// checks the result, the question and the file left behind.
TEST(ExtractDriver, ExistingFilesAreReplacedOnlyThroughTheQuestion) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/tar");
    ORV_NEED_TOOL("/usr/bin/gcab");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "a.txt", "new content");
    RunTool({"/usr/bin/zip", "-q", (dir / "p.zip").string(), "a.txt"}, dir / "src");
    RunTool({"/usr/bin/tar", "-cf", (dir / "p.tar").string(), "a.txt"}, dir / "src");
    RunTool({"/usr/bin/gcab", "-c", (dir / "p.cab").string(), "a.txt"}, dir / "src");
    // With -N the gzip file stores the name a.txt, so it is still extracted as a.txt after the
    // rename to p.gz.
    RunTool({"/usr/bin/gzip", "-k", "-N", "a.txt"}, dir / "src");
    fs::rename(dir / "src" / "a.txt.gz", dir / "p.gz");
    RecordingNotifier notifier;
    NotifierScope scope(&notifier);

    // ok is the expected return value. Keeping the old file, by No or by default, counts as
    // success; only Cancel makes the extraction fail.
    struct Answer {
        std::optional<orv::NoticeAnswer> answer;  // none: nobody answers, the default holds
        bool readOnly;
        bool ok;
        const char* content;
    };
    const Answer answers[] = {
        {std::nullopt, true, true, "old"},
        {orv::NoticeAnswer::No, false, true, "old"},
        {orv::NoticeAnswer::Cancel, true, false, "old"},
        {orv::NoticeAnswer::Yes, true, true, "new content"},
    };
    for (const char* archive : {"p.zip", "p.tar", "p.cab", "p.gz"}) {
        for (const Answer& a : answers) {
            SCOPED_TRACE(std::string(archive) + (a.readOnly ? " read-only" : ""));
            ListingContext ctx;
            ASSERT_TRUE(ListArchive(ctx, dir / archive, kArchiveDetect));
            auto block = ctx.TakeListingBlock();
            fs::path out = dir / "out" / archive;
            fs::create_directories(out);
            // The round before may have left a.txt read-only, as the first one does, and it could
            // not then be opened for writing. Removing it needs write access to the folder only.
            fs::remove(out / "a.txt");
            WriteFile(out / "a.txt", "old");
            if (a.readOnly) fs::permissions(out / "a.txt", fs::perms::owner_read);
            // The notifier is shared by all rounds, so the records are emptied to make the count
            // of one question below hold for this round alone.
            notifier.questions.clear();
            notifier.kinds.clear();
            notifier.paths.clear();
            notifier.answer = a.answer;
            ExtractDriver driver({ctx.listing.kind, dir / archive, &*block}, {}, out);
            EXPECT_EQ(driver.ExtractArchiveEntry(0, kExtractToTempFolder), a.ok) << driver.LastError();
            ASSERT_EQ(notifier.questions.size(), 1u);
            EXPECT_EQ(notifier.kinds[0], orv::QuestionKind::ReplaceFile);
            EXPECT_EQ(notifier.paths[0], out / "a.txt");
            EXPECT_NE(notifier.questions[0].find((out / "a.txt").string()), std::string::npos);
            // The wording must mention read-only exactly when the existing file is, so the user
            // knows what Yes overrides.
            EXPECT_EQ(notifier.questions[0].find("read-only") != std::string::npos, a.readOnly);
            EXPECT_EQ(ReadFile(out / "a.txt"), a.content);
            // Nothing is left beside the file.
            EXPECT_EQ(std::distance(fs::directory_iterator(out), fs::directory_iterator()), 1);
        }
    }
}

TEST(ExtractDriver, OneBudgetSpansTheWholeRun) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    for (int i = 0; i < 5; ++i) WriteFile(dir / "src" / ("f" + std::to_string(i) + ".bin"), SampleBytes(200000, i));
    // The -0 stores the files uncompressed, so packed and unpacked sizes are both 200000 bytes.
    RunTool({"/usr/bin/zip", "-q", "-0", (dir / "p.zip").string(), "f0.bin", "f1.bin", "f2.bin", "f3.bin", "f4.bin"},
            dir / "src");
    RunTool({"/usr/bin/tar", "-cf", (dir / "p.tar").string(), "f0.bin", "f1.bin", "f2.bin", "f3.bin", "f4.bin"},
            dir / "src");
    RecordingNotifier notifier;
    NotifierScope scope(&notifier);
    // Each entry passes the entry limit; together they pass the total after the first.
    ExtractLimits limits;
    limits.maxEntryBytes = 250000;
    // One entry of 200000 bytes fits, but a second would bring the total to 400000, above 300000.
    limits.maxTotalBytes = 300000;
    for (const char* archive : {"p.zip", "p.tar"}) {
        SCOPED_TRACE(archive);
        ListingContext ctx;
        ASSERT_TRUE(ListArchive(ctx, dir / archive, kArchiveDetect));
        auto block = ctx.TakeListingBlock();
        ASSERT_EQ(block->size(), 5u);
        fs::path out = dir / "out" / archive;
        ExtractDriver driver({ctx.listing.kind, dir / archive, &*block}, limits, out);
        // Entry 0 is the one asked for and comes out first, so the call succeeds although the
        // budget then stops the rest. Exactly one file must be left in the folder.
        ASSERT_TRUE(driver.ExtractSelectedEntryWithRest({0}, block->size(), kExtractToTempFolder));
        size_t files = 0;
        for (const auto& e : fs::directory_iterator(out)) files += e.is_regular_file();
        EXPECT_EQ(files, 1u);
        // Separate runs each have their own budget.
        ASSERT_TRUE(driver.ExtractArchiveEntry(3, kExtractToTempFolder)) << driver.LastError();
        // The same driver is used again. Had the first 200000 bytes still counted, f3.bin would
        // have passed the total and failed.
        EXPECT_TRUE(fs::exists(out / "f3.bin"));
    }
}
