// The search engine on a generated tree, against GNU find and grep; the result collection; the
// find form's criteria.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <condition_variable>
#include <mutex>
#include <set>
#include <sstream>

#include "common/LocaleDates.h"
#include "common/Process.h"
#include "filelist/FindFormValues.h"
#include "filelist/PictureThumbnails.h"
#include "filelist/SearchResults.h"
#include "filelist/SearchThread.h"
#include "imaging/LoadDispatch.h"
#include "platform/profile/Profile.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;

// What a run posted.
struct Collected {
    std::vector<FoundFileInfo> found;
    int batches = 0;
    bool ended = false;
    // Starts as kFinished, so the value says something about a run only once ended is true.
    SearchOutcome outcome = SearchOutcome::kFinished;

    // Paths of the records that are not folders. The set drops order and duplicates, so a
    // comparison with find or grep is about membership; the tests of order go through found
    // itself.
    std::set<std::string> Files() const {
        std::set<std::string> out;
        for (const FoundFileInfo& r : found)
            if (!r.IsFolder()) out.insert(r.path.string());
        return out;
    }
};

// Collects a run's batches and waits for its end.
class CollectingSink : public ISearchSink {
public:
    // Appends in order of arrival, so found keeps the order in which the run posted its records.
    // The order tests rely on that.
    void SearchBatch(uint64_t, std::vector<FoundFileInfo> records, uint64_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        ++got.batches;
        for (auto& r : records) got.found.push_back(std::move(r));
    }
    // The outcome and the flag change under one lock, so a waiter that sees ended also sees the
    // outcome that belongs to it.
    void SearchEnded(uint64_t, SearchOutcome o, uint64_t) override {
        std::lock_guard<std::mutex> lock(mutex_);
        got.outcome = o;
        got.ended = true;
        cv_.notify_all();
    }
    // The predicate covers both a spurious wakeup and an end posted before the wait began. There
    // is no time limit: a run that does not post its end hangs the test.
    void WaitEnd() {
        std::unique_lock<std::mutex> lock(mutex_);
        cv_.wait(lock, [&] { return got.ended; });
    }

    // The tests read this without the lock, so they must call WaitEnd first.
    Collected got;

private:
    std::mutex mutex_;
    std::condition_variable cv_;
};

// Empty text gives an empty set, so a tool that failed and was replaced by "" looks the same as
// one that matched nothing. A file name with a newline would be split in two; the trees here have
// none.
std::set<std::string> Lines(const std::string& text) {
    std::set<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.insert(line);
    return out;
}

// ASSERT_TRUE needs a function returning void, and it leaves just this function: after a failed
// tool the caller goes on with its next step.
void RunTool(const std::vector<std::string>& argv) { ASSERT_TRUE(RunProcessCapture(argv).has_value()) << argv[0]; }

// Serves as typeOf in the requests. The comparison is case-sensitive, and any name without ".png"
// gets type 0.
uint16_t TypeByExtension(const fs::path& p) { return p.extension() == ".png" ? img::kTypePng : 0; }

// The tree is built once and shared by the tests of this suite, so a test must leave it as it
// found it. Expected results come from running GNU tools on the same tree, not from lists kept
// here, so a new file is usually picked up by both sides.
class SearchTreeTest : public ::testing::Test {
protected:
    static void SetUpTestSuite() {
        scratch_ = new test::ScratchDir;
        const fs::path r = Root();
        fs::create_directories(r / "sub/deep");
        const std::string strlenText = "int n = strlen(s);\n";
        for (const char* name : {"a.txt", "B.TXT", "report", "my_report.doc", "Report", "noext", "x.bmp", "y.gif",
                                 "a*b", "[", "\\", ".hidden", "ro.dat", "sub/c.txt", "sub/deep/d.TxT",
                                 "sub/deep/\xc3\xa9t\xc3\xa9.txt", "sub/old.txt", "sub/future.txt"})
            test::WriteFile(r / name, std::string("plain ") + name + "\n");
        test::WriteFile(r / "sub/code.c", strlenText);
        // Puts the word across the 8 KiB edge: 8190 letters fill offsets 0 to 8189, the space is
        // at 8190, the "s" at 8191, and "trlen" begins at 8192. A reader that tests 8 KiB blocks
        // separately would miss it.
        test::WriteFile(r / "sub/deep/edge.c", std::string(8190, 'z') + " strlen x");
        test::WriteFile(r / "ten", "0123456789");
        test::WriteFile(r / "big1000", std::string(1000, 'b'));
        // A sparse file of 5,368,709,120 bytes: its size does not fit in 32 bits, yet it takes
        // almost no disk space.
        RunTool({"/usr/bin/truncate", "-s", "5G", (r / "sub/huge").string()});
        // Points back to the tree's root, so a walk that followed links would enter the same
        // folders again and again.
        fs::create_symlink("..", r / "sub/loop");
        fs::create_symlink("a.txt", r / "link.txt");
        // Opening a fifo for reading blocks until a writer appears, so a content search that
        // opened this one would hang.
        mkfifo((r / "sub/fifo").c_str(), 0600);
        RunTool({"/usr/bin/convert", "-size", "120x80", "xc:red", (r / "p1.png").string()});
        RunTool({"/usr/bin/convert", "-size", "40x30", "xc:blue", (r / "sub/p2.png").string()});
        // Whole-second times for every entry, so the date rows compare like find's.
        RunTool({"/usr/bin/find", r.string(), "-exec", "/usr/bin/touch", "-h", "-d", "2020-05-05 10:00:00", "{}", "+"});
        // Has to come after the touch over the whole tree, which would set this file back to 2020.
        // The same holds for old.txt below.
        RunTool({"/usr/bin/touch", "-d", "2040-06-01 12:00:00", (r / "sub/future.txt").string()});
        RunTool({"/usr/bin/touch", "-d", "1999-01-01 00:00:00", (r / "sub/old.txt").string()});
        chmod((r / "ro.dat").c_str(), 0444);
        RegisterPictureProbes();
    }
    static void TearDownTestSuite() {
        chmod((Root() / "ro.dat").c_str(), 0644);
        delete scratch_;
    }
    // Dereferences scratch_, so it is valid from the first line of SetUpTestSuite until
    // TearDownTestSuite deletes the folder.
    static fs::path Root() { return scratch_->Path() / "tree"; }

    static Collected Search(SearchRunRequest request) {
        // The sink is declared outside the block so that it outlives the thread object, which is
        // destroyed before the results are copied out.
        CollectingSink sink;
        {
            CSearchThread thread(sink);
            thread.Start(std::move(request));
            sink.WaitEnd();
        }
        return sink.got;
    }
    // Asks for the whole tree with subfolders. Tests that need a different folder, depth or
    // content text change the returned request before they start it.
    static SearchRunRequest Request(const SearchFilter& filter) {
        SearchRunRequest q;
        q.folder = Root();
        q.recurse = true;
        q.filter = filter;
        q.typeOf = &TypeByExtension;
        return q;
    }
    // Lists whatever is not a directory, links and the fifo included, which matches
    // Collected::Files. The arguments are joined to "! -type d" by an implied "and", so a
    // condition with "-o" must bring its own parentheses.
    static std::set<std::string> Find(const std::vector<std::string>& args) {
        std::vector<std::string> argv{"/usr/bin/find", Root().string(), "-mindepth", "1", "!", "-type", "d"};
        argv.insert(argv.end(), args.begin(), args.end());
        return Lines(RunProcessCapture(argv).value_or(""));
    }

    static test::ScratchDir* scratch_;
};
test::ScratchDir* SearchTreeTest::scratch_ = nullptr;

// Takes the calendar year and a month from 1; January 2040 becomes tm_year 140 and tm_mon 0. With
// tm_isdst at -1, mktime works out daylight saving itself. The dates given to find are local time
// too, so both sides mean the same second.
std::time_t LocalTime(int y, int mo, int d, int h, int mi, int s) {
    struct tm tm {};
    tm.tm_year = y - 1900, tm.tm_mon = mo - 1, tm.tm_mday = d, tm.tm_hour = h, tm.tm_min = mi, tm.tm_sec = s;
    tm.tm_isdst = -1;
    return mktime(&tm);
}

TEST_F(SearchTreeTest, ResultsEqualFind) {
    struct Row {
        const char* name;
        uint32_t flags;
        std::string pattern;
        // The find tests that must select the same files as the filter in this row.
        std::vector<std::string> findArgs;
        uint64_t size = 0;
        uint32_t attributes = 0;
        std::time_t from = 0, to = 0;
    };
    // The size test by itself means "at most"; the extra bit 0x04 turns it into "at least" and
    // 0x08 into "exactly".
    const uint32_t atMost = kSearchSizeTest, atLeast = kSearchSizeTest | 0x04, exactly = kSearchSizeTest | 0x08;
    // With find, "-" and "+" before a size and -newermt are strict comparisons, so the limits are
    // shifted by one: "at most 2000000000" becomes "-2000000001c", "at least 1000" becomes
    // "+999c", and "from 2040-01-01 00:00:00" becomes newer than 2039-12-31 23:59:59.
    const Row rows[] = {
        {"every name", 0, "*.*", {}},
        {"star dot star also names without a dot", 0, "*.*", {}},
        {"extension in any case", 0, "*.TXT", {"-iname", "*.txt"}},
        {"exact name in any case", 0, "report", {"-iname", "report"}},
        {"name contains", 0, "*report*", {"-iname", "*report*"}},
        {"bracket set", 0, "[ab]*", {"-iname", "[ab]*"}},
        {"negated set", 0, "[!a]*", {"-iname", "[!a]*"}},
        {"escaped star", 0, "a\\*b", {"-iname", "a\\*b"}},
        {"lone bracket", 0, "[", {"-iname", "["}},
        {"lone backslash", 0, "\\", {"-iname", "\\"}},
        {"500 characters", 0, std::string(500, '*') + "report", {"-iname", "*report"}},
        {"a list is one pattern", 0, "*.bmp;*.gif", {"-iname", "*.bmp;*.gif"}},
        {"exclude", kSearchPatternExcludes, "*.txt", {"!", "-iname", "*.txt"}},
        {"at most 2,000,000,000 bytes (5 GiB fails)", atMost, "", {"-size", "-2000000001c"}, 2000000000},
        {"at least 4 GiB", atLeast, "", {"-size", "+4294967295c"}, 4294967296ULL},
        {"exactly 10 bytes", exactly, "", {"-size", "10c"}, 10},
        {"at least 1000 bytes", atLeast, "", {"-size", "+999c"}, 1000},
        {"read-only", kSearchAttributeTest, "", {"!", "-perm", "-u=w"}, 0, kFoundReadOnly},
        {"hidden or read-only",
         kSearchAttributeTest,
         "",
         {"(", "-name", ".*", "-o", "!", "-perm", "-u=w", ")"},
         0,
         kFoundHidden | kFoundReadOnly},
        {"no attributes", kSearchAttributeTest, "", {"!", "-name", ".*", "-perm", "-u=w"}},
        {"dates in 2040",
         kSearchDateTest,
         "",
         {"-newermt", "2039-12-31 23:59:59", "!", "-newermt", "2040-12-31 23:59:59"},
         0,
         0,
         LocalTime(2040, 1, 1, 0, 0, 0),
         LocalTime(2040, 12, 31, 23, 59, 59)},
        {"dates up to 2020 inclusive of the end second",
         kSearchDateTest,
         "",
         {"!", "-newermt", "2020-05-05 10:00:00"},
         0,
         0,
         LocalTime(1990, 1, 1, 0, 0, 0),
         LocalTime(2020, 5, 5, 10, 0, 0)},
    };
    for (const Row& r : rows) {
        SearchFilter f;
        f.flags = r.flags;
        f.pattern = r.pattern;
        f.sizeValue = r.size;
        f.attributeMask = r.attributes;
        f.fromTime = r.from;
        f.toTime = r.to;
        // Sizes, attributes and times are copied for every row, zeros included; the flags decide
        // which of them count.
        const Collected sink = Search(Request(f));
        EXPECT_EQ(sink.outcome, SearchOutcome::kFinished) << r.name;
        EXPECT_EQ(sink.Files(), Find(r.findArgs)) << r.name;
    }
}

TEST_F(SearchTreeTest, UnicodeNamesFoldAndFoldersAreReported) {
    SearchFilter f;
    // The file's name is in lower case, so a hit needs case folding beyond ASCII; folding single
    // bytes would not find it.
    f.pattern = "\xc3\x89T\xc3\x89*";  // ÉTÉ*
    Collected sink = Search(Request(f));
    EXPECT_EQ(sink.Files(), std::set<std::string>{(Root() / "sub/deep/\xc3\xa9t\xc3\xa9.txt").string()});
    // Every subfolder comes as a record of its own, before its contents; the symbolic link to
    // the parent is a file and is not followed.
    std::vector<std::string> folders;
    for (const FoundFileInfo& r : sink.found)
        if (r.IsFolder()) folders.push_back(r.path.string());
    // Neither folder name fits the pattern, so this also shows that the name filter does not hold
    // back folder records. The vector compares order as well: the parent comes before its child.
    EXPECT_EQ(folders, (std::vector<std::string>{(Root() / "sub").string(), (Root() / "sub/deep").string()}));
    // Without recursion, only the top level.
    SearchRunRequest q = Request(SearchFilter{});
    q.recurse = false;
    EXPECT_EQ(Search(q).Files(), Lines(RunProcessCapture({"/usr/bin/find", Root().string(), "-mindepth", "1",
                                                          "-maxdepth", "1", "!", "-type", "d"})
                                           .value_or("")));
}

TEST_F(SearchTreeTest, ContainedTextEqualsGrep) {
    struct Row {
        const char* name;
        std::string text;
        bool matchCase, wholeWord;
        std::vector<std::string> grepArgs;
    };
    // In the last row the quoted "or" is an operator between two words, so its counterpart is grep
    // with two -e patterns. In the second row the search gets "PLAIN" and grep "plain", which must
    // be equal once case is ignored.
    const Row rows[] = {
        {"fixed text, one across the 8 KiB edge", "strlen", true, false, {"-rlF", "strlen"}},
        {"ignore case", "PLAIN", false, false, {"-rliF", "plain"}},
        {"whole word", "plain", true, true, {"-rlwF", "plain"}},
        {"or", "strlen \"or\" report", true, false, {"-rlF", "-e", "strlen", "-e", "report"}},
    };
    for (const Row& r : rows) {
        // Not the 5 GiB file: both sides would read all of it.
        SearchFilter f;
        f.pattern = "huge";
        f.flags = kSearchPatternExcludes;
        SearchRunRequest q = Request(f);
        q.content.text = r.text;
        q.content.matchCase = r.matchCase;
        q.content.wholeWord = r.wholeWord;
        // LC_ALL=C makes grep compare bytes, "-D skip" keeps it from blocking on the fifo, and
        // --exclude matches the filter above. With -r, grep does not read links it meets on the
        // way, so link.txt must not be reported although a.txt behind it holds "plain".
        std::vector<std::string> argv{"/usr/bin/env", "LC_ALL=C", "/bin/grep", "-D", "skip", "--exclude=huge"};
        argv.insert(argv.end(), r.grepArgs.begin(), r.grepArgs.end());
        argv.push_back(Root().string());
        const auto expected = Lines(RunProcessCapture(argv).value_or(""));
        // A grep that failed would leave an empty set, and a search that found nothing would then
        // pass the comparison below.
        EXPECT_FALSE(expected.empty()) << r.name;
        EXPECT_EQ(Search(q).Files(), expected) << r.name;
    }
}

TEST_F(SearchTreeTest, PictureSizesAgreeWithIdentify) {
    SearchFilter f;
    // The fields are enabled, kind, width and height. p1.png is 120x80 and fails on its width;
    // p2.png is 40x30 and passes.
    f.picture = {true, 0, 100, 100};  // at most 100 x 100
    const std::set<std::string> found = Search(Request(f)).Files();
    std::set<std::string> expected;
    for (const std::string& p : Find({"-name", "*.png"})) {
        const std::string wh = RunProcessCapture({"/usr/bin/identify", "-format", "%w %h", p}).value_or("");
        // If identify gives no output, w stays 0 and the condition below leaves the file out.
        int w = 0, h = 0;
        std::istringstream(wh) >> w >> h;
        if (w > 0 && w <= 100 && h <= 100) expected.insert(p);
    }
    EXPECT_EQ(found, expected);
    // The one hit is sub/p2.png. The count also catches the case of both sets being empty.
    EXPECT_EQ(found.size(), 1u);
}

TEST_F(SearchTreeTest, FindInPreviousResultsNarrowsAndKeepsRecords) {
    SearchFilter all;
    Collected first = Search(Request(all));
    ASSERT_FALSE(first.found.empty());
    // Stands for a thumbnail: the check below compares the pointer, so the number 7 has no
    // meaning.
    auto thumb = std::make_shared<int>(7);
    std::vector<FoundFileInfo> previous;
    for (FoundFileInfo r : first.found) {
        // The previous results hold files alone, so the second run's records can be matched
        // against this list one by one.
        if (r.IsFolder()) continue;
        r.SetThumbState(thumb);
        r.marked = 1;
        previous.push_back(r);
    }
    // A record whose file went missing is not tested again.
    previous[0].missing = 1;
    // The file is still on disk and find may list it, so its path is taken out of the expected set
    // further down. If the name ends in .txt, find has already left it out and the erase does
    // nothing.
    const std::string missingPath = previous[0].path.string();

    SearchFilter narrow;
    narrow.pattern = "*.txt";
    narrow.flags = kSearchPatternExcludes;
    SearchRunRequest q = Request(narrow);
    q.findInPrevious = true;
    q.previous = previous;
    Collected second = Search(q);
    std::set<std::string> expected = Find({"!", "-iname", "*.txt"});
    expected.erase(missingPath);
    EXPECT_EQ(second.Files(), expected);
    // Row order, marks and thumbnails kept.
    size_t at = 0;
    for (const FoundFileInfo& r : second.found) {
        while (at < previous.size() && previous[at].path != r.path) ++at;
        // The cursor moves only forward. A record that comes too late, or was not in the list,
        // drives it to the end and fails here.
        ASSERT_LT(at, previous.size()) << "out of order: " << r.path;
        EXPECT_EQ(r.thumbState, thumb);
        EXPECT_EQ(r.marked, 1u);
    }
    // Nothing before gives nothing.
    q.previous.clear();
    // findInPrevious is still set: an empty list must not turn into a walk of the folder.
    EXPECT_TRUE(Search(q).found.empty());
}

TEST_F(SearchTreeTest, StopEndsAContentSearchInsideAHugeFile) {
    // The 5 GiB sparse file holds no text: without the stop the search would read all of it.
    CollectingSink sink;
    // The thread is driven directly because Search() waits for the end and leaves no chance to
    // stop the run.
    CSearchThread thread(sink);
    SearchRunRequest q = Request(SearchFilter{});
    q.folder = Root() / "sub";
    q.recurse = false;
    q.filter.pattern = "huge";
    q.content.text = "needle";
    thread.Start(q);
    // Gives the run 50 ms to get into the file, so the stop has to take effect in the middle of
    // reading.
    usleep(50000);
    thread.RequestStop();
    sink.WaitEnd();
    EXPECT_EQ(sink.got.outcome, SearchOutcome::kStopped);
    EXPECT_TRUE(sink.got.Files().empty());
    // A new search after a stop runs to its end.
    sink.got.ended = false;
    thread.Start(Request(SearchFilter{}));
    sink.WaitEnd();
    EXPECT_EQ(sink.got.outcome, SearchOutcome::kFinished);
}

// The contents of many files are searched on several threads: the records still come in the
// order of the walk (each folder before what it holds), with the same files as grep, also when
// large files early in the walk finish after small ones behind them, and in "Find in previous
// results". A stop part way leaves records of the same order.
TEST(SearchThreadsTest, ContentSearchKeepsTheWalkOrder) {
    test::ScratchDir dir;
    const fs::path root = dir.Path() / "many";
    for (int d = 0; d < 6; ++d) {
        const fs::path folder = root / ("d" + std::to_string(d)) / "inner";
        fs::create_directories(folder);
        for (int i = 0; i < 60; ++i) {
            std::string text = "file " + std::to_string(i) + "\n";
            // Some large files, their hit at the end: their test takes longer.
            if (i % 17 == 0) text += std::string(2u << 20, 'x');
            // Multiples of 3 give 20 hits among the 60 files of a folder. Files 0, 17, 34 and 51
            // carry 2 MiB of filler, and of these 0 and 51 also hold the text, after the filler.
            if (i % 3 == 0) text += "the needle\n";
            test::WriteFile(folder / ("f" + std::to_string(i) + ".txt"), text);
            // These lie one level above the f files, beside "inner", so the walk mixes files and a
            // subfolder. Multiples of 5 give 12 hits per folder.
            test::WriteFile(root / ("d" + std::to_string(d)) / ("g" + std::to_string(i)), i % 5 == 0 ? "needle" : "no");
        }
    }
    auto run = [](SearchRunRequest q) {
        // Declared before the thread, so it is destroyed after it.
        CollectingSink sink;
        CSearchThread thread(sink);
        thread.Start(std::move(q));
        sink.WaitEnd();
        return sink.got;
    };
    SearchRunRequest all;
    all.folder = root;
    all.recurse = true;
    all.typeOf = &TypeByExtension;
    // A run without a content test gives the reference order; grep then says which of its files
    // should remain.
    const Collected walk = run(all);
    const std::set<std::string> grep = Lines(
        RunProcessCapture({"/usr/bin/env", "LC_ALL=C", "/bin/grep", "-rlF", "needle", root.string()}).value_or(""));
    // 6 folders with 20 f files and 12 g files each make 192 hits. The test stops here if grep
    // failed, since the expected lists are built from its output.
    ASSERT_EQ(grep.size(), 6u * (20 + 12));
    // The walk's records with the files that hold the text.
    std::vector<std::string> expected, expectedFiles;
    for (const FoundFileInfo& r : walk.found)
        if (r.IsFolder() || grep.count(r.path.string())) {
            // Folder records stay in this list even when nothing below them matches; expectedFiles
            // leaves them out for the run on previous results, whose input has no folders.
            expected.push_back(r.path.string());
            if (!r.IsFolder()) expectedFiles.push_back(r.path.string());
        }
    auto paths = [](const Collected& c) {
        std::vector<std::string> out;
        for (const FoundFileInfo& r : c.found) out.push_back(r.path.string());
        return out;
    };
    SearchRunRequest content = all;
    content.content.text = "needle";
    content.content.matchCase = true;
    // A mistake in the ordering would depend on which thread finishes first, so one good pass
    // would show little.
    for (int round = 0; round < 3; ++round) {
        const Collected got = run(content);
        EXPECT_EQ(got.outcome, SearchOutcome::kFinished);
        EXPECT_EQ(paths(got), expected) << "round " << round;
    }

    SearchRunRequest previous = content;
    previous.findInPrevious = true;
    for (const FoundFileInfo& r : walk.found)
        if (!r.IsFolder()) previous.previous.push_back(r);
    EXPECT_EQ(paths(run(previous)), expectedFiles);

    // Stopped at once: what came is in the same order.
    CollectingSink sink;
    CSearchThread thread(sink);
    thread.Start(content);
    thread.RequestStop();
    sink.WaitEnd();
    size_t at = 0;
    for (const std::string& p : paths(sink.got)) {
        while (at < expected.size() && expected[at] != p) ++at;
        // Accepts any part of the expected list in its order, including nothing at all, since the
        // stop may come before the first record.
        ASSERT_LT(at, expected.size()) << "out of order: " << p;
    }
}

TEST_F(SearchTreeTest, MissingAndUnreadableFoldersGiveNothing) {
    SearchRunRequest q = Request(SearchFilter{});
    q.folder = Root() / "gone";
    const Collected sink = Search(q);
    EXPECT_TRUE(sink.found.empty());
    // A folder that does not exist ends the run as an ordinary finish without records, not as a
    // stop.
    EXPECT_EQ(sink.outcome, SearchOutcome::kFinished);
}

TEST(SearchResultsTest, ShowRuleTotalsAndRemoval) {
    auto rec = [](const char* path, bool folder, uint64_t size, std::time_t t) {
        FoundFileInfo r;
        r.path = path;
        r.attributes = folder ? kFoundDirectory : 0;
        r.size = size;
        r.modified = t;
        return r;
    };
    // The picture's 5,000,000,000 bytes make a total that does not fit in 32 bits, and its
    // upper-case ".JPG" must still match "*.jpg;".
    std::vector<FoundFileInfo> batch{rec("/a/pic.JPG", false, 5000000000ULL, 300), rec("/a/sub", true, 0, 100),
                                     rec("/a/doc.txt", false, 10, 200), rec("/a/gone.txt", false, 1, 50)};
    // A missing record is stored but not shown: RecordCount is 4 below, while the widest rule
    // gives 3 rows.
    batch[3].missing = 1;
    struct Row {
        const char* name;
        SearchShowRule rule;
        size_t rows;
        uint64_t size;
        std::time_t earliest, latest;
    };
    // The folder's time counts in the totals, so leaving folders out moves the earliest from 100
    // to 200. "Only jpeg" hides the folder although folders are on, while "all but jpeg" keeps it:
    // sub and doc.txt, 10 bytes, times 100 to 200.
    const Row rows[] = {
        {"all types with folders", {true, "*.*", false}, 3, 5000000010ULL, 100, 300},
        {"all types without folders", {false, "", false}, 2, 5000000010ULL, 200, 300},
        {"only jpeg", {true, "*.jpg;", false}, 1, 5000000000ULL, 300, 300},
        {"all but jpeg", {true, "*.jpg;", true}, 2, 10, 100, 200},
    };
    for (const Row& r : rows) {
        SearchResults results;
        EXPECT_EQ(results.Append(batch, r.rule), r.rows) << r.name;
        EXPECT_EQ(results.RecordCount(), 4u);
        EXPECT_EQ(results.Totals().count, r.rows) << r.name;
        EXPECT_EQ(results.Totals().totalSize, r.size) << r.name;
        EXPECT_EQ(results.Totals().earliest, r.earliest) << r.name;
        EXPECT_EQ(results.Totals().latest, r.latest) << r.name;
        // A refill under all types shows the same as appending did.
        EXPECT_EQ(results.Refill({true, "*.*", false}), 3u);
        // Going back from the wide rule must give the first count again, so hidden records have to
        // stay stored.
        EXPECT_EQ(results.Refill(r.rule), r.rows);
    }
    SearchResults results;
    results.Append(batch, {});
    // With the default rule the rows are pic.JPG, sub and doc.txt, so row 2 is doc.txt.
    results.RowRecord(2).marked = 1;
    EXPECT_EQ(results.CountMarkedRows(), 1u);
    results.RemoveRows({0}, true);  // the picture deleted for good
    ASSERT_EQ(results.RowCount(), 2u);
    EXPECT_EQ(results.RecordCount(), 3u);
    EXPECT_EQ(results.RowRecord(1).path, "/a/doc.txt");
    // doc.txt moved from row 2 to row 1 and kept its mark, so the mark belongs to the record and
    // not to the row number.
    EXPECT_EQ(results.RowRecord(1).marked, 1u);
    EXPECT_EQ(results.Totals().totalSize, 10u);
}

TEST(FindFormValuesTest, CriteriaFromTheForm) {
    const auto c = DateLocale::Open("C");
    ASSERT_TRUE(c.has_value());
    // Values from the last search. Rows without a size test expect 77 again, which shows that the
    // old number is carried over while its test stays off.
    FindCriteria previous;
    previous.filter.sizeValue = 77;
    previous.filter.fromTime = 5;
    struct Row {
        const char* name;
        FindFormValues v;
        FindFormError error;
        uint32_t flags;
        uint64_t size;
        std::string pattern;
    };
    // Starts from a form with a folder, which would be accepted as it is, so each row states just
    // what it changes.
    auto values = [](auto change) {
        FindFormValues v;
        v.folder = "/tmp";
        change(v);
        return v;
    };
    // Flags add up: 0x10 is in each accepted row, 0x100 is exclude, 0x20 the size test, with 0x04
    // for at least and 0x08 for exactly. Units are decimal: 10 KB is 10,000 bytes, and 65535 MB is
    // 65,535,000,000, beyond 32 bits.
    const Row rows[] = {
        {"empty name is every name, never excluded", values([](FindFormValues& v) { v.exclude = true; }),
         FindFormError::kNone, 0x10, 77, "*.*"},
        {"exclude", values([](FindFormValues& v) { v.name = "*.tmp", v.exclude = true; }), FindFormError::kNone, 0x110,
         77, "*.tmp"},
        {"10 KB at most",
         values([](FindFormValues& v) { v.sizeTest = true, v.sizeNumber = 10, v.sizeUnit = kFindUnitKB; }),
         FindFormError::kNone, 0x30, 10000, "*.*"},
        {"bytes at least", values([](FindFormValues& v) {
             v.sizeTest = true, v.sizeNumber = 10, v.sizeUnit = kFindUnitBytes, v.sizeCompare = 1;
         }),
         FindFormError::kNone, 0x34, 10, "*.*"},
        {"65535 MB exactly needs 64 bits", values([](FindFormValues& v) {
             v.sizeTest = true, v.sizeNumber = 65535, v.sizeUnit = kFindUnitMB, v.sizeCompare = 2;
         }),
         FindFormError::kNone, 0x38, 65535000000ULL, "*.*"},
        {"no folder", values([](FindFormValues& v) { v.folder.clear(); }), FindFormError::kNoFolder, 0, 0, ""},
        {"bad date",
         values([](FindFormValues& v) { v.dateTest = true, v.fromText = "13/45/2040", v.toText = "1/1/2040"; }),
         FindFormError::kInvalidDate, 0, 0, ""},
        {"a 600-byte pattern is cut to 500", values([](FindFormValues& v) { v.name = std::string(600, 'x'); }),
         FindFormError::kNone, 0x10, 77, std::string(500, 'x')},
    };
    for (const Row& r : rows) {
        FindCriteria out;
        // A marker that no accepted row produces: a refused form must leave it in place.
        out.filter.flags = 0xdead;
        EXPECT_EQ(BuildFindCriteria(r.v, previous, out, *c), r.error) << r.name;
        if (r.error != FindFormError::kNone) {
            EXPECT_EQ(out.filter.flags, 0xdeadu) << r.name;  // nothing changed
            continue;
        }
        EXPECT_EQ(out.filter.flags, r.flags) << r.name;
        EXPECT_EQ(out.filter.sizeValue, r.size) << r.name;
        EXPECT_EQ(out.filter.pattern, r.pattern) << r.name;
        // The form says "/tmp"; the criteria carry it with a closing slash.
        EXPECT_EQ(out.folderText, "/tmp/");
    }
    // A day range covers both whole days in local time, after 2038 too.
    FindFormValues v =
        values([](FindFormValues& x) { x.dateTest = true, x.fromText = "6/1/2040", x.toText = "6/2/2040"; });
    FindCriteria out;
    ASSERT_EQ(BuildFindCriteria(v, previous, out, *c), FindFormError::kNone);
    EXPECT_EQ(out.filter.fromTime, LocalTime(2040, 6, 1, 0, 0, 0));
    // The end is the last second of the second day, because the filter counts its end time as
    // inside the range.
    EXPECT_EQ(out.filter.toTime, LocalTime(2040, 6, 2, 23, 59, 59));
    // 0x10 as in the accepted rows above, plus 0x40 for the date test.
    EXPECT_EQ(out.filter.flags, 0x50u);
}

TEST(FindFormValuesTest, SettingsKeepTheirKeys) {
    test::ScratchDir dir;
    plat::Profile profile(dir / "p.ini");
    // A stored drive path is of no use here, so Load is expected to put the given home folder in
    // its place.
    profile.WriteString("Default", "find folder", "c:\\");
    FindFormSettings s;
    s.Load(profile, "/home/u");
    EXPECT_EQ(s.findFolder, "/home/u");
    EXPECT_EQ(s.picture.kind, 2);
    s.findFolder = "/data/x";
    s.recurse = true;
    s.target = 1;
    s.picture = {true, 1, 640, 480};
    s.Save(profile);
    // A fresh object, so the values checked below must come from the profile and not from s.
    FindFormSettings back;
    back.Load(profile, "/home/u");
    EXPECT_EQ(back.findFolder, "/data/x");
    EXPECT_TRUE(back.recurse);
    EXPECT_EQ(back.target, 1);
    EXPECT_TRUE(back.picture.enabled);
    EXPECT_EQ(back.picture.kind, 1);
    EXPECT_EQ(back.picture.width, 640u);
    EXPECT_EQ(back.picture.height, 480u);
    // Reads the stored entry directly: Load and Save could agree on a renamed key and still pass
    // the checks above, while settings stored earlier would be lost. The default -1 would reveal a
    // missing key.
    EXPECT_EQ(profile.GetInt("Search", "File List", -1), 1);
}

}  // namespace
}  // namespace orv
