// Split news postings: Subject forms as a table, the part reader's boundaries, and files cut by
// uuenview arriving in any order, under each header form, joined as uudeview joins them.
#include <gtest/gtest.h>

#include <algorithm>

#include "archives/mail/MimeReader.h"
#include "archives/mail/NewsPostings.h"
#include "archives/mail/PartFiles.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::mail;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Holds what one scan needs: the decoder state, the hooks and a helper that runs ScanPostingBody.
// The folders come from the ScratchDir passed in, so two Walks built on the same directory share
// out, parts and tmp on disk but nothing in memory. Tests use this to let parts pile up across
// separate scans, or pass a fresh ScratchDir to keep cases apart.
struct Walk {
    explicit Walk(const ScratchDir& dir) {
        state.mode = DecoderMode::Extract;
        state.wantedIndex = 0;
        state.keepFolderNames = false;
        state.outputFolder = dir / "out";
        state.partsRoot = dir / "parts";
        // Only tmp is made here, because the pending description file sits directly in it. The out
        // and parts folders are left for the scanning code to create, and a test may find parts
        // absent afterwards.
        fs::create_directories(dir / "tmp");
        state.pendingDescription = dir / "tmp" / "tempdesc.txt";
    }
    // Scans one message body (a file) with its Subject.
    int Message(const fs::path& body, const char* subject) {
        // The reader is built anew for each message, while state and hooks live as long as the
        // Walk. A null subject reaches the scan as a null pointer, meaning no Subject at all,
        // which is not the same as an empty one.
        MimeReader reader(body);
        std::string s = subject ? subject : "";
        return ScanPostingBody(state, hooks, reader, subject ? &s : nullptr);
    }
    DecoderState state;
    PostingHooks hooks;
};

// Joins lines until ReadLine returns false, which happens at a pushed boundary as well as at the
// end of the file. The line feed before a boundary belongs to the boundary: "A\n--b" gives "A",
// while "A\n" at the end of the file stays "A\n".
std::string ReadAll(MimeReader& r) {
    std::string text, line;
    while (r.ReadLine(line, 1024)) text += line;
    return text;
}

}  // namespace

// Result 0 means that a usable part number and total were found, 1 that they were not. A name can
// still come back with result 1: "x.zip (4/3)" is refused because 4 is past 3, yet the name is
// x.zip. A null name in a row leaves the name unchecked, while "" demands an empty one.
TEST(NewsPostings, SubjectForms) {
    struct Case {
        const char* subject;
        int result;
        const char* name;
        int part, total;
    } cases[] = {
        {"pics.zip (2/3)", 0, "pics.zip", 2, 3},
        {"holiday pics (part 2 of 3)", 0, "holiday", 2, 3},
        {"v2: data.rar [03/10]", 0, "data.rar", 3, 10},
        {"big.zip - 3 parts - part 2", 0, "big.zip", 2, 3},
        {"REPOST: abc.zip (1/2)", 0, "abc.zip", 1, 2},
        {"file.nfo (0/5)", 0, "file.nfo", 0, 5},
        {"name (2/5)", 0, "name", 2, 5},
        {"report 1.5 final.doc 2 of 4", 0, "final.doc", 2, 4},
        {"Re: pics.zip (2/3)", 1, "", -1, 0},
        {"single", 1, "", -1, 0},
        {"x.zip (4/3)", 1, "x.zip", -1, 0},
        {"huge.zip (1/2000000000)", 1, "huge.zip", -1, 0},
        {"bad\x01name.zip (1/2)", 1, nullptr, -1, 0},
        {"caf\xc3\xa9.zip (1/2)", 1, nullptr, -1, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.subject);
        std::string name;
        // No row expects -7, so a parser that returned 0 without setting both numbers would fail
        // the comparison.
        int part = -7, total = -7;
        int r = ParsePartSubject(c.subject, name, part, total);
        EXPECT_EQ(r, c.result);
        if (c.name) {
            EXPECT_EQ(name, c.name);
        }
        // The numbers are compared only on success; the -1 and 0 in the refused rows are never
        // looked at.
        if (r == 0) {
            EXPECT_EQ(part, c.part);
            EXPECT_EQ(total, c.total);
        }
    }
}

// Each row alternates between reading a part to its end and calling NextPart, which answers 0 when
// another part follows and 1 when the current level is over. The first text is what stands before
// the first boundary, so it is empty in these rows.
TEST(NewsPostings, PartReaderBoundaries) {
    ScratchDir dir;
    struct Case {
        const char* what;
        std::string text;
        std::vector<std::string> boundaries;
        bool putBackLineFeed;
        std::vector<std::string> parts;  // the text of each part read, then NextPart's answer
        std::vector<int> next;
    } cases[] = {
        {"two parts and a closing line", "--b\nA\n--b\nB\n--b--\ntail\n", {"b"}, true, {"", "A", "B"}, {0, 0, 1}},
        {"an empty part between two boundary lines", "--b\n--b\nC\n--b--\n", {"b"}, true, {"", "", "C"}, {0, 0, 1}},
        {"text after the boundary starts a part", "--b\nA\n--bzz\nB\n--b--\n", {"b"}, true, {"", "A", "B"}, {0, 0, 1}},
        {"no closing line: the level ends with the file", "--b\nA\n", {"b"}, true, {"", "A\n"}, {0, 1}},
        {"an outer boundary ends the inner level",
         "--i\nX\n--o\nY\n--o--\n",
         {"o", "i"},
         true,
         {"", "X", ""},
         {0, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WriteFile(dir / "m.txt", c.text);
        MimeReader r(dir / "m.txt");
        // Boundaries are pushed from the outermost in, so {"o", "i"} makes "i" the current level.
        // In that row X ends at "--o" and NextPart answers 1 for the inner level; the next read
        // gives nothing, and the following NextPart answers 0 as the outer level moves on to Y.
        for (auto& b : c.boundaries) r.PushBoundary(b);
        // Supplies a line feed ahead of the file's first line, so that a boundary there has one
        // before it like any later boundary. It must come before the first read, and it does not
        // show up in the first part's text.
        if (c.putBackLineFeed) r.PutBackLineFeed();
        for (size_t i = 0; i < c.parts.size(); ++i) {
            std::string got = ReadAll(r);
            EXPECT_EQ(got, c.parts[i]) << "part " << i;
            EXPECT_EQ(r.NextPart(), c.next[i]) << "part " << i;
        }
    }
    // A line put back is read whole before what followed it; CR LF reads as LF.
    WriteFile(dir / "u.txt", "one\r\ntwo\n");
    MimeReader r(dir / "u.txt");
    std::string line;
    ASSERT_TRUE(r.ReadLine(line, 1024));
    EXPECT_EQ(line, "one\n");
    r.UnreadLine("again\n");
    EXPECT_EQ(ReadAll(r), "again\ntwo\n");
    EXPECT_EQ(CompareNoCase("Content-Type", "CONTENT-type"), 0);
    EXPECT_NE(CompareNoCase("caf\xc3\xa9", "CAF\xc3\x89"), 0);  // only ASCII letters fold
}

// Cuts one file into numbered parts, then delivers them out of order once for each header form.
// The output must appear with the last arrival and not before, and must equal the original bytes.
TEST(NewsPostings, SplitFilesJoinInAnyOrderUnderEachHeaderForm) {
    ORV_NEED_TOOL("/usr/bin/uuenview");
    ORV_NEED_TOOL("/usr/bin/uudeview");
    ScratchDir dir;
    // 60000 bytes at 45 to a uuencoded line make 1334 lines, so a limit of 300 lines a file gives
    // five parts.
    const std::string data = SampleBytes(60000, 11);
    fs::create_directories(dir / "src");
    WriteFile(dir / "src" / "post.bin", data);
    RunTool({"/usr/bin/uuenview", "-u", "-300", "-od", (dir / "src").string(), "post.bin"}, dir / "src");
    std::vector<std::string> bodies;
    // Files are numbered from post.001, and the loop stops at the first number that has no file.
    // The part with number n therefore sits at index n - 1 in bodies.
    for (int n = 1; fs::exists(dir / "src" / ("post.00" + std::to_string(n))); ++n)
        bodies.push_back(ReadFile(dir / "src" / ("post.00" + std::to_string(n))));
    const int total = int(bodies.size());
    // The arrival order below names parts 1 to 4 outright, so fewer parts would index past the end
    // of bodies.
    ASSERT_GE(total, 4);

    // The reference joins the same parts.
    fs::create_directories(dir / "ref");
    std::vector<std::string> argv = {"/usr/bin/uudeview", "-i", "-q", "-p", (dir / "ref").string()};
    for (int n = 1; n <= total; ++n) argv.push_back((dir / "src" / ("post.00" + std::to_string(n))).string());
    RunTool(argv, dir.Path());
    // Shows that the cut files are whole before the scanner sees them, so a later mismatch points
    // at the scanner and not at the input.
    ASSERT_EQ(ReadFile(dir / "ref" / "post.bin"), data);

    // Each row sets one of the two functions and leaves the other empty. An empty std::function
    // throws when called, so the loop tests it first.
    struct Form {
        const char* what;
        std::function<std::string(int n)> subject;  // empty: no Subject
        std::function<std::string(int n)> header;   // a line put in front of the body
    };
    auto num = [](int n) { return std::to_string(n); };
    const std::string m = std::to_string(total);
    const Form forms[] = {
        {"Subject name (n/m)", [&](int n) { return "post.bin (" + num(n) + "/" + m + ")"; }, nullptr},
        {"Subject part n of m", [&](int n) { return "post.bin part " + num(n) + " of " + m; }, nullptr},
        {"Subject [0n/m] after a version tag", [&](int n) { return "v1: post.bin [0" + num(n) + "/" + m + "]"; },
         nullptr},
        {"section n/m file", nullptr, [&](int n) { return "section " + num(n) + "/" + m + " file post.bin \n"; }},
        {"POST V", nullptr, [&](int n) { return "POST V1.0 post.bin (Part " + num(n) + "/" + m + ")\n"; }},
        {"File: -- part n of m --", nullptr,
         [&](int n) { return "File: post.bin -- part " + num(n) + " of " + m + " -- \n"; }},
        {"[Section: n/m File:", nullptr, [&](int n) { return "[Section: " + num(n) + "/" + m + " File: post.bin \n"; }},
        {"[name - part n of m]", nullptr, [&](int n) { return "[post.bin - part " + num(n) + " of " + m + "]\n"; }},
    };
    // With five parts this is 3, 1, 5, 2, 4: the final part arrives early and a middle one
    // completes the set, so neither the first nor the highest number can be what triggers the
    // join.
    const std::vector<int> order = {3, 1, total, 2, 4};
    for (const Form& f : forms) {
        SCOPED_TRACE(f.what);
        ScratchDir run;
        // Parts that the fixed order does not name are added at the end; without them a larger
        // split would never be complete.
        std::vector<int> arrival = order;
        for (int n = 1; n <= total; ++n)
            if (std::find(arrival.begin(), arrival.end(), n) == arrival.end()) arrival.push_back(n);
        for (size_t i = 0; i < arrival.size(); ++i) {
            int n = arrival[i];
            // Each message is scanned in a run of its own, as separate listings would.
            Walk walk(run);
            fs::path body = run / ("msg" + std::to_string(n));
            WriteFile(body, (f.header ? f.header(n) : std::string()) + bodies[size_t(n - 1)]);
            std::string subject = f.subject ? f.subject(n) : std::string();
            // Storing a part and completing the set both return 0, so the result cannot tell them
            // apart. The check for post.bin does that.
            EXPECT_EQ(walk.Message(body, f.subject ? subject.c_str() : nullptr), 0);
            bool last = i + 1 == arrival.size();
            EXPECT_EQ(fs::exists(run / "out" / "post.bin"), last) << "after part " << n;
        }
        // Comparing inside EXPECT_TRUE keeps a failure from printing 60000 binary bytes.
        EXPECT_TRUE(ReadFile(run / "out" / "post.bin") == data);
        // The parts are gone once joined.
        EXPECT_TRUE(!fs::exists(run / "parts") || fs::is_empty(run / "parts"));
    }
}

TEST(NewsPostings, SingleBodiesDescriptionsAndHandOvers) {
    ORV_NEED_TOOL("/usr/bin/uuencode");
    ScratchDir dir;
    const std::string gif = SampleBytes(3000, 12);
    WriteFile(dir / "x.gif", gif);
    int code = -1;
    // The second argument is the name written on the begin line. The decoded file is named after
    // it, not after the Subject.
    std::string encoded = Capture({"/usr/bin/uuencode", (dir / "x.gif").string(), "x.gif"}, &code);

    // Without numbers: stored as part 1 of "unknown", its end line makes it whole at once.
    {
        Walk walk(dir);
        WriteFile(dir / "single", "Here it is:\n\n" + encoded);
        EXPECT_EQ(walk.Message(dir / "single", "a picture"), 0);
        EXPECT_TRUE(ReadFile(dir / "out" / "x.gif") == gif);
    }
    // A four-digit mode starts nothing.
    {
        Walk walk(dir);
        WriteFile(dir / "mode4", "begin 0644 y.gif\n`\nend\n");
        // The scan returns 0 here as well, so only the absent file shows that the begin line was
        // not taken up.
        EXPECT_EQ(walk.Message(dir / "mode4", "no numbers"), 0);
        EXPECT_FALSE(fs::exists(dir / "out" / "y.gif"));
    }
    // A description (part 0), then the only part: the description lands beside the file.
    {
        ScratchDir run;
        Walk walk(run);
        WriteFile(run / "desc", "What this is.\n");
        // Part 0 carries no encoded data. Its text has to wait until part 1 arrives, and then
        // takes the decoded file's name with .dsc in place of .gif.
        EXPECT_EQ(walk.Message(run / "desc", "x.gif (0/1)"), 0);
        WriteFile(run / "p1", encoded);
        EXPECT_EQ(walk.Message(run / "p1", "x.gif (1/1)"), 0);
        EXPECT_TRUE(ReadFile(run / "out" / "x.gif") == gif);
        EXPECT_EQ(ReadFile(run / "out" / "x.dsc"), "What this is.\n");
    }
    // Two names that share their first eleven allowed characters keep their parts apart.
    {
        ScratchDir run;
        Walk walk(run);
        auto a = GetPartialFolder(walk.state, "abcdefghijk1.zip");
        auto b = GetPartialFolder(walk.state, "abcdefghijk2.zip");
        ASSERT_TRUE(a && b);
        EXPECT_NE(*a, *b);
        // The mask keeps the permission bits of group and others in the comparison, so the folder
        // must be open to its owner alone.
        EXPECT_EQ(fs::status(*a).permissions() & fs::perms::all, fs::perms::owner_all);
    }
    // A bare boundary line followed by a header: the body is read again as multipart/mixed.
    {
        Walk walk(dir);
        std::string seen;
        walk.hooks.handleMimeMessage = [&](MimeReader& r, const std::string& type) {
            std::string line;
            for (int i = 0; i < 4 && r.ReadLine(line, 1024); ++i) seen += line;
            EXPECT_EQ(type, "text/plain");
            // An arbitrary value that the scan must hand back unchanged, which proves that its
            // result came from this hook.
            return 7;
        };
        WriteFile(dir / "mime", "--abc\nContent-Type: text/plain\n\nhello\n--abc--\n");
        EXPECT_EQ(walk.Message(dir / "mime", nullptr), 7);
        // The first two lines are not in the file: the scan puts a header naming the boundary
        // "abc" in front, then the body follows from its own first line.
        EXPECT_EQ(seen, "Content-type: multipart/mixed; boundary=\"abc\"\n\n--abc\nContent-Type: text/plain\n");
        // BinHex text goes to its hook.
        int calls = 0;
        walk.hooks.decodeBinHex = [&](MimeReader*, int part, int total) {
            ++calls;
            // A body without numbers is passed on as part 1 of 1.
            EXPECT_EQ(part, 1);
            EXPECT_EQ(total, 1);
            return 1;
        };
        WriteFile(dir / "hqx", "text\n(This file must be converted with BinHex 4.0)\n:abc:\n");
        EXPECT_EQ(walk.Message(dir / "hqx", nullptr), 1);
        EXPECT_EQ(calls, 1);
    }
    // Names that would leave the output folder are refused (and nothing is written outside).
    {
        ScratchDir run;
        Walk walk(run);
        std::string evil = encoded;
        // The first match is the name on the begin line. Taken literally, "../../evil" from the
        // out folder would climb past the scratch directory into its parent, which is the place
        // checked below.
        evil.replace(evil.find("x.gif"), 5, "../../evil");
        WriteFile(run / "evil", evil);
        walk.Message(run / "evil", nullptr);
        // Only the last component is kept: the file lands inside the output folder.
        EXPECT_FALSE(fs::exists(run.Path().parent_path() / "evil"));
        EXPECT_TRUE(ReadFile(run / "out" / "evil") == gif);
    }
    EXPECT_TRUE(IsDeviceName("CON"));
    // Lower case matches too, while com5 is pinned as an ordinary name.
    EXPECT_TRUE(IsDeviceName("lpt3"));
    EXPECT_FALSE(IsDeviceName("com5"));
}
