// DCX files: multi-page files written by ImageMagick read as ImageMagick reads each page, and
// byte-built files (pages from our PCX writer) show the page table, palette and header rules.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/DcxFile.h"
#include "imaging/formats/PcxFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

void PutU32(std::string& s, uint32_t v) {
    for (int i = 0; i < 4; ++i) s += char((v >> (8 * i)) & 0xFF);
}

// A DCX of the pages, with the page table listing `table` (indexes into pages; empty: each once).
std::string Dcx(const std::vector<std::string>& pages, std::vector<size_t> table = {}) {
    if (table.empty())
        for (size_t i = 0; i < pages.size(); ++i) table.push_back(i);
    std::string s;
    PutU32(s, img::kDcxMagic);
    const size_t start = 4 + 4 * (table.size() + 1);
    std::vector<uint32_t> at;
    size_t pos = start;
    for (const auto& p : pages) {
        at.push_back(uint32_t(pos));
        pos += p.size();
    }
    for (size_t i : table) PutU32(s, at[i]);
    PutU32(s, 0);
    for (const auto& p : pages) s += p;
    return s;
}

std::unique_ptr<img::CDibImage> Read(const std::string& bytes, img::DecodeResult* result = nullptr,
                                     img::ImageDocValues* doc = nullptr, bool firstPageOnly = false) {
    img::DcxReadOptions options;
    options.firstPageOnly = firstPageOnly;
    return img::ReadDcxMemory(Span(bytes), doc, options, result);
}

int Pages(const img::CDibImage* first) {
    int n = 0;
    for (; first; first = first->NextPage()) ++n;
    return n;
}

TEST(DcxFiles, ImageMagickPagesReadAsImageMagickReadsThem) {
    if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/pbmmake")) ORV_SKIP_MISSING() << "ImageMagick or netpbm";
    ScratchDir dir;
    auto make = [&](const std::string& name, const std::vector<std::string>& argv) {
        auto out = orv::test::Run(argv);
        ASSERT_TRUE(out) << name;
        WriteFile(dir / name, *out);
    };
    make("fax.pbm", {"/usr/bin/pbmmake", "-gray", "17", "9"});
    make("photo.ppm", {"/usr/bin/ppmpat", "-madras", "--randomseed=2", "21", "11"});
    make("ramp.pgm", {"/usr/bin/pgmramp", "-diagonal", "13", "7"});
    // A GIF of the bilevel page makes ImageMagick write it at 1 bit; the ramp is written at 8 bits.
    ASSERT_TRUE(Magick({(dir / "fax.pbm").string(), (dir / "fax.gif").string()}));
    ASSERT_TRUE(Magick({(dir / "fax.gif").string(), (dir / "photo.ppm").string(), "(", (dir / "ramp.pgm").string(),
                        "-colors", "200", "-type", "palette", ")", (dir / "all.dcx").string()}));
    const std::string bytes = ReadFile(dir / "all.dcx");
    const int expectedBits[] = {8, 24, 8};
    ASSERT_EQ(bytes[orv::LoadU32LE(reinterpret_cast<const uint8_t*>(bytes.data()) + 4) + 3], 1);  // 1-bit page

    FakeImageDocument doc;
    img::CDibImage image;
    image.owner = &doc;
    ASSERT_TRUE(image.LoadFile(dir / "all.dcx", img::kTypeDcx, false));
    // Each page cut out as a PCX file is read as pcxtoppm reads it; the 8- and 24-bit pages also
    // as ImageMagick reads them. (ImageMagick reads its own 1-bit pages inverted against their
    // header palette, where netpbm and this reader agree.)
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    int i = 0;
    for (img::CDibImage* page = &image; page; page = page->NextPage(), ++i) {
        SCOPED_TRACE(i);
        ASSERT_LT(i, 3);
        EXPECT_EQ(page->GetBitsPerPixel(), expectedBits[i]);
        const uint32_t from = orv::LoadU32LE(data + 4 + 4 * i), to = orv::LoadU32LE(data + 8 + 4 * i);
        WriteFile(dir / "page.pcx", bytes.substr(from, to ? to - from : std::string::npos));
        EXPECT_TRUE(SameRgb(ImageRgb(*page), NetpbmRgb("/usr/bin/pcxtoppm", dir / "page.pcx")));
        if (i == 0) continue;
        const auto reference = dir / "page.ppm";
        ASSERT_TRUE(Magick({(dir / "all.dcx").string() + "[" + std::to_string(i) + "]", "ppm:" + reference.string()}));
        EXPECT_TRUE(SameRgb(ImageRgb(*page), NetpbmRgb("/usr/bin/pamtopnm", reference)));
    }
    EXPECT_EQ(i, 3);
    EXPECT_EQ(doc.values.pageCount, 3);

    // Three fax pages; the first-page-only flag reads one.
    ASSERT_TRUE(Magick({(dir / "fax.gif").string(), (dir / "fax.gif").string(), (dir / "fax.gif").string(),
                        (dir / "fax.dcx").string()}));
    auto fax = Read(ReadFile(dir / "fax.dcx"));
    ASSERT_TRUE(fax);
    EXPECT_EQ(Pages(fax.get()), 3);
    const img::Palette* palette = fax->NextPage()->GetPalette();
    ASSERT_TRUE(palette);
    EXPECT_EQ((*palette)[0], (img::PaletteEntry{0, 0, 0, 0}));
    EXPECT_EQ((*palette)[1], (img::PaletteEntry{255, 255, 255, 0}));
    EXPECT_EQ(Pages(Read(ReadFile(dir / "fax.dcx"), nullptr, nullptr, true).get()), 1);
}

TEST(DcxBytes, PageTableAndPalettes) {
    const std::string colour = img::EncodePcx(MakeTestDib(24, 7, 5, 1));
    const std::string paletteA = img::EncodePcx(MakeTestDib(8, 6, 4, 2));
    const std::string paletteB = img::EncodePcx(MakeTestDib(8, 6, 4, 3));

    // Each 256-colour page takes the palette behind its own data.
    auto two = Read(Dcx({paletteA, paletteB}));
    ASSERT_TRUE(two && two->NextPage());
    EXPECT_EQ(ImageRgb(*two), DibRgb(MakeTestDib(8, 6, 4, 2)));
    EXPECT_EQ(ImageRgb(*two->NextPage()), DibRgb(MakeTestDib(8, 6, 4, 3)));

    // 1,024 offsets to one page: 1,023 pages.
    auto many = Read(Dcx({colour}, std::vector<size_t>(1024, 0)));
    ASSERT_TRUE(many);
    EXPECT_EQ(Pages(many.get()), 1023);

    // An odd-width true-colour page reads as its even-width twin cut by one column.
    img::PackedDib even = MakeTestDib(24, 8, 5, 4);
    std::string evenRgb = DibRgb(even), oddRgb;
    for (int y = 0; y < 5; ++y) oddRgb += evenRgb.substr(size_t(y) * 24, 21);
    std::string odd = img::EncodePcx(even);
    odd[8] = 6;  // xmax 6: seven columns, bytes per line still 8
    auto cut = Read(Dcx({odd}));
    ASSERT_TRUE(cut);
    EXPECT_EQ(ImageRgb(*cut), oddRgb);
}

// A page whose data (or palette) ends before the page does is shown as far as it goes, the
// rest of it empty, never filled from the page behind it; the pages around it read whole.
TEST(DcxBytes, PageCutShortEndsWhereTheNextPageBegins) {
    using img::DecodeResult;
    const img::PackedDib first = MakeTestDib(24, 9, 6, 1), colour = MakeTestDib(24, 11, 14, 2),
                         mapped = MakeTestDib(8, 11, 14, 3), last = MakeTestDib(24, 9, 6, 4);
    const std::string colourPage = img::EncodePcx(colour), mappedPage = img::EncodePcx(mapped);
    const size_t mappedData = mappedPage.size() - 769;  // behind it the marker and 256 colours
    struct Row {
        const char* name;
        std::string middle;
        const img::PackedDib* whole;
        bool someRowsLost;  // else every row's indexes were read and only colours are missing
    };
    const Row rows[] = {
        {"true colour, half its data", colourPage.substr(0, colourPage.size() / 2), &colour, true},
        {"256 colours, half its data", mappedPage.substr(0, mappedData / 2), &mapped, true},
        {"256 colours, half its palette", mappedPage.substr(0, mappedPage.size() - 384), &mapped, false},
        {"256 colours, no palette", mappedPage.substr(0, mappedData), &mapped, false},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DecodeResult result = DecodeResult::Ok;
        auto image = Read(Dcx({img::EncodePcx(first), row.middle, img::EncodePcx(last)}), &result);
        ASSERT_TRUE(image);
        EXPECT_EQ(result, DecodeResult::Truncated);
        ASSERT_EQ(Pages(image.get()), 3);
        EXPECT_EQ(ImageRgb(*image), DibRgb(first));
        EXPECT_EQ(ImageRgb(*image->NextPage()->NextPage()), DibRgb(last));
        img::CDibImage& cut = *image->NextPage();
        ASSERT_EQ(cut.GetWidth(), 11);
        ASSERT_EQ(cut.GetHeight(), 14);
        const int bits = row.whole->Data()[14];
        ASSERT_EQ(cut.GetBitsPerPixel(), bits);
        // The stored rows (bottom up) against the whole page's: the top rows alike, and the
        // rows past the cut all zero where rows were lost.
        const size_t rowBytes = size_t(11) * size_t(bits / 8);
        img::PackedDib whole = img::PackedDib::CopyOf(row.whole->Data(), row.whole->Size());
        int alike = 0, zero = 0;
        for (int y = 0; y < 14; ++y) {
            const uint8_t* a = cut.GetBits() + size_t(13 - y) * size_t(cut.stride);
            const uint8_t* b = img::GetDibPixelAddressTopDown(whole.Data(), 0, y);
            alike += std::memcmp(a, b, rowBytes) == 0;
            zero += std::all_of(a, a + rowBytes, [](uint8_t v) { return v == 0; });
        }
        if (row.someRowsLost) {
            EXPECT_GT(alike, 0);
            EXPECT_LT(alike, 14);
            EXPECT_GE(alike + zero, 13);  // the row the data ends in may be read in part
        } else {
            EXPECT_EQ(alike, 14);
        }
    }
}

// ImageMagick's files cut by a byte or a few, or between a run's count byte and its value
// byte: the pages before whole, the last page as far as it goes, with the reason.
TEST(DcxFiles, SmallCutsAreNeverWhole) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick";
    ScratchDir dir;
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(dir / "test.ppm", 37, 23);
    // A red band at the bottom: the last page's data ends with a run (its last blue row is 0).
    ASSERT_TRUE(Magick({(dir / "test.ppm").string(), "-fill", "red", "-draw", "rectangle 0,20 36,22", ppm.string()}));
    struct Kind {
        const char* name;
        std::vector<std::string> options;
    };
    const Kind kinds[] = {
        {"true colour", {}},
        {"256 colours", {"+dither", "-colors", "200", "-type", "palette"}},
    };
    for (const Kind& kind : kinds) {
        SCOPED_TRACE(kind.name);
        std::vector<std::string> args{ppm.string(), "(", ppm.string(), "-flop", ")"};
        args.insert(args.end(), kind.options.begin(), kind.options.end());
        args.push_back("DCX:" + (dir / "two.dcx").string());
        ASSERT_TRUE(Magick(args));
        const std::string whole = ReadFile(dir / "two.dcx");
        img::DecodeResult result = img::DecodeResult::Damaged;
        auto full = Read(whole, &result);
        ASSERT_TRUE(full && full->NextPage());
        EXPECT_EQ(result, img::DecodeResult::Ok);
        // The last run's count byte of the last page's data (which starts behind its header).
        const auto* data = reinterpret_cast<const uint8_t*>(whole.data());
        const size_t dataEnd = kind.options.empty() ? whole.size() : whole.size() - 769;
        size_t lastCount = 0;
        for (size_t at = orv::LoadU32LE(data + 8) + 128; at < dataEnd; ++at)
            if (data[at] >= 0xC0) lastCount = at++;
        ASSERT_GT(lastCount, 0u);
        if (kind.options.empty()) ASSERT_EQ(lastCount, whole.size() - 2);  // a byte cut is this cut
        struct Cut {
            const char* name;
            size_t keep;
        };
        const Cut cuts[] = {
            {"a byte", whole.size() - 1},
            {"two bytes", whole.size() - 2},
            {"three bytes", whole.size() - 3},
            {"between a run's count and its value", lastCount + 1},
        };
        for (const Cut& cut : cuts) {
            SCOPED_TRACE(cut.name);
            auto image = Read(whole.substr(0, cut.keep), &result);
            ASSERT_TRUE(image && image->NextPage());
            EXPECT_EQ(result, img::DecodeResult::Truncated);
            EXPECT_EQ(ImageRgb(*image), ImageRgb(*full));
        }
    }
}

TEST(DcxBytes, RefusedFiles) {
    using img::DecodeResult;
    const std::string good = img::EncodePcx(MakeTestDib(24, 7, 5, 1));
    auto patched = [&](size_t at, std::initializer_list<uint8_t> values) {
        std::string page = good;
        for (uint8_t v : values) page[at++] = char(v);
        return page;
    };
    std::string nine = patched(3, {1});  // bit planes beyond eight would need more than 256 colours
    nine[65] = 9;
    struct Row {
        const char* name;
        std::string file;
        DecodeResult result;
    };
    const Row rows[] = {
        {"wrong magic", "\x01\x02\x03\x04" + Dcx({good}).substr(4), DecodeResult::Unsupported},
        {"a later page's manufacturer 9", Dcx({good, patched(0, {9})}), DecodeResult::Damaged},
        {"an offset past the end", Dcx({good}).substr(0, 8) + std::string(4, '\0'), DecodeResult::Truncated},
        {"bytes per line 0", Dcx({patched(66, {0, 0})}), DecodeResult::Damaged},
        {"bytes per line short of the width", Dcx({patched(66, {3, 0})}), DecodeResult::Damaged},
        {"255 planes", Dcx({patched(65, {255})}), DecodeResult::Unsupported},
        {"nine bit planes", Dcx({nine}), DecodeResult::Unsupported},
        {"width 65,536", Dcx({patched(8, {0xFF, 0xFF})}), DecodeResult::Damaged},
        {"xmax below xmin", Dcx({patched(4, {5, 0, 0, 0, 4, 0})}), DecodeResult::Damaged},
        {"no pages", Dcx({}), DecodeResult::Truncated},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        DecodeResult result = DecodeResult::Ok;
        EXPECT_FALSE(Read(row.file, &result));
        EXPECT_EQ(result, row.result);
    }
}

}  // namespace
}  // namespace orv::test
