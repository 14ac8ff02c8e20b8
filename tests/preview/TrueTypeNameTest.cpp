// Font names read from the file equal fontTools' first name-id-4 record: a Debian font, and fonts
// fontTools rewrites at test time with a Mac Roman name, a name beyond the Basic Multilingual
// Plane and a lone surrogate. Damaged files and FIFOs give no name, and never hang.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include "preview/TrueTypeName.h"
#include "tests/platform/PeFixtures.h"

using namespace orv::preview;

namespace {

const char kDejaVu[] = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";

std::vector<uint8_t> TtfBytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// fontTools' decoding of the first name-id-4 record, as UTF-8 (lone surrogates as U+FFFD).
std::string FontToolsName(const std::filesystem::path& font) {
    return orv::test::CaptureOut(
        {"/usr/bin/python3", "-c",
         "import sys\nfrom fontTools.ttLib import TTFont\n"
         "r = [n for n in TTFont(sys.argv[1])['name'].names if n.nameID == 4][0]\n"
         "s = r.toUnicode(errors='replace') if r.platformID == 1 else r.string.decode('utf-16-be', 'replace')\n"
         "sys.stdout.buffer.write(s.encode('utf-8', 'replace'))",
         font.string()});
}

// A copy of DejaVu Sans whose name table holds only the given record (platform, name as Python
// bytes literal).
std::filesystem::path Rewritten(const orv::test::ScratchDir& dir, const char* file, int platform, const char* encoding,
                                const char* bytesLiteral) {
    const std::filesystem::path out = dir / file;
    orv::test::RunOk(
        {"/usr/bin/python3", "-c",
         std::string("import sys\nfrom fontTools.ttLib import TTFont\nfrom fontTools.ttLib.tables._n_a_m_e "
                     "import NameRecord\nf = TTFont(sys.argv[1])\nr = NameRecord()\n") +
             "r.nameID, r.platformID, r.platEncID, r.langID = 4, " + std::to_string(platform) + ", " + encoding +
             ", 0\nr.string = " + bytesLiteral + "\nf['name'].names = [r]\nf.save(sys.argv[2])",
         kDejaVu, out.string()});
    return out;
}

TEST(TrueTypeName, NamesEqualFontTools) {
    if (!std::filesystem::exists(kDejaVu) || !orv::test::HaveTool("/usr/bin/ttx"))
        ORV_SKIP_MISSING() << "fonts-dejavu, fonttools";
    orv::test::ScratchDir dir;
    struct Row {
        const char* name;
        std::filesystem::path font;
        const char* expected;
    } rows[] = {
        {"Debian's DejaVu Sans", kDejaVu, "DejaVu Sans"},
        {"Mac Roman", Rewritten(dir, "mac.ttf", 1, "0", "b'Caf\\x8e \\xa5'"), "Caf\xc3\xa9 \xe2\x80\xa2"},
        {"UTF-16 with a pair", Rewritten(dir, "cjk.ttf", 3, "1", "'\\u6f22\\u5b57 \\U0001F600'.encode('utf-16-be')"),
         "\xe6\xbc\xa2\xe5\xad\x97 \xf0\x9f\x98\x80"},
        {"lone surrogate", Rewritten(dir, "lone.ttf", 3, "1", "b'\\x00A\\xd8\\x00\\x00B'"),
         "A\xef\xbf\xbd"
         "B"},
    };
    for (const Row& r : rows) {
        std::optional<std::string> name = ReadTrueTypeFontName(r.font);
        ASSERT_TRUE(name) << r.name;
        EXPECT_EQ(*name, r.expected) << r.name;
        EXPECT_EQ(*name, FontToolsName(r.font)) << r.name;
    }
}

TEST(TrueTypeName, DamagedFontsAndFifosGiveNoName) {
    if (!std::filesystem::exists(kDejaVu)) ORV_SKIP_MISSING() << "fonts-dejavu";
    const std::string font = orv::test::ReadFile(kDejaVu);
    auto be16 = [](std::string s, size_t at, uint16_t v) {
        s[at] = char(v >> 8);
        s[at + 1] = char(v);
        return s;
    };
    // Where the name table's record sits in the table directory.
    size_t nameRecord = 0;
    for (size_t at = 12; at + 16 <= font.size(); at += 16)
        if (font.compare(at, 4, "name") == 0) {
            nameRecord = at;
            break;
        }
    ASSERT_NE(nameRecord, 0u);
    std::string pastEnd = font;
    pastEnd.replace(nameRecord + 8, 4, "\x7f\xff\xff\x00", 4);
    struct Row {
        const char* name;
        std::string bytes;
    } rows[] = {
        {"empty", ""},
        {"directory cut", font.substr(0, 40)},
        {"name table past the end", pastEnd},
        {"60 tables, none named name", be16(std::string(12 + 60 * 16, 'x'), 4, 60)},
    };
    for (const Row& r : rows) EXPECT_FALSE(ReadTrueTypeFontNameBytes(TtfBytes(r.bytes))) << r.name;

    orv::test::ScratchDir dir;
    ASSERT_EQ(mkfifo((dir / "pipe.ttf").c_str(), 0600), 0);
    EXPECT_FALSE(ReadTrueTypeFontName(dir / "pipe.ttf"));
}

}  // namespace
