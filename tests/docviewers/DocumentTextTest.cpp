// Classification, header rules, decoding and Word piece tables, on crafted bytes and on the
// generator's documents.
#include "docviewers/textsearch/DocumentText.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "common/ByteReader.h"
#include "common/Process.h"
#include "tests/docviewers/DocTextFixtures.h"
#include "tests/support/TestSupport.h"

namespace fs = std::filesystem;
using namespace orv::doc;

namespace {

// Pads with zeros up to size and never shortens: a size below the length of head, such as the
// default 0, leaves head as it is.
std::vector<uint8_t> Bytes(std::initializer_list<uint8_t> head, size_t size = 0) {
    std::vector<uint8_t> b(head);
    if (b.size() < size) b.resize(size);
    return b;
}

// Grows the buffer with zeros when the value does not fit, so writing at b.size() appends. The
// piece table builder below relies on that.
void Put16(std::vector<uint8_t>& b, size_t at, uint16_t v) {
    if (b.size() < at + 2) b.resize(at + 2);
    orv::StoreU16LE(b.data() + at, v);
}
void Put32(std::vector<uint8_t>& b, size_t at, uint32_t v) {
    if (b.size() < at + 4) b.resize(at + 4);
    orv::StoreU32LE(b.data() + at, v);
}

}  // namespace

TEST(DocumentClassification, SignaturesInOrder) {
    // Both formats start with 31 BE, and only the 16-bit value at offset 96 tells them apart: 1
    // gives Write and 0 gives Word. The buffer of 110 bytes is long enough to hold that field.
    auto with96 = [](uint16_t v) {
        auto b = Bytes({0x31, 0xBE}, 110);
        Put16(b, 96, v);
        return b;
    };
    // Byte 10 is the major version, the one byte that differs between the accepted rows 0 and 2
    // and the refused row 3.
    auto wpc = [](uint8_t major) {
        auto b = Bytes({0xFF, 'W', 'P', 'C'}, 16);
        b[10] = major;
        return b;
    };
    // This signature names only the container, so the extension has to decide. Its case and its
    // leading dot do not matter (".WPS", "wpd"), and an extension without a rule of its own, such
    // as ".xls", falls back to Word.
    const std::vector<uint8_t> compound = {0xD0, 0xCF, 0x11, 0xE0, 0xA1, 0xB1, 0x1A, 0xE1};
    // Short inputs have rules too. Ten bytes starting with 31 BE cannot hold the value at 96 and
    // count as Word even when named .wri, while a WordPerfect prefix that ends before its version
    // byte gets no code. The last row shows that an extension without bytes decides nothing.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        const char* ext;
        uint16_t code;
    } cases[] = {
        {"Write: u16 at 96 set", with96(1), ".wri", kCodeWrite},
        {"Word for DOS: u16 at 96 zero", with96(0), ".doc", kCodeWord},
        {"10 bytes starting 31 BE", Bytes({0x31, 0xBE}, 10), ".wri", kCodeWord},
        {"9B A5", Bytes({0x9B, 0xA5}, 20), "", kCodeWord},
        {"97 A6", Bytes({0x97, 0xA6}), "", kCodeWord},
        {"DB A5", Bytes({0xDB, 0xA5}), "", kCodeWord},
        {"DC A5", Bytes({0xDC, 0xA5}), "", kCodeWord},
        {"EC A5", Bytes({0xEC, 0xA5}), "", kCodeWord},
        {"compound .doc", compound, ".doc", kCodeWord},
        {"compound .WPS", compound, ".WPS", kCodeWorks},
        {"compound wpd", compound, "wpd", kCodeWordPerfect},
        {"compound other extension", compound, ".xls", kCodeWord},
        {"WordPerfect 6", wpc(2), "", kCodeWordPerfect},
        {"WordPerfect 5", wpc(0), "", kCodeWordPerfect},
        {"WordPerfect major 3", wpc(3), "", 0},
        {"WordPerfect prefix cut short", Bytes({0xFF, 'W', 'P', 'C'}), "", 0},
        {"Ami Pro", Bytes({'[', 'v', 'e', 'r', ']'}), "", kCodeAmiPro},
        {"Works", Bytes({0x01, 0xFE, 0x0D, 0x4C}), "", kCodeWorks},
        {"PostScript is no document code", Bytes({'%', '!', 'P', 'S'}), "", 0},
        {"one byte", Bytes({0x31}), "", 0},
        {"empty", {}, ".doc", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(ClassifyDocumentBytes(c.bytes, c.ext), c.code) << c.name;
    EXPECT_TRUE(IsWriteOrWordSignature(Bytes({0x97, 0xA6})));
    // Compound files can be classified as Word, but their first bytes are not one of the
    // signatures this function accepts.
    EXPECT_FALSE(IsWriteOrWordSignature(Bytes({0xD0, 0xCF})));
}

TEST(DocumentClassification, FilesThatAreNoDocuments) {
    orv::test::ScratchDir dir;
    orv::test::WriteFile(dir / "empty.doc", "");
    // All four names end in .doc, so the 0 expected below cannot come from the extension.
    ASSERT_EQ(::mkfifo((dir / "fifo.doc").c_str(), 0600), 0);
    fs::create_directory(dir / "folder.doc");
    for (const char* name : {"empty.doc", "fifo.doc", "folder.doc", "missing.doc"})
        EXPECT_EQ(ClassifyDocumentFile(dir / name), 0) << name;
    // An empty file imports as an empty document; a FIFO or a folder cannot be read (and never blocks).
    std::string text = "old";
    // text holds "old" before the call, so the check after it shows that a successful import of
    // nothing still replaces the output.
    EXPECT_EQ(ImportDocumentText(dir / "empty.doc", text), TextResult::Ok);
    EXPECT_EQ(text, "");
    EXPECT_EQ(ImportDocumentText(dir / "fifo.doc", text), TextResult::Unreadable);
    EXPECT_EQ(ImportDocumentText(dir / "folder.doc", text), TextResult::Unreadable);
}

TEST(DocumentHeader, RowsAndTheirDamagedForms) {
    // Builds a header of exactly size bytes and stores each value at its offset. The stores do not
    // grow the buffer, so every offset plus its width must lie within size; the 10-byte row
    // therefore passes no values.
    auto make = [](std::initializer_list<uint8_t> sig, size_t size, std::vector<std::pair<size_t, uint32_t>> u32s,
                   std::vector<std::pair<size_t, uint16_t>> u16s = {}) {
        auto b = Bytes(sig, size);
        for (auto [at, v] : u32s) orv::StoreU32LE(b.data() + at, v);
        for (auto [at, v] : u16s) orv::StoreU16LE(b.data() + at, v);
        return b;
    };
    // The paragraph mark depends on whether a line feed occurs in the first 256 bytes: one at 200
    // gives mark 10, one at 300 comes too late and gives 13.
    auto ps = [](bool lf) {
        std::vector<uint8_t> b(400, 'x');
        std::memcpy(b.data(), "%!PS", 4);
        if (lf)
            b[200] = 10;
        else
            b[300] = 10;  // beyond the first 256 bytes
        return b;
    };
    // The text begins right after the six bytes of "[edoc]", and the buffer ends 20 bytes after
    // the tag starts, so the length is 14. With at = 4093 the tag covers 4093 to 4098, across
    // offset 4096, and the text starts at 4099.
    auto ami = [](size_t at) {
        std::vector<uint8_t> b(at + 20, ' ');
        std::memcpy(b.data(), "[ver]", 5);
        std::memcpy(b.data() + at, "[edoc]", 6);
        return b;
    };
    // The lengths follow different rules. Write counts from 128: an end of 200 gives 72, and an
    // end past a 300-byte file is clamped to 300 and gives 172. 9B A5 counts from 384 although its
    // start is 400, so an end of 500 gives 116. 97 A6 counts from its start, 450 - 400 = 50.
    // WordPerfect stores no end and runs to the end of the file, 100 - 16 = 84; its code set is 1
    // for major version 0 and 0 for version 2.
    struct Case {
        const char* name;
        std::vector<uint8_t> bytes;
        SourceType type;
        std::optional<DocumentHeader> want;  // kind, start, length, mark, code set
    } cases[] = {
        {"Write", make({0x31, 0xBE}, 300, {{14, 200}}), SourceType::File, DocumentHeader{5, 128, 72, 10, 0}},
        {"Write end below 128", make({0x31, 0xBE}, 300, {{14, 100}}), SourceType::File, std::nullopt},
        {"Write end past the file: clamped", make({0x31, 0xBE}, 300, {{14, 100000}}), SourceType::File,
         DocumentHeader{5, 128, 172, 10, 0}},
        {"Write of 10 bytes", make({0x31, 0xBE}, 10, {}), SourceType::File, std::nullopt},
        {"PostScript, LF early", ps(true), SourceType::File, DocumentHeader{10, 0, 400, 10, 0}},
        {"PostScript, LF late", ps(false), SourceType::File, DocumentHeader{10, 0, 400, 13, 0}},
        {"9B A5", make({0x9B, 0xA5}, 1000, {{28, 500}}, {{24, 400}}), SourceType::File,
         DocumentHeader{2, 400, 116, 10, 0}},
        {"9B A5 end below 384", make({0x9B, 0xA5}, 1000, {{28, 300}}, {{24, 400}}), SourceType::File, std::nullopt},
        {"97 A6", make({0x97, 0xA6}, 1000, {{28, 450}}, {{24, 400}}), SourceType::File,
         DocumentHeader{3, 400, 50, 10, 0}},
        {"DB A5 end before start", make({0xDB, 0xA5}, 1000, {{28, 350}}, {{24, 400}}), SourceType::File, std::nullopt},
        {"DC A5", make({0xDC, 0xA5}, 1000, {{24, 400}, {28, 420}}), SourceType::File,
         DocumentHeader{4, 400, 20, 13, 0}},
        {"DC A5 start past the file", make({0xDC, 0xA5}, 300, {{24, 400}, {28, 420}}), SourceType::File, std::nullopt},
        {"EC A5", make({0xEC, 0xA5}, 1000, {{24, 512}, {28, 600}}), SourceType::File,
         DocumentHeader{11, 512, 88, 13, 0}},
        {"Works", make({0x01, 0xFE, 0x0D, 0x4C}, 200, {{34, 100}, {38, 150}}), SourceType::File,
         DocumentHeader{9, 100, 50, 10, 0}},
        {"06 FE", make({0x06, 0xFE}, 200, {{34, 100}, {38, 150}}), SourceType::File, DocumentHeader{9, 100, 50, 10, 0}},
        {"Works stream", make({0x00}, 200, {{34, 60}, {38, 70}}), SourceType::WorksStream,
         DocumentHeader{9, 60, 10, 10, 0}},
        {"WordPerfect 6", make({0xFF, 'W', 'P', 'C'}, 100, {{4, 16}}, {{10, 2}}), SourceType::File,
         DocumentHeader{6, 16, 84, 10, 0}},
        {"WordPerfect 5", make({0xFF, 'W', 'P', 'C'}, 100, {{4, 16}}), SourceType::File,
         DocumentHeader{6, 16, 84, 10, 1}},
        {"WordPerfect start at the end", make({0xFF, 'W', 'P', 'C'}, 100, {{4, 100}}), SourceType::File, std::nullopt},
        {"WordPerfect cut before the version", make({0xFF, 'W', 'P', 'C'}, 8, {{4, 6}}), SourceType::File,
         std::nullopt},
        {"Ami Pro", ami(100), SourceType::File, DocumentHeader{7, 106, 14, 10, 0}},
        {"Ami Pro, [edoc] across 4096", ami(4093), SourceType::File, DocumentHeader{7, 4099, 14, 10, 0}},
        {"Ami Pro without [edoc]", make({'[', 'v', 'e', 'r', ']'}, 5000, {}), SourceType::File, std::nullopt},
        {"unknown", make({'M', 'Z'}, 300, {}), SourceType::File, std::nullopt},
        {"empty", {}, SourceType::File, std::nullopt},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The source type matters as well as the bytes: the Works stream row starts with a zero
        // byte and has no signature, yet is read by the Works offsets 34 and 38.
        const auto h = AnalyseDocumentHeader(c.bytes, c.type);
        ASSERT_EQ(h.has_value(), c.want.has_value());
        // The assertion above has made sure that a missing header was expected, so there is
        // nothing left to compare.
        if (!h) continue;
        EXPECT_EQ(h->kind, c.want->kind);
        EXPECT_EQ(h->start, c.want->start);
        EXPECT_EQ(h->length, c.want->length);
        EXPECT_EQ(h->paragraphMark, c.want->paragraphMark);
        EXPECT_EQ(h->codeSet, c.want->codeSet);
    }
}

// The decoding rules on the generator's documents, one kind or edge case a row.
TEST(DocumentDecoding, GeneratedDocuments) {
    const fs::path dir = test::GeneratedFixtures();
    // A machine without python3 skips the test instead of failing it.
    if (dir.empty()) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    // Every row that is not Ok expects an empty text. A function cut off by the end of the file is
    // not damage: the text before it is kept. "text.ps" is Unknown although the header rules above
    // have a row for PostScript, because classification gives it no document code.
    struct Case {
        const char* file;
        TextResult result;
        const char* text;
    } cases[] = {
        {"wp5-basic.wpd", TextResult::Ok, "Hello world\r\nsecond line-x tail end \r\n"},
        {"wp6-basic.wpd", TextResult::Ok, "Six text more-dash\r\nnext  end\r\n"},
        {"wp-start-past-end.wpd", TextResult::Damaged, ""},
        {"wp-cut-function.wpd", TextResult::Ok, "kept"},
        {"wp-empty-text.wpd", TextResult::Ok, ""},
        {"wp-compound.wpd", TextResult::Ok, "Inside compound\r\n"},
        {"works-basic.wps", TextResult::Ok, "Works text\r\nsecond-line end\r\npage\r\n"},
        {"works-end-before-start.wps", TextResult::Damaged, ""},
        {"works-compound.wps", TextResult::Ok, "Works stream text\r\nmore\r\n"},
        {"write-basic.wri", TextResult::Ok, "Write text\r\nnext--part-xy z\r\n"},
        {"write-end-below-128.wri", TextResult::Damaged, ""},
        {"write-end-past-file.wri", TextResult::Ok, "short text"},
        {"write-short.wri", TextResult::Damaged, ""},
        {"word1-9ba5.doc", TextResult::Ok, "Old--text\r\n"},
        {"word2-dba5.doc", TextResult::Ok, "Field gone\r\n"},
        {"word6-dca5.doc", TextResult::Ok, "Six\r\nline\r\nzero"},
        {"word-start-past-end.doc", TextResult::Damaged, ""},
        {"ami-basic.sam", TextResult::Ok, "\r\nPlain line\r\nStyled line\r\n<two\r\nxy\r\n"},
        {"ami-edoc-straddle.sam", TextResult::Ok, "\r\nPlain line\r\nStyled line\r\n<two\r\nxy\r\n"},
        {"ami-no-edoc.sam", TextResult::Damaged, ""},
        {"text.ps", TextResult::Unknown, ""},
        {"compound-other.xls", TextResult::Damaged, ""},
        {"cfb-512.bin", TextResult::Damaged, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        std::string text;
        EXPECT_EQ(ImportDocumentText(dir / c.file, text), c.result);
        EXPECT_EQ(text, c.text);
    }
}

// WordPerfect 5 text read by an independent reader gives the same words.
TEST(DocumentDecoding, WordPerfectMatchesWpd2text) {
    const fs::path dir = test::GeneratedFixtures();
    if (dir.empty()) ORV_SKIP_MISSING() << "the fixture generator did not run (python3)";
    if (!orv::test::HaveTool("/usr/bin/wpd2text")) ORV_SKIP_MISSING() << "wpd2text missing (libwpd-tools)";
    // Starts as a failure value, so the check below passes only if the run really reported exit
    // code 0.
    int rc = -1;
    auto ref = orv::RunProcessCapture({"/usr/bin/wpd2text", (dir / "wp5-basic.wpd").string()}, &rc);
    ASSERT_TRUE(ref && rc == 0);
    std::string text;
    ASSERT_EQ(ImportDocumentText(dir / "wp5-basic.wpd", text), TextResult::Ok);
    // Comparing words leaves out line breaks and the number of blanks, which two readers may well
    // write differently.
    EXPECT_EQ(test::Words(text), test::Words(*ref));
}

TEST(DocumentDecoding, CharactersBeforeEncoding) {
    // Extracted Word text: U+00A0 and cell marks become blanks, fields vanish, 16-bit text stays.
    std::string out;
    // Everything from 0x13 to 0x15 disappears, the field's code " PAGE " and its result "1" alike,
    // so 'c' and 'd' meet. Both 0x0B and the carriage return become CR LF, and the closing 0x01
    // leaves nothing.
    const std::u32string words = U"a\u00A0b\u0007c\u0013 PAGE \u00141\u0015d\u000Be\rΩ𝄞\u0001";
    DecodeDocumentText(words, WordTextHeader(words.size()), out);
    EXPECT_EQ(out, "a b cd\r\ne\r\nΩ𝄞");
    // 8-bit text is code page 1252: 0x93/0x94 are curly quotes, 0xA0 a blank, 0xE9 é.
    const std::vector<uint8_t> bytes = {0x93, 'q', 0x94, 0xA0, 0xE9, 0x0D, 0x08};
    // Cleared by hand, so the next check does not depend on whether the decoder appends or
    // replaces.
    out.clear();
    // The paragraph mark is 13 here, so the single 0x0D byte comes out as CR LF; the 0x08 after it
    // adds nothing.
    DecodeDocumentText(bytes, DocumentHeader{11, 0, bytes.size(), 13, 0}, out);
    EXPECT_EQ(out, "\u201Cq\u201D \u00E9\r\n");
    // A backspace first is dropped; the decoder never looks before the text start.
    const std::vector<uint8_t> ami = {'\r', '\n', '@', 'x'};
    out.clear();
    // Start 2 and length 2 select just "@x". The '@' comes out as an ordinary character although a
    // line break stands right before it in the buffer.
    DecodeDocumentText(ami, DocumentHeader{7, 2, 2, 10, 0}, out);
    EXPECT_EQ(out, "@x");
}

// ---- Word piece tables ----

namespace {

enum class Fmt { Word2, Word6, Word97 };

// chars is the length in characters, not bytes. fc is the stored position: in Word 97, bit 30
// marks 8-bit text whose offset is stored doubled, and without the bit it is the byte offset of
// UTF-16 text. The older formats store the plain offset of 8-bit text.
struct Piece {
    uint32_t chars;
    uint32_t fc;
};

// A piece-table area: a property list, then the piece table.
std::vector<uint8_t> Area(const std::vector<Piece>& pieces, Fmt fmt, const std::vector<uint32_t>& cps = {}) {
    // A property list entry: type 1, the 16-bit length 3, then three bytes of content. A reader
    // has to step over it by its length to reach the piece table.
    std::vector<uint8_t> a = {1, 3, 0, 'p', 'r', 'l'};
    std::vector<uint8_t> pt;
    uint32_t cp = 0;
    // n pieces need n + 1 positions, since each piece runs from its own position to the next one.
    // Pieces of 3 and 2 characters give 0, 3, 5.
    for (size_t i = 0; i <= pieces.size(); ++i) {
        // cps replaces the computed positions to build damaged tables. When given, it must hold
        // one entry more than there are pieces.
        const uint32_t v = cps.empty() ? cp : cps[i];
        Put32(pt, pt.size(), v);
        if (i < pieces.size()) cp += pieces[i].chars;
    }
    // Each descriptor is 8 bytes with fc in the middle, after a 16-bit field left at zero. A table
    // of n pieces is therefore 4(n + 1) + 8n bytes: 16 for one piece, 28 for two.
    for (const Piece& p : pieces) {
        Put16(pt, pt.size(), 0);
        Put32(pt, pt.size(), p.fc);
        Put16(pt, pt.size(), 0);
    }
    // Type 2 opens the piece table. Its length field is 16 bits wide in Word 2 and 32 bits in the
    // later formats, so a wrong width would shift every position after it.
    a.push_back(2);
    if (fmt == Fmt::Word2)
        Put16(a, a.size(), uint16_t(pt.size()));
    else
        Put32(a, a.size(), uint32_t(pt.size()));
    a.insert(a.end(), pt.begin(), pt.end());
    return a;
}

struct WordDoc {
    std::vector<uint8_t> main, table0, table1;
};

// A main stream of 4096 bytes with `text` at `at`; the area goes into the table stream (Word 97)
// or the main stream at 3000 (older formats).
WordDoc MakeWord(Fmt fmt, uint16_t flags, const std::vector<uint8_t>& area, size_t areaSize = SIZE_MAX) {
    WordDoc d;
    d.main.assign(4096, 0);
    // Only the low byte of the signature differs between the formats; the byte after it is A5 for
    // all three.
    d.main[0] = fmt == Fmt::Word2 ? 0xDB : fmt == Fmt::Word6 ? 0xDC : 0xEC;
    d.main[1] = 0xA5;
    Put16(d.main, 10, flags);
    // The header can be made to state a size other than the real one. SIZE_MAX means "use the real
    // size", since 0 is itself a size under test.
    const uint32_t size = areaSize == SIZE_MAX ? uint32_t(area.size()) : uint32_t(areaSize);
    if (fmt == Fmt::Word97) {
        // Only the stream named by the flag is filled and the other stays empty, so a reader that
        // picks the wrong one finds no table.
        std::vector<uint8_t>& table = (flags & 0x0200) ? d.table1 : d.table0;
        // Sixteen bytes in front of the area give it an offset other than zero, so a reader that
        // ignores the offset stored at 418 fails.
        table.assign(16, 0);
        table.insert(table.end(), area.begin(), area.end());
        Put32(d.main, 418, 16);
        Put32(d.main, 422, size);
    } else {
        // The copy does not grow the stream, so in the older formats an area may take at most 4096
        // - 3000 = 1096 bytes.
        std::copy(area.begin(), area.end(), d.main.begin() + 3000);
        // The offset field is at 286 in Word 2 and at 352 in Word 6, and the size follows
        // directly, 16 bits at 290 or 32 bits at 356.
        Put32(d.main, fmt == Fmt::Word2 ? 286 : 352, 3000);
        if (fmt == Fmt::Word2)
            Put16(d.main, 290, uint16_t(size));
        else
            Put32(d.main, 356, size);
    }
    return d;
}

// Writes into the fixed 4096 bytes without a check, so the text has to end before them and should
// stay clear of the header fields and the area.
void PutText(WordDoc& d, size_t at, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), d.main.begin() + at);
}
void PutUtf16(WordDoc& d, size_t at, std::u16string_view text) {
    // Stores code units one by one without joining surrogates, so a test can place the two halves
    // of a character in different pieces.
    for (size_t i = 0; i < text.size(); ++i) orv::StoreU16LE(d.main.data() + at + 2 * i, text[i]);
}

}  // namespace

TEST(WordPieceTable, PiecesOfEveryFormat) {
    // A stored value of 2048 with this bit set means byte 1024: the bit is removed and the rest is
    // halved.
    const uint32_t bit30 = 0x40000000;
    struct Case {
        const char* name;
        // A function instead of a finished document, so each row builds its streams in the loop
        // below, under its own trace.
        std::function<WordDoc()> make;
        TextResult result;
        std::u32string text;
    };
    const Case cases[] = {
        {"8-bit piece stored at 2048 with bit 30 reads from 1024",
         [&] {
             auto d = MakeWord(Fmt::Word97, 0, Area({{5, 2048 | bit30}}, Fmt::Word97));
             PutText(d, 1024, "Hello");
             return d;
         },
         TextResult::Ok, U"Hello"},
        {"16-bit pieces are UTF-16, surrogates joined across pieces",
         [&] {
             // Three units from 1200 end at 1206, where the second piece starts. Its first unit
             // DD1E completes the D834 at the end of the first piece, and together they are the
             // single character U+1D11E.
             auto d = MakeWord(Fmt::Word97, 0x0004, Area({{3, 1200}, {2, 1206}}, Fmt::Word97));
             PutUtf16(d, 1200, u"Ωμ\xD834");
             PutUtf16(d, 1206, u"\xDD1Ex");
             return d;
         },
         TextResult::Ok, U"Ωμ𝄞x"},
        {"half a surrogate at a piece end",
         [&] {
             // The next piece is 8-bit and cannot complete the pair, so the lone half becomes
             // U+FFFD and 'b' is still read.
             auto d = MakeWord(Fmt::Word97, 0, Area({{2, 1200}, {1, 2048 | bit30}}, Fmt::Word97));
             PutUtf16(d, 1200, u"a\xD834");
             PutText(d, 1024, "b");
             return d;
         },
         TextResult::Ok, U"a\uFFFDb"},
        {"table stream 1 chosen by flag 0x0200",
         [&] {
             auto d = MakeWord(Fmt::Word97, 0x0200, Area({{2, 2048 | bit30}}, Fmt::Word97));
             PutText(d, 1024, "t1");
             return d;
         },
         TextResult::Ok, U"t1"},
        {"complex flag clear: Word 97 is walked all the same",
         [&] {
             // Six letters are stored but the piece covers four, so the text ends after "Прив":
             // the positions decide the length, not the content.
             auto d = MakeWord(Fmt::Word97, 0, Area({{4, 1200}}, Fmt::Word97));
             PutUtf16(d, 1200, u"Привет");
             return d;
         },
         TextResult::Ok, U"Прив"},
        {"Word 6 fast-saved: 8-bit pieces at their offset",
         [&] {
             // Here fc is used as it stands, neither doubled nor halved, and byte E9 is read as é.
             auto d = MakeWord(Fmt::Word6, 0x0004, Area({{3, 1500}, {2, 1600}}, Fmt::Word6));
             PutText(d, 1500, "abc"), PutText(d, 1600, "\xE9!");
             return d;
         },
         TextResult::Ok, U"abcé!"},
        {"Word 6 not fast-saved",
         [&] {
             // The same clear flag that Word 97 ignores makes Word 6 answer NotComplex, before any
             // text is taken from its pieces.
             return MakeWord(Fmt::Word6, 0, Area({{3, 1500}}, Fmt::Word6));
         },
         TextResult::NotComplex, U""},
        {"Word 2 fast-saved (16-bit sizes)",
         [&] {
             auto d = MakeWord(Fmt::Word2, 0x0004, Area({{2, 1500}}, Fmt::Word2));
             PutText(d, 1500, "w2");
             return d;
         },
         TextResult::Ok, U"w2"},
        {"positions decrease",
         [&] {
             // The second piece would run from 5 back to 3, a negative length that would turn huge
             // in unsigned arithmetic.
             return MakeWord(Fmt::Word97, 0, Area({{0, 1200}, {0, 1200}}, Fmt::Word97, {0, 5, 3}));
         },
         TextResult::Damaged, U""},
        {"piece past the main stream",
         [&] {
             // 100 characters of UTF-16 need 200 bytes, and 4000 + 200 is beyond the 4096 bytes of
             // the stream.
             return MakeWord(Fmt::Word97, 0, Area({{100, 4000}}, Fmt::Word97));
         },
         TextResult::Damaged, U""},
        {"8-bit piece past the main stream",
         [&] {
             // The 8-bit form has to be checked after halving: 4090 + 10 = 4100, four bytes too
             // many.
             return MakeWord(Fmt::Word97, 0, Area({{10, (4090 * 2) | bit30}}, Fmt::Word97));
         },
         TextResult::Damaged, U""},
        {"area of size 0",
         [&] {
             return MakeWord(Fmt::Word97, 0, Area({{1, 1200}}, Fmt::Word97), 0);
         },
         TextResult::Damaged, U""},
        {"area of size 3",
         [&] {
             // Three bytes hold just the type and the length of the property list, and none of the
             // content that length promises.
             return MakeWord(Fmt::Word97, 0, Area({{1, 1200}}, Fmt::Word97), 3);
         },
         TextResult::Damaged, U""},
        {"area beyond the table",
         [&] {
             // The table stream is only 16 + 27 = 43 bytes long, far less than the stated 5000.
             return MakeWord(Fmt::Word97, 0, Area({{1, 1200}}, Fmt::Word97), 5000);
         },
         TextResult::Damaged, U""},
        {"piece table cut by the area's end",
         [&] {
             auto a = Area({{1, 1200}}, Fmt::Word97);
             // The piece table still states its full 16 bytes, but the area now ends four bytes
             // before them.
             return MakeWord(Fmt::Word97, 0, a, a.size() - 4);
         },
         TextResult::Damaged, U""},
        {"unknown entry type",
         [&] {
             auto a = Area({{1, 1200}}, Fmt::Word97);
             // The first entry is now neither a property list (1) nor a piece table (2), so its
             // length cannot be trusted to step over it.
             a[0] = 7;
             return MakeWord(Fmt::Word97, 0, a);
         },
         TextResult::Damaged, U""},
        {"no Word signature",
         [&] {
             auto d = MakeWord(Fmt::Word97, 0, Area({{1, 1200}}, Fmt::Word97));
             // The second byte is still A5, so this shows that the first byte is checked as well.
             d.main[0] = 0x31;
             return d;
         },
         TextResult::Unknown, U""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const WordDoc d = c.make();
        std::u32string out;
        std::string reason;
        // The reason is printed only when the result differs, to show which check refused the
        // document.
        EXPECT_EQ(ExtractWordText(d.main, d.table0, d.table1, out, {}, &reason), c.result) << reason;
        if (c.result == TextResult::Ok) EXPECT_TRUE(out == c.text);
    }
}

TEST(WordPieceTable, RepeatedPiecesAreBoundedByTheLimit) {
    // 2000 pieces of 1000 characters, all over the same text: more than the main stream holds,
    // and still the whole text within the limit; refused beyond it.
    std::vector<Piece> pieces(2000, Piece{1000, 2048 | 0x40000000});
    // The area is 6 + 5 + 4 * 2001 + 8 * 2000 = 24015 bytes. It fits because in Word 97 it goes
    // into the table stream, which grows, and not into the fixed main stream.
    WordDoc d = MakeWord(Fmt::Word97, 0, Area(pieces, Fmt::Word97));
    std::u32string out;
    ASSERT_EQ(ExtractWordText(d.main, d.table0, d.table1, out), TextResult::Ok);
    // 2000 pieces of 1000 characters, each read from the same bytes 1024 to 2023.
    EXPECT_EQ(out.size(), 2000000u);
    DocumentTextLimits small;
    // Half of what the pieces add up to, so the limit is reached partway through the table.
    small.maxTextChars = 1000000;
    EXPECT_EQ(ExtractWordText(d.main, d.table0, d.table1, out, small), TextResult::TooLarge);
    // out still held the two million characters of the first call, so this shows that a refusal
    // empties it and leaves no partial text.
    EXPECT_TRUE(out.empty());
}
