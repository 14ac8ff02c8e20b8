// Organize: pattern expansion, unique names, and runs over files dated by touch.
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <ctime>
#include <fstream>
#include <map>
#include <set>

#include "batch/files/Organize.h"
#include "tests/batchfiles/BatchFilesTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::batch {
namespace {

namespace fs = std::filesystem;
using test::ScratchDir;

// A tm counts years from 1900 and months from 0, so both are shifted here; the time of day stays
// at midnight.
std::tm Date(int y, int m, int d) {
    std::tm t{};
    t.tm_year = y - 1900;
    t.tm_mon = m - 1;
    t.tm_mday = d;
    return t;
}

TEST(OrganizePattern, ExpansionTable) {
    struct Row {
        const char* name;
        std::string pattern;
        uint64_t start;
        bool lower, underscores;
        std::string want;
    };
    // The name goes in with its extension, so text after <File Name> follows ".jpg". The count of
    // N is the least number of digits, filled with zeros and limited to 20, and a token without
    // its closing bracket stays as plain text.
    const Row rows[] = {
        {"dates without leading zeros", "<Year>\\<Month>\\<Day>\\<File Name>", 1, false, false, "2024/3/5/Photo A.jpg"},
        {"number keeps the extension inside", "<File Name>-<NNNN>", 1, false, false, "Photo A.jpg-0001"},
        {"one-digit number", "<N>", 7, false, false, "7"},
        {"six digits", "<NNNNNN>", 7, false, false, "000007"},
        {"no closing bracket is text", "<File Name>-<N", 1, false, false, "Photo A.jpg-<N"},
        {"at most 20 digits", "<" + std::string(1000, 'N') + ">", 5, false, false, "00000000000000000005"},
        {"empty pattern is the name", "", 1, false, false, "Photo A.jpg"},
        {"lower case and underscores", "<Year>/<File Name>", 1, true, true, "2024/photo_a.jpg"},
    };
    for (const Row& r : rows) {
        // The expansion advances the counter it is given, so each row works on a copy of its start
        // value.
        uint64_t n = r.start;
        EXPECT_EQ(ExpandOrganizePattern(r.pattern == "" ? "" : r.pattern, "Photo A.jpg", Date(2024, 3, 5), n, r.lower,
                                        r.underscores),
                  r.want)
            << r.name;
    }
    uint64_t n = 7;
    // Both tokens belong to one file, so the counter goes from 7 to 8 and not to 9.
    ExpandOrganizePattern("<NN>-<NN>", "x", Date(2024, 1, 1), n, false, false);
    EXPECT_EQ(n, 8u);  // one number a file
}

TEST(OrganizePattern, PersonEventPlace) {
    std::string out;
    // A token whose text is empty is refused, each with its own code: 101 for the person, 168 for
    // the event and 170 for the place. A result of 0 means that the pattern is ready.
    EXPECT_EQ(PrepareOrganizePattern("<Person>-<File Name>", "", "", "", out), 101u);
    EXPECT_EQ(PrepareOrganizePattern("<Person>\\<Event>", "Ann", "", "", out), 168u);
    EXPECT_EQ(PrepareOrganizePattern("<Place>", "", "", "", out), 170u);
    ASSERT_EQ(PrepareOrganizePattern("<Person>\\<Event>\\<Place>\\<File Name>", "Ann", "Party", "Rome", out), 0u);
    // The three texts are the same for the whole run and go in once, with backslashes turned into
    // slashes. <File Name> stays, as it differs for each file.
    EXPECT_EQ(out, "Ann/Party/Rome/<File Name>");
}

TEST(OrganizePattern, TargetFolderAndUniqueNames) {
    OrganizeOptions o;
    std::tm now = Date(2026, 12, 15);
    now.tm_hour = 4;
    now.tm_min = 5;
    now.tm_sec = 6;
    // The options are built up step by step, and each check relies on the ones set before. Without
    // a target folder the result is empty; with one, the default is a subfolder named after date
    // and time; with subfolder set to 1 the given name is used, and an empty name means the target
    // itself.
    EXPECT_EQ(OrganizeTargetFolder(o, now), "");
    o.targetFolder = "/Sorted";
    EXPECT_EQ(OrganizeTargetFolder(o, now), "/Sorted/2026-12-15_04-05-06");
    o.subfolder = 1;
    EXPECT_EQ(OrganizeTargetFolder(o, now), "/Sorted");
    o.folderName = "Trip";
    EXPECT_EQ(OrganizeTargetFolder(o, now), "/Sorted/Trip");

    ScratchDir dir;
    test::WriteFile(dir / "photo.jpg", "x");
    test::WriteFile(dir / "photo (2).jpg", "x");
    test::WriteFile(dir / "noext", "x");
    // The number goes before the extension and starts at 2. Here "photo.jpg" and "photo (2).jpg"
    // are both taken, so 3 is the first free one; a free name comes back unchanged.
    EXPECT_EQ(MakeUniqueOrganizeName((dir / "photo.jpg").string()), (dir / "photo (3).jpg").string());
    EXPECT_EQ(MakeUniqueOrganizeName((dir / "noext").string()), (dir / "noext (2)").string());
    EXPECT_EQ(MakeUniqueOrganizeName((dir / "free.jpg").string()), (dir / "free.jpg").string());
}

// Keeps the steps in the order they are reported, so tests can compare a rehearsal with the real
// run.
struct Collect : OrganizeObserver {
    std::vector<OrganizeStep> steps;
    void Step(size_t, const OrganizeStep& s) override { steps.push_back(s); }
};

// 200 files dated across years by touch -d (one shell runs the touches); their expected places.
struct DatedFiles {
    ScratchDir src;
    std::vector<std::string> paths;
    std::set<std::string> expected;  // relative paths below the target
    DatedFiles() {
        std::string script;
        for (int i = 0; i < 200; ++i) {
            // Days stop at 28, so every combination is a real date in any month. For i = 45 this
            // gives year 2000, month 10 and day 18, and since 45 divides by 5 the name has no
            // extension: "2000/10/18/img 45".
            const int year = 1995 + i % 40, month = 1 + i % 12, day = 1 + i % 28;
            const std::string name = "img " + std::to_string(i) + (i % 5 == 0 ? "" : ".jpg");
            const fs::path p = src / name;
            test::WriteFile(p, name);
            char date[64];
            std::snprintf(date, sizeof date, "%04d-%02d-%02d 12:%02d:%02d", year, month, day, i % 60, (i * 7) % 60);
            // The quotes are needed because the names contain spaces, and the first touch that
            // fails ends the script with status 1.
            script += std::string("/usr/bin/touch -d '") + date + "' '" + p.string() + "' || exit 1\n";
            ::chmod(p.c_str(), i % 2 ? 0640 : 0604);
            paths.push_back(p.string());
            expected.insert(std::to_string(year) + "/" + std::to_string(month) + "/" + std::to_string(day) + "/" +
                            name);
        }
        // The script lies beside the source folder and not in it, so it never appears in the
        // folder's listings.
        test::WriteFile(src.Path().parent_path() / (src.Path().filename().string() + ".sh"), script);
        int status = -1;
        test::RunTool({"/bin/sh", src.Path().string() + ".sh"}, &status);
        fs::remove(src.Path().string() + ".sh");
        // A constructor cannot use gtest's ASSERT macros, which return from the function, so a
        // failure is only recorded here.
        EXPECT_EQ(status, 0);
    }
    // "%P %T+ %m" of each file below a folder.
    static std::string Listing(const fs::path& folder) {
        return test::RunTool({"/usr/bin/find", folder.string(), "-type", "f", "-printf", "%P %T+ %m\n"});
    }
};

std::string SortedLines(const std::string& text) {
    // A multiset keeps repeated lines, so a line that appears twice on one side and once on the
    // other still makes a difference. Text after the last newline is dropped.
    std::multiset<std::string> lines;
    size_t at = 0;
    for (size_t nl; (nl = text.find('\n', at)) != std::string::npos; at = nl + 1)
        lines.insert(text.substr(at, nl - at));
    std::string out;
    for (const std::string& l : lines) out += l + "\n";
    return out;
}

// "name time mode" lines of stat for each path, by file name.
std::string StatByName(const std::vector<std::string>& paths) {
    // One stat call covers all paths and prints its lines in the order of the arguments, so the
    // lines can be matched to the paths by position. Using only the file name as the key lets the
    // same files be compared before and after a move.
    std::vector<std::string> argv = {"/usr/bin/stat", "-c", "%y %a"};
    argv.insert(argv.end(), paths.begin(), paths.end());
    const std::string out = test::RunTool(argv);
    std::string lines;
    size_t at = 0;
    for (const std::string& p : paths) {
        const size_t nl = out.find('\n', at);
        // With fewer lines than paths the result comes out shorter, and the caller's comparison
        // fails.
        if (nl == std::string::npos) break;
        lines += fs::path(p).filename().string() + " " + out.substr(at, nl - at) + "\n";
        at = nl + 1;
    }
    return SortedLines(lines);
}

void CheckMovedByDate(DatedFiles& files, const fs::path& target) {
    // Taken before anything moves, since the source paths are gone after the real run.
    const std::string before = StatByName(files.paths);
    OrganizeOptions o;
    ASSERT_EQ(PrepareOrganizePattern("<Year>\\<Month>\\<Day>\\<File Name>", "", "", "", o.pattern), 0u);
    o.targetFolder = target.string();
    // With subfolder 1 and no folder name the files go straight below the target, where the
    // expected relative paths begin.
    o.subfolder = 1;

    const std::string srcBefore = DatedFiles::Listing(files.src.Path());
    Collect rehearsal;
    ASSERT_EQ(OrganizeFiles(files.paths, o, true, rehearsal), OrganizeEnd::kComplete);
    EXPECT_EQ(rehearsal.steps.size(), 200u);
    EXPECT_EQ(DatedFiles::Listing(files.src.Path()), srcBefore);  // a rehearsal touches nothing
    // The first file is dated 1995, so this folder would exist if the rehearsal made any.
    EXPECT_FALSE(fs::exists(target / "1995"));

    Collect run;
    ASSERT_EQ(OrganizeFiles(files.paths, o, false, run), OrganizeEnd::kComplete);
    for (const OrganizeStep& s : run.steps) EXPECT_TRUE(s.ok) << s.source << " -> " << s.target << ": " << s.error;
    std::string want;
    for (const std::string& rel : files.expected) want += rel + "\n";
    // find lists entries in directory order, so both sides are sorted before they are compared.
    EXPECT_EQ(SortedLines(test::RunTool({"/usr/bin/find", target.string(), "-type", "f", "-printf", "%P\n"})),
              SortedLines(want));
    EXPECT_EQ(DatedFiles::Listing(files.src.Path()), "");
    std::vector<std::string> moved;
    for (const std::string& rel : files.expected) moved.push_back((target / rel).string());
    EXPECT_EQ(StatByName(moved), before);  // times and modes kept
}

TEST(OrganizeRun, DatedFilesIntoYearMonthDayFolders) {
    DatedFiles files;
    ScratchDir target;
    CheckMovedByDate(files, target.Path());
}

TEST(OrganizeRun, IntoAnotherFileSystemKeepsTimesAndModes) {
    struct statfs sfs;
    // The test needs a second file system, and tmpfs at /dev/shm serves as one; elsewhere the test
    // is skipped.
    if (::statfs("/dev/shm", &sfs) != 0 || sfs.f_type != 0x01021994 /* TMPFS_MAGIC */)
        ORV_SKIP_MISSING() << "no tmpfs at /dev/shm";
    // mkdtemp writes the final name over the X characters, so this has to be a writable array.
    char tmpl[] = "/dev/shm/orvtest-organize-XXXXXX";
    ASSERT_NE(::mkdtemp(tmpl), nullptr);
    DatedFiles files;
    // A rename cannot cross file systems. Where the scratch folder is not on /dev/shm, the files
    // have to be copied and their times and modes set again, which the shared check then compares.
    CheckMovedByDate(files, tmpl);
    std::error_code ec;
    // A failed assertion in CheckMovedByDate returns only from that function, so the cleanup still
    // runs. The error code keeps a failed removal from throwing.
    fs::remove_all(tmpl, ec);
}

TEST(OrganizeRun, OwnFolderGetsNumberedNamesAndNothingIsReplaced) {
    ScratchDir dir;
    test::WriteFile(dir / "photo.jpg", "one");
    test::WriteFile(dir / "other.jpg", "two");
    OrganizeOptions o;
    // Without a target folder the file is organized in its own folder, where its present name
    // counts as taken. So "photo.jpg" becomes "photo (2).jpg" even though it is the only one.
    o.pattern = "<File Name>";
    Collect run;
    ASSERT_EQ(OrganizeFiles({(dir / "photo.jpg").string()}, o, false, run), OrganizeEnd::kComplete);
    EXPECT_EQ(test::ReadFile(dir / "photo (2).jpg"), "one");
    EXPECT_FALSE(fs::exists(dir / "photo.jpg"));

    // Two files that want one target: the second gets "(2)", in the rehearsal as in the run.
    ScratchDir a, b, out;
    test::WriteFile(a / "same.jpg", "a");
    test::WriteFile(b / "same.jpg", "b");
    o.targetFolder = out.Path().string();
    o.subfolder = 1;
    Collect rehearsal, real;
    const std::vector<std::string> both = {(a / "same.jpg").string(), (b / "same.jpg").string()};
    // The rehearsal leaves nothing on the disk, so it can only know that "same.jpg" is taken from
    // the names it has already planned.
    ASSERT_EQ(OrganizeFiles(both, o, true, rehearsal), OrganizeEnd::kComplete);
    ASSERT_EQ(OrganizeFiles(both, o, false, real), OrganizeEnd::kComplete);
    ASSERT_EQ(real.steps.size(), 2u);
    EXPECT_EQ(rehearsal.steps[1].target, real.steps[1].target);
    EXPECT_EQ(test::ReadFile(out / "same.jpg"), "a");
    EXPECT_EQ(test::ReadFile(out / "same (2).jpg"), "b");
}

TEST(OrganizeRun, MissingRecordEndsTheRunAndCancelStopsBetweenFiles) {
    ScratchDir dir;
    test::WriteFile(dir / "a", "a");
    OrganizeOptions o;
    o.pattern = "<File Name>-<NN>";
    Collect run;
    // The missing second file ends the run, so the valid third one is not reached and only one
    // step is recorded.
    EXPECT_EQ(OrganizeFiles({(dir / "a").string(), (dir / "gone").string(), (dir / "a").string()}, o, true, run),
              OrganizeEnd::kNoRecord);
    EXPECT_EQ(run.steps.size(), 1u);

    struct CancelAfterOne : Collect {
        // The answer turns true once the first step has been reported, so the run ends before it
        // touches the second file.
        bool Cancelled() const override { return !steps.empty(); }
    } cancel;
    test::WriteFile(dir / "b", "b");
    EXPECT_EQ(OrganizeFiles({(dir / "a").string(), (dir / "b").string()}, o, false, cancel), OrganizeEnd::kCancelled);
    EXPECT_EQ(cancel.steps.size(), 1u);
    EXPECT_TRUE(fs::exists(dir / "b"));
}

// Each file's name and content below a folder, links as "-> target".
std::map<std::string, std::string> Tree(const fs::path& root) {
    std::map<std::string, std::string> tree;
    for (auto it = fs::recursive_directory_iterator(root); it != fs::recursive_directory_iterator(); ++it) {
        const std::string rel = fs::relative(it->path(), root).string();
        // The link test comes first because is_regular_file follows links and would show a link to
        // a file as that file's content.
        if (it->is_symlink())
            tree[rel] = "-> " + fs::read_symlink(it->path()).string();
        else if (it->is_regular_file())
            tree[rel] = test::ReadFile(it->path());
        else
            tree[rel] = "/";
    }
    return tree;
}

TEST(OrganizeRun, NamesLeadingOutOfTheirFolderMoveNothing) {
    struct Refusals : Collect {
        std::vector<std::pair<std::string, std::string>> refused;
        void Refused(const std::string& name, const std::string& why) override { refused.emplace_back(name, why); }
    };
    struct Row {
        const char* name;
        const char* pattern;
        const char* person;
        const char* folderName;   // the "New name" subfolder
        const char* refusedName;  // as the run names it; nullptr: the run goes through
    };
    // The refused name is the expanded relative path with slashes. For the person "..\..\x" the
    // pattern "<Person>\<File Name>" gives "../../x/a.jpg". When the subfolder name is at fault,
    // that name is reported and not a file's.
    const Row rows[] = {
        {"pattern starting with a backslash", "\\<Year>\\<File Name>", "", "", "/2021/a.jpg"},
        {"pattern starting with a slash", "/<File Name>", "", "", "/a.jpg"},
        {"person of two dots", "<Person>\\<File Name>", "..", "", "../a.jpg"},
        {"person climbing with backslashes", "<Person>\\<File Name>", "..\\..\\x", "", "../../x/a.jpg"},
        {"dots between tokens", "<Year>/../../<File Name>", "", "", "2021/../../a.jpg"},
        {"file name alone made a folder up", "<File Name>/..", "", "", "a.jpg/.."},
        {"subfolder name climbing", "<File Name>", "", "../elsewhere", "../elsewhere"},
        {"subfolder name absolute", "<File Name>", "", "/tmp/elsewhere", "/tmp/elsewhere"},
        {"a link in the target leading elsewhere", "out\\<File Name>", "", "", "out/a.jpg"},
        {"dots and doubled separators that stay inside", "./<Year>//<File Name>", "", "", nullptr},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        ScratchDir root;
        fs::create_directories(root / "src");
        fs::create_directories(root / "target");
        fs::create_directories(root / "elsewhere");
        // This link lies inside the target but leads out of it, so checking the text of a path is
        // not enough to catch the row that goes through "out".
        fs::create_symlink(root / "elsewhere", root / "target" / "out");
        test::WriteFile(root / "src" / "a.jpg", "a");
        test::WriteFile(root / "src" / "b.jpg", "b");
        for (const char* n : {"a.jpg", "b.jpg"})
            test::RunTool({"/usr/bin/touch", "-d", "2021-06-01 12:00", (root / "src" / n).string()});
        const std::map<std::string, std::string> before = Tree(root.Path());
        OrganizeOptions o;
        ASSERT_EQ(PrepareOrganizePattern(r.pattern, r.person, "", "", o.pattern), 0u);
        o.targetFolder = (root / "target").string();
        o.subfolder = 1;
        o.folderName = r.folderName;
        const std::vector<std::string> files = {(root / "src" / "a.jpg").string(), (root / "src" / "b.jpg").string()};
        // The rehearsal comes first and must refuse just as the real run does, so a user learns of
        // the problem before any file moves.
        for (bool rehearsal : {true, false}) {
            SCOPED_TRACE(rehearsal ? "rehearsal" : "real run");
            Refusals run;
            const OrganizeEnd end = OrganizeFiles(files, o, rehearsal, run);
            if (!r.refusedName) {
                EXPECT_EQ(end, OrganizeEnd::kComplete);
                ASSERT_EQ(run.steps.size(), 2u);
                // "./2021//a.jpg" is reduced to "2021/a.jpg". The real run expects the same name,
                // without a number, because the rehearsal created nothing.
                EXPECT_EQ(run.steps[0].target, (root / "target" / "2021" / "a.jpg").string());
                continue;
            }
            EXPECT_EQ(end, OrganizeEnd::kRefused);
            EXPECT_TRUE(run.steps.empty()) << "no file was planned or moved";
            // There is one refusal although two files were given: the first bad name ends the
            // whole run.
            ASSERT_EQ(run.refused.size(), 1u);
            EXPECT_EQ(run.refused[0].first, r.refusedName);
            EXPECT_FALSE(run.refused[0].second.empty()) << "the refusal says why";
            EXPECT_EQ(Tree(root.Path()), before) << "every file stays where it was, nothing was made";
        }
    }
}

TEST(OrganizeRun, AFileThatIsALinkIsATakenNameInItsOwnFolder) {
    ScratchDir dir;
    test::WriteFile(dir / "real.jpg", "r");
    fs::create_symlink("real.jpg", dir / "link.jpg");
    OrganizeOptions o;
    o.pattern = "<File Name>";
    Collect run;
    ASSERT_EQ(OrganizeFiles({(dir / "link.jpg").string()}, o, false, run), OrganizeEnd::kComplete);
    ASSERT_EQ(run.steps.size(), 1u);
    EXPECT_TRUE(run.steps[0].ok);
    // The link itself is moved, not the file it points to, so the new name is still a link.
    EXPECT_TRUE(fs::is_symlink(dir / "link (2).jpg"));
    // symlink_status looks at the link itself, while a plain exists would follow it to its target.
    EXPECT_FALSE(fs::exists(fs::symlink_status(dir / "link.jpg")));
}

// A colon is an ordinary character of a name here: in a file name, in the Person or Event text
// and in the run's subfolder name; the run moves the file where the names say.
TEST(OrganizeRun, NamesWithColonsAreOrdinaryNames) {
    struct Row {
        const char* why;
        const char* file;
        const char* pattern;
        const char* person;
        const char* folderName;  // "" : no subfolder
        const char* expected;    // below the target folder
    };
    // Only a backslash separates folders in these texts, so "E:\inner" becomes the folder "inner"
    // within "E:". The colon stays part of the name, as "A:B.jpg" shows.
    const Row rows[] = {
        {"file name with a drive-like start", "A:B.jpg", "<File Name>", "", "", "A:B.jpg"},
        {"person with a colon", "a.jpg", "<Person>\\<File Name>", "J: Smith", "", "J: Smith/a.jpg"},
        {"person and file both", "C:x.jpg", "<Person>-<File Name>", "J:", "", "J:-C:x.jpg"},
        {"subfolder name with a colon", "a.jpg", "<File Name>", "", "D:trip", "D:trip/a.jpg"},
        {"subfolder name with a backslash", "a.jpg", "<File Name>", "", "E:\\inner", "E:/inner/a.jpg"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.why);
        ScratchDir src, target;
        test::WriteFile(src / r.file, "picture");
        OrganizeOptions o;
        ASSERT_EQ(PrepareOrganizePattern(r.pattern, r.person, "", "", o.pattern), 0u);
        o.targetFolder = target.Path().string();
        o.subfolder = 1;
        o.folderName = r.folderName;
        const std::vector<std::string> files = {(src / r.file).string()};
        Collect rehearsal, run;
        ASSERT_EQ(OrganizeFiles(files, o, true, rehearsal), OrganizeEnd::kComplete);
        ASSERT_EQ(OrganizeFiles(files, o, false, run), OrganizeEnd::kComplete);
        ASSERT_EQ(run.steps.size(), 1u);
        EXPECT_TRUE(run.steps[0].ok) << run.steps[0].error;
        // Both runs have to name the same target, and the file must then really be there with its
        // content and be gone from the source.
        EXPECT_EQ(rehearsal.steps[0].target, (target / r.expected).string());
        EXPECT_EQ(run.steps[0].target, (target / r.expected).string());
        EXPECT_EQ(test::ReadFile(target / r.expected), "picture");
        EXPECT_FALSE(fs::exists(src / r.file));
    }
}

}  // namespace
}  // namespace orv::batch
