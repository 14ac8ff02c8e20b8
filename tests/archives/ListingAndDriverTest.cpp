// Archive listing (kind detection, ZIP record rules) and the extraction driver.
#include <gtest/gtest.h>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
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
    std::vector<std::string> shown;
    std::vector<std::string> prompts;
    std::optional<std::string> password;
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        if (q.kind != orv::QuestionKind::Password) return reply({q.fallback, {}});
        prompts.push_back(q.text);
        reply({password ? orv::NoticeAnswer::Ok : orv::NoticeAnswer::Cancel, password});
    }
};

struct NotifierScope {
    explicit NotifierScope(orv::Notifier* n) { orv::SetNotifier(n); }
    ~NotifierScope() { orv::SetNotifier(nullptr); }
};

void MakeZip(const fs::path& dir, const fs::path& zip) {
    fs::create_directories(dir / "src" / "Docs");
    WriteFile(dir / "src" / "Docs" / "ReadMe.TXT", "read me");
    WriteFile(dir / "src" / "Docs" / "a-long-file-name.txt", "long");
    RunTool({"/usr/bin/zip", "-q", "-r", zip.string(), "Docs"}, dir / "src");
}

}  // namespace

TEST(ArchiveListing, KindsAreFoundByExtensionThenZipContent) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    MakeZip(dir.Path(), dir / "real.zip");
    fs::copy_file(dir / "real.zip", dir / "x.dat");
    fs::copy_file(dir / "real.zip", dir / "x.rar");
    WriteFile(dir / "empty.xyz", "");
    WriteFile(dir / "text.xyz", "just text");
    RunTool({"/usr/bin/tar", "-cf", (dir / "t.tar").string(), "src"}, dir.Path());
    RunTool({"/usr/bin/gzip", "-k", "t.tar"}, dir.Path());
    fs::copy_file(dir / "t.tar.gz", dir / "t.tgz");
    WriteFile(dir / "mail.eml", "From: a\n\nbody\n");

    struct Case {
        const char* file;
        bool listed;
        int32_t kind;
    };
    const Case cases[] = {
        {"real.zip", true, kArchiveZip},  {"x.dat", true, kArchiveZip},  {"x.rar", false, 0},
        {"empty.xyz", false, 0},          {"text.xyz", false, 0},        {"t.tar", true, kArchiveTar},
        {"t.tar.gz", true, kArchiveGzip}, {"t.tgz", true, kArchiveGzip}, {"mail.eml", false, 0},
        {"missing.zip", false, 0},
    };
    for (const Case& c : cases) {
        ListingContext ctx;
        EXPECT_EQ(ListArchive(ctx, dir / c.file, kArchiveDetect), c.listed) << c.file;
        EXPECT_EQ(ctx.listing.kind, c.kind) << c.file;
        EXPECT_EQ(ctx.ListingBlockHandle.has_value(), c.listed) << c.file;
        EXPECT_EQ(ctx.CurrentArchivePath.empty(), !c.listed) << c.file;
    }
    // A kind given by the caller runs its lister directly.
    ListingContext ctx;
    EXPECT_TRUE(ListArchive(ctx, dir / "x.rar", kArchiveZip | (6 << 16)));
    EXPECT_FALSE(ListArchive(ctx, dir / "real.zip", 42));
    EXPECT_TRUE(IsZipJarOrExeArchive(dir / "real.zip"));
    EXPECT_FALSE(IsZipJarOrExeArchive(dir / "x.dat"));
}

TEST(ArchiveListing, ZipNamesCommentsAndTotals) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    MakeZip(dir.Path(), dir / "t.zip");
    WriteFile(dir / "comment.txt", std::string(6000, 'k'));
    RunTool({"/usr/bin/python3", "-c",
             "import sys,zipfile\nz=zipfile.ZipFile(sys.argv[1],'a')\nz.comment=open(sys.argv[2],'rb').read()\nz.close()",
             (dir / "t.zip").string(), (dir / "comment.txt").string()},
            dir.Path());
    ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, dir / "t.zip", kArchiveDetect));
    EXPECT_EQ(ctx.listing.ArchiveCommentText, std::string(5000, 'k'));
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
    EXPECT_NE(std::find(names.begin(), names.end(), "docs\\readme.txt"), names.end());
    EXPECT_NE(std::find(names.begin(), names.end(), "Docs\\a-long-file-name.txt"), names.end());
    for (const ZIPINFO& e : block->Entries())
        if (e.name == "docs\\readme.txt") EXPECT_EQ(e.folderLength, 4);
    EXPECT_EQ(ctx.listing.count, 3);
    EXPECT_EQ(ctx.listing.totalUnpacked, total);

    // A later failed listing clears everything.
    ASSERT_TRUE(ListArchive(ctx, dir / "t.zip", kArchiveDetect));
    EXPECT_FALSE(ListArchive(ctx, dir / "comment.txt", kArchiveDetect));
    EXPECT_FALSE(ctx.ListingBlockHandle.has_value());
    EXPECT_EQ(ctx.listing.count, 0);
    EXPECT_TRUE(ctx.listing.ArchiveCommentText.empty());
}

TEST(ExtractDriver, ExtractsOneEntryOfEachKind) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/tar");
    ScratchDir dir;
    MakeZip(dir.Path(), dir / "pack.zip");
    RunTool({"/usr/bin/tar", "-cf", (dir / "pack.tar").string(), "Docs"}, dir / "src");
    RunTool({"/usr/bin/gzip", "-k", "pack.tar"}, dir.Path());
    RecordingNotifier notifier;
    NotifierScope scope(&notifier);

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
        for (size_t i = 0; i < block->size(); ++i)
            if ((*block)[i].name.find("eadme") != std::string::npos) position = i;
        ExtractDriver driver({ctx.listing.kind, dir / c.archive, &*block}, {}, dir / "tmp");
        ASSERT_TRUE(driver.ExtractArchiveEntry(position, kExtractToArchiveFolder)) << c.archive << driver.LastError();
        EXPECT_EQ(driver.ExtractedEntryName(), dir / "tmp" / c.wantedSuffix);
        EXPECT_TRUE(fs::is_regular_file(driver.ExtractedEntryName())) << c.archive;
        // Exactly one selected entry.
        EXPECT_FALSE(driver.ExtractSelectedEntry({0, 1}, kExtractToTempFolder));
        EXPECT_FALSE(driver.ExtractSelectedEntry({}, kExtractToTempFolder));
        ASSERT_TRUE(driver.ExtractSelectedEntryWithRest({position}, block->size(), kExtractToTempFolder));
        EXPECT_EQ(driver.ExtractedEntryName().string().rfind((dir / "tmp" / "").string(), 0), 0u);
        EXPECT_EQ(driver.ExtractedEntryName().string().find("Orvix90"), std::string::npos);
        EXPECT_TRUE(fs::is_regular_file(driver.ExtractedEntryName())) << c.archive;
    }
    EXPECT_TRUE(notifier.shown.empty());
}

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
    ASSERT_EQ(notifier.prompts.size(), 1u);
    EXPECT_EQ(notifier.prompts[0], DecryptionPrompt("secret.txt"));
    notifier.password = "";  // an empty code is tried as one blank, and fails
    EXPECT_FALSE(driver.ExtractArchiveEntry(0, kExtractToTempFolder));
    EXPECT_EQ(driver.LastZipResult(), kUnzipBadPassword);
    EXPECT_TRUE(notifier.shown.empty());  // ZIP failures are the caller's to show

    // A failed TAR extraction shows its kind's message once.
    RunTool({"/usr/bin/tar", "-cf", (dir / "t.tar").string(), "secret.txt"}, dir / "src");
    ListingContext tctx;
    ASSERT_TRUE(ListArchive(tctx, dir / "t.tar", kArchiveDetect));
    auto tblock = tctx.TakeListingBlock();
    fs::resize_file(dir / "t.tar", 600);  // the data is gone now
    ExtractDriver tdriver({kArchiveTar, dir / "t.tar", &*tblock}, {}, dir / "tmp");
    EXPECT_FALSE(tdriver.ExtractArchiveEntry(0, kExtractToTempFolder));
    ASSERT_EQ(notifier.shown.size(), 1u);
    EXPECT_EQ(notifier.shown[0].rfind(LoadResourceText(65303), 0), 0u);
    // Kinds whose readers are not here yet answer with their message.
    ExtractDriver udriver({kArchiveUuencode, dir / "t.uue", &*tblock}, {}, dir / "tmp");
    EXPECT_FALSE(udriver.ExtractArchiveEntry(0, kExtractToTempFolder));
    EXPECT_EQ(notifier.shown.back(), LoadResourceText(65214));
}
