// Mail files read as archives: messages built at test time with Python's email package, listed
// and extracted part by part and compared with Python's own decoding; header parameters and
// names as tables; damaged and hostile input.
#include <glib.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <set>
#include <sstream>

#include "archives/ArchiveListing.h"
#include "archives/ExtractDriver.h"
#include "archives/mail/MimeMessage.h"
#include "archives/mail/MimeReader.h"
#include "tests/archives/ArchiveTestUtil.h"

namespace fs = std::filesystem;
using namespace orv::archives;
using namespace orv::archives::mail;
using namespace orv::archives::test;
using orv::test::ReadFile;
using orv::test::ScratchDir;
using orv::test::WriteFile;

namespace {

// Builds messages with Python's email package; for each it writes <name>.eml (LF line ends),
// <name>-crlf.eml, and <name>.parts: one line a leaf part, "<filename>\t<payload file>".
constexpr const char* kGenerator = R"PY(
import sys, os
from email.message import EmailMessage
from email.mime.multipart import MIMEMultipart
from email.mime.text import MIMEText
from email.mime.base import MIMEBase
from email.mime.message import MIMEMessage
from email import encoders, policy
out = sys.argv[1]
blob = bytes((i * 37 + 11) % 256 for i in range(70001))

def mixed():
    m = EmailMessage()
    m['Subject'] = 'mixed'
    m.set_content('Hello,\nthe files.\n')
    m.add_attachment(blob, maintype='application', subtype='octet-stream', filename='data.bin')
    m.add_attachment('caf\u00e9 = \u00fc\n' * 50, subtype='plain', cte='quoted-printable', filename='notes.txt')
    m.add_attachment(b'\x00\x1a\x00', maintype='application', subtype='x-raw', filename='caf\u00e9 r\u00e9sum\u00e9.dat')
    return m

def alternative():
    outer = MIMEMultipart('mixed')
    alt = MIMEMultipart('alternative')
    alt.attach(MIMEText('plain body\n', 'plain'))
    alt.attach(MIMEText('<p>html body</p>\n', 'html'))
    outer.attach(alt)
    a = MIMEBase('image', 'png'); a.set_payload(blob[:999]); encoders.encode_base64(a)
    a.add_header('Content-Disposition', 'attachment', filename='pic.png')
    outer.attach(a)
    inner = MIMEMultipart(); inner['Subject'] = 'inner'
    inner.attach(MIMEText('inner text\n'))
    b = MIMEBase('application', 'zip'); b.set_payload(blob[:5000]); encoders.encode_base64(b)
    b.add_header('Content-Disposition', 'attachment', filename='inner.zip')
    inner.attach(b)
    outer.attach(MIMEMessage(inner))
    outer.preamble = 'This is a MIME message.'
    return outer

def digest():
    d = MIMEMultipart('digest')
    for k in range(3):
        msg = MIMEText('digest entry %d\n' % k); msg['Subject'] = 'e%d' % k
        d.attach(MIMEMessage(msg))
    # A digest's parts are messages by default: drop the explicit type.
    text = d.as_string().replace('Content-Type: message/rfc822\nMIME-Version: 1.0\n\n', '\n')
    return text

def leaves(m):
    for part in m.walk():
        if part.is_multipart() or part.get_content_type() == 'message/rfc822':
            continue
        yield part

for name, make in (('mixed', mixed), ('alternative', alternative), ('digest', digest)):
    m = make()
    if isinstance(m, str):
        text = m
        import email
        m = email.message_from_string(text)
    else:
        text = m.as_string(policy=m.policy.clone(linesep='\n')) if hasattr(m, 'policy') else m.as_string()
    open(os.path.join(out, name + '.eml'), 'w', newline='').write(text)
    open(os.path.join(out, name + '-crlf.eml'), 'w', newline='').write(text.replace('\n', '\r\n'))
    with open(os.path.join(out, name + '.parts'), 'w') as f:
        for i, part in enumerate(leaves(m)):
            payload = part.get_payload(decode=True)
            p = os.path.join(out, '%s-%d.payload' % (name, i))
            open(p, 'wb').write(payload)
            f.write('%s\t%s\n' % (part.get_filename() or '', p))
)PY";

// One leaf part as Python decoded it. The name is empty when the part has no file name, and the
// payload file holds the decoded bytes.
struct Leaf {
    std::string name;
    fs::path payload;
};

// The generator writes one tab a line, and the split relies on it. For an unnamed part the line
// begins with the tab, so substr(0, 0) gives an empty name and the rest is the payload path.
std::vector<Leaf> ReadLeaves(const fs::path& manifest) {
    std::vector<Leaf> out;
    std::ifstream in(manifest);
    std::string line;
    while (std::getline(in, line)) {
        size_t tab = line.find('\t');
        out.push_back({line.substr(0, tab), line.substr(tab + 1)});
    }
    return out;
}

// GoogleTest makes a new fixture for each test, so every test generates its messages again in a
// scratch folder of its own and may add files there freely.
class PythonMessages : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveTool("/usr/bin/python3")) ORV_SKIP_MISSING() << "python3 missing";
        WriteFile(dir / "gen.py", kGenerator);
        // The scratch folder is the script's only argument, and the messages, manifests and
        // payload files all go there. The manifests hold paths built from it, so they can be
        // opened as they are read.
        RunTool({"/usr/bin/python3", (dir / "gen.py").string(), dir.Path().string()}, dir.Path());
    }
    ScratchDir dir;
};

// The manifest and the listing are matched by index alone, so both must visit the leaves in the
// same order. Python's walk goes into attached messages and the script leaves out the
// message/rfc822 wrapper itself. "alternative" thus has five leaves: plain, html, pic.png, the
// inner text and inner.zip.
TEST_F(PythonMessages, NamesOrderAndBytesEqualPythonsLeafParts) {
    for (const char* message : {"mixed", "alternative", "digest"}) {
        auto leaves = ReadLeaves(dir / (std::string(message) + ".parts"));
        ASSERT_FALSE(leaves.empty()) << message;
        // Both variants are held to one manifest, made from the message with LF line ends. The CR
        // LF file must therefore decode to the same bytes, its text parts coming out with LF.
        for (const char* variant : {".eml", "-crlf.eml"}) {
            SCOPED_TRACE(std::string(message) + variant);
            fs::path file = dir / (std::string(message) + variant);
            std::vector<ZIPINFO> entries;
            ASSERT_EQ(ListMimeParts(file, entries), int(leaves.size()));
            EXPECT_EQ(CountMimeParts(file), int(leaves.size()));
            for (size_t i = 0; i < leaves.size(); ++i) {
                std::string expected = ReadFile(leaves[i].payload);
                // For an unnamed part the manifest has no name to compare with. The name the
                // reader makes up is checked only against the written file below.
                if (!leaves[i].name.empty()) {
                    EXPECT_EQ(entries[i].name, leaves[i].name);
                }
                // The listed size is that of the decoded content, not of the encoded text in the
                // mail file.
                EXPECT_EQ(entries[i].unpackedSize, expected.size()) << entries[i].name;
                // A folder for each part and variant keeps the outputs apart, so no file from an
                // earlier extraction can affect the name or the bytes checked here.
                fs::path out = dir / "out" / (std::string(message) + variant + std::to_string(i));
                fs::create_directories(out);
                ExtractBudget budget;
                fs::path written;
                std::string error;
                ASSERT_TRUE(ExtractMimePart(file, int(i), out, budget, &written, &error)) << error;
                EXPECT_EQ(written.filename().string(), entries[i].name);
                EXPECT_EQ(ReadFile(written), expected) << entries[i].name;
            }
        }
    }
}

// munpack and ripmime on the same messages: each leaf part we extract is looked for in the
// peer's output (a named part under its name, an unnamed one by its bytes, as the peers name
// unnamed parts "partN" and "textfileN"). Every place where a peer differs is a row naming the
// rule that makes it differ; a difference without a row, or a row without a difference, fails.
TEST_F(PythonMessages, MunpackAndRipmimeDifferOnlyWhereARuleSays) {
    // The leaves are indexes into the message's manifest. In "mixed", 0 is the body text, 1
    // data.bin, 2 notes.txt and 3 the attachment with accented letters in its name. One file may
    // have several rows for one peer, each with its own rule.
    struct Row {
        const char* peer;
        const char* file;
        std::vector<int> leaves;
        const char* rule;
    } rows[] = {
        {"munpack", "mixed.eml", {3}, "RFC 2231 names (filename*=) are decoded to UTF-8"},
        {"munpack", "mixed-crlf.eml", {3}, "RFC 2231 names (filename*=) are decoded to UTF-8"},
        {"munpack", "mixed-crlf.eml", {0, 2}, "text parts get LF line ends"},
        {"munpack", "alternative-crlf.eml", {0, 1}, "text parts get LF line ends"},
        {"munpack", "alternative-crlf.eml", {3, 4}, "CR LF is read as LF, in the boundaries of attached messages too"},
        {"munpack", "digest-crlf.eml", {0, 1, 2}, "text parts get LF line ends"},
        {"ripmime", "mixed.eml", {0, 2}, "the line end before a boundary belongs to the boundary"},
        {"ripmime", "mixed-crlf.eml", {0, 2}, "the line end before a boundary belongs to the boundary"},
        {"ripmime", "alternative.eml", {0, 1, 3}, "the line end before a boundary belongs to the boundary"},
        {"ripmime", "alternative-crlf.eml", {0, 1, 3}, "the line end before a boundary belongs to the boundary"},
        {"ripmime", "digest.eml", {0, 1, 2}, "the line end before a boundary belongs to the boundary"},
        {"ripmime", "digest-crlf.eml", {0, 1, 2}, "the line end before a boundary belongs to the boundary"},
    };
    ORV_NEED_TOOL("/usr/bin/munpack");
    ORV_NEED_TOOL("/usr/bin/ripmime");
    // Each row is spread into one key per leaf, such as "munpack mixed.eml 3". The observed
    // differences below use the same form, so the two collections can be compared key by key.
    std::set<std::string> expected;
    for (const auto& r : rows)
        for (int leaf : r.leaves) expected.insert(std::string(r.peer) + " " + r.file + " " + std::to_string(leaf));
    std::map<std::string, std::string> observed;  // difference -> what was seen
    for (const char* message : {"mixed", "alternative", "digest"}) {
        auto leaves = ReadLeaves(dir / (std::string(message) + ".parts"));
        for (const char* variant : {".eml", "-crlf.eml"}) {
            const std::string file = std::string(message) + variant;
            const fs::path ours = dir / "ours" / file;
            fs::create_directories(ours);
            std::vector<int> all;
            // Every leaf is requested in file order, so results[i] belongs to leaves[i] in the
            // comparison below.
            for (size_t i = 0; i < leaves.size(); ++i) all.push_back(int(i));
            ExtractBudget budget;
            std::vector<ExtractedMimePart> results;
            std::string error;
            ASSERT_TRUE(ExtractMimeParts(dir / file, all, ours, budget, results, &error)) << file << ": " << error;
            for (const char* peer : {"munpack", "ripmime"}) {
                // Each peer gets an empty folder for each message file. The search by bytes reads
                // everything in the folder, so leftovers from another message could pass for a
                // match.
                const fs::path out = dir / peer / file;
                fs::create_directories(out);
                // munpack is given no output folder and so depends on the directory it runs in,
                // while ripmime is told the folder with -d. munpack also needs -t, as it otherwise
                // leaves out text parts.
                if (std::string(peer) == "munpack")
                    RunTool({"/usr/bin/munpack", "-t", "-q", (dir / file).string()}, out);
                else
                    RunTool({"/usr/bin/ripmime", "-i", (dir / file).string(), "-d", out.string()}, out);
                // The peer's files are read once per message, since every unnamed leaf is searched
                // for among all of them.
                std::vector<std::string> peerFiles;
                for (const auto& e : fs::directory_iterator(out)) peerFiles.push_back(ReadFile(e.path()));
                for (size_t i = 0; i < leaves.size(); ++i) {
                    const std::string bytes = ReadFile(results[i].written);
                    bool same;
                    std::string seen;
                    if (!leaves[i].name.empty()) {
                        // The lookup uses the name our own extraction wrote. A peer that wrote the
                        // right bytes under another name still counts as different, which is how
                        // the file name rows arise.
                        const fs::path theirs = out / results[i].written.filename();
                        same = fs::exists(theirs) && ReadFile(theirs) == bytes;
                        seen = fs::exists(theirs) ? "other bytes" : "no file named " + leaves[i].name;
                    } else {
                        // Any file with equal bytes will do, whatever its name. A text part that
                        // differs only in its line ends, or by one newline at its end, is not
                        // found and needs a row.
                        same = std::find(peerFiles.begin(), peerFiles.end(), bytes) != peerFiles.end();
                        seen = "no file with these bytes";
                    }
                    if (!same) observed[std::string(peer) + " " + file + " " + std::to_string(i)] = seen;
                }
            }
        }
    }
    // The check runs both ways: this loop finds differences that no row explains, and the next one
    // finds rows that no longer apply. The text of what was seen serves only the failure message.
    for (const auto& [key, seen] : observed)
        EXPECT_TRUE(expected.count(key)) << "difference without a rule: " << key << " (" << seen << ")";
    for (const auto& key : expected) EXPECT_TRUE(observed.count(key)) << "row without a difference: " << key;
}

TEST_F(PythonMessages, PreambleIsTheTextBeforeTheHeader) {
    std::string body = ReadFile(dir / "mixed.eml");
    // The second line has a colon but a blank within what would be the field name, so it must not
    // be taken for the start of the header.
    WriteFile(dir / "with-preamble.mme", "Saved from the inbox.\nSecond line: here\n\n" + body);
    std::string text;
    ASSERT_TRUE(ReadMimePreamble(dir / "with-preamble.mme", text));
    // The preamble comes back unchanged, with the empty line that separates it from the header.
    EXPECT_EQ(text, "Saved from the inbox.\nSecond line: here\n\n");
    // Text in front of the header must not add a part or hide one.
    EXPECT_EQ(CountMimeParts(dir / "with-preamble.mme"), CountMimeParts(dir / "mixed.eml"));
}

TEST(MimeParts, DecodingEdgeCases) {
    // In the first row "QUJD" gives three bytes, and "RA" carries 12 bits, of which 8 make the "D"
    // and 4 are dropped. Literals are split after \x1A and \x7F because the following "c" or "b"
    // would be read as another hex digit. The row with a NUL passes its length, 5, since the
    // string would otherwise end at that byte.
    struct Case {
        const char* name;
        std::string header;
        std::string body;
        std::string expected;
    } cases[] = {
        {"base64 cut mid-group keeps whole bytes", "Content-Transfer-Encoding: base64", "QUJDRA", "ABCD"},
        {"base64 skips characters outside the alphabet", "Content-Transfer-Encoding: base64", "QU*JD\n RA==", "ABCD"},
        {"base64 padding ends the data", "Content-Transfer-Encoding: base64", "QQ==QUJD", "A"},
        {"quoted-printable soft break and escapes",
         "Content-Type: text/plain\nContent-Transfer-Encoding: "
         "quoted-printable",
         "caf=C3=A9 =\nsuite", "caf\xC3\xA9 suite"},
        {"quoted-printable non-hex digit gives 0x7F", "Content-Transfer-Encoding: quoted-printable", "a=4zb",
         "a\x7F"
         "b"},
        {"quoted-printable '=' ending a part stays", "Content-Transfer-Encoding: quoted-printable", "x=A", "x=A"},
        {"NUL and 0x1A are data", "Content-Type: text/plain",
         std::string("a\0b\x1A"
                     "c",
                     5),
         std::string("a\0b\x1A"
                     "c",
                     5)},
        {"text parts end lines with LF", "Content-Type: text/plain", "one\r\ntwo", "one\ntwo"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        fs::path file = dir / "m.eml";
        // The line end Multipart puts before the closing boundary is not part of the body, so the
        // expected strings have no trailing newline.
        WriteFile(file, Multipart(Part(c.header + "\nContent-Disposition: attachment; filename=f.bin", c.body)));
        fs::path out = dir / "out";
        fs::remove_all(out);
        fs::create_directories(out);
        ExtractBudget budget;
        fs::path written;
        std::string error;
        ASSERT_TRUE(ExtractMimePart(file, 0, out, budget, &written, &error)) << error;
        EXPECT_EQ(ReadFile(written), c.expected);
    }
}

TEST(MimeParts, HeaderParameters) {
    // An empty optional means that the parameter was not found, which differs from one with an
    // empty value. An unterminated quote also counts as not found, and an unterminated comment
    // hides everything after it, so "(abc name=v" yields no name.
    struct Case {
        const char* name;
        const char* field;
        const char* param;
        std::optional<std::string> expected;
    } cases[] = {
        {"quoted", "attachment; filename=\"a b.txt\"", "filename", "a b.txt"},
        {"escapes in quotes", "attachment; filename=\"a\\\"b\"", "filename", "a\"b"},
        {"case ignored, first match", "x; NAME=one; name=two", "name", "one"},
        {"comments skipped", "x; (c (nested)) name = v (tail)", "name", "v"},
        {"unterminated quote gives none", "x; name=\"abc", "name", std::nullopt},
        {"unterminated comment ends cleanly", "x; (abc name=v", "name", std::nullopt},
        {"absent", "x; other=1", "name", std::nullopt},
    };
    for (const auto& c : cases) EXPECT_EQ(GetContentParam(c.field, c.param), c.expected) << c.name;

    // GetNameParam goes further than GetContentParam and decodes to UTF-8. Here the charset stands
    // before the two apostrophes, and %C3%A9 is already the UTF-8 form of one letter.
    EXPECT_EQ(GetNameParam("attachment; filename*=utf-8''caf%C3%A9.txt", "filename"), "caf\xC3\xA9.txt");
    // The name comes in numbered pieces that are joined in order. Piece 0 ends with a star, so it
    // is percent-decoded and converted, the single byte E9 becoming C3 A9. Piece 1 has no star and
    // is taken literally.
    EXPECT_EQ(GetNameParam("attachment; filename*0*=iso-8859-1''caf%E9; filename*1=.txt", "filename"),
              "caf\xC3\xA9.txt");
    // An encoded word is decoded even inside quotes, where RFC 2047 does not allow one.
    EXPECT_EQ(GetNameParam("attachment; filename=\"=?utf-8?B?Y2Fmw6kudHh0?=\"", "filename"), "caf\xC3\xA9.txt");
    // In the Q form an underscore stands for a blank, so "_1" becomes " 1", while =E9 is converted
    // from ISO 8859-1.
    EXPECT_EQ(GetNameParam("x; name=\"=?iso-8859-1?Q?r=E9sum=E9_1.txt?=\"", "name"), "r\xC3\xA9sum\xC3\xA9 1.txt");

    // Leading blanks, letter case and a trailing comment do not matter, but the word must match as
    // a whole: "base64x" is no known encoding and gives None rather than Base64.
    EXPECT_EQ(ParseTransferEncoding(" base64"), MimeEncoding::Base64);
    EXPECT_EQ(ParseTransferEncoding(" Quoted-Printable (c)"), MimeEncoding::QuotedPrintable);
    EXPECT_EQ(ParseTransferEncoding(" base64x"), MimeEncoding::None);
    // An escape as the field's last character does not carry the scan past its end.
    EXPECT_EQ(ParseTransferEncoding(" (\\"), MimeEncoding::None);
    EXPECT_EQ(MediaTypeOf("(\\"), "");
    // The media type comes back in lower case, without the comment before it or the parameters
    // after it.
    EXPECT_EQ(MediaTypeOf(" (c) Text/HTML; charset=x"), "text/html");
}

TEST(MimeParts, NamesAreFileNamesOnly) {
    // Both slash and backslash separate folders, whatever the platform, and only the last piece is
    // kept. If that is empty, "." or "..", the name is built from the number passed in, here 7. A
    // line break becomes an underscore.
    struct Case {
        const char* raw;
        const char* expected;
    } cases[] = {
        {"../../x", "x"},
        {"/etc/passwd", "passwd"},
        {"..", "part7"},
        {".", "part7"},
        {"", "part7"},
        {"C:\\x", "x"},
        {"a\\b\\c.txt", "c.txt"},
        {"line\nbreak", "line_break"},
    };
    for (const auto& c : cases) EXPECT_EQ(CleanMimeName(c.raw, 7), c.expected) << c.raw;
    std::string longName;
    // Each round adds one letter of two bytes, so the stem is 4,000 bytes long, far beyond the
    // limit of 255.
    for (int i = 0; i < 2000; ++i) longName += "\xC3\xA9";
    std::string cut = CleanMimeName(longName + ".pdf", 1);
    EXPECT_LE(cut.size(), 255u);
    // The stem is shortened and the extension kept. With ".pdf" taking 4 bytes, 251 remain, an odd
    // number, so filling them all would split a letter. Whole letters fill at most 250, for a name
    // of 254 bytes, and the UTF-8 check below would catch a split one.
    EXPECT_EQ(cut.substr(cut.size() - 4), ".pdf");
    EXPECT_TRUE(g_utf8_validate(cut.data(), gssize(cut.size()), nullptr));
}

TEST(MimeParts, EqualNamesAreNumberedAndEachPartExtracts) {
    ScratchDir dir;
    fs::path file = dir / "m.eml";
    std::string d = "Content-Disposition: attachment; filename=\"../a.txt\"";
    WriteFile(file, Multipart(Part(d, "first") + Part(d, "second") + Part("Content-Type: text/plain", "third")));
    std::vector<ZIPINFO> entries;
    ASSERT_EQ(ListMimeParts(file, entries), 3);
    // Names are cleaned before they are compared: both "../a.txt" become "a.txt", and the second
    // gets its number in front of the extension. The unnamed third part is "part1", so that number
    // counts unnamed parts and not the position in the file.
    EXPECT_EQ(entries[0].name, "a.txt");
    EXPECT_EQ(entries[1].name, "a (2).txt");
    EXPECT_EQ(entries[2].name, "part1");
    fs::create_directories(dir / "out");
    // Each part is extracted by a separate call into one shared folder, so the second must not
    // overwrite the first.
    for (int i = 0; i < 3; ++i) {
        ExtractBudget budget;
        fs::path written;
        std::string error;
        ASSERT_TRUE(ExtractMimePart(file, i, dir / "out", budget, &written, &error)) << error;
        EXPECT_EQ(written.parent_path(), dir / "out");
    }
    EXPECT_EQ(ReadFile(dir / "out" / "a.txt"), "first");
    EXPECT_EQ(ReadFile(dir / "out" / "a (2).txt"), "second");
    // The raw name pointed one folder up, which from the output folder would be exactly this path.
    EXPECT_FALSE(fs::exists(dir / "a.txt"));
}

TEST(MimeParts, FailuresAreNotReportedAsSuccess) {
    ScratchDir dir;
    fs::path file = dir / "m.eml";
    WriteFile(file, Multipart(Part("Content-Type: text/plain", "x")));
    ExtractBudget budget;
    fs::path written;
    std::string error;
    fs::create_directories(dir / "out");
    // The file has one part, so the only valid index is 0.
    EXPECT_FALSE(ExtractMimePart(file, 5, dir / "out", budget, &written, &error));
    EXPECT_FALSE(error.empty());
    // The calls from here on ask for a target folder that was not created, an empty target path
    // and a mail file that does not exist. Each has to return false.
    EXPECT_FALSE(ExtractMimePart(file, 0, dir / "missing" / "deeper", budget, &written, &error));
    EXPECT_FALSE(ExtractMimePart(file, 0, fs::path(), budget, &written, &error));
    EXPECT_FALSE(ExtractMimePart(dir / "none.eml", 0, dir / "out", budget, &written, &error));
}

TEST(MimeParts, HostileStructuresEndCleanly) {
    ScratchDir dir;
    // 10,000 nested multiparts: past the depth limit the body is one part holding its text.
    // Boundaries of one width, so that none is a prefix of another.
    std::string nested = "MIME-Version: 1.0\n";
    // Each round writes a multipart header and the opening boundary of its body, so the next
    // round's header lands inside it. No level is ever closed, which means the file also ends with
    // every boundary still open.
    for (int i = 0; i < 10000; ++i) {
        std::string b = std::to_string(100000 + i);
        nested += "Content-Type: multipart/mixed; boundary=\"" + b + "\"\n\n--" + b + "\n";
    }
    nested += "Content-Type: text/plain\n\ndeep\n";
    WriteFile(dir / "nested.eml", nested);
    EXPECT_EQ(CountMimeParts(dir / "nested.eml"), 1);

    std::string rfc = "MIME-Version: 1.0\n";
    // Each body is again a message whose header names another message, so depth grows without any
    // boundary. The innermost part is still counted, as one.
    for (int i = 0; i < 10000; ++i) rfc += "Content-Type: message/rfc822\n\n";
    WriteFile(dir / "rfc.eml", rfc + "Content-Type: application/x-a\n\nz\n");
    EXPECT_EQ(CountMimeParts(dir / "rfc.eml"), 1);

    // 100,000 empty parts.
    std::string empty = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=e\n\n";
    // Each round is a boundary line and the empty line that ends an empty header, with no body.
    // Such a part still counts.
    for (int i = 0; i < 100000; ++i) empty += "--e\n\n";
    WriteFile(dir / "empty.eml", empty + "--e--\n");
    EXPECT_EQ(CountMimeParts(dir / "empty.eml"), 100000);

    // A header without an empty line and a huge boundary.
    std::string header = "MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"" + std::string(1 << 20, 'q') +
                         "\"\nX-Long: " + std::string(3 << 20, 'h') + "\n";
    WriteFile(dir / "header.eml", header);
    // The boundary has 1,048,576 characters, and the file ends within the header. No particular
    // count is asked for, only that the call returns and does not report a negative number.
    EXPECT_GE(CountMimeParts(dir / "header.eml"), 0);
}

}  // namespace

namespace {

TEST(MimeParts, MailFileOpensAsArchiveAndOnePartExtracts) {
    ScratchDir dir;
    std::string parts;
    for (int i = 1; i <= 5; ++i)
        parts += Part("Content-Type: application/octet-stream; name=\"f" + std::to_string(i) +
                          ".bin\"\nContent-Transfer-Encoding: base64",
                      "QUJD");
    // The file starts with plain text, so detection has to look past it to the header. That text,
    // with its empty line, then becomes the archive comment.
    WriteFile(dir / "five.mme", "Kept as a note.\n\n" + Multipart(parts));
    ListingContext ctx;
    ASSERT_TRUE(ListArchive(ctx, dir / "five.mme", kArchiveDetect));
    EXPECT_EQ(ctx.listing.kind, kArchiveMime);
    EXPECT_EQ(ctx.listing.ArchiveCommentText, "Kept as a note.\n\n");
    auto block = ctx.TakeListingBlock();
    ASSERT_EQ(block->size(), 5u);
    // Names count from 1 and indexes from 0, so entry 4 is f5.bin, and extracting entry 2 below
    // gives f3.bin.
    EXPECT_EQ((*block)[4].name, "f5.bin");
    // The four base64 characters decode to three bytes, and the listing shows the decoded size.
    EXPECT_EQ((*block)[4].unpackedSize, 3u);
    ExtractDriver driver({kArchiveMime, dir / "five.mme", &*block}, {}, dir / "tmp");
    ASSERT_TRUE(driver.ExtractArchiveEntry(2, kExtractToTempFolder)) << driver.LastError();
    EXPECT_EQ(driver.ExtractedEntryName().filename(), "f3.bin");
    EXPECT_EQ(ReadFile(driver.ExtractedEntryName()), "ABC");
}

}  // namespace

namespace {

// A message without attachments lists its body as its one part, which opens like any other.
TEST(MimeParts, SinglePartMessageListsItsBody) {
    // The body gets a name from its type: message.html for HTML and message.txt for plain text,
    // which is also assumed when the header names no type.
    struct Case {
        const char* name;
        std::string file;
        const char* part;
        std::string body;
    } cases[] = {
        {"plain text message",
         "From: a@example.org\nSubject: hi\nMIME-Version: 1.0\nContent-Type: text/plain\n\nHello,\nthere.\n",
         "message.txt", "Hello,\nthere.\n"},
        {"no MIME header at all", "From: a@example.org\nSubject: old\n\nJust text.\n", "message.txt", "Just text.\n"},
        {"html body", "MIME-Version: 1.0\nContent-Type: text/html; charset=utf-8\n\n<p>x</p>\n", "message.html",
         "<p>x</p>\n"},
        {"CRLF line ends", "MIME-Version: 1.0\r\nContent-Type: text/plain\r\n\r\none\r\ntwo\r\n", "message.txt",
         "one\ntwo\n"},
    };
    ScratchDir dir;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const fs::path file = dir / "single.eml";
        WriteFile(file, c.file);
        EXPECT_EQ(CountMimeParts(file), 1);
        ListingContext ctx;
        ASSERT_TRUE(ListArchive(ctx, file, kArchiveDetect));
        auto block = ctx.TakeListingBlock();
        ASSERT_EQ(block->size(), 1u);
        EXPECT_EQ((*block)[0].name, c.part);
        // The size is counted after line ends are converted. In the CR LF row the ten body bytes
        // in the file become eight, in the listing as well as in the extracted file.
        EXPECT_EQ((*block)[0].unpackedSize, c.body.size());
        // Three of the four cases yield message.txt, so the temporary folder is removed to start
        // each one without the file of the case before.
        fs::remove_all(dir / "tmp");
        ExtractDriver driver({kArchiveMime, file, &*block}, {}, dir / "tmp");
        ASSERT_TRUE(driver.ExtractArchiveEntry(0, kExtractToTempFolder)) << driver.LastError();
        EXPECT_EQ(ReadFile(driver.ExtractedEntryName()), c.body);
    }
}

}  // namespace
