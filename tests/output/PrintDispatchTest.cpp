// Printing one file by its type: which printer each type code reaches, with the HTML option on
// and off and with backends that decline; and what counts as binary for printing.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "output/PrintDispatch.h"
#include "tests/support/TestSupport.h"

namespace {

using namespace orv::output;

// Each print attempt, and the document conversion, appends its name to calls, so a row can compare
// the whole path through the printers as one vector: an extra, skipped or swapped attempt fails
// the comparison. The flags decide whether an attempt takes the file or declines it.
class FakeBackends : public PrintBackends {
public:
    // A test that sets none of these gets a drawing and an HTML printer that take the file, while
    // rich text and pictures are declined. No test here sets richText, so the row for code 306
    // relies on its false to get past "rtf".
    bool drawing = true, html = true, richText = false, picture = false, binary = false;
    // Left empty, it says that the document gave no text. The row for code 303 depends on that:
    // after "convert" no "text" follows, and the outcome comes from the binary check.
    std::filesystem::path documentText;  // ConvertDocument's answer
    std::vector<std::string> calls;
    std::vector<unsigned> reports;
    std::vector<std::string> details;
    std::filesystem::path textPrinted, textDisplay;

    BackendResult PrintDrawing(uint16_t, const std::filesystem::path&) override { return Call("drawing", drawing); }
    BackendResult PrintHtml(const std::filesystem::path&) override { return Call("html", html); }
    BackendResult PrintRichText(const std::filesystem::path&) override { return Call("rtf", richText); }
    BackendResult PrintPicture(uint16_t, const std::filesystem::path&) override { return Call("picture", picture); }
    std::filesystem::path ConvertDocument(const std::filesystem::path&) override {
        calls.push_back("convert");
        return documentText;
    }
    BackendResult PrintText(const std::filesystem::path& p, const std::filesystem::path& d) override {
        textPrinted = p;
        textDisplay = d;
        // The temporary text is still there while it prints.
        EXPECT_TRUE(std::filesystem::exists(p));
        return Call("text", true);
    }
    bool IsBinary(const std::filesystem::path&) override { return binary; }
    void Report(unsigned id, const std::string& detail) override {
        reports.push_back(id);
        details.push_back(detail);
    }

private:
    // The name is recorded before the answer is given, so a declined attempt shows up too. A CGM
    // without a viewer gives {"drawing", "picture"}: the first declined, the second took it.
    BackendResult Call(const char* name, bool takes) {
        calls.push_back(name);
        return takes ? BackendResult::Printed : BackendResult::Declined;
    }
};

TEST(PrintFileByTypeCode, DispatchTable) {
    orv::test::ScratchDir dir;
    const auto file = dir / "file";
    orv::test::WriteFile(file, "x");
    // The four flags before hasDocumentText are copied into the fake; want and calls are what must
    // come out. For code 302 the option alone moves the file from {"html"} to {"picture",
    // "convert", "text"}, with the flags the same in both rows.
    struct Row {
        const char* name;
        uint16_t code;
        bool htmlOption;
        bool drawing, html, picture, binary, hasDocumentText;
        PrintOutcome want;
        std::vector<std::string> calls;
    } rows[] = {
        {"metafile through its viewer", 21, false, true, true, false, false, false, PrintOutcome::Drawing, {"drawing"}},
        {"CGM without a viewer: as a picture",
         23,
         false,
         false,
         true,
         true,
         false,
         false,
         PrintOutcome::Picture,
         {"drawing", "picture"}},
        {"enhanced metafile is no drawing code: a picture",
         22,
         false,
         true,
         true,
         true,
         false,
         false,
         PrintOutcome::Picture,
         {"picture"}},
        {"Word with the HTML option: the HTML printer",
         302,
         true,
         true,
         true,
         false,
         false,
         true,
         PrintOutcome::Html,
         {"html"}},
        {"Word without the option: its text",
         302,
         false,
         true,
         true,
         false,
         false,
         true,
         PrintOutcome::DocumentText,
         {"picture", "convert", "text"}},
        {"HTML printer missing: the file goes on as text",
         557,
         true,
         true,
         false,
         false,
         false,
         false,
         PrintOutcome::Text,
         {"html", "picture", "text"}},
        {"XML without the option: text",
         566,
         false,
         true,
         true,
         false,
         false,
         false,
         PrintOutcome::Text,
         {"picture", "text"}},
        {"RTF without the engine: its text",
         306,
         false,
         true,
         true,
         false,
         false,
         true,
         PrintOutcome::DocumentText,
         {"rtf", "picture", "convert", "text"}},
        {"a picture", 209, false, true, true, true, false, false, PrintOutcome::Picture, {"picture"}},
        {"a picture that fails to load, binary: refused",
         209,
         false,
         true,
         true,
         false,
         true,
         false,
         PrintOutcome::RefusedBinary,
         {"picture"}},
        {"WordPerfect without text, binary: refused",
         303,
         false,
         true,
         true,
         false,
         true,
         false,
         PrintOutcome::RefusedBinary,
         {"picture", "convert"}},
        {"unknown code: text", 0, false, true, true, false, false, false, PrintOutcome::Text, {"picture", "text"}},
        {"icon the user declined, binary: refused",
         1,
         false,
         true,
         true,
         false,
         true,
         false,
         PrintOutcome::RefusedBinary,
         {"picture"}},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        FakeBackends b;
        b.drawing = r.drawing;
        b.html = r.html;
        b.picture = r.picture;
        b.binary = r.binary;
        if (r.hasDocumentText) {
            // Written again for each row that has text, since a row that ends in DocumentText
            // expects the dispatcher to have deleted it. The file must be real: PrintText checks
            // that it exists.
            b.documentText = dir / "converted.txt";
            orv::test::WriteFile(b.documentText, "text");
        }
        EXPECT_EQ(PrintFileByTypeCode(r.code, file, r.htmlOption, b), r.want);
        EXPECT_EQ(b.calls, r.calls);
        if (r.want == PrintOutcome::RefusedBinary) {
            // The refusal names the file: a request of many files says which one it was.
            EXPECT_EQ(b.reports, std::vector<unsigned>{33450});
            EXPECT_EQ(b.details, std::vector<std::string>{file.native()});
        }
        if (r.want == PrintOutcome::DocumentText) {
            // Two different paths must arrive: the converted text is what prints, the chosen
            // document is what the header shows. Swapping them would still print something, so
            // both are checked.
            EXPECT_EQ(b.textPrinted, dir / "converted.txt");
            EXPECT_EQ(b.textDisplay, file) << "the header names the chosen file";
            EXPECT_FALSE(std::filesystem::exists(dir / "converted.txt")) << "the temporary text is deleted";
        }
    }
}

TEST(PrintFileByTypeCode, FileGoneBeforeItsTurn) {
    FakeBackends b;
    // Code 209 would go to the picture printer if the file were there. The empty call list shows
    // that existence is checked before any printer is asked.
    EXPECT_EQ(PrintFileByTypeCode(209, "/nonexistent/gone.png", false, b), PrintOutcome::Missing);
    EXPECT_TRUE(b.calls.empty());
    EXPECT_EQ(b.reports, std::vector<unsigned>{kTextErrorOpeningFile});
    EXPECT_EQ(b.details, std::vector<std::string>{"/nonexistent/gone.png"}) << "the message names the file";
}

// A text file the user may not read is said to be so, with the system's reason; it is not taken
// for a binary file. (Run as a user without the right to read it: as root, in a child that
// gives its rights up.)
TEST(PrintFileByTypeCode, AFileThatCannotBeOpenedSaysWhy) {
    orv::test::ScratchDir dir;
    // The child may run as another user, who needs search permission on the folder to reach the
    // file. With the folder closed, the refusal would come from the folder and not from the mode
    // of the file itself.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
    const auto file = dir / "notes.txt";
    orv::test::WriteFile(file, "plain text\n");
    ASSERT_EQ(::chmod(file.c_str(), 0), 0);
    int pipeFds[2];
    ASSERT_EQ(::pipe(pipeFds), 0);
    // Giving up root cannot be undone in the process that does it. Only the child drops it, and
    // the tests that follow keep their rights.
    const pid_t child = ::fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
        ::close(pipeFds[0]);
        // Root can open a file of mode 0, so the test would prove nothing without this. If the
        // change fails, exit code 2 makes the parent's status check fail; _exit skips the exit
        // handlers and buffered output inherited from the parent.
        if (::geteuid() == 0 && ::setuid(65534) != 0) ::_exit(2);
        FakeBackends b;
        b.binary = true;  // what the check of the bytes answers for a file it cannot open
        const PrintOutcome outcome = PrintFileByTypeCode(1, file, false, b);
        // The form is the outcome number, then for each report "|", its number, a space and its
        // detail. A second report would lengthen the string and so fail the comparison.
        std::string said = std::to_string(int(outcome));
        for (size_t i = 0; i < b.reports.size(); ++i) said += "|" + std::to_string(b.reports[i]) + " " + b.details[i];
        (void)!::write(pipeFds[1], said.data(), said.size());
        ::_exit(0);
    }
    ::close(pipeFds[1]);
    std::string said;
    char buf[512];
    // The loop ends at end of file, which comes once the last write end is closed. The parent has
    // closed its own just before; holding it open would make this read wait forever.
    for (ssize_t n; (n = ::read(pipeFds[0], buf, sizeof buf)) > 0;) said.append(buf, size_t(n));
    ::close(pipeFds[0]);
    int status = 0;
    ::waitpid(child, &status, 0);
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    EXPECT_EQ(said, std::to_string(int(PrintOutcome::Failed)) + "|" + std::to_string(kTextErrorOpeningFile) + " " +
                        file.string() + ": Permission denied");
}

TEST(IsBinaryForPrinting, NamedRows) {
    orv::test::ScratchDir dir;
    struct Row {
        const char* name;
        std::string bytes;
        bool want;
    } rows[] = {
        {"ASCII text", "hello\n", false},
        {"UTF-8 text starting with an accented letter", "\xC3\xA9t\xC3\xA9 \xC3\xA0 Paris\n", false},
        {"Japanese UTF-8", "\xE6\x97\xA5\xE6\x9C\xAC\xE8\xAA\x9E\n", false},
        {"NULs", std::string("\0\0\0ab", 5), true},
        {"empty: the text printer says so", "", false},
        {"Latin-1 text is still judged by the older rule", "caf\xE9 ok plain text here\n", false},
        {"PNG signature", "\x89PNG\r\n\x1a\n\0\0\0\rIHDR", true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const auto p = dir / "f";
        orv::test::WriteFile(p, r.bytes);
        EXPECT_EQ(IsBinaryForPrinting(p), r.want);
    }
    const auto fifo = dir / "fifo";
    // Nothing has the FIFO open for writing, so a plain blocking open for reading would hang the
    // test here. The answer has to come from the kind of file.
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    EXPECT_TRUE(IsBinaryForPrinting(fifo)) << "a FIFO is never opened";
    EXPECT_TRUE(IsBinaryForPrinting(dir.Path())) << "a folder";
}

}  // namespace
