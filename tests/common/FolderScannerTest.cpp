/*
 * Checks the sorted list of found files and the folder walks that fill it, against real files in
 * scratch folders. A walk tests each entry against an optional filter, then puts its record in the
 * list or, when the takeRecord hook is set, hands it to the caller instead. The returned count,
 * the shared counter and the progress steps are compared with the records that arrive. The
 * system's find program supplies the expected paths where it is installed. The plain walk in turn
 * is the measure for the walk on several threads, which must deliver the same records in the same
 * order. Setting the stop flag must end either kind of walk after the record in hand.
 */
#include "common/FolderScanner.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <set>
#include <sstream>
#include <thread>

#include "common/Process.h"
#include "tests/support/TestSupport.h"

namespace orv {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;
using test::WriteFile;

// Builds a record by hand, with no file on disk, so the sorting tests control each key.
FoundFileInfo Sized(const char* path, uint64_t size, std::time_t modified = 0) {
    FoundFileInfo r;
    r.path = path;
    r.size = size;
    r.modified = modified;
    return r;
}

std::vector<std::string> Paths(const CFoundFileList& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.GetSize(); ++i) out.push_back(list[i].path.string());
    return out;
}

TEST(FoundFileListTest, SortModesPutNewRecordsBeforeEqualKeys) {
    // With sizes going up, b(3) goes before a(5), and c(5) then goes in front of its equal a,
    // giving b, c, a. Going down, b lands after a and c again goes before a, giving c, a, b.
    struct Row {
        const char* what;
        int mode;
        std::vector<std::string> expected;
    };
    // Inserted in the order a(5), b(3), c(5) with times 20, 10, 20.
    const Row rows[] = {
        {"size up: equal sizes newest first", kFoundBySizeUp, {"b", "c", "a"}},
        {"size down", kFoundBySizeDown, {"c", "a", "b"}},
        {"path up", kFoundByPathUp, {"a", "b", "c"}},
        {"path down", kFoundByPathDown, {"c", "b", "a"}},
        {"time up", kFoundByTimeUp, {"b", "c", "a"}},
        {"time down", kFoundByTimeDown, {"c", "a", "b"}},
        {"unsorted mode appends", 7, {"a", "b", "c"}},
        {"negative mode appends", -1, {"a", "b", "c"}},
    };
    for (const Row& row : rows) {
        CFoundFileList list;
        std::vector<size_t> rowIndexes;
        FolderScanHooks hooks;
        // The hook must run once for each insertion, also in the modes that append, or a view that
        // builds its rows from it would fall out of step with the list.
        hooks.insertRow = [&](const FoundFileInfo&, size_t index) { rowIndexes.push_back(index); };
        list.InsertSorted(Sized("a", 5, 20), row.mode, &hooks);
        list.InsertSorted(Sized("b", 3, 10), row.mode, &hooks);
        list.InsertSorted(Sized("c", 5, 20), row.mode, &hooks);
        EXPECT_EQ(Paths(list), row.expected) << row.what;
        EXPECT_EQ(rowIndexes.size(), 3u) << row.what;
    }
}

TEST(FoundFileListTest, RecordsKeepTheirAddressWhileOthersAreInserted) {
    CFoundFileList list;
    list.InsertSorted(Sized("m", 1), kFoundByPathUp);
    // This pointer is held across all the insertions below, so storage that moved its records when
    // growing or inserting would leave it pointing at something else.
    const FoundFileInfo* first = &list[0];
    // Adds "a" to "y", 25 records, including a second "m" that goes before the first one as an
    // equal key.
    for (char c = 'a'; c < 'z'; ++c) list.InsertSorted(Sized(std::string(1, c).c_str(), 1), kFoundByPathUp);
    const auto names = Paths(list);
    EXPECT_TRUE(std::is_sorted(names.begin(), names.end()));
    EXPECT_EQ(first->path, "m");
}

TEST(FoundFileInfoTest, RecordOfAMissingFileIsEmpty) {
    ScratchDir dir;
    WriteFile(dir / "photo.final.jpg", "x");
    FoundFileInfo r;
    r.LoadFromPath(dir / "photo.final.jpg");
    EXPECT_EQ(r.size, 1u);
    EXPECT_EQ(r.GetNamePart(), "photo.final.jpg");
    // The title loses only the part from the last dot on, so "photo.final.jpg" keeps its inner
    // dot.
    EXPECT_EQ(r.GetFileTitle(), "photo.final");
    EXPECT_EQ(r.GetExtension(), ".jpg");
    EXPECT_EQ(r.GetFolderPart(), dir.Path().string() + "/");
    fs::remove(dir / "photo.final.jpg");
    // Loads into the record that still holds the earlier values: a failed load has to clear them,
    // not just report nothing new.
    r.LoadFromPath(dir / "photo.final.jpg");
    EXPECT_TRUE(r.path.empty());
    // All bits set means there is no such file. Code that tests single attribute bits must check
    // for this value first, because each bit would seem to be set.
    EXPECT_EQ(r.attributes, 0xFFFFFFFFu);
    EXPECT_EQ(r.size, 0u);
}

TEST(FolderScannerTest, FiltersByNameSizeDateAndAttributes) {
    ScratchDir dir;
    WriteFile(dir / "photo.jpg", std::string(100, 'x'));
    WriteFile(dir / "README", "r");
    WriteFile(dir / "notes.txt", std::string(10, 'y'));
    ASSERT_EQ(chmod((dir / "notes.txt").c_str(), 0444), 0);
    // A sparse 5 GB file: its low 32 bits (about 1 GB) would pass "at most 2,000,000,000".
    {
        const fs::path big = dir / "big.bin";
        WriteFile(big, "");
        // Growing the empty file stores no data. Cut to 32 bits the size would be 5,000,000,000 -
        // 4,294,967,296 = 705,032,704, which is under the limit and would wrongly pass.
        fs::resize_file(big, 5'000'000'000ull);
    }
    // Every file dated 1,000,000 except photo.jpg (2,000,000).
    for (const char* name : {"photo.jpg", "README", "notes.txt", "big.bin"}) {
        const fs::file_time_type t = fs::file_time_type::clock::from_sys(
            std::chrono::system_clock::from_time_t(std::string(name) == "photo.jpg" ? 2'000'000 : 1'000'000));
        // The dates are set after the contents, since writing or resizing a file would renew its
        // time.
        fs::last_write_time(dir / name, t);
    }
    const std::time_t now = 2'000'000;

    struct Row {
        const char* what;
        SearchFilter filter;
        std::set<std::string> expected;
    };
    // An empty pattern admits every name, as the rows for size, date and attributes show, so those
    // rows test one criterion alone.
    auto F = [](uint32_t flags, std::string pattern) {
        SearchFilter f;
        f.flags = flags;
        f.pattern = std::move(pattern);
        return f;
    };
    // The kind of comparison sits in the flags above kSearchSizeKindShift: 0 means at most, 1 at
    // least and 2 equal to sizeValue.
    SearchFilter atMost2G = F(kSearchSizeTest | (0u << kSearchSizeKindShift), "");
    atMost2G.sizeValue = 2'000'000'000;
    SearchFilter atLeast50 = F(kSearchSizeTest | (1u << kSearchSizeKindShift), "*");
    atLeast50.sizeValue = 50;
    SearchFilter exactly10 = F(kSearchSizeTest | (2u << kSearchSizeKindShift), "*");
    exactly10.sizeValue = 10;
    SearchFilter readOnly = F(kSearchAttributeTest, "");
    readOnly.attributeMask = kFoundReadOnly;
    // The mask stays empty while the attribute test is on. This does not mean "any file":
    // notes.txt, which is read-only, is left out.
    SearchFilter noAttributes = F(kSearchAttributeTest, "");
    SearchFilter future = F(kSearchDateTest, "");
    future.fromTime = now + 1;
    future.toTime = now + 7200;
    SearchFilter around = F(kSearchDateTest, "");
    // Both ends are the very time of photo.jpg, so the range would admit nothing if either end
    // were exclusive.
    around.fromTime = now;
    around.toTime = now;

    const Row rows[] = {
        {"upper-case pattern admits a lower-case name", F(0, "*.JPG"), {"photo.jpg"}},
        {"*.* admits names without a dot too", F(0, "*.*"), {"photo.jpg", "README", "notes.txt", "big.bin"}},
        {"excluding pattern", F(kSearchPatternExcludes, "*.JPG"), {"README", "notes.txt", "big.bin"}},
        {"64-bit size test", atMost2G, {"photo.jpg", "README", "notes.txt"}},
        {"at least", atLeast50, {"photo.jpg", "big.bin"}},
        {"equal", exactly10, {"notes.txt"}},
        {"read-only attribute", readOnly, {"notes.txt"}},
        {"empty mask admits files with none of the bits", noAttributes, {"photo.jpg", "README", "big.bin"}},
        {"date range outside", future, {}},
        {"date range ends included", around, {"photo.jpg"}},
    };
    for (const Row& row : rows) {
        CFoundFileList list;
        std::atomic<uint32_t> counter{0};
        const size_t n =
            list.ScanFolder(dir.Path(), false, kFoundByPathUp, false, nullptr, &counter, &row.filter, false);
        // Compares names as a set, because this test is about which files pass and not about their
        // order; the size checks below would show a file listed twice.
        std::set<std::string> names;
        for (size_t i = 0; i < list.GetSize(); ++i) names.insert(list[i].GetNamePart());
        EXPECT_EQ(names, row.expected) << row.what;
        EXPECT_EQ(n, list.GetSize()) << row.what;
        EXPECT_EQ(counter.load(), n) << row.what;
    }
    // The exclusion flag belongs to the walk only: the single-file tests always match the pattern.
    SearchFilter exclude = F(kSearchPatternExcludes, "*.JPG");
    EXPECT_EQ(MatchesSearchFilter(dir / "photo.jpg", &exclude, false), 1);
    CFoundFileList one;
    // The result is the record's index in the list, or -1 when the file does not match or does not
    // exist. Index 0 is a success, so a caller must not test the result as a truth value.
    EXPECT_EQ(one.AddFileIfMatching(dir / "photo.jpg", 0, nullptr, &exclude, false, nullptr), 0);
    EXPECT_EQ(one.AddFileIfMatching(dir / "README", 0, nullptr, &exclude, false, nullptr), -1);
    EXPECT_EQ(one.AddFileIfMatching(dir / "missing", 0, nullptr, &exclude, false, nullptr), -1);
}

TEST(FolderScannerTest, PictureCriterionAndContentTestUseTheirHooks) {
    ScratchDir dir;
    WriteFile(dir / "a.txt", "hello");
    WriteFile(dir / "b.txt", "world");
    SearchFilter f;
    f.picture.enabled = true;
    FolderScanHooks hooks;
    // Type 0 stands for a file of no known type, which cannot meet a picture criterion.
    hooks.typeOf = [](const fs::path&) -> uint16_t { return 0; };
    // Starts from 7 so that the zeros read further down must have been written by the call, even
    // though the criterion is off then.
    int32_t w = 7, h = 7;
    EXPECT_EQ(MatchesPictureSize(dir / "a.txt", &f, &w, &h, hooks), 0) << "a text file is no picture";
    f.picture.enabled = false;
    EXPECT_EQ(MatchesPictureSize(dir / "a.txt", &f, &w, &h, hooks), 1);
    EXPECT_EQ(w, 0);
    EXPECT_EQ(h, 0);

    hooks.containsSearchText = [](const fs::path& p, const std::atomic<int>*) {
        return test::ReadFile(p).find("world") != std::string::npos;
    };
    CFoundFileList list;
    // The argument before the hooks turns the content test on. The filter's pattern is empty, so
    // both names pass and the text alone leaves out a.txt.
    list.ScanFolder(dir.Path(), false, 0, false, nullptr, nullptr, &f, true, hooks);
    ASSERT_EQ(list.GetSize(), 1u);
    EXPECT_EQ(list[0].GetNamePart(), "b.txt");
}

// The walk lists what `find -P` lists (a symbolic link to a folder is a file, never entered),
// each folder's record before its contents, and marks what the marked-files test names.
TEST(FolderScannerTest, WalkAgreesWithFindAndNeverFollowsLinks) {
    if (!test::HaveTool("/usr/bin/find")) ORV_SKIP_MISSING() << "find missing";
    ScratchDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "a" / "deep");
    fs::create_directories(root / "b");
    fs::create_directories(root / ".hidden");
    WriteFile(root / "top.txt", "1");
    WriteFile(root / "a" / "one.jpg", "22");
    WriteFile(root / "a" / "deep" / "two.png", "333");
    WriteFile(root / ".hidden" / ".dot", "");
    WriteFile(root / std::string("bad\xff"
                                 "name"),
              "");
    // The link leads back up to root, so a walk that followed it would go round without end.
    fs::create_directory_symlink("..", root / "a" / "loop");
    ASSERT_EQ(mkfifo((root / "b" / "pipe.jpg").c_str(), 0600), 0);

    int code = -1;
    // -P keeps find from following links, and -mindepth 1 leaves out the start folder, which the
    // walk does not list either. The output is split by line, which works because no name here
    // contains a line break.
    const auto out = RunProcessCapture({"/usr/bin/find", "-P", root.string(), "-mindepth", "1"}, &code);
    ASSERT_TRUE(out && code == 0);
    std::set<std::string> expected;
    std::istringstream lines(*out);
    for (std::string line; std::getline(lines, line);) expected.insert(line);

    CFoundFileList list;
    FolderScanHooks hooks;
    hooks.isPathMarked = [&](const fs::path& p) { return p == root / "a" / "one.jpg"; };
    size_t steps = 0;
    hooks.progressStep = [&] { ++steps; };
    std::atomic<uint32_t> counter{0};
    const size_t n = list.ScanFolder(root, true, 0, true, nullptr, &counter, nullptr, false, hooks);
    const auto paths = Paths(list);
    EXPECT_EQ(std::set<std::string>(paths.begin(), paths.end()), expected);
    // The set comparison above would hide a path listed twice; the count would not.
    EXPECT_EQ(n, expected.size());
    EXPECT_EQ(steps, expected.size());
    // There are 11 entries: the folders a, a/deep, b and .hidden, and 7 others. The link to a
    // folder and the pipe are among the 7, as neither is a folder.
    EXPECT_EQ(counter.load(), 7u) << "files only: folders are not counted";
    for (size_t i = 0; i < list.GetSize(); ++i) {
        const FoundFileInfo& r = list[i];
        EXPECT_EQ(r.marked, r.path == root / "a" / "one.jpg" ? 1u : 0u) << r.path;
        if (r.path == root / "a" / "loop") {
            EXPECT_FALSE(r.IsFolder());
        }
        if (r.path == root / ".hidden") {
            EXPECT_TRUE(r.IsFolder() && r.IsHidden());
        }
        if (!r.IsFolder()) continue;
        // Everything under a folder comes after the folder's own record.
        const std::string prefix = r.path.string() + "/";
        // rfind with position 0 looks at the start of the text only, so this asks whether an
        // earlier path begins with this folder's prefix. The closing "/" keeps a neighbour such as
        // "ab" from counting as inside "a".
        for (size_t j = 0; j < i; ++j) EXPECT_NE(paths[j].rfind(prefix, 0), 0u) << paths[j] << " before " << r.path;
    }

    // The start folder written with a trailing '/' (as a typed folder may be): the records' paths
    // are what find prints for it, and each path splits into its folder and its name as one made
    // with operator/ does.
    const std::string slashed = root.string() + "/";
    const auto out2 = RunProcessCapture({"/usr/bin/find", "-P", slashed, "-mindepth", "1"}, &code);
    ASSERT_TRUE(out2 && code == 0);
    std::set<std::string> expected2;
    std::istringstream lines2(*out2);
    for (std::string line; std::getline(lines2, line);) expected2.insert(line);
    CFoundFileList list2;
    list2.ScanFolder(fs::path(slashed), true, 0, true, nullptr, nullptr, nullptr, false, {});
    const auto paths2 = Paths(list2);
    // Compared as strings, because two fs::path values that differ in a doubled "/" compare equal
    // and would hide one.
    EXPECT_EQ(std::set<std::string>(paths2.begin(), paths2.end()), expected2);
    for (size_t i = 0; i < list2.GetSize(); ++i) {
        const fs::path& p = list2[i].path;
        EXPECT_EQ(p, p.parent_path() / p.filename()) << p;
        EXPECT_TRUE(fs::exists(fs::symlink_status(p.parent_path()))) << p;
        EXPECT_FALSE(p.filename().empty()) << p;
    }
}

TEST(FolderScannerTest, PatternWalkHandsOverWhatFindFinds) {
    if (!test::HaveTool("/usr/bin/find")) ORV_SKIP_MISSING() << "find missing";
    // Several levels of folders, names that match only without case, a link to a folder, and a
    // file that matches in a folder that does not: the walk lists every folder and the matching
    // other entries, as find does for -type d -o -iname.
    ScratchDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "Config" / "deeper" / "deepest");
    fs::create_directories(root / "other");
    for (const char* f : {"app.CONF", "Config/x.conf", "Config/deeper/no.txt", "Config/deeper/deepest/y.conf",
                          "other/readme", "other/.hidden.conf"})
        WriteFile(root / f, "c");
    // The link's own name fits "*.conf", so it is listed like a file, but nothing below it may
    // appear a second time under the link.
    fs::create_directory_symlink(root / "Config", root / "link.conf");

    // For "*.conf" the walk gives 9 records: the 4 folders, whatever their names, and app.CONF,
    // x.conf, y.conf, .hidden.conf and link.conf. A folder that does not match is still entered,
    // or y.conf would be lost.
    for (const char* pattern : {"*.conf", "*CONF*", "no.*"}) {
        int code = -1;
        const auto out = RunProcessCapture(
            {"/usr/bin/find", "-P", root.string(), "-mindepth", "1", "(", "-type", "d", "-o", "-iname", pattern, ")"},
            &code);
        ASSERT_TRUE(out && code == 0);
        std::set<std::string> expected;
        std::istringstream lines(*out);
        for (std::string line; std::getline(lines, line);) expected.insert(line);

        SearchFilter filter;
        filter.pattern = pattern;
        CFoundFileList list;
        FolderScanHooks hooks;
        std::vector<std::string> taken;
        bool inserted = false;
        // With this hook set, the record belongs to the caller and the list stays empty, so
        // insertRow has no index to report and must not run.
        hooks.takeRecord = [&](FoundFileInfo&& r) { taken.push_back(r.path.string()); };
        hooks.insertRow = [&](const FoundFileInfo&, size_t) { inserted = true; };
        const size_t n = list.ScanFolder(root, true, 0, true, nullptr, nullptr, &filter, false, hooks);
        EXPECT_EQ(std::set<std::string>(taken.begin(), taken.end()), expected) << pattern;
        EXPECT_EQ(n, taken.size()) << pattern;
        EXPECT_EQ(list.GetSize(), 0u) << "handed over, not kept";
        EXPECT_FALSE(inserted);
    }
}

TEST(FolderScannerTest, StopFromAnotherThreadEndsEveryLevel) {
    ScratchDir dir;
    for (int d = 0; d < 4; ++d) {
        fs::create_directories(dir / ("d" + std::to_string(d)));
        for (int f = 0; f < 50; ++f) WriteFile(dir / ("d" + std::to_string(d)) / ("f" + std::to_string(f)), "x");
    }
    std::atomic<int> stop{0};
    std::atomic<int> steps{0};
    FolderScanHooks hooks;
    // The stopping thread waits until the walk is under way, then sets the flag.
    hooks.progressStep = [&] {
        // Each folder holds 50 files, so the 30th step falls inside a subfolder and the stop has
        // to end that level and the one above it.
        if (++steps == 30) {
            // Joining inside the hook means the flag is set before the walk goes on, which makes
            // the count exactly 30 rather than a matter of timing.
            std::thread([&] { stop.store(1); }).join();
        }
    };
    CFoundFileList list;
    std::atomic<uint32_t> counter{0};
    // Folder records are off, and the count of 30 holds only if entering a folder makes no step.
    const size_t n = list.ScanFolder(dir.Path(), true, 0, false, &stop, &counter, nullptr, false, hooks);
    EXPECT_EQ(n, 30u) << "the entry being handled when the flag turned is the last";
    EXPECT_EQ(list.GetSize(), n);
    EXPECT_EQ(counter.load(), n);
}

// What one record says, for comparing two walks.
std::string Described(const FoundFileInfo& r) {
    // Puts the record's fields into one line, so that comparing two lists of strings compares
    // paths, sizes, times and marks at once. The path goes in as raw bytes, so the name that is
    // not UTF-8 needs no conversion.
    std::ostringstream o;
    o << r.path.native() << " size=" << r.size << " mtime=" << r.modified << " attr=" << r.attributes
      << " marked=" << r.marked << " notLink=" << r.notLink;
    return o.str();
}

// The walk on threads hands over what ScanFolder hands over, record for record and in the same
// order, whatever the filter and however many threads: more files in a folder than one piece
// holds, several levels, links, a pipe, hidden and read-only files, a name that is not UTF-8.
TEST(FolderScannerTest, WalkOnThreadsHandsOverWhatTheWalkHandsOverInItsOrder) {
    ScratchDir dir;
    const fs::path root = dir / "root";
    fs::create_directories(root / "big");
    fs::create_directories(root / "a" / "deep" / "deeper");
    fs::create_directories(root / ".hidden");
    // The number decides name and size: multiples of 3 are .txt and the rest .jpg, and sizes run
    // from 0 to 6, so the pattern and size rows each take some files and refuse others.
    for (int i = 0; i < 1300; ++i)
        WriteFile(root / "big" / ("f" + std::to_string(i) + (i % 3 ? ".jpg" : ".txt")),
                  std::string(size_t(i % 7), 'x'));
    WriteFile(root / "top.txt", "1");
    WriteFile(root / "a" / "one.jpg", "22");
    WriteFile(root / "a" / "deep" / "two.png", "333");
    WriteFile(root / "a" / "deep" / "deeper" / "three.jpg", "4444");
    WriteFile(root / ".hidden" / ".dot", "");
    WriteFile(root / std::string("bad\xff"
                                 "name.jpg"),
              "55555");
    fs::create_directory_symlink("..", root / "a" / "loop");
    ASSERT_EQ(mkfifo((root / "a" / "pipe.jpg").c_str(), 0600), 0);
    ASSERT_EQ(chmod((root / "a" / "one.jpg").c_str(), 0444), 0);
    // Two dates: half of the big folder is old.
    for (int i = 0; i < 1300; i += 2) {
        // Must build the same name as the loop that wrote the files, or setting the date would
        // fail on a missing file.
        const fs::path p = root / "big" / ("f" + std::to_string(i) + (i % 3 ? ".jpg" : ".txt"));
        fs::last_write_time(p, fs::last_write_time(p) - std::chrono::hours(24 * 400));
    }
    const std::time_t now = std::time(nullptr);

    struct Row {
        const char* what;
        bool filtered;
        uint32_t flags;
        const char* pattern;
        bool includeFolders;
        bool recurse;
    };
    const Row rows[] = {
        {"no filter", false, 0, "", true, true},
        {"every name", true, 0, "*", true, true},
        {"a pattern", true, 0, "*.JPG", true, true},
        {"a pattern that excludes", true, kSearchPatternExcludes, "*.jpg", true, true},
        {"at least 3 bytes", true, kSearchSizeTest | (1u << kSearchSizeKindShift), "*", true, true},
        {"this year", true, kSearchDateTest, "*", true, true},
        {"read-only", true, kSearchAttributeTest, "*", true, true},
        {"without folder records", true, 0, "*", false, true},
        {"one level", true, 0, "*", true, false},
    };
    for (const Row& row : rows) {
        SearchFilter filter;
        // The size, date and attribute values are filled in for every row, but the flags decide
        // which of them are tested.
        filter.flags = row.flags;
        filter.pattern = row.pattern;
        filter.sizeValue = 3;
        filter.fromTime = now - 3600 * 24 * 30;
        filter.toTime = now + 3600;
        filter.attributeMask = kFoundReadOnly;
        const SearchFilter* f = row.filtered ? &filter : nullptr;

        // A thread count of 0 selects the plain ScanFolder; any other count runs
        // ScanFolderOnThreads with the same hooks, so the two results can be compared directly.
        auto walk = [&](unsigned threads, size_t* steps, uint32_t* counted, size_t* returned) {
            std::vector<std::string> taken;
            FolderScanHooks hooks;
            hooks.isPathMarked = [&](const fs::path& p) {
                return p.filename() == "f5.jpg" || p.filename() == "top.txt";
            };
            // This count and the taken list are plain variables without a lock, so the threaded
            // walk must call these two hooks one at a time.
            hooks.progressStep = [&] { ++*steps; };
            hooks.takeRecord = [&](FoundFileInfo&& r) { taken.push_back(Described(r)); };
            std::atomic<uint32_t> counter{0};
            if (threads == 0) {
                CFoundFileList list;
                *returned =
                    list.ScanFolder(root, row.recurse, 0, row.includeFolders, nullptr, &counter, f, false, hooks);
            } else {
                *returned =
                    ScanFolderOnThreads(root, row.recurse, row.includeFolders, nullptr, &counter, f, hooks, threads);
            }
            *counted = counter.load();
            return taken;
        };
        size_t steps = 0, returned = 0;
        uint32_t counted = 0;
        const auto expected = walk(0, &steps, &counted, &returned);
        EXPECT_EQ(returned, expected.size()) << row.what;
        // Without this, a row whose filter admits nothing would pass by comparing two empty lists.
        ASSERT_GT(expected.size(), 0u) << row.what;
        for (const unsigned threads : {1u, 3u, 8u}) {
            size_t steps2 = 0, returned2 = 0;
            uint32_t counted2 = 0;
            const auto got = walk(threads, &steps2, &counted2, &returned2);
            // Compares vectors, not sets, so a record out of its place fails just as a missing one
            // does.
            EXPECT_EQ(got, expected) << row.what << ", " << threads << " threads";
            EXPECT_EQ(returned2, expected.size()) << row.what;
            EXPECT_EQ(counted2, counted) << row.what << ": files only are counted";
            EXPECT_EQ(steps2, steps) << row.what << ": one step an entry";
        }
    }
}

// A stop, from the taker or from another thread, ends the walk on threads: what was handed over is
// the start of the whole walk's order, and nothing comes after the flag turned.
TEST(FolderScannerTest, WalkOnThreadsHandsNothingOverAfterAStop) {
    ScratchDir dir;
    for (int d = 0; d < 6; ++d) {
        fs::create_directories(dir / ("d" + std::to_string(d)));
        for (int f = 0; f < 700; ++f) WriteFile(dir / ("d" + std::to_string(d)) / ("f" + std::to_string(f)), "x");
    }
    std::vector<std::string> whole;
    {
        FolderScanHooks hooks;
        hooks.takeRecord = [&](FoundFileInfo&& r) { whole.push_back(r.path.native()); };
        ScanFolderOnThreads(dir.Path(), true, true, nullptr, nullptr, nullptr, hooks, 4);
    }
    // Each of the 6 folders gives its own record and 700 files, 4206 records in all. The early
    // stops below are compared with this full run.
    ASSERT_EQ(whole.size(), 6u * 701u);
    for (const size_t at : {size_t(1), size_t(600), size_t(2000)}) {
        for (const bool fromAnotherThread : {false, true}) {
            std::atomic<int> stop{0};
            std::vector<std::string> taken;
            bool afterStop = false;
            FolderScanHooks hooks;
            hooks.takeRecord = [&](FoundFileInfo&& r) {
                // The flag is read before this record is added. The record that sets it still
                // finds 0 here, so afterStop turns true only if another one follows.
                if (stop.load()) afterStop = true;
                taken.push_back(r.path.native());
                if (taken.size() == at) {
                    // Either way the flag is set before the hook returns, because the other thread
                    // is joined, so the walk must see it before the next record.
                    if (fromAnotherThread)
                        std::thread([&] { stop.store(1); }).join();
                    else
                        stop.store(1);
                }
            };
            const size_t n = ScanFolderOnThreads(dir.Path(), true, true, &stop, nullptr, nullptr, hooks, 4);
            EXPECT_FALSE(afterStop) << at;
            EXPECT_EQ(taken.size(), at) << "the record being handed over when the flag turned is the last";
            EXPECT_EQ(n, taken.size());
            // Threads may have read further ahead, but what was handed over has to be the first
            // records of the full order, without gaps. The full list must be at least as long as
            // taken for this comparison.
            EXPECT_TRUE(std::equal(taken.begin(), taken.end(), whole.begin())) << at;
        }
    }
}

}  // namespace
}  // namespace orv
