// The data behind the archive views: column texts and sorting, extraction into a chosen folder
// for every kind, and zipping, checked against the real tools.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <functional>
#include <map>
#include <sstream>

#include "archives/ArchiveListing.h"
#include "archives/ArchiveViewModel.h"
#include "archives/UnzipRun.h"
#include "archives/ZipEngine.h"
#include "archives/ZipRun.h"
#include "common/Notifier.h"
#include "common/ProgressSink.h"
#include "common/ResourceText.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

ZIPINFO Entry(std::string name, uint64_t size, uint32_t attributes = 0, std::string date = "1/2/2020 10:00") {
    ZIPINFO e;
    e.name = std::move(name);
    e.unpackedSize = size;
    e.packedSize = size / 2;
    e.attributes = attributes;
    e.dateText = std::move(date);
    if (size_t cut = e.name.rfind('\\'); cut != std::string::npos) e.folderLength = uint16_t(cut);
    return e;
}

ArchiveViewModel ModelOf(std::vector<ZIPINFO> entries, int32_t kind = kArchiveZip) {
    ListingContext ctx;
    ctx.listing.kind = kind;
    ctx.listing.count = int32_t(entries.size());
    ListingBlock block(entries.size());
    for (size_t i = 0; i < entries.size(); ++i) block[i] = entries[i];
    ctx.ListingBlockHandle = std::move(block);
    ArchiveViewModel m;
    EXPECT_TRUE(m.Load(ctx));
    return m;
}

std::vector<std::string> Column(const ArchiveViewModel& m, int column) {
    std::vector<std::string> out;
    for (size_t r = 0; r < m.RowCount(); ++r) out.push_back(m.ColumnText(r, column));
    return out;
}

// Every regular file and folder below `root`, with its bytes ("<dir>" for folders).
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> out;
    for (auto& de : fs::recursive_directory_iterator(root)) {
        std::string rel = fs::relative(de.path(), root).generic_string();
        out[rel] = de.is_directory() ? "<dir>" : ReadFile(de.path());
    }
    return out;
}

size_t CountPartials(const fs::path& root) {
    size_t n = 0;
    for (auto& de : fs::recursive_directory_iterator(root))
        if (de.path().filename().string().find(".orvpart") != std::string::npos) ++n;
    return n;
}

struct ViewsNotifierScope {
    explicit ViewsNotifierScope(orv::Notifier* n) { orv::SetNotifier(n); }
    ~ViewsNotifierScope() { orv::SetNotifier(nullptr); }
};

// Answers every question with the fallback and counts them.
struct CountingNotifier : orv::Notifier {
    int asked = 0;
    void Show(orv::NoticeKind, const std::string&, const std::string&) override {}
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
        ++asked;
        reply({q.fallback, {}});
    }
};

// A sink that cancels itself once `after` entries are done.
struct CancelAfter : orv::RecordingProgress {
    explicit CancelAfter(int64_t n) : after(n) {}
    void SetPos(int64_t pos) override {
        RecordingProgress::SetPos(pos);
        if (pos >= after) Cancel();
    }
    int64_t after;
};

// A small tree with folders, an empty file and an older time, made in `src`.
void MakeSourceTree(const fs::path& src) {
    fs::create_directories(src / "docs" / "deep");
    fs::create_directories(src / "empty-folder");
    WriteFile(src / "top.txt", SampleBytes(3000, 1));
    WriteFile(src / "docs" / "Report.TXT", SampleBytes(5000, 2));
    WriteFile(src / "docs" / "deep" / "data.bin", SampleBytes(70000, 3));
    WriteFile(src / "docs" / "empty.txt", "");
    for (auto& de : fs::recursive_directory_iterator(src))
        if (de.is_regular_file())
            fs::last_write_time(de.path(), fs::last_write_time(de.path()) - std::chrono::hours(50));
}

std::vector<size_t> PositionsNamed(const ListingBlock& block, const std::vector<std::string>& names) {
    std::vector<size_t> out;
    for (const std::string& n : names)
        for (size_t i = 0; i < block.size(); ++i)
            if (CompareNoCase(block[i].name, n) == 0) out.push_back(i);
    return out;
}

}  // namespace

TEST(ArchiveViewModel, PercentMethodAndFlagTexts) {
    struct {
        uint64_t unpacked, packed;
        const char* text;
    } percents[] = {
        {1000, 953, "04%"}, {100, 120, "00%"}, {0, 0, "00%"},
        {200, 110, "45%"},  {100, 0, "100%"},  {~uint64_t(0) - 1, 1, "99%"},  // no overflow near 2^64
    };
    for (auto& p : percents) EXPECT_EQ(PercentText(EntrySavedPercentage(p.unpacked, p.packed)), p.text) << p.unpacked;

    struct {
        int32_t kind;
        uint16_t method;
        std::string text;
    } methods[] = {
        {kArchiveZip, 8, LoadResourceText(65046)},
        {kArchiveZip, 0, LoadResourceText(65047)},
        {kArchiveZip, 3, LoadResourceText(65043)},
        {kArchiveZip, 12, "12"},  // bzip2: not in the table
        {kArchiveZip, 93, "93"},
        {kArchiveLha, 5, "-lh5-"},  // not "Reduced"
        {kArchiveLha, 8, "-lhd-"},
        {kArchiveArj, 1, ""},
    };
    for (auto& m : methods) EXPECT_EQ(MethodText(m.kind, m.method), m.text) << m.kind << "/" << m.method;

    ArchiveViewModel m =
        ModelOf({Entry("Sub\\Dir\\ReadMe.TXT", 10, kAttrReadOnly | kAttrEncrypted), Entry("plain", 0)});
    EXPECT_EQ(m.ColumnText(0, kColName), "readme.txt");
    EXPECT_EQ(m.ColumnText(0, kColExt), "txt");
    EXPECT_EQ(m.ColumnText(0, kColFolder), "Sub/Dir");
    EXPECT_EQ(m.ColumnText(0, kColReadOnly), "r");
    EXPECT_EQ(m.ColumnText(0, kColEncrypted), "en");
    EXPECT_EQ(m.ColumnText(0, kColPath), "p");
    EXPECT_EQ(m.ColumnText(1, kColPath), "");
    EXPECT_EQ(m.ColumnText(1, kColExt), "");
    // A folder entry ("docs\\") is named by its folder, not shown as a blank name inside it.
    ArchiveViewModel f = ModelOf({Entry("docs\\", 0, kAttrFolder), Entry("docs\\sub\\", 0, kAttrFolder)});
    EXPECT_EQ(f.ColumnText(0, kColName), "docs");
    EXPECT_EQ(f.ColumnText(0, kColFolder), "");
    EXPECT_EQ(f.ColumnText(1, kColName), "sub");
    EXPECT_EQ(f.ColumnText(1, kColFolder), "docs");
    // The records keep the stored names: readers are given those.
    EXPECT_EQ(m.EntryAt(0)->name, "Sub\\Dir\\ReadMe.TXT");
    // A control character shows as a replacement character, on one line; a byte that starts no
    // character as its value, as the file lists show it.
    EXPECT_EQ(DisplayText("a\nb\xff"
                          "c",
                          false),
              "a\xEF\xBF\xBD"
              "b\\xFFc");
    EXPECT_EQ(DisplayText("\xC3\xA9t\xC3\xA9", true), "\xC3\xA9t\xC3\xA9");
}

TEST(ArchiveViewModel, HeaderClicksSortWithTieBreaksAndPerColumnDirections) {
    ArchiveViewModel m = ModelOf({
        Entry("b\\same.txt", 50),
        Entry("a\\same.txt", 50),
        Entry("big.dat", 900, kAttrReadOnly),
        Entry("small.c", 5),
        Entry("Alpha.txt", 50, kAttrReadOnly),
    });
    m.SortBy(kColSize);  // first click: descending
    EXPECT_EQ(Column(m, kColSize), (std::vector<std::string>{"900", "50", "50", "50", "5"}));
    // Equal sizes: the names (descending too), then the folders by the Folder column's direction.
    EXPECT_EQ(Column(m, kColName)[1], "same.txt");
    EXPECT_EQ(Column(m, kColName)[3], "alpha.txt");
    m.SortBy(kColSize);  // second click: ascending
    EXPECT_EQ(Column(m, kColSize), (std::vector<std::string>{"5", "50", "50", "50", "900"}));
    EXPECT_EQ(Column(m, kColName)[1], "alpha.txt");

    m.SortBy(kColReadOnly);  // starts at -1: the first click puts read-only entries first
    EXPECT_EQ(Column(m, kColReadOnly), (std::vector<std::string>{"r", "r", "", "", ""}));
    m.SortBy(kColExt);  // Ext starts at -1: the first click sorts ascending; no extension as a blank
    EXPECT_EQ(Column(m, kColExt), (std::vector<std::string>{"c", "dat", "txt", "txt", "txt"}));
    m.SortBy(kColFolder);  // entries without a folder first, the name texts are left whole
    EXPECT_EQ(Column(m, kColFolder), (std::vector<std::string>{"", "", "", "a", "b"}));
    EXPECT_EQ(Column(m, kColName)[3], "same.txt");
    EXPECT_EQ(m.EntryAt(3)->name, "a\\same.txt");

    // Each model sorts its own rows: a second model is untouched by the first one's clicks.
    ArchiveViewModel other = ModelOf({Entry("z", 1), Entry("y", 2)});
    m.SortBy(kColName);
    EXPECT_EQ(Column(other, kColName), (std::vector<std::string>{"z", "y"}));
    other.SortBy(kColName);
    EXPECT_EQ(Column(other, kColName), (std::vector<std::string>{"z", "y"}));  // descending first
    other.SortBy(kColName);
    EXPECT_EQ(Column(other, kColName), (std::vector<std::string>{"y", "z"}));
}

TEST(ArchiveViewModel, StatusTextsReloadAndPrintPages) {
    ArchiveViewModel m = ModelOf({Entry("a", 2048), Entry("b", 0)});
    EXPECT_NE(m.FileCountText().find("2"), std::string::npos);
    ListingContext again;
    EXPECT_FALSE(m.Load(again));  // no block waiting
    m.DropBlock();
    EXPECT_EQ(m.RowCount(), 2u);  // rows stay, they show nothing and open nothing
    EXPECT_EQ(m.EntryAt(0), nullptr);
    EXPECT_EQ(m.ColumnText(0, kColName), "");
    EXPECT_EQ(PrintEntriesPerPage(20 * 15, 15), 12);
    EXPECT_EQ(PrintEntriesPerPage(5 * 15, 15), 1);  // a tiny area still prints one per page
    EXPECT_EQ(PrintPageCount(25, 12), 3);
    EXPECT_EQ(PrintPageCount(0, 12), 1);
}

TEST(ArchiveViewModel, TotalsAreWholeKilobyteTexts) {
    const struct {
        uint64_t unpacked, packed;
        const char* text;
    } rows[] = {
        {2048, 1025, "2KB - 2KB"},
        {uint64_t(5) << 30, 1024000, "5,120MB - 1,000KB"},  // 64-bit totals
        {0, 0, "  -  "},                                    // a blank for each empty side
    };
    for (const auto& r : rows) {
        ListingContext ctx;
        ctx.listing.kind = kArchiveZip;
        ctx.listing.count = 1;
        ctx.listing.totalUnpacked = r.unpacked;
        ctx.listing.totalPacked = r.packed;
        ListingBlock block(1);
        block[0] = Entry("a", 1);
        ctx.ListingBlockHandle = std::move(block);
        ArchiveViewModel m;
        ASSERT_TRUE(m.Load(ctx));
        EXPECT_EQ(m.TotalsText(), r.text);
    }
}

TEST(UnzipDialogRules, DestinationOverwriteFieldsStatusAndErrors) {
    UnzipSettings s;
    EXPECT_EQ(UnzipDestination(s, "/in/photos.zip"), fs::path("/in"));
    s.subfolder = true;
    EXPECT_EQ(UnzipDestination(s, "/in/photos.tar.gz"), fs::path("/in/photos_tar_gz"));
    s.folder = "/out";
    EXPECT_EQ(UnzipDestination(s, "/in/photos.zip"), fs::path("/out/photos_zip"));
    s.folder = "sub";
    EXPECT_EQ(UnzipDestination(s, "/in/photos.zip"), fs::path("/in/sub/photos_zip"));
    // A private copy of a set stands for the set where the user opened it.
    EXPECT_EQ(UnzipDestination(s, "/tmp/copy/photos.zip", "/media/disk"), fs::path("/media/disk/sub/photos_zip"));
    s.folder = "/out";
    EXPECT_EQ(UnzipDestination(s, "/tmp/copy/photos.zip", "/media/disk"), fs::path("/out/photos_zip"));

    EXPECT_EQ(OverwriteFieldsOf(kOverwriteAll), (OverwriteFields{0, 1, 1}));
    EXPECT_EQ(OverwriteFieldsOf(kOverwriteNone), (OverwriteFields{0, 0, 1}));
    EXPECT_EQ(OverwriteFieldsOf(kOverwriteOlder), (OverwriteFields{1, 1, 1}));
    EXPECT_EQ(OverwriteFieldsOf(kOverwritePrompt), (OverwriteFields{0, 0, 0}));

    auto f = ParseStatusText(ExtractingStatusText(3, 70000, "a b.txt"));
    ASSERT_TRUE(f);
    EXPECT_EQ(f->current, 3u);
    EXPECT_EQ(f->total, 70000u);  // past 16 bits
    EXPECT_FALSE(ParseStatusText("docs/readme.txt"));
    EXPECT_FALSE(ParseStatusText("Item 3 of Please"));

    EXPECT_EQ(UnzipErrorText(44), "Bad or missing decrypt code");
    EXPECT_EQ(UnzipErrorText(51), "error 51");
    EXPECT_EQ(ZipErrorText(14), "Output file write failure, possible disk full");
    EXPECT_EQ(ZipErrorText(0), "");
}

// Whole archives and three chosen entries of every kind, against the trees the real tools
// extract from the same archives: bytes, folders and modification times.
TEST(ExtractRun, EveryKindMatchesTheRealToolsAllOrThreeEntries) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/unzip");
    ORV_NEED_TOOL("/usr/bin/bsdtar");
    ORV_NEED_TOOL("/usr/bin/gcab");
    ORV_NEED_TOOL("/usr/bin/cabextract");
    ScratchDir dir;
    MakeSourceTree(dir / "src");
    RunTool({"/usr/bin/zip", "-q", "-r", (dir / "a.zip").string(), "top.txt", "docs", "empty-folder"}, dir / "src");
    RunTool({"/usr/bin/tar", "-czf", (dir / "a.tar.gz").string(), "top.txt", "docs", "empty-folder"}, dir / "src");
    RunTool({"/usr/bin/tar", "-cf", (dir / "a.tar").string(), "top.txt", "docs"}, dir / "src");
    RunTool({"/usr/bin/gcab", "-c", "-z", (dir / "a.cab").string(), "top.txt", "docs/Report.TXT", "docs/deep/data.bin"},
            dir / "src");
    fs::copy_file(dir / "src" / "top.txt", dir / "single.txt");
    RunTool({"/usr/bin/gzip", "-k", "single.txt"}, dir.Path());
    fs::copy_file(orv::test::SourceDir() / "tests" / "fixtures" / "rar" / "rar5-multiple-files.rar", dir / "a.rar");

    struct Case {
        const char* archive;
        std::vector<std::string> reference;  // the tool, run in the reference folder
        std::vector<std::string> three;      // names of three entries to pick
    } cases[] = {
        {"a.zip", {"/usr/bin/unzip", "-q", "-o"}, {"top.txt", "docs\\Report.TXT", "docs\\deep\\data.bin"}},
        {"a.tar.gz", {}, {}},  // listed as a gzip file: its one entry is the TAR
        {"a.tar", {"/usr/bin/bsdtar", "-x", "-f"}, {"top.txt", "docs\\Report.TXT", "docs\\empty.txt"}},
        {"a.cab", {"/usr/bin/cabextract", "-q"}, {"top.txt", "docs\\Report.TXT", "docs\\deep\\data.bin"}},
        {"a.rar", {"/usr/bin/bsdtar", "-x", "-f"}, {}},
        {"single.txt.gz", {}, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        fs::path archive = dir / c.archive;
        fs::path ref = dir / "ref" / c.archive;
        fs::create_directories(ref);
        if (!c.reference.empty()) {
            std::vector<std::string> argv = c.reference;
            argv.push_back(archive.string());
            RunTool(argv, ref);
        } else if (std::string(c.archive) == "a.tar.gz") {
            WriteFile(ref / "a.tar", Capture({"/usr/bin/gzip", "-dc", archive.string()}));
        } else {
            fs::copy_file(dir / "src" / "top.txt", ref / "single.txt");
        }
        UnzipSettings s;
        s.folder = (dir / "all" / c.archive).string();
        orv::RecordingProgress progress;
        ExtractRun run(s, &progress);
        ASSERT_EQ(run.ExtractArchive(archive), kUnzipOk) << run.ErrorDetail();
        EXPECT_EQ(Tree(s.folder), Tree(ref));
        EXPECT_EQ(progress.Pos(), progress.High());
        EXPECT_EQ(progress.Status().rfind("Extracting ", 0), 0u) << progress.Status();
        if (!c.reference.empty() && std::string(c.archive) != "a.rar") {
            EXPECT_EQ(MtimeOf(fs::path(s.folder) / "docs" / "Report.TXT"), MtimeOf(ref / "docs" / "Report.TXT"));
        }
        if (c.three.empty()) continue;
        ListingContext ctx;
        ASSERT_TRUE(ListArchive(ctx, archive, kArchiveDetect));
        auto block = ctx.TakeListingBlock();
        std::vector<size_t> picked = PositionsNamed(*block, c.three);
        ASSERT_EQ(picked.size(), 3u);
        UnzipSettings s3;
        s3.folder = (dir / "three" / c.archive).string();
        orv::RecordingProgress p3;
        ExtractRun three(s3, &p3);
        ASSERT_EQ(three.ExtractEntries(archive, ctx.listing.kind, *block, picked), kUnzipOk) << three.ErrorDetail();
        EXPECT_EQ(p3.High(), 3);
        EXPECT_EQ(p3.Pos(), 3);
        auto tree = Tree(s3.folder);
        size_t files = 0;
        for (auto& [rel, bytes] : tree) {
            if (bytes == "<dir>") continue;
            ++files;
            EXPECT_EQ(bytes, ReadFile(ref / rel)) << rel;
        }
        EXPECT_EQ(files, 3u);
    }
}

// The overwrite choices against a file that is newer, one that is older, and folder, subfolder
// and 8.3 settings, for ZIP and TAR alike.
TEST(ExtractRun, OverwriteModesWithPathSubfolderAndShortNames) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    fs::create_directories(dir / "src" / "sub");
    WriteFile(dir / "src" / "sub" / "LongFileName.text", "archived");
    fs::last_write_time(dir / "src" / "sub" / "LongFileName.text",
                        fs::file_time_type::clock::now() - std::chrono::hours(24));
    RunTool({"/usr/bin/zip", "-q", "-r", (dir / "p.zip").string(), "sub"}, dir / "src");
    RunTool({"/usr/bin/tar", "-cf", (dir / "p.tar").string(), "sub"}, dir / "src");

    enum Existing { None, Newer, Older };
    struct Case {
        const char* name;
        int overwrite;
        bool incpath, subfolder, dos;
        Existing existing;
        std::optional<orv::NoticeAnswer> prompt;  // the notifier's answer to the replace question
        const char* expected;                     // content of the target afterwards
        int questions;
    } cases[] = {
        {"all replaces a newer file", kOverwriteAll, true, false, false, Newer, {}, "archived", 0},
        {"none keeps an older file", kOverwriteNone, true, false, false, Older, {}, "old", 0},
        {"older replaces an older file", kOverwriteOlder, true, false, false, Older, {}, "archived", 0},
        {"older keeps a newer file", kOverwriteOlder, true, false, false, Newer, {}, "old", 0},
        {"prompt yes", kOverwritePrompt, true, false, false, Newer, orv::NoticeAnswer::Yes, "archived", 1},
        {"prompt no", kOverwritePrompt, true, false, false, Newer, orv::NoticeAnswer::No, "old", 1},
        {"no path puts the file at the top", kOverwriteAll, false, false, false, None, {}, "archived", 0},
        {"subfolder named after the archive", kOverwriteAll, true, true, false, None, {}, "archived", 0},
        {"subfolder without path", kOverwriteNone, false, true, false, Older, {}, "old", 0},
        {"8.3 names", kOverwriteAll, true, false, true, None, {}, "archived", 0},
    };
    struct AnsweringNotifier : orv::Notifier {
        std::optional<orv::NoticeAnswer> answer;
        int asked = 0;
        void Show(orv::NoticeKind, const std::string&, const std::string&) override {}
        void AskAsync(orv::Question q, orv::AnswerCallback reply) override {
            ++asked;
            reply({answer.value_or(q.fallback), {}});
        }
    } notifier;
    ViewsNotifierScope scope(&notifier);
    for (const char* archive : {"p.zip", "p.tar"}) {
        for (const Case& c : cases) {
            if (c.dos && std::string(archive) == "p.tar") continue;  // 8.3 names are a ZIP engine option
            SCOPED_TRACE(std::string(archive) + ": " + c.name);
            fs::path out = dir / "out" / archive / c.name;
            UnzipSettings s{c.dos, c.incpath, c.subfolder, out.string(), c.overwrite};
            fs::path folder = c.subfolder ? out / (std::string(archive) == "p.zip" ? "p_zip" : "p_tar") : out;
            fs::path target = c.dos       ? folder / ToShortName("sub") / ToShortName("LongFileName.text")
                              : c.incpath ? folder / "sub" / "LongFileName.text"
                                          : folder / "LongFileName.text";
            if (c.existing != None) {
                fs::create_directories(target.parent_path());
                WriteFile(target, "old");
                auto now = fs::file_time_type::clock::now();
                fs::last_write_time(target, c.existing == Newer ? now : now - std::chrono::hours(72));
            }
            notifier.answer = c.prompt;
            notifier.asked = 0;
            ExtractRun run(s, nullptr);
            ASSERT_EQ(run.ExtractArchive(dir / archive), kUnzipOk) << run.ErrorDetail();
            EXPECT_EQ(ReadFile(target), c.expected);
            EXPECT_EQ(notifier.asked, c.questions);
            EXPECT_EQ(CountPartials(out), 0u);
        }
    }
}

TEST(ExtractRun, CancelBetweenEntriesLeavesNoPartialFileAndPromptAnswersCarryOver) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    std::vector<std::string> argv = {"/usr/bin/zip", "-q", (dir / "many.zip").string()};
    for (int i = 0; i < 6; ++i) {
        WriteFile(dir / "src" / ("f" + std::to_string(i) + ".bin"), SampleBytes(200000, uint32_t(i)));
        argv.push_back("f" + std::to_string(i) + ".bin");
    }
    RunTool(argv, dir / "src");
    for (const char* kind : {"zip", "tar"}) {
        SCOPED_TRACE(kind);
        fs::path archive = dir / (std::string("many.") + kind);
        if (std::string(kind) == "tar") {
            std::vector<std::string> t = {"/usr/bin/tar", "-cf", archive.string()};
            t.insert(t.end(), argv.begin() + 3, argv.end());
            RunTool(t, dir / "src");
        }
        UnzipSettings s;
        s.folder = (dir / "out" / kind).string();
        CancelAfter progress(2);
        ExtractRun run(s, &progress);
        EXPECT_EQ(run.ExtractArchive(archive), kUnzipCancelled);
        EXPECT_EQ(Tree(s.folder).size(), 2u);
        EXPECT_EQ(CountPartials(s.folder), 0u);

        // Yes To All replaces the rest without asking again, and the run reports the new choice.
        s.overwrite = kOverwritePrompt;
        int prompts = 0;
        ExtractRun again(s, nullptr);
        again.SetReplacePrompt([&](const fs::path&, bool) {
            ++prompts;
            return ReplaceAnswer::YesToAll;
        });
        ASSERT_EQ(again.ExtractArchive(archive), kUnzipOk) << again.ErrorDetail();
        EXPECT_EQ(prompts, 1);
        EXPECT_EQ(again.Overwrite(), kOverwriteAll);
        EXPECT_EQ(Tree(s.folder).size(), 6u);
        // Cancel in the question stops the run there.
        ExtractRun cancelled(s, nullptr);
        cancelled.SetReplacePrompt([](const fs::path&, bool) { return ReplaceAnswer::Cancel; });
        EXPECT_EQ(cancelled.ExtractArchive(archive), kUnzipCancelled);
    }
}

TEST(ExtractRun, EncryptedEntriesAskTheirCodeWithUseForAllAndSkipAll) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    for (const char* n : {"a.txt", "b.txt", "c.txt"}) WriteFile(dir / "src" / n, std::string("secret ") + n);
    // An entry's code check is one byte of a random header: one wrong code in 256 passes it and the
    // entry then fails its CRC instead. The archive is made again until the wrong codes below are
    // turned away by the check on the first entry, so the cases do not depend on that chance.
    auto turnedAway = [&](const std::string& wrong) {
        UnzipSettings s;
        s.folder = (dir / "probe").string();
        ExtractRun run(s, nullptr);
        size_t asked = 0;
        run.SetCodeQuestion([&](const std::string&) {
            return asked++ == 0 ? CodeAnswer{CodeAction::Ok, wrong} : CodeAnswer{CodeAction::SkipAll, ""};
        });
        const bool away = run.ExtractArchive(dir / "enc.zip") == kUnzipOk && asked == 2;
        fs::remove_all(dir / "probe");
        return away;
    };
    for (int tries = 0; tries < 20; ++tries) {
        fs::remove(dir / "enc.zip");
        RunTool({"/usr/bin/zip", "-q", "-P", "right", (dir / "enc.zip").string(), "a.txt", "b.txt", "c.txt"},
                dir / "src");
        if (turnedAway("wrong") && turnedAway("")) break;
    }

    struct Case {
        const char* name;
        std::vector<CodeAnswer> answers;  // given in turn
        size_t asked;
        std::vector<std::string> extracted;
    } cases[] = {
        {"use for all asks once", {{CodeAction::UseForAll, "right"}}, 1, {"a.txt", "b.txt", "c.txt"}},
        {"ok asks for each",
         {{CodeAction::Ok, "right"}, {CodeAction::Ok, "right"}, {CodeAction::Ok, "right"}},
         3,
         {"a.txt", "b.txt", "c.txt"}},
        {"a wrong code asks again",
         {{CodeAction::UseForAll, "wrong"}, {CodeAction::UseForAll, "right"}},
         2,
         {"a.txt", "b.txt", "c.txt"}},
        {"skip this one", {{CodeAction::Skip, ""}, {CodeAction::UseForAll, "right"}}, 2, {"b.txt", "c.txt"}},
        {"skip all", {{CodeAction::SkipAll, ""}}, 1, {}},
        {"an empty code fails and is asked again", {{CodeAction::Ok, ""}, {CodeAction::SkipAll, ""}}, 2, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        UnzipSettings s;
        s.folder = (dir / "out" / c.name).string();
        ExtractRun run(s, nullptr);
        size_t asked = 0;
        std::string lastPrompt;
        run.SetCodeQuestion([&](const std::string& prompt) {
            lastPrompt = prompt;
            return asked < c.answers.size() ? c.answers[asked++] : CodeAnswer{CodeAction::SkipAll, ""};
        });
        ASSERT_EQ(run.ExtractArchive(dir / "enc.zip"), kUnzipOk) << run.ErrorDetail();
        EXPECT_EQ(asked, c.asked);
        EXPECT_NE(lastPrompt.find(".txt"), std::string::npos);
        std::vector<std::string> got;
        if (fs::exists(s.folder))
            for (auto& [rel, bytes] : Tree(s.folder)) {
                got.push_back(rel);
                EXPECT_EQ(bytes, "secret " + rel);
            }
        EXPECT_EQ(got, c.extracted);
        EXPECT_EQ(CountPartials(s.folder), 0u);
    }
}

TEST(ExtractRun, UnsafeNamesAndBombsAreRefused) {
    ORV_NEED_TOOL("/usr/bin/bsdtar");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "x", "evil");
    // bsdtar -P keeps "../" in the stored name.
    RunTool({"/usr/bin/bsdtar", "-c", "-P", "-f", (dir / "evil.tar").string(), "../src/x"}, dir / "src");
    UnzipSettings s;
    s.folder = (dir / "out").string();
    ExtractRun run(s, nullptr);
    EXPECT_NE(run.ExtractArchive(dir / "evil.tar"), kUnzipOk);
    EXPECT_FALSE(fs::exists(dir / "src" / "x.orvpart"));
    EXPECT_EQ(ReadFile(dir / "src" / "x"), "evil");
    EXPECT_FALSE(fs::exists(dir / "x"));

    // 8 MiB of zeros under a 1 MiB entry limit: stopped, nothing left.
    WriteFile(dir / "src" / "zeros", std::string(8 << 20, '\0'));
    RunTool({"/usr/bin/zip", "-q", (dir / "bomb.zip").string(), "zeros"}, dir / "src");
    ExtractLimits limits;
    limits.maxEntryBytes = 1 << 20;
    ExtractRun bomb(s, nullptr, limits);
    EXPECT_NE(bomb.ExtractArchive(dir / "bomb.zip"), kUnzipOk);
    EXPECT_FALSE(fs::exists(dir / "out" / "zeros"));
    EXPECT_EQ(CountPartials(dir / "out"), 0u);
}

// Every regular file below `root` with its bytes; a name ending in `drop` loses it (hexbin
// writes a data fork as "<name>.data").
std::map<std::string, std::string> FilesBelow(const fs::path& root, const std::string& drop = {}) {
    std::map<std::string, std::string> out;
    for (auto& de : fs::recursive_directory_iterator(root)) {
        if (!de.is_regular_file()) continue;
        std::string rel = fs::relative(de.path(), root).generic_string();
        if (!drop.empty() && rel.size() > drop.size() && rel.compare(rel.size() - drop.size(), drop.size(), drop) == 0)
            rel.resize(rel.size() - drop.size());
        out[rel] = ReadFile(de.path());
    }
    return out;
}

// The kinds whose entries are text sections or old archives: Unzip Files writes what each one's
// own tool writes, made by the real writers at test time.
TEST(ExtractRun, LhaArjUuencodeBinHexAndMailWriteWhatTheirToolsWrite) {
    for (const char* tool : {"/usr/bin/lha", "/usr/bin/arj", "/usr/bin/uuencode", "/usr/bin/uudecode",
                             "/usr/bin/binhex", "/usr/bin/hexbin", "/usr/bin/mpack", "/usr/bin/munpack"})
        ORV_NEED_TOOL(tool);
    ScratchDir dir;
    const fs::path src = dir / "src";
    fs::create_directories(src / "sub" / "deeper");
    WriteFile(src / "top.txt", SampleBytes(3000, 1));
    WriteFile(src / "sub" / "notes.txt", SampleBytes(23000, 2));
    WriteFile(src / "sub" / "deeper" / "data.bin", SampleBytes(70000, 3));
    const std::vector<std::string> files = {"top.txt", "sub/notes.txt", "sub/deeper/data.bin"};

    struct Case {
        const char* archive;
        std::function<void(const fs::path& archive)> make;
        std::function<void(const fs::path& archive, const fs::path& ref)> reference;
        std::string drop;  // the suffix the reference tool adds to names
    };
    const Case cases[] = {
        {"a.lzh",
         [&](const fs::path& a) {
#ifdef ORV_LHA_WRITER_JAR
             std::vector<std::string> argv = {
                 "/usr/bin/java", "-cp", std::string(ORV_LHA_WRITER_JAR) + ":" + ORV_JLHA_JAR, "LhaWriter", a.string(),
                 "-lh5-",         "2"};
             argv.insert(argv.end(), files.begin(), files.end());
             RunTool(argv, src);
#else
             ADD_FAILURE() << "the LHA writer was not built (java and libjlha-java)";
#endif
         },
         [](const fs::path& a, const fs::path& ref) {
             RunTool({"/usr/bin/lha", "x", a.string()}, ref);
         }},
        {"a.arj",
         [&](const fs::path& a) {
             RunTool({"/usr/bin/arj", "a", "-r", "-y", a.string(), "*"}, src);
         },
         [](const fs::path& a, const fs::path& ref) {
             RunTool({"/usr/bin/arj", "x", "-y", a.string()}, ref);
         }},
        // Two sections with text between them; uudecode takes one section a file.
        {"a.uue",
         [&](const fs::path& a) {
             WriteFile(dir / "one.uue", Capture({"/usr/bin/uuencode", (src / "top.txt").string(), "top.txt"}));
             WriteFile(dir / "two.uue",
                       Capture({"/usr/bin/uuencode", (src / "sub/deeper/data.bin").string(), "data.bin"}));
             WriteFile(a, "Two files follow.\n" + ReadFile(dir / "one.uue") + "\nand the second:\n" +
                              ReadFile(dir / "two.uue"));
         },
         [&](const fs::path&, const fs::path& ref) {
             for (const char* part : {"one.uue", "two.uue"}) RunTool({"/usr/bin/uudecode", (dir / part).string()}, ref);
         }},
        // binhex names the entry by the path it is given: it runs in the source folder.
        {"a.hqx",
         [&](const fs::path& a) {
             WriteFile(a, Capture({"/bin/sh", "-c", "cd \"$0\" && exec /usr/bin/binhex -d top.txt", src.string()}));
         },
         [](const fs::path& a, const fs::path& ref) {
             RunTool({"/usr/bin/hexbin", "-d", a.string()}, ref);
         },
         ".data"},
        {"a.eml",
         [&](const fs::path& a) {
             RunTool({"/usr/bin/mpack", "-s", "data", "-o", a.string(), "sub/deeper/data.bin"}, src);
         },
         [](const fs::path& a, const fs::path& ref) {
             RunTool({"/usr/bin/munpack", "-q", a.string()}, ref);
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive);
        const fs::path archive = dir / c.archive;
        c.make(archive);
        ASSERT_TRUE(fs::exists(archive));
        const fs::path ref = dir / "ref" / c.archive;
        fs::create_directories(ref);
        c.reference(archive, ref);
        const auto expected = FilesBelow(ref, c.drop);
        ASSERT_FALSE(expected.empty());

        UnzipSettings s;
        s.folder = (dir / "out" / c.archive).string();
        orv::RecordingProgress progress;
        ExtractRun run(s, &progress);
        ASSERT_EQ(run.ExtractArchive(archive), kUnzipOk) << run.ErrorDetail();
        EXPECT_EQ(FilesBelow(s.folder), expected);
        EXPECT_EQ(progress.Pos(), progress.High());
        EXPECT_EQ(CountPartials(s.folder), 0u);
    }
}

// A link, an unsafe name, an encrypted or a damaged entry is left out with its reason, and a
// read-only file the user keeps stays as it was; the entries after them still come out, and the
// run tells how many were written and names the others.
TEST(ExtractRun, ARefusedEntryIsReportedAndTheRunGoesOn) {
    ORV_NEED_TOOL("/usr/bin/bsdtar");
    ORV_NEED_TOOL("/usr/bin/zip");
    ScratchDir dir;
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "ok1.txt", "first");
    WriteFile(dir / "src" / "ok2.txt", "second");
    WriteFile(dir / "x", "outside");
    fs::create_symlink("ok1.txt", dir / "src" / "link");
    // bsdtar -P keeps "../" in the stored name.
    RunTool({"/usr/bin/bsdtar", "-c", "-P", "-f", (dir / "mixed.tar").string(), "ok1.txt", "link", "../x", "ok2.txt"},
            dir / "src");
    // -y stores the link as a link.
    RunTool({"/usr/bin/zip", "-q", "-y", (dir / "keep.zip").string(), "ok1.txt", "link", "ok2.txt"}, dir / "src");
    // The first entry's data damaged (an invalid deflate block type) or its local header placed
    // where the file ends too soon; the second entry whole.
    fs::create_directories(dir / "zsrc");
    WriteFile(dir / "zsrc" / "a.txt", std::string(5000, 'a'));
    WriteFile(dir / "zsrc" / "b.txt", std::string(5000, 'b'));
    RunTool({"/usr/bin/zip", "-q", "-9", (dir / "whole.zip").string(), "a.txt", "b.txt"}, dir / "zsrc");
    std::string zip = ReadFile(dir / "whole.zip");
    ASSERT_EQ(zip.rfind("PK\x03\x04", 0), 0u);
    auto le16 = [&](size_t at) { return size_t(uint8_t(zip[at])) | size_t(uint8_t(zip[at + 1])) << 8; };
    ASSERT_EQ(le16(8), 8u);  // deflated
    std::string header = zip, data = zip;
    const size_t central = zip.find("PK\x01\x02");
    ASSERT_NE(central, std::string::npos);
    const uint32_t late = uint32_t(zip.size() - 30);
    for (int k = 0; k < 4; ++k) header[central + 42 + size_t(k)] = char(late >> (8 * k));
    data[30 + le16(26) + le16(28)] = '\xFF';
    WriteFile(dir / "header.zip", header);
    WriteFile(dir / "data.zip", data);
    fs::path fixtures = orv::test::SourceDir();
    if (fixtures.empty()) fixtures = ORV_TEST_SOURCE_DIR;
    fixtures /= "tests/fixtures";
    const fs::path rar = fixtures / "rar", lha = fixtures / "lha";
    auto member = [](const fs::path& archive, const char* name) {
        return Capture({"/usr/bin/bsdtar", "-x", "-O", "-f", archive.string(), name});
    };
    struct Case {
        fs::path archive;
        std::map<std::string, std::string> kept;     // read-only files there before, kept by the user
        std::map<std::string, std::string> written;  // regular files afterwards, with their bytes
        std::string report;                          // the report's first line
        std::vector<std::string> refused;            // entries the report names as refused
    } cases[] = {
        {dir / "mixed.tar", {}, {{"ok1.txt", "first"}, {"ok2.txt", "second"}}, "2 of 4 extracted", {"link", "../x"}},
        {rar / "rar5-symlink.rar",
         {},
         {{"file.txt", member(rar / "rar5-symlink.rar", "file.txt")}},
         "2 of 4 extracted",
         {"symlink.txt", "dirlink"}},
        {lha / "symlink1.lzh", {}, {{"foo.txt", "hello world\n"}}, "1 of 2 extracted", {"foo.txt|bar.txt"}},
        // A link of level-0 headers carries the folder attribute: no folder is made of it (the
        // folder entry before it makes its folder).
        {lha / "symlink0.lzh", {}, {{"foo.txt", "hello world\n"}}, "2 of 3 extracted", {"dirlink|sub"}},
        {rar / "rar5-encrypted.rar",
         {},
         {{"a.txt", member(rar / "rar5-encrypted.rar", "a.txt")},
          {"c.txt", member(rar / "rar5-encrypted.rar", "c.txt")}},
         "2 of 4 extracted",
         {"b.txt", "d.txt"}},
        {dir / "header.zip", {}, {{"b.txt", std::string(5000, 'b')}}, "1 of 2 extracted", {"a.txt"}},
        {dir / "data.zip", {}, {{"b.txt", std::string(5000, 'b')}}, "1 of 2 extracted", {"a.txt"}},
        {dir / "keep.zip",
         {{"ok1.txt", "mine"}},
         {{"ok1.txt", "mine"}, {"ok2.txt", "second"}},
         "1 of 3 extracted",
         {"link"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.archive.filename().string());
        UnzipSettings s;
        s.folder = (dir / "out" / c.archive.filename()).string();
        for (const auto& [name, bytes] : c.kept) {
            fs::create_directories(s.folder);
            WriteFile(fs::path(s.folder) / name, bytes);
            fs::permissions(fs::path(s.folder) / name, fs::perms::owner_read);
        }
        orv::RecordingProgress progress;
        ExtractRun run(s, &progress);
        run.SetReplacePrompt([](const fs::path&, bool) { return ReplaceAnswer::No; });
        EXPECT_NE(run.ExtractArchive(c.archive), kUnzipOk);
        EXPECT_EQ(FilesBelow(s.folder), c.written);
        for (const std::string& name : c.refused)  // nothing is made for a refused entry
            EXPECT_FALSE(fs::exists(fs::symlink_status(fs::path(s.folder) / name))) << name;
        const std::string report = run.ErrorDetail();
        EXPECT_EQ(report.substr(0, report.find('\n')), c.report) << report;
        EXPECT_EQ(run.Refused().size(), c.refused.size()) << report;
        for (const std::string& name : c.refused) EXPECT_NE(report.find(name), std::string::npos) << report;
        for (const auto& [name, bytes] : c.kept) EXPECT_NE(report.find(name + ": kept"), std::string::npos) << report;
        // Each entry named comes with its reason (never an empty "Zlib error: ").
        std::istringstream lines(report);
        for (std::string line; std::getline(lines, line);)
            EXPECT_TRUE(!line.empty() && line.back() != ':' && line.back() != ' ') << report;
        EXPECT_EQ(progress.Pos(), progress.High());  // every entry was gone through
        EXPECT_EQ(CountPartials(s.folder), 0u);
    }
    EXPECT_TRUE(fs::is_directory(dir / "out" / "symlink0.lzh" / "dosdir"));
    EXPECT_EQ(ReadFile(dir / "x"), "outside");
    EXPECT_FALSE(fs::exists(dir / "out" / "x"));
}

TEST(ZipDialogRules, DefaultNamesAndVanishedItems) {
    struct {
        std::vector<fs::path> items;
        std::string current, expected;
    } cases[] = {
        {{"/home/u/Data"}, "", "/home/u/Data.zip"},
        {{"/home/u/Data/"}, "", "/home/u/Data.zip"},
        {{"/work/Site/a.txt", "/work/Site/b.txt"}, "", "/work/Site/Files From 'Site'.zip"},
        {{"/a.txt", "/b.txt"}, "/kept.zip", "/kept.zip"},  // items directly in "/" get no default
        {{}, "/kept.zip", "/kept.zip"},
    };
    for (auto& c : cases) EXPECT_EQ(MakeDefaultZipName(c.items, c.current), c.expected) << c.items.size();

    ScratchDir dir;
    fs::create_directories(dir / "folder");
    WriteFile(dir / "file", "x");
    EXPECT_EQ(ExistingZipItems({dir / "folder", dir / "missing", dir / "file"}),
              (std::vector<fs::path>{dir / "folder", dir / "file"}));
    EXPECT_EQ(ZipLevelOf(0), 9u);
    EXPECT_EQ(ZipLevelOf(1), 5u);
    EXPECT_EQ(ZipLevelOf(2), 0u);
    EXPECT_EQ(ZipFunctionOf(0), uint32_t(kZipAdd));
    EXPECT_EQ(ZipFunctionOf(1), uint32_t(kZipUpdate));
    EXPECT_EQ(ZipFunctionOf(2), uint32_t(kZipFreshen));
}

// Zipping with the dialog's settings, checked by unzip -t, 7z t and zipinfo.
TEST(ZipRun, SettingsGiveArchivesTheRealToolsAgreeWith) {
    ORV_NEED_TOOL("/usr/bin/unzip");
    ORV_NEED_TOOL("/usr/bin/zipinfo");
    ORV_NEED_TOOL("/usr/bin/7z");
    ScratchDir dir;
    MakeSourceTree(dir / "src");
    WriteFile(dir / "src" / "say \"hi\".txt", "quoted");  // a quote in a path
    struct Case {
        const char* name;
        ZipSettings settings;
        std::string code;
        std::vector<std::string> stored;  // zipinfo -1, sorted
    } cases[] = {
        // A folder without recursion gives the files directly in it.
        {"no paths, no recursion",
         {false, false, false, false, true, 1, 0},
         "",
         {"Report.TXT", "empty.txt", "say \"hi\".txt", "top.txt"}},
        {"relative paths, recursed, maximum",
         {true, true, true, false, true, 0, 0},
         "",
         {"say \"hi\".txt", "src/docs/Report.TXT", "src/docs/deep/data.bin", "src/docs/empty.txt", "src/say \"hi\".txt",
          "src/top.txt"}},
        {"stored, encrypted", {true, true, true, false, true, 2, 0}, "pw", {"say \"hi\".txt", "top.txt"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path zip = dir / (std::string(c.name) + ".zip");
        std::vector<fs::path> items;
        if (std::string(c.name).find("relative") != std::string::npos)
            items = {dir / "src", dir / "src" / "say \"hi\".txt"};
        else
            items = {dir / "src" / "top.txt", dir / "src" / "say \"hi\".txt"};
        if (std::string(c.name) == "no paths, no recursion") items.push_back(dir / "src" / "docs");  // not recursed
        ZipCommandRecord r;
        FillZipRecord(r, c.settings, zip, ExistingZipItems(items), c.code, false);
        ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
        std::string list = Capture({"/usr/bin/zipinfo", "-1", zip.string()});
        std::vector<std::string> stored;
        for (size_t at = 0; at < list.size();) {
            size_t nl = list.find('\n', at);
            stored.push_back(list.substr(at, nl - at));
            at = nl == std::string::npos ? list.size() : nl + 1;
        }
        std::sort(stored.begin(), stored.end());
        EXPECT_EQ(stored, c.stored);
        int code = -1;
        Capture({"/usr/bin/unzip", "-t", "-q", "-P", c.code.empty() ? "x" : c.code, zip.string()}, &code);
        EXPECT_EQ(code, 0);
        Capture({"/usr/bin/7z", "t", "-p" + (c.code.empty() ? std::string("x") : c.code), zip.string()}, &code);
        EXPECT_EQ(code, 0);
        std::string verbose = Capture({"/usr/bin/zipinfo", "-v", zip.string()});
        if (c.settings.compression == 2) {
            EXPECT_NE(verbose.find("compression method:                             none (stored)"), std::string::npos);
        }
        if (!c.code.empty()) {
            EXPECT_NE(verbose.find("file security status:                           encrypted"), std::string::npos);
        }
    }

    // Update adds only newer files, Freshen only replaces what the archive has; as zip -u / -f.
    fs::path zip = dir / "upd.zip";
    ZipSettings plain{false, false, false, false, true, 1, 0};
    ZipCommandRecord r;
    FillZipRecord(r, plain, zip, {dir / "src" / "top.txt"}, "", false);
    ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
    plain.action = 2;  // Freshen: a file the archive lacks is not added
    FillZipRecord(r, plain, zip, {dir / "src" / "top.txt", dir / "src" / "say \"hi\".txt"}, "", false);
    EXPECT_EQ(dzipS(r), kZipNothingToDo);
    plain.action = 1;  // Update: the missing one is added
    FillZipRecord(r, plain, zip, {dir / "src" / "top.txt", dir / "src" / "say \"hi\".txt"}, "", false);
    ASSERT_EQ(dzipS(r), kZipOk) << r.errorDetail;
    EXPECT_EQ(Capture({"/usr/bin/zipinfo", "-1", zip.string()}), "top.txt\nsay \"hi\".txt\n");
}

TEST(ZipRun, SameNamesWithoutPathsAreRefusedAndAFailedReplaceKeepsTheOldArchive) {
    ORV_NEED_TOOL("/usr/bin/zip");
    ORV_NEED_TOOL("/usr/bin/unzip");
    ScratchDir dir;
    fs::create_directories(dir / "one");
    fs::create_directories(dir / "two");
    WriteFile(dir / "one" / "same.txt", "first");
    WriteFile(dir / "two" / "same.txt", "second");
    ZipSettings s;
    ZipCommandRecord r;
    FillZipRecord(r, s, dir / "clash.zip", {dir / "one" / "same.txt", dir / "two" / "same.txt"}, "", false);
    EXPECT_EQ(dzipS(r), kZipBadParameters);
    EXPECT_NE(r.errorDetail.find((dir / "one" / "same.txt").string()), std::string::npos);
    EXPECT_NE(r.errorDetail.find((dir / "two" / "same.txt").string()), std::string::npos);
    EXPECT_FALSE(fs::exists(dir / "clash.zip"));

    // The old archive, then a replace that cannot be written (a file size limit stands in for
    // a full disk): the old archive is still whole.
    RunTool({"/usr/bin/zip", "-q", (dir / "old.zip").string(), "same.txt"}, dir / "one");
    const std::string before = ReadFile(dir / "old.zip");
    WriteFile(dir / "big.bin", SampleBytes(4 << 20, 7));
    pid_t pid = ::fork();
    if (pid == 0) {
        std::signal(SIGXFSZ, SIG_IGN);
        rlimit lim{64 * 1024, 64 * 1024};
        ::setrlimit(RLIMIT_FSIZE, &lim);
        ZipCommandRecord rr;
        ZipSettings level0;
        level0.compression = 2;
        FillZipRecord(rr, level0, dir / "old.zip", {dir / "big.bin"}, "", true);
        ::_exit(dzipS(rr));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_NE(WEXITSTATUS(status), kZipOk);
    EXPECT_EQ(ReadFile(dir / "old.zip"), before);
    for (auto& de : fs::directory_iterator(dir.Path()))
        EXPECT_EQ(de.path().filename().string().find("old.zip."), std::string::npos) << de.path();

    // A replace that succeeds holds only the new items.
    ZipCommandRecord ok;
    FillZipRecord(ok, s, dir / "old.zip", {dir / "two" / "same.txt"}, "", true);
    ASSERT_EQ(dzipS(ok), kZipOk) << ok.errorDetail;
    EXPECT_EQ(Capture({"/usr/bin/unzip", "-p", (dir / "old.zip").string(), "same.txt"}), "second");
}
