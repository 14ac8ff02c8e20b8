#include "texteditor/CodePage.h"
#include "texteditor/SourceTypes.h"
#include "texteditor/TextBuffer.h"
#include "tests/support/TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <iconv.h>
#include <random>
#include <set>
#include <thread>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace orv;
namespace fs = std::filesystem;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

std::vector<std::string> Lines(const CCrystalTextBuffer& b) {
    std::vector<std::string> v;
    for (int l = 0; l < b.QueryLineCount(); ++l) v.emplace_back(b.QueryLine(l));
    return v;
}

bool RoundTrip(const fs::path& in, const fs::path& out, std::string* why = nullptr) {
    CCrystalTextBuffer b;
    if (!b.ReadTextFile(in.string())) {
        if (why) *why = b.QueryLastFileError();
        return false;
    }
    if (!b.WriteTextFile(out.string())) {
        if (why) *why = b.QueryLastFileError();
        return false;
    }
    return ReadFile(in) == ReadFile(out);
}

size_t TempFilesIn(const fs::path& dir) {
    size_t n = 0;
    for (auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().rfind("CRE", 0) == 0) ++n;
    return n;
}

// Lines cut the plain way: the line end is looked for from the left, and in a CR LF text a CR
// followed by another byte keeps that byte in the line untested.
std::vector<std::string> SplitPlainly(const std::string& text, const std::string& eol) {
    std::vector<std::string> lines;
    size_t start = 0;
    for (size_t i = 0; i < text.size();) {
        if (text[i] != eol[0]) {
            ++i;
        } else if (eol.size() == 1) {
            lines.push_back(text.substr(start, i - start));
            start = ++i;
        } else if (i + 1 < text.size() && text[i + 1] == eol[1]) {
            lines.push_back(text.substr(start, i - start));
            start = i += 2;
        } else {
            i += 2;
        }
    }
    lines.push_back(text.substr(std::min(start, text.size())));
    return lines;
}

}  // namespace

// Texts of CRs, LFs and other bytes, cut under each line-end style as a plain left-to-right
// reading cuts them, whether the line ends fall inside or across the blocks the load scans at once.
TEST(TextFile, LinesOfMixedLineEndBytesAreCutAsReadFromTheLeft) {
    ScratchDir dir;
    const fs::path in = dir / "mixed.txt";
    std::mt19937 random(59);
    const struct {
        int style;
        std::string eol;
    } styles[] = {{LINE_END_CRLF, "\r\n"}, {LINE_END_LF, "\n"}, {LINE_END_CR, "\r"}};
    for (int round = 0; round < 300; ++round) {
        std::string text(random() % 400, 'x');
        const unsigned crShare = random() % 8;  // some texts have long runs of CRs
        for (char& c : text) {
            const unsigned r = random() % 10;
            c = r < crShare ? '\r' : r < crShare + 2 ? '\n' : 'x';
        }
        WriteFile(in, text);
        for (const auto& s : styles) {
            SCOPED_TRACE(testing::Message() << "round " << round << ", style " << s.style);
            CCrystalTextBuffer b;
            ASSERT_TRUE(b.ReadTextFile(in.string(), s.style)) << b.QueryLastFileError();
            ASSERT_EQ(Lines(b), SplitPlainly(text, s.eol));
        }
    }
}

TEST(TextFile, LineEndSamplesLoadAndSaveByteForByte) {
    const std::string block(0x8000 - 1, 'x');
    struct Case {
        const char* name;
        std::string bytes;
        int style;
        size_t lineCount;
    } cases[] = {
        {"empty file", "", LINE_END_CRLF, 1},
        {"crlf with final end", "a\r\nb\r\n", LINE_END_CRLF, 3},
        {"lf", "one\ntwo\nthree", LINE_END_LF, 3},
        {"cr", "one\rtwo\r", LINE_END_CR, 3},
        {"no line end at all", "just text", LINE_END_CRLF, 1},
        {"lf file keeps its cr bytes", "a\nb\rc\r\n", LINE_END_LF, 3},
        {"crlf file keeps lone cr and lf", "a\r\nb\rc\nd", LINE_END_CRLF, 2},
        {"cr cr lf ends no line in a crlf file", "a\r\nb\r\r\nc", LINE_END_CRLF, 2},
        {"cr cr cr lf ends one", "a\r\n\r\r\r\nb\r\r\r\r\nc", LINE_END_CRLF, 3},
        {"nul bytes inside lines", std::string("a\0b\nc\0\0\n\0", 9), LINE_END_LF, 3},
        {"cr at the 0x8000 block edge", block + "\r" + "next\r\nline", LINE_END_CR, 3},
        // A CR that is the first block's last byte decides CR, even when LF follows it.
        {"crlf split over the block edge", block + "\r\n" + "tail", LINE_END_CR, 2},
        // No line end in the first block: CR LF, so the later LF stays inside the line.
        {"line longer than a block", std::string(0x8000 * 3 + 17, 'q') + "\nz", LINE_END_CRLF, 1},
        {"long line then lf", std::string(0x8000 * 3 + 17, 'q') + "\r\nz\r\n", LINE_END_CRLF, 3},
        {"exactly one block", std::string(0x8000 - 1, 'y') + "\n", LINE_END_LF, 2},
        // Reads go in 1 MiB blocks: line ends and lines across a read's edge.
        {"crlf split over the read edge", "a\r\n" + std::string((1 << 20) - 4, 'r') + "\r\ntail", LINE_END_CRLF, 3},
        {"cr cr lf over the read edge", "a\r\n" + std::string((1 << 20) - 4, 'r') + "\r\r\nc", LINE_END_CRLF, 2},
        {"cr lf right after the read edge", "a\r\n" + std::string((1 << 20) - 3, 'r') + "\r\nb\r\n", LINE_END_CRLF, 4},
        {"line across two read edges", "a\n" + std::string(5 << 19, 'l') + "\nb", LINE_END_LF, 3},
        {"invalid utf-8 bytes", "\xff\xfe\xc3(\x80\n\xed\xa0\x80", LINE_END_LF, 2},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path in = dir / "in.txt", out = dir / "out.txt";
        WriteFile(in, c.bytes);
        CCrystalTextBuffer b;
        ASSERT_TRUE(b.ReadTextFile(in.string())) << b.QueryLastFileError();
        EXPECT_EQ(b.QueryLineEndStyle(), c.style);
        EXPECT_EQ(size_t(b.QueryLineCount()), c.lineCount);
        EXPECT_FALSE(b.IsModified());
        ASSERT_TRUE(b.WriteTextFile(out.string())) << b.QueryLastFileError();
        EXPECT_EQ(ReadFile(out), c.bytes);
    }
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

TEST(TextFile, NulBytesStayInTheLine) {
    ScratchDir dir;
    WriteFile(dir / "n.txt", std::string("ab\0cd\r\n", 7));
    CCrystalTextBuffer b;
    ASSERT_TRUE(b.ReadTextFile((dir / "n.txt").string()));
    EXPECT_EQ(b.QueryLine(0), std::string_view("ab\0cd", 5));
}

TEST(TextFile, FiftyMegabyteSingleLine) {
    ScratchDir dir;
    std::string big(50u << 20, 'm');
    for (size_t i = 0; i < big.size(); i += 4099) big[i] = char('a' + i % 26);
    WriteFile(dir / "big.txt", big);
    std::string why;
    EXPECT_TRUE(RoundTrip(dir / "big.txt", dir / "big2.txt", &why)) << why;
}

TEST(TextFile, RealFilesRoundTrip) {
    std::vector<fs::path> files;
    for (const char* dir : {"/usr/include", "/usr/lib/python3.11", "/usr/share/perl/5.36", "/etc"}) {
        if (!fs::is_directory(dir)) continue;
        size_t taken = 0;
        for (auto& e : fs::directory_iterator(dir)) {
            if (!e.is_regular_file() || ::access(e.path().c_str(), R_OK) != 0) continue;
            files.push_back(e.path());
            if (++taken == 40) break;
        }
    }
    ASSERT_FALSE(files.empty());
    ScratchDir dir;
    for (const fs::path& f : files) {
        std::string why;
        EXPECT_TRUE(RoundTrip(f, dir / "copy", &why)) << f << " " << why;
    }
}

TEST(TextFile, MissingAndUnreadableInputsFail) {
    ScratchDir dir;
    CCrystalTextBuffer b;
    b.StartEmpty();
    EXPECT_FALSE(b.ReadTextFile((dir / "nope.txt").string()));
    EXPECT_FALSE(b.QueryLastFileError().empty());
    EXPECT_FALSE(b.ReadTextFile(dir.Path().string()));  // a folder
    EXPECT_EQ(b.QueryLineCount(), 1);                   // left as it was
}

TEST(TextFile, SaveKeepsModeAndSymlink) {
    ScratchDir dir;
    fs::path real = dir / "real.sh", link = dir / "link.sh";
    WriteFile(real, "echo one\n");
    ::chmod(real.c_str(), 0751);
    fs::create_symlink("real.sh", link);
    CCrystalTextBuffer b;
    ASSERT_TRUE(b.ReadTextFile(link.string()));
    int el, ec;
    ASSERT_TRUE(b.InsertTextAt(nullptr, 0, 5, "two ", el, ec, UNDO_TYPING));
    EXPECT_TRUE(b.IsModified());
    ASSERT_TRUE(b.WriteTextFile(link.string())) << b.QueryLastFileError();
    EXPECT_FALSE(b.IsModified());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(ReadFile(real), "echo two one\n");
    struct stat st {};
    ASSERT_EQ(::stat(real.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 07777, 0751u);
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
    // Undo back to the save marks it modified again; redo to it clears it.
    TextPos caret;
    ASSERT_TRUE(b.UndoLastGroup(caret));
    EXPECT_TRUE(b.IsModified());
    ASSERT_TRUE(b.RedoNextGroup(caret));
    EXPECT_FALSE(b.IsModified());
}

TEST(TextFile, FailedRenameKeepsTheTemporaryFileAndTheOldFile) {
    ScratchDir dir;
    fs::path target = dir / "target";
    fs::create_directory(target);  // rename over a folder fails
    WriteFile(target / "inside", "old");
    CCrystalTextBuffer b;
    b.StartEmpty();
    int el, ec;
    b.InsertTextAt(nullptr, 0, 0, "precious\r\ntext", el, ec, UNDO_TYPING);
    EXPECT_FALSE(b.WriteTextFile(target.string()));
    EXPECT_TRUE(b.IsModified());
    ASSERT_FALSE(b.QueryKeptTempFile().empty());
    EXPECT_EQ(ReadFile(b.QueryKeptTempFile()), "precious\r\ntext");
    EXPECT_EQ(ReadFile(target / "inside"), "old");
}

TEST(TextFile, SaveIntoMissingFolderFails) {
    ScratchDir dir;
    CCrystalTextBuffer b;
    b.StartEmpty();
    EXPECT_FALSE(b.WriteTextFile((dir / "no" / "such.txt").string()));
    EXPECT_TRUE(b.QueryKeptTempFile().empty());
}

TEST(TextFile, ShortWriteFailsAndLeavesTheOldFile) {
    // A file-size limit makes the kernel cut the write short, as a full disk does.
    ScratchDir dir;
    fs::path target = dir / "t.txt";
    WriteFile(target, "original");
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        ::signal(SIGXFSZ, SIG_IGN);
        struct rlimit rl {
            4096, 4096
        };
        ::setrlimit(RLIMIT_FSIZE, &rl);
        CCrystalTextBuffer b;
        b.StartEmpty();
        int el, ec;
        b.InsertTextAt(nullptr, 0, 0, std::string(100000, 'w'), el, ec, UNDO_TYPING);
        bool ok = b.WriteTextFile(target.string());
        ::_exit(ok ? 1 : (b.IsModified() ? 0 : 2));
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_EQ(ReadFile(target), "original");
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}

TEST(TextFile, CodePagesConvertOnLoadAndSave) {
    ScratchDir dir;
    SourceTypeTable types;
    // KEYBCS2 (row 8): byte 0x9F in the file (ť) is 0x9D in memory (CP1250) and 0x9F again on disk.
    types.Row(0).defaultEncoding = 8;
    WriteFile(dir / "k.txt", "t\x9Fx\r\n");
    CCrystalTextBuffer b(&types);
    ASSERT_TRUE(b.ReadTextFile((dir / "k.txt").string()));
    EXPECT_EQ(b.QueryCodePage(), 8);
    EXPECT_EQ(b.QueryLine(0), "t\x9Dx");
    ASSERT_TRUE(b.WriteTextFile((dir / "k2.txt").string()));
    EXPECT_EQ(ReadFile(dir / "k2.txt"), "t\x9Fx\r\n");

    // ASCII (row 0): nothing changes on load, ř (0xF8 in CP1250) is written as r.
    SourceTypeTable ascii;
    ascii.Row(0).defaultEncoding = 0;
    WriteFile(dir / "a.txt", "\xF8\xE9");
    CCrystalTextBuffer c(&ascii);
    ASSERT_TRUE(c.ReadTextFile((dir / "a.txt").string()));
    EXPECT_EQ(c.QueryLine(0), "\xF8\xE9");
    ASSERT_TRUE(c.WriteTextFile((dir / "a2.txt").string()));
    EXPECT_EQ(ReadFile(dir / "a2.txt"), "re");

    // An index without a row means no conversion.
    CCrystalTextBuffer d;
    d.SetCodePage(99);
    EXPECT_EQ(d.QueryCodePage(), -1);
}

TEST(TextFile, LoadingSelectsTheSourceTypeOfTheViews) {
    struct View : TextBufferView {
        void OnBufferChanged(TextBufferView*, const BufferChangeContext*, unsigned flags, int) override {
            all += (flags == CHANGE_ALL);
        }
        bool SelectSourceType(const SourceTypeEntry* row) override {
            selected = row;
            return row != nullptr;
        }
        const SourceTypeEntry* selected = nullptr;
        int all = 0;
    } v;
    ScratchDir dir;
    WriteFile(dir / "x.CPP", "int x;\n");
    SourceTypeTable types;
    CCrystalTextBuffer b(&types);
    b.AttachView(&v);
    ASSERT_TRUE(b.ReadTextFile((dir / "x.CPP").string()));
    ASSERT_NE(v.selected, nullptr);
    EXPECT_EQ(v.selected->name, "C");
    EXPECT_EQ(v.all, 1);
    b.DetachView(&v);
}

TEST(TextFile, UndoRestoresDeletedLinesHoldingCarriageReturns) {
    // In a file with LF line ends a CR is an ordinary byte of a line. Undoing the deletion of
    // such lines must give back the same lines, not lines split at every CR.
    ScratchDir dir;
    WriteFile(dir / "cr.txt", "first\nmid\rdle\r\nlast\n");
    CCrystalTextBuffer b;
    ASSERT_TRUE(b.ReadTextFile((dir / "cr.txt").string()));
    std::vector<std::string> before = Lines(b);
    ASSERT_TRUE(b.DeleteTextRange(nullptr, 0, 2, 2, 2, UNDO_DELETE));
    TextPos caret;
    ASSERT_TRUE(b.UndoLastGroup(caret));
    EXPECT_EQ(Lines(b), before);
    ASSERT_TRUE(b.WriteTextFile((dir / "cr2.txt").string()));
    EXPECT_EQ(ReadFile(dir / "cr2.txt"), "first\nmid\rdle\r\nlast\n");
}

// Every byte of the code-page rows that iconv knows is checked against iconv's decoding of it.
// The table is kept as it stands; the positions where it differs from iconv are listed here so
// that a transcription error anywhere else shows up.
TEST(TextFile, CodePageRowsAgreeWithIconv) {
    static const char* const kChars[CODE_PAGE_ALPHABET] = {
        "Á", "Č",      "Ď", "É", "Ě", "Í", "Ň", "Ó", "Ř", "Š", "Ť", "Ú", "Ů", "Ý",  "Ž",  "Ľ", "Ŕ",
        "Ĺ", "Ô",      "Ö", "Ü", "Ä", "á", "č", "ď", "é", "ě", "í", "ň", "ó", "ř",  "š",  "ť", "ú",
        "ů", "ý",      "ž", "ľ", "ŕ", "ĺ", "ô", "ö", "ü", "ä", "ß", "§", "&", "\\", "\"", "<", ">",
        "™", "\u00a0", "¦", "©", "®", "°", "±", "¶", "·", "¼", "½", "¾", "×", "Ø",  "÷"};
    const std::set<std::string> known = {"CP850 58",      "CP852 58",      "IBM852 1",      "IBM852 8",
                                         "IBM852 14",     "IBM852 30",     "IBM852 36",     "IBM852 58",
                                         "ISO-8859-2 53", "ISO-8859-2 54", "ISO-8859-2 55", "ISO-8859-2 57",
                                         "ISO-8859-2 58", "ISO-8859-2 59", "ISO-8859-2 60", "ISO-8859-2 61",
                                         "ISO-8859-2 62", "ISO-8859-2 64", "MACCE 57",      "MACCE 64"};
    const std::pair<int, const char*> rows[] = {{1, "CP1250"},     {2, "CP1252"},     {3, "CP850"},
                                                {4, "CP852"},      {5, "IBM852"},     {6, "ISO-8859-1"},
                                                {7, "ISO-8859-2"}, {10, "MACINTOSH"}, {11, "MAC-CENTRALEUROPE"}};
    std::set<std::string> found;
    int checked = 0;
    for (auto [row, charset] : rows) {
        iconv_t cd = iconv_open("UTF-8", charset);
        if (cd == (iconv_t)-1) continue;
        const CodePageRow& r = CodePageTable[row];
        for (const unsigned char* alphabet : {r.from, r.to}) {
            for (int pos = 0; pos < CODE_PAGE_ALPHABET; ++pos) {
                unsigned char byte = alphabet[pos];
                if (byte < 0x80) continue;
                char in[1] = {static_cast<char>(byte)};
                char out[8] = {};
                char* ip = in;
                char* op = out;
                size_t il = 1, ol = sizeof out;
                iconv(cd, nullptr, nullptr, nullptr, nullptr);
                size_t rc = iconv(cd, &ip, &il, &op, &ol);
                std::string decoded = rc == size_t(-1) ? std::string("?") : std::string(out, op);
                ++checked;
                if (decoded != kChars[pos]) found.insert(std::string(r.name) + " " + std::to_string(pos));
            }
        }
        iconv_close(cd);
    }
    EXPECT_GT(checked, 500);
    EXPECT_EQ(found, known);
}

TEST(TextFile, PermissionsOfFileAndFolder) {
    if (::geteuid() == 0) ORV_SKIP_FOR_THIS_USER() << "permission bits do not bind root";
    ScratchDir dir;
    fs::path ro = dir / "ro.txt", hidden = dir / "hidden.txt";
    WriteFile(ro, "read only\n");
    WriteFile(hidden, "secret\n");
    ::chmod(ro.c_str(), 0444);
    ::chmod(hidden.c_str(), 0000);
    CCrystalTextBuffer b;
    ASSERT_TRUE(b.ReadTextFile(ro.string()));
    EXPECT_TRUE(b.IsWriteProtected());  // follows the file's write permission
    EXPECT_FALSE(b.ReadTextFile(hidden.string()));

    fs::path folder = dir / "locked";
    fs::create_directory(folder);
    WriteFile(folder / "f.txt", "old\n");
    ::chmod(folder.c_str(), 0555);
    CCrystalTextBuffer c;
    ASSERT_TRUE(c.ReadTextFile((folder / "f.txt").string()));
    int el, ec;
    ASSERT_TRUE(c.InsertTextAt(nullptr, 0, 0, "new ", el, ec, UNDO_TYPING));
    EXPECT_FALSE(c.WriteTextFile((folder / "f.txt").string()));
    EXPECT_TRUE(c.IsModified());
    EXPECT_EQ(ReadFile(folder / "f.txt"), "old\n");
    ::chmod(folder.c_str(), 0755);
    ::chmod(hidden.c_str(), 0644);
}

// Loaded lines are kept where the file was read to, and untouched runs of them are written out
// in one piece: every kind of edit must still save exactly the buffer's lines, in the line end
// the save asks for.
TEST(TextFile, EditedLoadedLinesSaveAsTheirText) {
    struct Edit {
        const char* name;
        void (*apply)(CCrystalTextBuffer&);
    } edits[] = {
        {"nothing", [](CCrystalTextBuffer&) {}},
        {"typed at a line's end",
         [](CCrystalTextBuffer& b) {
             int el, ec;
             b.InsertTextAt(nullptr, 1, b.QueryLineLength(1), "++", el, ec, UNDO_TYPING);
         }},
        {"shortened, then typed over the old last byte",
         [](CCrystalTextBuffer& b) {
             int el, ec;
             b.DeleteTextRange(nullptr, 1, 2, 1, 3, UNDO_DELETE);
             b.InsertTextAt(nullptr, 1, 2, "X", el, ec, UNDO_TYPING);
         }},
        {"shortened only", [](CCrystalTextBuffer& b) { b.DeleteTextRange(nullptr, 2, 0, 2, 1, UNDO_DELETE); }},
        {"two lines joined", [](CCrystalTextBuffer& b) { b.DeleteTextRange(nullptr, 0, 3, 1, 0, UNDO_DELETE); }},
        {"a line split",
         [](CCrystalTextBuffer& b) {
             int el, ec;
             b.InsertTextAt(nullptr, 2, 1, "\r\n", el, ec, UNDO_TYPING);
         }},
        {"a whole line deleted", [](CCrystalTextBuffer& b) { b.DeleteTextRange(nullptr, 1, 0, 2, 0, UNDO_DELETE); }},
        {"the last line emptied",
         [](CCrystalTextBuffer& b) {
             int last = b.QueryLineCount() - 1;
             b.DeleteTextRange(nullptr, last - 1, b.QueryLineLength(last - 1), last, b.QueryLineLength(last),
                               UNDO_DELETE);
         }},
        {"edits undone",
         [](CCrystalTextBuffer& b) {
             int el, ec;
             b.InsertTextAt(nullptr, 0, 1, "long insertion\r\nover lines", el, ec, UNDO_PASTE);
             b.DeleteTextRange(nullptr, 2, 0, 3, 1, UNDO_DELETE);
             TextPos caret;
             while (b.HasUndo()) b.UndoLastGroup(caret);
         }},
    };
    const struct {
        const char* eol;
        int style;
    } ends[] = {{"\r\n", LINE_END_CRLF}, {"\n", LINE_END_LF}, {"\r", LINE_END_CR}};
    ScratchDir dir;
    for (const auto& end : ends) {
        const std::string original =
            std::string("abc") + end.eol + "defg" + end.eol + "hi" + end.eol + end.eol + "jklm" + end.eol + "tail";
        WriteFile(dir / "in.txt", original);
        for (const Edit& edit : edits) {
            for (const auto& saveEnd : ends) {
                SCOPED_TRACE(std::string(edit.name) + ", loaded with style " + std::to_string(end.style) +
                             ", saved with " + std::to_string(saveEnd.style));
                CCrystalTextBuffer b;
                ASSERT_TRUE(b.ReadTextFile((dir / "in.txt").string()));
                ASSERT_EQ(b.QueryLineEndStyle(), end.style);
                edit.apply(b);
                std::string expected;
                for (int l = 0; l < b.QueryLineCount(); ++l) {
                    if (l > 0) expected += saveEnd.eol;
                    expected += b.QueryLine(l);
                }
                ASSERT_TRUE(b.WriteTextFile((dir / "out.txt").string(), saveEnd.style));
                EXPECT_EQ(ReadFile(dir / "out.txt"), expected);
                const bool unchanged = edit.apply == edits[0].apply || edit.apply == edits[8].apply;
                if (unchanged && saveEnd.style == end.style) EXPECT_EQ(ReadFile(dir / "out.txt"), original);
            }
        }
    }
}

// A file whose size says nothing of its length (a pipe, a file under /proc): the whole stream
// is read, over several growths of the block it goes into.
TEST(TextFile, LoadsAStreamLongerThanItsSize) {
    ScratchDir dir;
    const fs::path fifo = dir / "pipe";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    std::string text;
    for (int i = 0; text.size() < (5u << 20); ++i) text += "line " + std::to_string(i) + "\r\n";
    text += "end";
    std::thread writer([&] {
        FILE* f = std::fopen(fifo.c_str(), "wb");
        if (!f) return;
        for (size_t at = 0; at < text.size(); at += 4000)
            std::fwrite(text.data() + at, 1, std::min<size_t>(4000, text.size() - at), f);
        std::fclose(f);
    });
    CCrystalTextBuffer b;
    const bool loaded = b.ReadTextFile(fifo.string());
    writer.join();
    ASSERT_TRUE(loaded) << b.QueryLastFileError();
    EXPECT_EQ(b.QueryLine(0), "line 0");
    EXPECT_EQ(b.QueryLine(b.QueryLineCount() - 1), "end");
    ASSERT_TRUE(b.WriteTextFile((dir / "copy.txt").string()));
    EXPECT_EQ(ReadFile(dir / "copy.txt"), text);
}

namespace {

// The text in another character set, converted by the C library's iconv.
std::string Iconv(const std::string& in, const char* from, const char* to) {
    iconv_t cd = iconv_open(to, from);
    EXPECT_NE(cd, (iconv_t)-1) << from << " to " << to;
    if (cd == (iconv_t)-1) return {};
    std::string out(in.size() * 4 + 16, '\0');
    char* ip = const_cast<char*>(in.data());
    char* op = out.data();
    size_t il = in.size(), ol = out.size();
    const size_t rc = iconv(cd, &ip, &il, &op, &ol);
    iconv_close(cd);
    EXPECT_NE(rc, size_t(-1)) << "iconv refused the text";
    out.resize(out.size() - ol);
    return out;
}

}  // namespace

// UTF-16 files with their byte-order mark, made by iconv: they load as their text (whatever the
// buffer's code page), save back byte for byte, and an edit saves as UTF-16 behind the same mark
// that iconv reads back as the edited text.
TEST(TextFile, Utf16TextsWithTheirMarkLoadAsTextAndSaveAsUtf16) {
    struct Case {
        const char* name;
        const char* charset;
        std::string mark;
        std::string text;
        std::vector<std::string> lines;
    };
    const std::string le = "\xFF\xFE", be = "\xFE\xFF";
    const Case cases[] = {
        {"little-endian, CR LF", "UTF-16LE", le, "Grüße\r\nzweite Zeile\r\n", {"Grüße", "zweite Zeile", ""}},
        {"big-endian, LF", "UTF-16BE", be, "één\ntwee", {"één", "twee"}},
        {"outside the basic plane", "UTF-16LE", le, "clef \U0001D11E\r\n", {"clef \U0001D11E", ""}},
        {"outside the basic plane, big-endian", "UTF-16BE", be, "\U0001F600\n", {"\U0001F600", ""}},
        {"a NUL character", "UTF-16LE", le, std::string("x\0y\r\n", 5), {std::string("x\0y", 3), ""}},
        {"only the mark", "UTF-16BE", be, "", {""}},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string bytes = c.mark + Iconv(c.text, "UTF-8", c.charset);
        const fs::path in = dir / "in.txt", out = dir / "out.txt";
        WriteFile(in, bytes);
        CCrystalTextBuffer b;
        b.SetCodePage(6);  // a code page swaps bytes above 0x7F: none of a decoded text's
        ASSERT_TRUE(b.ReadTextFile(in.string())) << b.QueryLastFileError();
        EXPECT_EQ(Lines(b), c.lines);
        EXPECT_NE(b.QueryFileEncoding(), TextFileEncoding::Bytes);
        EXPECT_EQ(b.QueryUtf16Damage(), Utf16Damage::NotDamaged);
        EXPECT_FALSE(b.IsWriteProtected());

        ASSERT_TRUE(b.WriteTextFile(out.string())) << b.QueryLastFileError();
        EXPECT_EQ(ReadFile(out), bytes);

        int el = 0, ec = 0;
        ASSERT_TRUE(b.InsertTextAt(nullptr, 0, 0, "é€\U0001D11E ", el, ec, UNDO_TYPING));
        ASSERT_TRUE(b.WriteTextFile(out.string())) << b.QueryLastFileError();
        const std::string saved = ReadFile(out);
        ASSERT_GE(saved.size(), 2u);
        EXPECT_EQ(saved.size() % 2, 0u);
        EXPECT_EQ(saved.substr(0, 2), c.mark);
        EXPECT_EQ(Iconv(saved.substr(2), c.charset, "UTF-8"), "é€\U0001D11E " + c.text);

        // Read again (a reload), the text and its form are the same.
        CCrystalTextBuffer again;
        ASSERT_TRUE(again.ReplaceFromTextFile(out.string()));
        EXPECT_EQ(again.QueryFileEncoding(), b.QueryFileEncoding());
        EXPECT_EQ(again.QueryLine(0), b.QueryLine(0));
    }
}

// Files that begin with a UTF-16 mark but are not whole UTF-16 text load as their bytes and
// read-only, saying why: written back, they would take 8-bit bytes into a UTF-16 file.
TEST(TextFile, TextsThatBeginAsUtf16ButAreNotWholeLoadReadOnlyAsTheirBytes) {
    struct Case {
        const char* name;
        std::string bytes;
        Utf16Damage damage;
    };
    const Case cases[] = {
        {"odd length",
         std::string("\xFF\xFE"
                     "a\0b",
                     5),
         Utf16Damage::OddLength},
        {"lone high surrogate",
         std::string("\xFF\xFE"
                     "a\0\x00\xD8"
                     "b\0",
                     8),
         Utf16Damage::BrokenCharacter},
        {"lone low surrogate, big-endian",
         std::string("\xFE\xFF\xDC\x00\x00"
                     "a",
                     6),
         Utf16Damage::BrokenCharacter},
        {"high surrogate at the end",
         std::string("\xFF\xFE"
                     "a\0\x3D\xD8",
                     6),
         Utf16Damage::BrokenCharacter},
    };
    ScratchDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path in = dir / "in.txt";
        WriteFile(in, c.bytes);
        CCrystalTextBuffer b;
        ASSERT_TRUE(b.ReadTextFile(in.string())) << b.QueryLastFileError();
        EXPECT_EQ(b.QueryUtf16Damage(), c.damage);
        EXPECT_EQ(b.QueryFileEncoding(), TextFileEncoding::Bytes);
        EXPECT_TRUE(b.IsWriteProtected());
        EXPECT_EQ(Lines(b), std::vector<std::string>{c.bytes});
    }
    // The next file read is judged on its own.
    CCrystalTextBuffer b;
    WriteFile(dir / "odd.txt", std::string("\xFF\xFE"
                                           "a",
                                           3));
    ASSERT_TRUE(b.ReadTextFile((dir / "odd.txt").string()));
    WriteFile(dir / "plain.txt", "plain\n");
    ASSERT_TRUE(b.ReplaceFromTextFile((dir / "plain.txt").string()));
    EXPECT_EQ(b.QueryUtf16Damage(), Utf16Damage::NotDamaged);
    EXPECT_FALSE(b.IsWriteProtected());
}

// A UTF-16 text that has come to hold bytes that are no characters (a drop of 8-bit text) is
// not saved: the save fails naming the line, and the file stays as it was.
TEST(TextFile, AUtf16SaveRefusesBytesThatAreNoCharacters) {
    ScratchDir dir;
    const fs::path file = dir / "u.txt";
    const std::string bytes = "\xFF\xFE" + Iconv("eins\r\nzwei", "UTF-8", "UTF-16LE");
    WriteFile(file, bytes);
    CCrystalTextBuffer b;
    ASSERT_TRUE(b.ReadTextFile(file.string()));
    int el = 0, ec = 0;
    ASSERT_TRUE(b.InsertTextAt(nullptr, 1, 0, "\xE9", el, ec, UNDO_TYPING));
    EXPECT_FALSE(b.WriteTextFile(file.string()));
    EXPECT_NE(b.QueryLastFileError().find("line 2"), std::string::npos) << b.QueryLastFileError();
    EXPECT_TRUE(b.IsModified());
    EXPECT_EQ(ReadFile(file), bytes);
    EXPECT_EQ(TempFilesIn(dir.Path()), 0u);
}
