// The import file object, the text-file form for printing and the command-line front end.
#include "docviewers/textsearch/ImportFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>

#include <mutex>

#include "common/Notifier.h"
#include "common/Process.h"
#include "common/TempFolder.h"
#include "docviewers/textsearch/DocumentText.h"
#include "tests/docviewers/DocTextFixtures.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv::doc;

namespace {

// Keeps the text of each notice for the tests to read and answers a question at once with its own
// fallback, so nothing waits for a user.
class CapturingNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override {
        std::lock_guard<std::mutex> lock(mutex);
        shown.push_back(text);
    }
    void AskAsync(orv::Question q, orv::AnswerCallback reply) override { reply({q.fallback, {}}); }
    std::mutex mutex;
    std::vector<std::string> shown;
};

struct ScopedNotifier {
    CapturingNotifier n;
    ScopedNotifier() { orv::SetNotifier(&n); }
    // Runs before the member n is destroyed, so the program never holds a pointer to a dead
    // notifier.
    ~ScopedNotifier() { orv::SetNotifier(nullptr); }
};

}  // namespace

TEST(ImportFile, ReadsTheConvertedTextWithPercentages) {
    const fs::path dir = test::GeneratedFixtures();
    if (dir.empty()) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    // Declared outside the block below because the callback holds a reference to it and is called
    // once more when the file object is destroyed.
    std::vector<std::string> status;
    std::string expected;
    ASSERT_EQ(ImportDocumentText(dir / "wp5-basic.wpd", expected), TextResult::Ok);
    {
        CImportFile file([&](const std::string& s) { status.push_back(s); });
        ASSERT_TRUE(file.Open(dir / "wp5-basic.wpd", FileMode::Read));
        EXPECT_EQ(file.TypeCode(), kCodeWordPerfect);
        EXPECT_EQ(file.GetLength(), expected.size());
        // A seek to the start or by a relative move is accepted and changes nothing.
        EXPECT_EQ(file.Seek(0, SeekFrom::Begin), 0u);
        // Answers 0 rather than 5, and the reads below still get the text from its first byte.
        EXPECT_EQ(file.Seek(5, SeekFrom::Current), 0u);
        EXPECT_THROW(file.Seek(10, SeekFrom::Begin), NotSupportedError);
        EXPECT_THROW(file.Seek(0, SeekFrom::End), NotSupportedError);
        EXPECT_THROW(file.Duplicate(), NotSupportedError);
        EXPECT_THROW(file.SetLength(1), NotSupportedError);
        EXPECT_THROW(file.LockRange(0, 1), NotSupportedError);
        std::string got;
        char buf[10];
        // A read of no bytes answers 0 without meaning the end. It must also send no status, since
        // the first message checked below belongs to the first read of 10 bytes.
        EXPECT_EQ(file.Read(buf, 0), 0u);
        while (size_t n = file.Read(buf, sizeof buf)) {
            got.append(buf, n);
            // The position stays 0 however much has been read, so it cannot be used to follow
            // progress.
            EXPECT_EQ(file.GetPosition(), 0u);
        }
        EXPECT_EQ(got, expected);
        ASSERT_GE(status.size(), 2u);
        // Whole-number division of the first 10 bytes by the full length: a text of 40 bytes would
        // give 1000 / 40 = 25.
        EXPECT_EQ(status.front(), std::to_string(10 * 100 / expected.size()) + "% complete");
        EXPECT_EQ(status.back(), "100% complete formatting ... please wait.");
    }
    // Closing shows the idle message.
    EXPECT_EQ(status.back(), "");
}

TEST(ImportFile, OpenResults) {
    const fs::path dir = test::GeneratedFixtures();
    if (dir.empty()) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    orv::test::ScratchDir scratch;
    orv::test::WriteFile(scratch / "empty.doc", "");
    orv::test::WriteFile(scratch / "plain.txt", "just text");
    struct Case {
        fs::path path;
        bool opens;
        // Counts the converted text, not the file. The last row's text is two lines of 10 and 15
        // characters, each with CR LF: 12 + 17 = 29. A failed open leaves 0.
        uint64_t length;
    } cases[] = {
        {scratch / "empty.doc", true, 0},     // an empty document
        {scratch / "plain.txt", false, 0},    // no known kind
        {scratch.Path(), false, 0},           // a folder
        {scratch / "missing.wri", false, 0},  // missing
        {dir / "ami-no-edoc.sam", false, 0},  // damaged
        {dir / "write-basic.wri", true, 29},  // converted
    };
    for (const Case& c : cases) {
        CImportFile file;
        // An empty file and a failed open both have length 0, so the answer of Open is what tells
        // them apart.
        EXPECT_EQ(file.Open(c.path, FileMode::Read), c.opens) << c.path;
        EXPECT_EQ(file.GetLength(), c.length) << c.path;
    }
    // Writing goes through to the file unchanged.
    {
        // The inner block destroys the object before the file is read back. The count of 9 leaves
        // out the string's closing zero.
        CImportFile out;
        ASSERT_TRUE(out.Open(scratch / "saved.rtf", FileMode::Write));
        out.Write("{\\rtf1 x}", 9);
    }
    EXPECT_EQ(orv::test::ReadFile(scratch / "saved.rtf"), "{\\rtf1 x}");
}

TEST(ImportFile, EditStreamReadFileReadsToTheEnd) {
    orv::test::ScratchDir scratch;
    orv::test::WriteFile(scratch / "f", "abcdef");
    plat::UniqueFd fd(::open((scratch / "f").c_str(), O_RDONLY | O_CLOEXEC));
    uint8_t buf[4];
    long n = -1;
    std::string got;
    for (;;) {
        // The return value is 0 at the end of the file too; the end shows as n being 0. With a
        // buffer of 4 the six bytes come as 4, then 2, then 0.
        EXPECT_EQ(EditStreamReadFile(&fd, buf, sizeof buf, &n), 0);
        if (n == 0) break;
        got.append(reinterpret_cast<char*>(buf), size_t(n));
    }
    EXPECT_EQ(got, "abcdef");
    // Holds no descriptor. The call must still answer 0 with no bytes, so that the reader sees an
    // empty stream and not an error.
    plat::UniqueFd closed;
    EXPECT_EQ(EditStreamReadFile(&closed, buf, sizeof buf, &n), 0);
    EXPECT_EQ(n, 0);
}

TEST(TextFileForPrinting, WritesTheImportTextOrNothing) {
    const fs::path dir = test::GeneratedFixtures();
    if (dir.empty()) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    ScopedNotifier notifier;
    std::string expected;
    ASSERT_EQ(ImportDocumentText(dir / "ami-edoc-straddle.sam", expected), TextResult::Ok);

    // No name: a new file in the private temporary folder, with the import's text (no chunk breaks).
    const fs::path temp = ConvertDocumentToTextFile(dir / "ami-edoc-straddle.sam");
    ASSERT_FALSE(temp.empty());
    EXPECT_EQ(temp.parent_path(), orv::ProgramTempFolder());
    EXPECT_EQ(orv::test::ReadFile(temp), expected);
    // This file lies outside the scratch folder, so the test removes it itself.
    fs::remove(temp);

    orv::test::ScratchDir scratch;
    // When the caller names the output, the same path comes back as the sign of success; an empty
    // path means nothing was written.
    EXPECT_EQ(ConvertDocumentToTextFile(dir / "write-basic.wri", scratch / "out.txt"), scratch / "out.txt");
    EXPECT_EQ(orv::test::ReadFile(scratch / "out.txt"), "Write text\r\nnext--part-xy z\r\n");
    EXPECT_TRUE(notifier.n.shown.empty());

    // An empty conversion and an unknown document write nothing and say nothing.
    EXPECT_TRUE(ConvertDocumentToTextFile(dir / "wp-empty-text.wpd", scratch / "empty.txt").empty());
    EXPECT_FALSE(fs::exists(scratch / "empty.txt"));
    EXPECT_TRUE(ConvertDocumentToTextFile(dir / "text.ps", scratch / "ps.txt").empty());
    EXPECT_TRUE(notifier.n.shown.empty());

    // A failed write reports message 486 and leaves no output.
    EXPECT_TRUE(ConvertDocumentToTextFile(dir / "write-basic.wri", scratch / "no" / "such" / "out.txt").empty());
    // Stops the test if there is no notice, since the next line reads the first one.
    ASSERT_EQ(notifier.n.shown.size(), 1u);
    EXPECT_EQ(notifier.n.shown[0], "Error writing file");
    EXPECT_FALSE(fs::exists(scratch / "no"));
}

TEST(DoctextTool, PrintsTextAndExitCodes) {
    const fs::path dir = test::GeneratedFixtures();
    if (dir.empty()) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    orv::test::ScratchDir scratch;
    orv::test::WriteFile(scratch / "plain.txt", "just text");
    struct Case {
        std::vector<std::string> args;
        // 0 means text was printed, 1 a file of no known kind, 2 a damaged document or a folder,
        // and 3 a call without arguments.
        int exit;
        std::string out;
    } cases[] = {
        {{(dir / "write-basic.wri").string()}, 0, "Write text\r\nnext--part-xy z\r\n"},
        {{"--print-form", (dir / "write-basic.wri").string()}, 0, "Write text\r\nnext--part-xy z\r\n"},
        {{(scratch / "plain.txt").string()}, 1, ""},
        {{(dir / "ami-no-edoc.sam").string()}, 2, ""},
        {{scratch.Path().string()}, 2, ""},
        {{}, 3, ""},
    };
    for (const Case& c : cases) {
        // The program's path comes first, so in the row without arguments argv.back() names the
        // program in a failure message.
        std::vector<std::string> argv = {ORV_DOCTEXT};
        argv.insert(argv.end(), c.args.begin(), c.args.end());
        int rc = -1;
        auto out = orv::RunProcessCapture(argv, &rc);
        ASSERT_TRUE(out);
        EXPECT_EQ(rc, c.exit) << argv.back();
        // Compared byte for byte, so the CR LF line ends must reach standard output unchanged, and
        // the failing rows must print nothing there.
        EXPECT_EQ(*out, c.out) << argv.back();
    }
}
