// The RTF reader and writer and plain text: hand-made RTF for the encodings and the bad inputs,
// and files made at test time by pandoc and LibreOffice, compared with what pandoc and unrtf
// read from the same files.
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "docviewers/rtf/RtfReader.h"
#include "tests/docviewers/fuzz/DocTextFuzzTargets.h"
#include "tests/support/TestSupport.h"

// Feeds small RTF and plain-text inputs through `ReadRtf`, `WriteRtf`, `ReadPlainText` and
// `WritePlainText` and checks the `Document` between them. Most tests take the same path: `Read`
// parses a literal, the model's fields are checked, then the model is written and read again,
// compared with `==` or, where only part of it matters, as `Dump` or plain text. Many also write
// the second model and expect the same bytes, so that a save settles after one round. The
// `RtfTools` tests run outside programs through `RunTool`, bring both sides to one form with
// `Words` or `ModelWords`, and are skipped when a tool is missing.
extern char** environ;

namespace orv::docviewers::rtf {
namespace {

namespace fs = std::filesystem;
using orv::test::HaveTool;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

// Runs a tool with its arguments; its standard output, or nullopt when it failed.
std::optional<std::string> RunTool(const std::vector<std::string>& argv, const fs::path& input = {}) {
    // The child writes its standard output into `out[1]` and this process reads it from `out[0]`.
    int out[2];
    if (pipe(out) != 0) return std::nullopt;
    // The file actions run in the child, in the order they are added here, before the tool starts.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, out[1], 1);
    posix_spawn_file_actions_addclose(&actions, out[0]);
    // With no input file the tool reads `/dev/null`, so one that looks at its standard input meets
    // the end at once instead of waiting on the test's own terminal.
    posix_spawn_file_actions_addopen(&actions, 0, input.empty() ? "/dev/null" : input.c_str(), O_RDONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    std::vector<char*> args;
    // The pointers borrow the strings of `argv`, which outlive the call. The cast is there only
    // because `posix_spawn` takes `char* const[]`.
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    pid_t pid = 0;
    // `posix_spawn` does not search `PATH`, so callers give the full path of the tool as the first
    // argument. It returns an error number, with 0 for success.
    const int rc = posix_spawn(&pid, args[0], &actions, nullptr, args.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    // The parent's copy of the write end has to be closed before the reading starts. While it is
    // open the pipe still has a writer, and `read` would never report the end of the output.
    close(out[1]);
    std::string text;
    char buf[65536];
    ssize_t n;
    while (rc == 0 && (n = read(out[0], buf, sizeof buf)) > 0) text.append(buf, size_t(n));
    // The output is read to its end before `waitpid`. The other order could hang: a tool that
    // fills the pipe blocks until somebody reads, while the test waits for it to exit.
    close(out[0]);
    if (rc != 0) return std::nullopt;
    int status = 0;
    waitpid(pid, &status, 0);
    // A tool killed by a signal counts as failed, just like one with a nonzero exit code. Output
    // collected up to then is thrown away.
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return std::nullopt;
    return text;
}

// The one whitespace rule of the comparisons: runs of blanks, tabs and line ends are one blank,
// none at the ends; the list bullet (which unrtf leaves out) is dropped.
std::string Words(std::string s) {
    // The three bytes are the UTF-8 form of U+2022. A blank takes their place, so that words on
    // either side of a bullet do not grow together.
    for (size_t at; (at = s.find("\xE2\x80\xA2")) != std::string::npos;) s.replace(at, 3, " ");
    std::string out;
    // A blank is only remembered here and written when the next visible character comes.
    // Whitespace at the end is therefore never written, and whitespace at the start is not even
    // remembered because `out` is still empty: "  a \n b " becomes "a b".
    bool blank = false;
    for (char c : s) {
        if (c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v') {
            blank = !out.empty();
            continue;
        }
        if (blank) out += ' ';
        blank = false;
        out += c;
    }
    return out;
}

// unrtf's text output without its "###" header and rule.
std::string UnrtfText(const std::string& s) {
    std::istringstream in(s);
    std::string line, out;
    // Everything up to and including the first line that starts with the dashes is dropped. Later
    // lines of dashes are kept as text, and output without such a line gives an empty string.
    bool body = false;
    while (std::getline(in, line)) {
        if (!body) {
            body = line.starts_with("-----------------");
            continue;
        }
        out += line + "\n";
    }
    return out;
}

// Our document as the lines rtf_words.py prints: words split at blanks and at format changes.
std::string ModelWords(const Document& doc) {
    std::string out;
    for (const Paragraph& p : doc.paragraphs) {
        for (const Run& r : p.runs) {
            // One letter or dash for each of bold, italic and underline, so a bold italic word
            // "fox" becomes the line "BI- fox". Font, size and colour are not compared this way.
            const std::string flags = std::string(r.format.bold ? "B" : "-") + (r.format.italic ? "I" : "-") +
                                      (r.format.underline ? "U" : "-");
            std::string word;
            // Writes the word collected so far, if there is one. Several blanks in a row therefore
            // give no empty lines.
            auto flush = [&] {
                if (!word.empty()) out += flags + " " + word + "\n";
                word.clear();
            };
            for (char c : r.text) {
                if (c == ' ' || c == '\t' || c == kLineBreak)
                    flush();
                else
                    word += c;
            }
            // The end of a run ends the word as well. "alpha" with only "al" bold gives two lines,
            // "B-- al" and "--- pha", so a format change inside a word shows up in the comparison.
            flush();
        }
    }
    return out;
}

// Pandoc parses the RTF into its JSON form, and the script reads that from standard input and
// prints the words. The result is nullopt when either step fails, so callers check it before use.
// `dir` has to live until the second tool is done, as the JSON lies in it.
std::optional<std::string> PandocWords(const fs::path& rtf) {
    auto json = RunTool({"/usr/bin/pandoc", "-f", "rtf", "-t", "json", rtf.string()});
    if (!json) return std::nullopt;
    ScratchDir dir;
    WriteFile(dir / "doc.json", *json);
    return RunTool({"/usr/bin/python3", (orv::test::SourceDir() / "tests/docviewers/rtf_words.py").string()},
                   dir / "doc.json");
}

// The model as text, so that a failed comparison shows where documents differ.
std::string Dump(const Document& doc) {
    // Fonts are printed in table order and runs name them by number, so two equal dumps also mean
    // equal font numbering. Picture bytes, embedded objects and the text encoding are not printed.
    // Tests that care about those compare whole documents or check them separately.
    std::ostringstream o;
    for (const Font& f : doc.fonts) o << "font " << f.name << " " << f.charset << "\n";
    for (const Paragraph& p : doc.paragraphs) {
        const ParaFormat& f = p.format;
        o << "para " << int(f.align) << " " << f.leftIndent << " " << f.rightIndent << " " << f.firstLine << " "
          << f.bullet << " sb" << f.spaceBefore << " sa" << f.spaceAfter << " sl" << f.lineSpacing << "*"
          << f.lineMultiple << " tabs";
        for (int32_t t : f.tabs) o << " " << t;
        o << "\n";
        for (const Run& r : p.runs) {
            const CharFormat& c = r.format;
            o << "  run f" << c.font << " s" << c.sizeTwips << " c" << c.color << " " << c.bold << c.italic
              << c.underline << c.strike << " p" << r.picture << " <" << c.link << "> [" << r.text << "]\n";
        }
    }
    return o.str();
}

// A failed read is recorded as a test failure, but the document is still returned and the test
// goes on. Callers that index into it guard the sizes with `ASSERT_` checks first.
Document Read(std::string_view rtf) {
    Document doc;
    EXPECT_EQ(ReadRtf(rtf, doc), RtfReadResult::Ok);
    return doc;
}

// What /usr/bin/iconv makes of bytes in a code page.
std::string Iconv(const char* from, std::string_view bytes) {
    // A failure gives a marker text instead of an exception or an empty string, so the row that
    // needed the conversion fails with a readable message.
    ScratchDir dir;
    WriteFile(dir / "in", bytes);
    auto out = RunTool({"/usr/bin/iconv", "-f", from, "-t", "UTF-8", (dir / "in").string()});
    return out.value_or("<iconv failed>");
}

TEST(RtfReader, CodePagesAndUnicodeGiveWhatIconvGives) {
    struct Row {
        const char* name;
        std::string rtf;
        std::string expected;
    };
    const Row rows[] = {
        {"ansicpg1251 bytes", "{\\rtf1\\ansi\\ansicpg1251 \\'cf\\'f0\\'e8\\'e2\\'e5\\'f2}",
         Iconv("CP1251", "\xcf\xf0\xe8\xe2\xe5\xf2")},
        {"fcharset128 double-byte split over escapes",
         "{\\rtf1\\ansi{\\fonttbl{\\f1\\fcharset128 MS Gothic;}}\\f1 \\'82\\'a0\\'93\\'fa\\'96\\'7b}",
         Iconv("CP932", "\x82\xa0\x93\xfa\x96\x7b")},
        {"default page is 1252", "{\\rtf1\\ansi caf\\'e9 \\'80}", Iconv("CP1252", "caf\xe9 \x80")},
        {"uc0 has no fallback", "{\\rtf1\\uc0 \\u233\\u8364 x}",
         "\xc3\xa9\xe2\x82\xac"
         "x"},
        {"uc1 fallback dropped", "{\\rtf1 caf\\u233?s}", "caf\xc3\xa9s"},
        {"uc2 drops an escape and a char", "{\\rtf1\\uc2 \\u8364\\'80xy}",
         "\xe2\x82\xac"
         "y"},
        {"negative unit", "{\\rtf1 \\u-3971?}", "\xef\x81\xbd"},
        {"surrogate pair", "{\\rtf1 \\u-10179?\\u-8694?!}", "\xf0\x9f\x98\x8a!"},
        {"lone high surrogate", "{\\rtf1 a\\u-10179?b}",
         "a\xef\xbf\xbd"
         "b"},
        {"fallback ends with the group", "{\\rtf1\\uc3 {\\u233?}z}", "\xc3\xa9z"},
        {"unknown ansicpg reads as 1252", "{\\rtf1\\ansi\\ansicpg99999 \\'e9}", "\xc3\xa9"},
        {"escaped specials", "{\\rtf1 a\\\\b\\{c\\}\\~d}",
         "a\\b{c}\xc2\xa0"
         "d"},
        {"skipped destinations",
         "{\\rtf1{\\*\\unknown x}{\\info{\\title T}}{\\stylesheet{S;}}A{\\field{\\*\\fldinst HYPERLINK x}{\\fldrslt "
         "B}}}",
         "AB"},
        {"upr takes its unicode part", "{\\rtf1{\\upr{ansi}{\\*\\ud{\\u233?}}}}", "\xc3\xa9"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = Read(row.rtf);
        // `PlainText` ends a paragraph with a line end, and each row here is a single paragraph,
        // hence the added "\n".
        EXPECT_EQ(doc.PlainText(), row.expected + "\n");
    }
}

TEST(RtfReader, BadInputsReadCleanly) {
    struct Row {
        const char* name;
        std::string rtf;
        std::string text;  // the text read, paragraphs ended by \n
    };
    // Groups nested 100000 deep: the reader has to get through them without running out of stack
    // and still keep the text before, inside and after.
    const std::string deep = "{\\rtf1 a" + std::string(100000, '{') + "b" + std::string(100000, '}') + "c}";
    // A table of 100000 fonts, of which the text uses the last, so a slow lookup or a limit on the
    // table would show here.
    std::string fonts = "{\\rtf1{\\fonttbl";
    for (int i = 0; i < 100000; ++i) fonts += "{\\f" + std::to_string(i) + " F" + std::to_string(i) + ";}";
    fonts += "}\\f99999 x}";
    const Row rows[] = {
        {"groups 100000 deep", deep, "abc\n"},
        {"bin past the end", "{\\rtf1 a\\bin2147483647 xyz}", "a\n"},
        {"bin bytes are not text", "{\\rtf1 a\\bin3 {\\}{\\b c}}", "ac\n"},
        {"uc negative", "{\\rtf1\\uc-1 \\u233 x}", "\xc3\xa9x\n"},
        {"uc huge", "{\\rtf1{\\uc1000000 \\u233 xyz}w}", "\xc3\xa9w\n"},
        {"40-letter control word", "{\\rtf1 a\\" + std::string(40, 'b') + " c}", "ac\n"},
        {"parameter past 32 bits", "{\\rtf1\\fs99999999999999999 a\\li-99999999999 b}", "ab\n"},
        {"unterminated escape", "{\\rtf1 a\\'4", "a\n"},
        {"pict with odd hex digits", "{\\rtf1 a{\\pict\\pngblip\\picw4294967296 89504}b}", "ab\n"},
        {"100000 fonts", fonts, "x\n"},
        {"NUL bytes", std::string("{\\rtf1 a\0b\0}", 12), "ab\n"},
        {"control characters as \\u", "{\\rtf1\\uc0 a\\u10 b\\u13\\u0\\u9 c\\u11 d}", "ab\tc\vd\n"},
        {"control bytes as \\'hh", "{\\rtf1 a\\'0ab\\'0d\\'00\\'09c}", "ab\tc\n"},
        {"no closing brace", "{\\rtf1 {\\b a", "a\n"},
        {"extra closing braces", "{\\rtf1 a}}}b", "a\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = Read(row.rtf);
        EXPECT_EQ(doc.PlainText(), row.text);
    }
    // Input that does not begin as RTF is told apart from damaged RTF: the damaged rows above read
    // as `Ok`, while empty input and the first bytes of a JPEG give `NotRtf`.
    Document doc;
    EXPECT_EQ(ReadRtf("", doc), RtfReadResult::NotRtf);
    EXPECT_EQ(ReadRtf("\xff\xd8\xff\xe0\x00\x10JFIF", doc), RtfReadResult::NotRtf);
}

TEST(RtfReader, SurvivesItsFuzzCorpus) {
    // The folder comes from the test support when that knows it, else from the path set at compile
    // time.
    std::filesystem::path source = orv::test::SourceDir();
    if (source.empty()) source = ORV_TEST_SOURCE_DIR;
    const fs::path folder = source / "tests" / "docviewers" / "fuzz" / "corpus" / "rtf";
    // The result has to be above zero, so a missing or empty corpus folder fails the test instead
    // of passing with nothing replayed.
    EXPECT_GT(orv::test::ReplayCorpusFolder(folder, orv::doc::fuzz::FuzzRtfReader), 0u);
}

TEST(RtfReader, FormatsOfRunsAndParagraphs) {
    const Document doc = Read(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset0 Courier New;}}{\\colortbl;\\red255\\green0\\blue0;}"
        "\\pard\\qc\\li720\\ri360\\fi-360\\tx1440\\tx720 \\f1\\fs28 A{\\b B\\i C}\\ul D\\ulnone\\cf1\\strike E\\par"
        "\\pard{\\pntext\\'b7\\tab}F\\par}");
    // The last `\par` ends paragraph F and does not open an empty third one. The count is asserted
    // because the lines below index into the list.
    ASSERT_EQ(doc.paragraphs.size(), 2u);
    const Paragraph& p = doc.paragraphs[0];
    EXPECT_EQ(p.format.align, Align::Center);
    EXPECT_EQ(p.format.leftIndent, 720);
    EXPECT_EQ(p.format.rightIndent, 360);
    EXPECT_EQ(p.format.firstLine, -360);
    EXPECT_EQ(p.format.tabs, (std::vector<int32_t>{720, 1440}));
    ASSERT_EQ(p.runs.size(), 5u);
    EXPECT_EQ(doc.fonts.at(size_t(p.runs[0].format.font)).name, "Courier New");
    // `\fs` counts half points and the model holds twentieths of a point, so 28 becomes 280.
    EXPECT_EQ(p.runs[0].format.sizeTwips, 280);
    EXPECT_TRUE(p.runs[1].format.bold && !p.runs[1].format.italic);
    EXPECT_TRUE(p.runs[2].format.bold && p.runs[2].format.italic);
    EXPECT_TRUE(p.runs[3].format.underline && !p.runs[3].format.bold);
    EXPECT_EQ(p.runs[4].format.color, 0xFF0000);
    EXPECT_TRUE(p.runs[4].format.strike && !p.runs[4].format.underline);
    // The `\pntext` group sets the bullet flag and its own text is not kept as text, which is why
    // the plain text below has only "F". The `\pard` before it takes away the centring.
    EXPECT_TRUE(doc.paragraphs[1].format.bullet);
    EXPECT_EQ(doc.paragraphs[1].format.align, Align::Left);
    EXPECT_EQ(doc.PlainText(), "ABCDE\nF\n");
}

TEST(RtfReader, PicturesKeepTheirBytes) {
    const Document doc = Read(
        "{\\rtf1 a{\\*\\shppict{\\pict\\pngblip\\picw2\\pich3\\picwgoal30\\pichgoal45 89504e47\n0d0a}}"
        "{\\nonshppict{\\pict\\wmetafile8 0102}}{\\pict\\jpegblip\\bin3 \xff\xd8\xff}b}");
    // Two of the three pictures are read: the one under `\nonshppict` is skipped, as `\shppict`
    // already gave a picture for that place.
    ASSERT_EQ(doc.pictures.size(), 2u);
    EXPECT_EQ(doc.pictures[0].kind, PictureKind::Png);
    // The hex digits run over a line end in the input, which must not end the data or shift the
    // digit pairs.
    EXPECT_EQ(doc.pictures[0].data, (std::vector<uint8_t>{0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a}));
    EXPECT_EQ(doc.pictures[0].goalWidth, 30);
    EXPECT_EQ(doc.pictures[1].kind, PictureKind::Jpeg);
    // These bytes come raw after `\bin3`, not as hex digits. The brace that follows them closes
    // the group again.
    EXPECT_EQ(doc.pictures[1].data, (std::vector<uint8_t>{0xff, 0xd8, 0xff}));
    ASSERT_EQ(doc.paragraphs.size(), 1u);
    // A picture takes a run of its own, so the runs are "a", the PNG, the JPEG and "b".
    EXPECT_EQ(doc.paragraphs[0].runs.size(), 4u);
    // Written and read again, they are the same pictures in the same places.
    EXPECT_EQ(Read(WriteRtf(doc)), doc);
}

TEST(RtfWriter, LinksAndParagraphSpacingSurviveASave) {
    // A link whose result changes format inside (\plain too), one to a place in the document,
    // a field that is no link, and spacing before, after and between lines.
    const Document doc = Read(
        "{\\rtf1\\ansi\\pard\\sb120\\sa240\\sl360\\slmult1 see {\\field{\\*\\fldinst{HYPERLINK "
        "\"https://example.org/a?b=1&c=\\u233?\"}}{\\fldrslt{\\ul\\cf0 the {\\b site}}{\\plain  now}}} end\\par"
        "\\pard\\sl-300\\slmult0 {\\field{\\*\\fldinst HYPERLINK \\\\l \"part2\" \\\\o \"tip\"}{\\fldrslt below}}"
        " {\\field{\\*\\fldinst PAGE}{\\fldrslt 7}}\\par}");
    ASSERT_EQ(doc.paragraphs.size(), 2u);
    const ParaFormat& first = doc.paragraphs[0].format;
    EXPECT_EQ(first.spaceBefore, 120);
    EXPECT_EQ(first.spaceAfter, 240);
    // The sign and the `\slmult` flag both carry meaning and are stored apart: 360 with the flag
    // is a multiple of line height, -300 without it is an exact height. Losing either would change
    // the layout after a save.
    EXPECT_EQ(first.lineSpacing, 360);
    EXPECT_TRUE(first.lineMultiple);
    EXPECT_EQ(doc.paragraphs[1].format.lineSpacing, -300);
    EXPECT_FALSE(doc.paragraphs[1].format.lineMultiple);
    EXPECT_EQ(doc.PlainText(), "see the site now end\nbelow 7\n");
    // The text of a run is the key, so the words checked below have to be distinct. A later run
    // with the same text would replace the address of an earlier one.
    std::map<std::string, std::string> links;  // text -> address
    for (const Paragraph& p : doc.paragraphs)
        for (const auto& r : p.runs) links[r.text] = r.format.link;
    EXPECT_EQ(links["the "], "https://example.org/a?b=1&c=\xC3\xA9");
    EXPECT_EQ(links["site"], "https://example.org/a?b=1&c=\xC3\xA9");
    EXPECT_EQ(links[" now"], "https://example.org/a?b=1&c=\xC3\xA9");
    EXPECT_EQ(links[" end"], "");
    // A place inside the document, given with `\l`, is stored with a "#" in front. The tip given
    // with `\o` is not part of the address.
    EXPECT_EQ(links["below"], "#part2");
    EXPECT_EQ(links["7"], "");
    const std::string written = WriteRtf(doc);
    EXPECT_EQ(Dump(Read(written)), Dump(doc)) << written;
    // What was written, read and written again must be the same bytes. Otherwise a file would go
    // on changing with each save.
    EXPECT_EQ(WriteRtf(Read(written)), written);
}

TEST(RtfWriter, EmbeddedObjectsComeBackByteForByte) {
    // An object group with raw \\bin bytes that look like braces, and a result of a picture
    // and bold text.
    const std::string object =
        "{\\object\\objemb\\objw100\\objh50{\\*\\objclass Equation.3}{\\*\\objdata 01050000\\bin2 {}}"
        "{\\result{\\pict\\wmetafile8\\picw10\\pich10 0100}{\\b x}}}";
    const Document doc = Read("{\\rtf1 before " + object + " after\\par next\\par}");
    ASSERT_EQ(doc.objects.size(), 1u);
    // The group is stored exactly as it stood in the file. The two raw bytes after `\bin2` are
    // braces, so a reader that counted them as group ends would cut the object at the wrong place.
    EXPECT_EQ(doc.objects[0].rtf, object);
    EXPECT_EQ(doc.PlainText(), "before x after\nnext\n");
    const std::string written = WriteRtf(doc);
    EXPECT_NE(written.find(object), std::string::npos) << written;
    EXPECT_EQ(Read(written), doc);
    EXPECT_EQ(WriteRtf(Read(written)), written);

    // The result's text edited: the object cannot stand for it any more; the text is kept.
    Document edited = doc;
    // Only the visible text changes here. The stored group still holds the old "x", so writing it
    // back would undo the edit.
    for (rtf::Run& r : edited.paragraphs[0].runs)
        if (r.text == "x") r.text = "y";
    const std::string rewritten = WriteRtf(edited);
    EXPECT_EQ(rewritten.find("\\object"), std::string::npos);
    EXPECT_EQ(Read(rewritten).PlainText(), "before y after\nnext\n");

    // Text the object's group shows before its \\object word is part of the group's bytes: a
    // save writes it once (kept with the object while the group stays in one paragraph), and
    // saves of the unchanged document read back the same.
    struct BeforeRow {
        const char* name;
        const char* rtf;
        const char* text;
        // True when the saved file must still hold the object's group, false when only its text is
        // kept.
        bool kept;
    };
    // In the second row "a" stands before the group and "x" inside it, though both have the same
    // format. The save has to write the "a" as text and leave the "x" to the group: written twice
    // it would read "axxy b". In the last row the group holds a `\par` and so spans two
    // paragraphs, which costs it the object.
    const BeforeRow before[] = {
        {"group starts with text", "{\\rtf1 {x\\object\\result y}}", "xy\n", true},
        {"text before the group in the same run", "{\\rtf1 a{x\\object{\\*\\objdata 01}\\result y} b}", "axy b\n",
         true},
        {"a closed group inside", "{\\rtf1 a{{\\b x}z\\object\\result y}\\par}", "axzy\n", true},
        {"a paragraph ends first", "{\\rtf1 {x\\par w\\object\\result y}}", "x\nwy\n", false},
    };
    for (const BeforeRow& r : before) {
        const Document d = Read(r.rtf);
        EXPECT_EQ(d.PlainText(), r.text) << r.name;
        const std::string w = WriteRtf(d);
        EXPECT_EQ(Read(w).PlainText(), r.text) << r.name << ": " << w;
        EXPECT_EQ(w.find("\\object") != std::string::npos, r.kept) << r.name << ": " << w;
        // A kept object has to come back with the whole model equal. Where it is dropped, the
        // first save changes the model, so the comparison starts from the saved file and checks
        // that a further save changes nothing more.
        if (r.kept) {
            EXPECT_EQ(Read(w), d) << r.name << ": " << w;
            EXPECT_EQ(WriteRtf(Read(w)), w) << r.name;
        } else {
            EXPECT_EQ(Dump(Read(WriteRtf(Read(w)))), Dump(Read(w))) << r.name;
        }
    }

    struct Row {
        const char* name;
        const char* rtf;
        const char* text;
    };
    // Results over two paragraphs, and an object cut off by the end of the file, are kept as
    // their text only.
    const Row rows[] = {
        {"over two paragraphs", "{\\rtf1 {\\object{\\result a\\par b}} c}", "a\nb c\n"},
        {"cut off", "{\\rtf1 a {\\object{\\*\\objdata 01}{\\result z", "a z\n"},
        {"no result", "{\\rtf1 a{\\object{\\*\\objdata 01}} b}", "a b\n"},
    };
    for (const Row& r : rows) {
        const Document d = Read(r.rtf);
        EXPECT_EQ(d.PlainText(), r.text) << r.name;
        const std::string w = WriteRtf(d);
        EXPECT_EQ(w.find("\\object"), std::string::npos) << r.name;
        EXPECT_EQ(Read(w).PlainText(), r.text) << r.name;
    }
}

TEST(RtfReader, AStarThatNoWordFollowsEndsWithItsGroup) {
    struct Row {
        const char* name;
        const char* rtf;
        const char* text;
    };
    // The star speaks only for the control word right after it. When its group closes first, or a
    // new group opens, it must be forgotten; carried over, it would make the reader skip the next
    // word's group as an unknown destination.
    const Row rows[] = {
        {"at the end of an object's group", "{\\rtf1 {x\\object\\*} after}", "x after\n"},
        {"a group of its own before a bold one", "{\\rtf1 {\\*}{\\b bold} text}", "bold text\n"},
        {"a group of its own before a word of the outer group", "{\\rtf1 {\\*}\\b bold}", "bold\n"},
        {"before a group", "{\\rtf1 a\\*{\\b b} c}", "ab c\n"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        const Document d = Read(r.rtf);
        EXPECT_EQ(d.PlainText(), r.text);
        const std::string w = WriteRtf(d);
        EXPECT_EQ(Read(w).PlainText(), r.text) << w;
    }
    // The text alone would be right even if the `\b` had been taken for the star's word and
    // ignored, so the format is checked on its own.
    const Document bold = Read("{\\rtf1 {\\*}{\\b bold} text}");
    ASSERT_FALSE(bold.paragraphs.empty());
    ASSERT_FALSE(bold.paragraphs[0].runs.empty());
    EXPECT_TRUE(bold.paragraphs[0].runs[0].format.bold);
}

TEST(RtfWriter, ObjectsKeepTheirLinksAndFontsAndALinkToTheTopStays) {
    // A link whose result is an object: the object is kept and still leads to the address.
    const Document linked = Read(
        "{\\rtf1 {\\field{\\*\\fldinst{HYPERLINK \"https://example.org/\"}}{\\fldrslt{\\object{\\*\\objdata 01}"
        "{\\result obj}}}} tail}");
    ASSERT_EQ(linked.objects.size(), 1u);
    const std::string w = WriteRtf(linked);
    EXPECT_NE(w.find("\\object"), std::string::npos) << w;
    const Document again = Read(w);
    EXPECT_EQ(Dump(again), Dump(linked)) << w;
    // `Dump` does not print objects, so the count is checked besides it.
    EXPECT_EQ(again.objects.size(), 1u);
    EXPECT_EQ(WriteRtf(again), w);

    // A link to "#" alone (the document's start) and one to a named place.
    Document top;
    top.paragraphs.push_back({{}, {{"top", CharFormat{.link = "#"}}, {" mid", CharFormat{.link = "#mid"}}}});
    EXPECT_EQ(Dump(Read(WriteRtf(top))), Dump(top)) << WriteRtf(top);

    // The object's text is in a font that the document's own text uses after another one, and
    // one more font is named only where the object's result is not read: a save numbers fonts
    // by use, and the object's words name the same fonts after it.
    const Document fonts = Read(
        "{\\rtf1{\\fonttbl{\\f0 Arial;}{\\f1 Courier New;}{\\f2\\fcharset204 Cyr;}{\\f3 Unused;}}\\f1 a "
        "{\\object{\\*\\objclass {\\f2 Eq}}{\\*\\objdata \\bin4 \\f3 }{\\result{\\f0 b}{\\f9 c}}} d}");
    ASSERT_EQ(fonts.objects.size(), 1u);
    // Looks fonts up by name, because the numbers may change in a save. It takes the first run
    // that contains the text. A negative font number means no font was set, and the marker texts
    // keep a missing run from passing as a font name.
    auto fontOf = [](const Document& d, std::string_view text) -> std::string {
        for (const Paragraph& p : d.paragraphs)
            for (const rtf::Run& r : p.runs)
                if (r.text.find(text) != std::string::npos)
                    return r.format.font >= 0 ? d.fonts.at(size_t(r.format.font)).name : "<default>";
        return "<no such text>";
    };
    EXPECT_EQ(fontOf(fonts, "a"), "Courier New");
    EXPECT_EQ(fontOf(fonts, "b"), "Arial");
    const std::string saved = WriteRtf(fonts);
    const Document reopened = Read(saved);
    ASSERT_EQ(reopened.objects.size(), 1u) << saved;
    // Not compared with `==`, because the saved file numbers its fonts by use and its table may
    // differ from the one first read.
    EXPECT_EQ(reopened.PlainText(), fonts.PlainText());
    EXPECT_EQ(fontOf(reopened, "a"), "Courier New") << saved;
    EXPECT_EQ(fontOf(reopened, "b"), "Arial") << saved;
    // `\f9` is not in the font table, so no name is expected here, only that the save does not
    // change what the reader makes of it.
    EXPECT_EQ(fontOf(reopened, "c"), fontOf(fonts, "c")) << saved;
    // The class name's font comes along; the \bin bytes that look like a font word stay as they were.
    EXPECT_NE(reopened.objects[0].rtf.find("\\bin4 \\f3 }"), std::string::npos) << saved;
    // The object carries its own list of pairs, the number its group uses and the font meant by
    // it.
    const auto cyr = std::find_if(reopened.objects[0].fonts.begin(), reopened.objects[0].fonts.end(),
                                  [](const auto& f) { return f.second.name == "Cyr"; });
    ASSERT_NE(cyr, reopened.objects[0].fonts.end()) << saved;
    EXPECT_EQ(cyr->second.charset, 204);
    // The word inside the group has to use the number the saved file now gives that font, so the
    // expected text is built from the number found: if it is 2, the group must hold `{\f2 Eq}`.
    EXPECT_NE(reopened.objects[0].rtf.find("{\\f" + std::to_string(cyr->first) + " Eq}"), std::string::npos) << saved;
    EXPECT_EQ(WriteRtf(reopened), saved);

    // Fonts of the document renumbered (as the editor does when it gives the text back): the
    // object's words follow.
    Document renumbered = fonts;
    std::reverse(renumbered.fonts.begin(), renumbered.fonts.end());
    // Reversing a table of n fonts moves number k to n - 1 - k, so with four fonts 1 becomes 2.
    // Runs with a negative number have no font and stay as they are. The object's stored group is
    // left alone, so the writer has to find out that its numbers no longer fit the table.
    for (Paragraph& p : renumbered.paragraphs)
        for (rtf::Run& r : p.runs)
            if (r.format.font >= 0) r.format.font = int32_t(renumbered.fonts.size()) - 1 - r.format.font;
    const Document reread = Read(WriteRtf(renumbered));
    EXPECT_EQ(fontOf(reread, "a"), "Courier New");
    EXPECT_EQ(fontOf(reread, "b"), "Arial");
}

TEST(RtfWriter, ReadWriteReadKeepsTheModel) {
    const Document doc = Read(
        "{\\rtf1\\ansi{\\fonttbl{\\f0 Arial;}{\\f1\\fcharset204 Cyr;}}{\\colortbl;\\red1\\green2\\blue3;}"
        "\\pard\\qj\\li100\\fi-50\\tx300 \\f1 \\'cf {\\b\\i\\ul\\strike\\cf1\\fs17 x\\{y\\}\\\\}\\tab z\\line w\\par"
        "\\pard\\qr\\plain \\u-10179?\\u-8694? \\u8364? tail\\par\\pard{\\pntext\\u8226?\\tab}bullet\\par\\par}");
    const std::string written = WriteRtf(doc);
    EXPECT_EQ(Dump(Read(written)), Dump(doc)) << written;
    // The paragraphs are the formatted one, the one with "tail", the bullet and an empty one. The
    // second of the two last `\par` words ends a paragraph without content, which must survive the
    // save.
    EXPECT_EQ(doc.paragraphs.size(), 4u);
    EXPECT_EQ(doc.paragraphs.back().runs.size(), 0u);
    // Only ASCII in the file; everything past it as \uN with a "?".
    for (char c : written) EXPECT_LT(static_cast<unsigned char>(c), 0x80u);
    EXPECT_NE(written.find("\\ansicpg1252"), std::string::npos);
    EXPECT_NE(written.find("\\u8364?"), std::string::npos);
}

TEST(RtfWriter, FontNamesAndCharactersBeforeObjectsSurviveASave) {
    // Each font named in a file's table, and used by one run: a save and a read give back the
    // same names, whatever characters they hold.
    struct FontRow {
        const char* name;
        const char* table;  // the font's entry as a file has it
        const char* font;   // the name it reads as
    };
    const FontRow fonts[] = {
        {"ASCII with a space", "{\\f0 Courier New;}", "Courier New"},
        {"Latin-1 before a space", "{\\f0 Caf\\'e9 Royal;}", "Caf\xC3\xA9 Royal"},
        {"Latin-1 as \\u before a space", "{\\f0 Caf\\u233? Royal;}", "Caf\xC3\xA9 Royal"},
        {"wide letters and an ASCII space",
         "{\\f0\\fcharset128 \\'82\\'6c\\'82\\'72 \\'83\\'53\\'83\\'56\\'83\\'62\\'83\\'4e;}",
         "\xEF\xBC\xAD\xEF\xBC\xB3 \xE3\x82\xB4\xE3\x82\xB7\xE3\x83\x83\xE3\x82\xAF"},
        {"wide letters and an ideographic space", "{\\f0 \\u-211?\\u-205?\\u12288?\\u12468?\\u12471?;}",
         "\xEF\xBC\xAD\xEF\xBC\xB3\xE3\x80\x80\xE3\x82\xB4\xE3\x82\xB7"},
        {"a blank in a group of its own", "{\\f0\\fnil Caf\\u233?{ }Royal;}", "Caf\xC3\xA9 Royal"},
        {"two spaces after a letter past ASCII", "{\\f0 A\\u233?  B;}", "A\xC3\xA9  B"},
        {"a semicolon inside", "{\\f0 Semi\\'3bcolon;}", "Semi;colon"},
        {"a backslash and braces inside", "{\\f0 Back\\\\slash \\{x\\};}", "Back\\slash {x}"},
    };
    // Each row gets a document of its own in which the text uses the font, so the writer has a
    // reason to put it in the table.
    for (const FontRow& r : fonts) {
        SCOPED_TRACE(r.name);
        const Document doc = Read(std::string("{\\rtf1{\\fonttbl") + r.table + "}\\f0 text\\par}");
        ASSERT_EQ(doc.fonts.size(), 1u);
        EXPECT_EQ(doc.fonts[0].name, r.font);
        const std::string written = WriteRtf(doc);
        const Document again = Read(written);
        EXPECT_EQ(Dump(again), Dump(doc)) << written;
        EXPECT_EQ(WriteRtf(again), written);
    }
    // Every font of one table, each used by a run of its own: none takes another's name or number.
    Document all;
    // Three rows read as the same name, so only the first of them is added and each name stands
    // once in the table. The runs use the fonts in table order. That matters because a save
    // numbers fonts by use: the numbers then stay the same and the dumps can be compared directly.
    for (const FontRow& r : fonts) {
        if (std::any_of(all.fonts.begin(), all.fonts.end(), [&](const Font& f) { return f.name == r.font; })) continue;
        all.fonts.push_back({r.font, 0});
        all.paragraphs.push_back(
            {{}, {{std::string("in ") + r.name, CharFormat{.font = int32_t(all.fonts.size() - 1)}}}});
    }
    const std::string written = WriteRtf(all);
    EXPECT_EQ(Dump(Read(written)), Dump(all)) << written;

    // Text that ends in a replacement character (or another character past ASCII) right before
    // an object or a picture keeps it.
    struct TextRow {
        const char* name;
        const char* rtf;
        // Null where the exact text is not fixed by the test. Such a row still has to come back
        // unchanged from a save.
        const char* text;
    };
    // -3 is 65536 - 3 = 0xFFFD, the replacement character itself, and -10179 is half of a
    // surrogate pair, which reads as the same character when no other half follows. An object or
    // picture right after it must count as "nothing follows", and must not make the reader or
    // writer drop the character or join it to later text.
    const TextRow texts[] = {
        {"replacement character before an object", "{\\rtf1 a\\u-3?{\\object{\\*\\objdata 01}{\\result x}} b\\par}",
         "a\xEF\xBF\xBDx b\n"},
        {"replacement character and a space before an object",
         "{\\rtf1 a\\u-3? {\\object{\\*\\objdata 01}{\\result x}}\\par}", "a\xEF\xBF\xBD x\n"},
        {"replacement character before a picture", "{\\rtf1 a\\u-3?{\\pict\\pngblip\\picw1\\pich1 0102} b\\par}",
         "a\xEF\xBF\xBD b\n"},
        {"half a pair before an object", "{\\rtf1 a\\u-10179?{\\object{\\*\\objdata 01}{\\result x}} b\\par}",
         "a\xEF\xBF\xBDx b\n"},
        {"half a pair before a picture", "{\\rtf1 a\\u-10179?{\\pict\\pngblip\\picw1\\pich1 0102} b\\par}",
         "a\xEF\xBF\xBD b\n"},
        {"half a pair at a paragraph's end", "{\\rtf1 a\\u-10179?\\par b\\par}", "a\xEF\xBF\xBD\nb\n"},
        {"half a pair before an object that shows no text", "{\\rtf1 a\\u-10179?{\\object{\\*\\objdata 01}}\\par}",
         "a\xEF\xBF\xBD\n"},
        {"replacement character before text inside an object's group",
         "{\\rtf1 a\\u-3?{x\\object{\\*\\objdata 01}{\\result y}}\\par}", "a\xEF\xBF\xBDxy\n"},
        {"a letter past ASCII before an object", "{\\rtf1 \\u233?{\\object{\\*\\objdata 01}{\\result x}}\\par}",
         "\xC3\xA9x\n"},
        {"replacement character read from a stray byte before an object",
         "{\\rtf1\\ansicpg65001 a\\'ff{\\object{\\*\\objdata 01}{\\result x}}\\par}", nullptr},
    };
    for (const TextRow& r : texts) {
        SCOPED_TRACE(r.name);
        const Document doc = Read(r.rtf);
        if (r.text) EXPECT_EQ(doc.PlainText(), r.text);
        const std::string w = WriteRtf(doc);
        const Document again = Read(w);
        EXPECT_EQ(again.PlainText(), doc.PlainText()) << w;
        EXPECT_EQ(Dump(again), Dump(doc)) << w;
        EXPECT_EQ(WriteRtf(again), w);
    }
}

// A document of several megabytes: many short runs in changing formats and colours, one long
// run past ASCII, a large picture and many empty lines.
Document LargeDocument() {
    Document doc;
    doc.fonts.push_back({"Arial", 0});
    // The bytes are all the same but the size matters: as hex digits they take about 1.4 MB, one
    // run that is larger than many pieces.
    doc.pictures.push_back({PictureKind::Png, std::vector<uint8_t>(700000, 0x5a), 10, 10});
    for (int p = 0; p < 4000; ++p) {
        Paragraph para;
        for (int w = 0; w < 40; ++w) {
            CharFormat f;
            f.bold = (p + w) % 3 == 1;
            f.color = (p + w) % 5 == 0 ? 0x102030 * (w % 4) : -1;
            // Neighbouring runs differ in font at least, even where bold and colour agree. Without
            // that the reader could join them, and the document read back would no longer equal
            // this one.
            f.font = w % 2 ? 0 : -1;
            // Braces and a backslash in each run make the writer escape characters all through the
            // file.
            para.runs.push_back({"word{" + std::to_string(w) + "}\\ ", f});
        }
        doc.paragraphs.push_back(std::move(para));
        if (p == 2000) {
            Paragraph big;
            std::string text;
            for (int i = 0; i < 200000; ++i) text += "\xC3\xA9t\xC3\xA9 ";
            big.runs.push_back({text, {}});
            big.runs.push_back({"", {}, 0});
            doc.paragraphs.push_back(std::move(big));
        }
    }
    // Adds 100000 empty paragraphs at the end, which have no runs and still have to be counted on
    // reading.
    doc.paragraphs.resize(doc.paragraphs.size() + 100000);
    return doc;
}

TEST(RtfWriter, WrittenInPiecesGivesTheSameBytesAndStopsWhenRefused) {
    const Document doc = LargeDocument();
    const std::string whole = WriteRtf(doc);
    ASSERT_GT(whole.size(), size_t(6) << 20);
    std::string joined;
    size_t pieces = 0, largest = 0;
    // The sink answers true to go on and false to stop, and `WriteRtf` passes that on as its own
    // result. Empty pieces are not expected.
    EXPECT_TRUE(WriteRtf(doc, [&](std::string_view piece) {
        EXPECT_FALSE(piece.empty());
        joined.append(piece);
        largest = std::max(largest, piece.size());
        ++pieces;
        return true;
    }));
    // `EXPECT_TRUE` rather than `EXPECT_EQ`, so that a failure does not print two texts of several
    // megabytes.
    EXPECT_TRUE(joined == whole);
    EXPECT_GE(pieces, 6u);
    // The long run and the picture are cut into pieces too.
    EXPECT_LT(largest, size_t(2) << 20);
    EXPECT_EQ(Read(joined), doc);
    // A sink that cannot take a piece (a full disk) ends the writing there.
    size_t calls = 0;
    // The first call gives true and the second false. A count of exactly 2 shows that nothing more
    // was sent after the refusal.
    EXPECT_FALSE(WriteRtf(doc, [&](std::string_view) { return ++calls < 2; }));
    EXPECT_EQ(calls, 2u);
}

TEST(RtfWriter, LinesOfControlCharactersKeepTheirPlaceWhenSavedAsRtf) {
    // Plain text opened in the word processor and saved as RTF: a line holding only control
    // characters (which RTF text cannot carry) comes back as an empty line, never lost.
    struct Row {
        const char* name;
        std::string text;
        size_t lines;
    };
    // Rows with NULs give the length of the literal, since a string made from the bare literal
    // would end at the first NUL: 7 is "fch", the line end and three NULs.
    const Row rows[] = {
        {"last line of NULs", std::string("fch\n\0\0\0", 7), 2},
        {"last line of a form feed and an escape", "a\nb\n\f\x1b", 3},
        {"only line of a bell", "\a", 1},
        {"middle line of NULs", std::string("a\n\0\0\nb", 6), 3},
        {"last line with a tab among NULs", std::string("a\n\0\t\0", 5), 2},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = ReadPlainText(row.text);
        ASSERT_EQ(doc.paragraphs.size(), row.lines);
        const Document again = Read(WriteRtf(doc));
        // Only the number of paragraphs is compared, because the control characters themselves do
        // not come through RTF.
        EXPECT_EQ(again.paragraphs.size(), row.lines) << WriteRtf(doc);
    }
}

TEST(PlainText, EncodingAndLineEndsComeBackAsTheyCame) {
    struct Row {
        const char* name;
        std::string bytes;
        TextEncoding encoding;
        std::string text;
    };
    // A line end at the very end of the file opens one more, empty paragraph, so "a\r\nb\r\n"
    // gives three and the text ends in two line ends. Empty input still gives one paragraph. The
    // byte 0xE9 followed by a blank is not valid UTF-8, which is what makes the third row
    // Windows-1252.
    const Row rows[] = {
        {"utf8", "caf\xc3\xa9\nx", TextEncoding::Utf8, "caf\xc3\xa9\nx\n"},
        {"utf8 with mark",
         "\xef\xbb\xbf"
         "a\r\nb\r\n",
         TextEncoding::Utf8Bom, "a\nb\n\n"},
        {"windows-1252", "caf\xe9 \x80\r\n", TextEncoding::Windows1252, "caf\xc3\xa9 \xe2\x82\xac\n\n"},
        {"empty", "", TextEncoding::Utf8, "\n"},
        {"old mac line ends", "a\rb", TextEncoding::Utf8, "a\nb\n"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const Document doc = ReadPlainText(row.bytes);
        EXPECT_EQ(doc.textEncoding, row.encoding);
        EXPECT_EQ(doc.PlainText(), row.text);
        // A lone carriage return is read as a line end but not expected back, so that row checks
        // the reading only.
        if (std::string_view(row.name) != "old mac line ends") EXPECT_EQ(WritePlainText(doc), row.bytes);
    }
    // A character Windows-1252 lacks is saved as "?".
    Document doc = ReadPlainText("a\xe9");
    // The lone 0xE9 made this a Windows-1252 document, and the added text is U+2603, which that
    // encoding has no byte for. The letter before it must still be saved as its one byte.
    doc.paragraphs[0].runs[0].text += "\xe2\x98\x83";
    EXPECT_EQ(WritePlainText(doc), "a\xe9?");
}

// A document of some hundred words with a run change every few words.
std::string GeneratedMarkdown() {
    static const char* const words[] = {"alpha", "beta", "gamma", "delta", "echo", "fox", "golf", "hotel"};
    std::string md;
    for (int para = 0; para < 6; ++para) {
        for (int w = 0; w < 20; ++w) {
            // The choice depends only on the two counters, so each run of the test gets the same
            // text. As 3 and 8 share no factor, eight words in a row are all different.
            const std::string word = words[(para * 7 + w * 3) % 8];
            // Remainders 0 and 4 stay plain, so each five words hold one bold, one italic, one
            // underlined and two plain neighbours.
            switch ((para + w) % 5) {
            case 1: md += "**" + word + "**"; break;
            case 2: md += "*" + word + "*"; break;
            case 3: md += "[" + word + "]{.underline}"; break;
            default: md += word;
            }
            md += w % 9 == 8 ? ", " : " ";
        }
        md += "end.\n\n";
    }
    return md;
}

TEST(RtfTools, PandocFileReadsAsPandocAndUnrtfReadIt) {
    if (!HaveTool("/usr/bin/pandoc") || !HaveTool("/usr/bin/unrtf")) ORV_SKIP_MISSING() << "pandoc or unrtf missing";
    ScratchDir dir;
    WriteFile(dir / "doc.md", GeneratedMarkdown());
    ASSERT_TRUE(
        RunTool({"/usr/bin/pandoc", "-s", (dir / "doc.md").string(), "-t", "rtf", "-o", (dir / "doc.rtf").string()}));
    const Document doc = Read(ReadFile(dir / "doc.rtf"));
    auto plain = RunTool({"/usr/bin/pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", (dir / "doc.rtf").string()});
    auto unrtf = RunTool({"/usr/bin/unrtf", "--text", (dir / "doc.rtf").string()});
    ASSERT_TRUE(plain && unrtf);
    // Both outside readers have to agree with the model on the words. The formats are compared
    // only with pandoc, through `ModelWords`.
    EXPECT_EQ(Words(doc.PlainText()), Words(*plain));
    EXPECT_EQ(Words(doc.PlainText()), Words(UnrtfText(*unrtf)));
    auto words = PandocWords(dir / "doc.rtf");
    ASSERT_TRUE(words);
    EXPECT_EQ(ModelWords(doc), *words);
    // Our own RTF of the document: pandoc reads the same text and runs, and so do we.
    WriteFile(dir / "ours.rtf", WriteRtf(doc));
    EXPECT_EQ(Read(ReadFile(dir / "ours.rtf")), doc);
    auto oursWords = PandocWords(dir / "ours.rtf");
    ASSERT_TRUE(oursWords);
    // Our file is held against what pandoc read from its own, so an error that our reader and
    // writer share would still be seen.
    EXPECT_EQ(*oursWords, *words);
}

TEST(RtfTools, PandocLinkKeepsItsAddressThroughOurSave) {
    if (!HaveTool("/usr/bin/pandoc")) ORV_SKIP_MISSING() << "pandoc missing";
    ScratchDir dir;
    WriteFile(dir / "doc.md", "Read [the guide](https://example.org/guide?x=1) first.\n");
    ASSERT_TRUE(
        RunTool({"/usr/bin/pandoc", "-s", (dir / "doc.md").string(), "-t", "rtf", "-o", (dir / "doc.rtf").string()}));
    const Document doc = Read(ReadFile(dir / "doc.rtf"));
    // The linked text is collected over all runs with that address, since the reader may split it
    // into several.
    std::string linked;
    for (const Paragraph& p : doc.paragraphs)
        for (const auto& r : p.runs)
            if (r.format.link == "https://example.org/guide?x=1") linked += r.text;
    EXPECT_EQ(linked, "the guide") << Dump(doc);
    WriteFile(dir / "ours.rtf", WriteRtf(doc));
    auto md = RunTool({"/usr/bin/pandoc", "-f", "rtf", "-t", "markdown", "--wrap=none", (dir / "ours.rtf").string()});
    ASSERT_TRUE(md);
    EXPECT_NE(md->find("[the guide](https://example.org/guide?x=1)"), std::string::npos) << *md;
}

TEST(RtfTools, LibreOfficeFileReadsAsPandocAndUnrtfReadItAndOursReadsInLibreOffice) {
    if (!HaveTool("/usr/bin/soffice") || !HaveTool("/usr/bin/pandoc") || !HaveTool("/usr/bin/unrtf"))
        ORV_SKIP_MISSING() << "soffice, pandoc or unrtf missing";
    ScratchDir dir;
    WriteFile(dir / "doc.html",
              "<html><body><p>First <b>bold part</b> then <i>italic words</i> and <u>underlined</u> end.</p>"
              "<p align=\"center\">Centered line with <b><i>both</i></b> here.</p>"
              "<ul><li>apple pie</li><li>pear</li></ul><p>Caf&eacute; &#x0416; last.</p></body></html>");
    // A profile inside the scratch folder keeps the run apart from the user's settings and from a
    // LibreOffice that is already open, whose lock on the profile could stop this one.
    const std::string profile = "-env:UserInstallation=file://" + (dir / "profile").string();
    ASSERT_TRUE(RunTool({"/usr/bin/soffice", profile, "--headless", "--infilter=HTML (StarWriter)", "--convert-to",
                         "rtf:Rich Text Format", "--outdir", (dir / "lo").string(), (dir / "doc.html").string()}));
    const Document doc = Read(ReadFile(dir / "lo" / "doc.rtf"));
    auto plain = RunTool({"/usr/bin/pandoc", "-f", "rtf", "-t", "plain", "--wrap=none", (dir / "lo/doc.rtf").string()});
    auto unrtf = RunTool({"/usr/bin/unrtf", "--text", (dir / "lo/doc.rtf").string()});
    ASSERT_TRUE(plain && unrtf);
    // Pandoc's plain output marks list items with "-   ", while our model holds the bullet as a
    // paragraph flag and not as text. The marks are taken out before the comparison.
    std::string listless = *plain;
    for (size_t at; (at = listless.find("-   ")) != std::string::npos;) listless.erase(at, 4);
    EXPECT_EQ(Words(doc.PlainText()), Words(listless));
    // unrtf's text mode passes \'hh bytes through (Windows-1252 here) and shows a \uN past
    // them as "?".
    std::string latin;
    const std::string ours = doc.PlainText();
    // Builds what unrtf can show of our text. Lead bytes 0xC2 and 0xC3 cover U+0080 to U+00FF, so
    // both bytes are copied; any other lead byte gives one "?". Continuation bytes match no branch
    // and are passed over. The test for 0xC2 and 0xC3 has to come before the wider mask, which
    // fits them too. The accented letter in "Café" stays, and the Cyrillic letter, 0xD0 0x96,
    // becomes "?".
    for (size_t i = 0; i < ours.size(); ++i) {
        const auto b = static_cast<unsigned char>(ours[i]);
        if (b < 0x80)
            latin += ours[i];
        else if (b == 0xC2 || b == 0xC3)
            latin += ours.substr(i, 2);
        else if ((b & 0xC0) == 0xC0)
            latin += '?';
    }
    EXPECT_EQ(Words(latin), Words(Iconv("CP1252", UnrtfText(*unrtf))));
    auto words = PandocWords(dir / "lo/doc.rtf");
    ASSERT_TRUE(words);
    EXPECT_EQ(ModelWords(doc), *words);
    ASSERT_GE(doc.paragraphs.size(), 4u);
    // Paragraph 1 is the centred line of the HTML and paragraph 2 the first list item.
    EXPECT_EQ(doc.paragraphs[1].format.align, Align::Center);
    EXPECT_TRUE(doc.paragraphs[2].format.bullet);
    // Read, write, read keeps the model; LibreOffice reads our file to the same text.
    const std::string written = WriteRtf(doc);
    EXPECT_EQ(Dump(Read(written)), Dump(doc));
    WriteFile(dir / "ours.rtf", written);
    ASSERT_TRUE(RunTool({"/usr/bin/soffice", profile, "--headless", "--convert-to", "txt:Text (encoded):UTF8",
                         "--outdir", (dir / "back").string(), (dir / "ours.rtf").string()}));
    std::string back = ReadFile(dir / "back" / "ours.txt");
    // The exported text may begin with a UTF-8 byte order mark, which `Words` would take for part
    // of the first word.
    if (back.starts_with("\xef\xbb\xbf")) back.erase(0, 3);
    EXPECT_EQ(Words(back), Words(doc.PlainText()));
    auto oursWords = PandocWords(dir / "ours.rtf");
    ASSERT_TRUE(oursWords);
    EXPECT_EQ(*oursWords, *words);
}

}  // namespace
}  // namespace orv::docviewers::rtf
