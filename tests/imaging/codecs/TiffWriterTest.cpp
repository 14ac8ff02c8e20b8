// TIFF saving through libtiff: the layout and compression each picture gets, the document's
// tags, pages, and files that libtiff-tools and ImageMagick read back equal.
#include <gtest/gtest.h>
#include <tiffio.h>

#include <cstring>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/SaveRequest.h"
#include "imaging/formats/TiffFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/TiffTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using img::CDibImage;

bool HaveTools() {
    return HaveTool("/usr/bin/convert") && HaveTool("/usr/bin/tiffinfo") && HaveTool("/usr/bin/tiffcp");
}

// The fields a test looks at, read through libtiff.
struct Fields {
    // The initial values are what a test sees for a field the file lacks; predictor starts at 1,
    // which in TIFF means no prediction.
    uint16_t compression = 0, photometric = 0, spp = 0, bps = 0, predictor = 1, extraCount = 0, extraType = 0;
    uint32_t rowsPerStrip = 0;
    bool hasResolution = false, hasDescription = false;
    float xres = 0, yres = 0;
    uint16_t unit = 0;
    std::string documentName;
    int pages = 0;
};

// A file that cannot be opened gives the initial values, with pages at 0, and not a test failure
// of its own.
Fields ReadFields(const fs::path& p) {
    Fields f;
    TIFF* t = TIFFOpen(p.c_str(), "r");
    if (!t) return f;
    TIFFGetField(t, TIFFTAG_COMPRESSION, &f.compression);
    TIFFGetField(t, TIFFTAG_PHOTOMETRIC, &f.photometric);
    // TIFF lets a file leave out these two fields when they are 1, so they are read with libtiff's
    // defaults.
    TIFFGetFieldDefaulted(t, TIFFTAG_SAMPLESPERPIXEL, &f.spp);
    TIFFGetFieldDefaulted(t, TIFFTAG_BITSPERSAMPLE, &f.bps);
    TIFFGetField(t, TIFFTAG_PREDICTOR, &f.predictor);
    uint16_t* types = nullptr;
    // The array belongs to libtiff and goes with the handle, so its first value is copied out
    // before TIFFClose; the document name below is copied for the same reason.
    if (TIFFGetField(t, TIFFTAG_EXTRASAMPLES, &f.extraCount, &types) && f.extraCount) f.extraType = types[0];
    TIFFGetField(t, TIFFTAG_ROWSPERSTRIP, &f.rowsPerStrip);
    f.hasResolution = TIFFGetField(t, TIFFTAG_XRESOLUTION, &f.xres) && TIFFGetField(t, TIFFTAG_YRESOLUTION, &f.yres);
    TIFFGetField(t, TIFFTAG_RESOLUTIONUNIT, &f.unit);
    const char* text = nullptr;
    f.hasDescription = TIFFGetField(t, TIFFTAG_IMAGEDESCRIPTION, &text);
    if (TIFFGetField(t, TIFFTAG_DOCUMENTNAME, &text) && text) f.documentName = text;
    f.pages = TIFFNumberOfDirectories(t);
    TIFFClose(t);
    return f;
}

// A picture of the kind: 24 bits, 8 or 4 bits with a colour table, or 1 bit with the two
// colours given (blue-green-red values).
std::unique_ptr<CDibImage> MakePicture(int bits, uint32_t colour0 = 0xFFFFFF, uint32_t colour1 = 0, int w = 29,
                                       int h = 13) {
    auto image = std::make_unique<CDibImage>();
    img::PackedDib dib = MakeTestDib(bits, w, h, 5);
    if (bits == 1) {
        // The colour table follows the 40-byte header, four bytes an entry with blue first. The
        // lowest byte of a colour goes to blue, so 0x0000FF is blue and 0x00FF00 is green.
        uint8_t* table = dib.Data() + 40;
        for (int c = 0; c < 3; ++c) table[c] = uint8_t(colour0 >> (8 * c)), table[4 + c] = uint8_t(colour1 >> (8 * c));
    }
    // An EXPECT, since gtest's ASSERT macros return without a value and cannot stand in a function
    // that returns one.
    EXPECT_TRUE(image->Attach(std::move(dib)));
    image->saveBitCount = bits;
    return image;
}

class TiffWrite : public ::testing::Test {
protected:
    void SetUp() override {
        if (!HaveTools()) ORV_SKIP_MISSING() << "libtiff-tools or ImageMagick missing";
    }
    // gtest makes a new fixture object for each test, so tests do not share this directory; the
    // cases looped over inside one test do.
    ScratchDir dir;
};

TEST_F(TiffWrite, LayoutAndCompressionByPictureAndSource) {
    // One picture and its source, then the fields the saved file must have. The first five members
    // after the name drive the save, the rest are compared with what ReadFields finds.
    struct Case {
        const char* name;
        int bits;
        uint32_t colour0, colour1;  // 1-bit pictures
        bool mask;
        int sourceCompression;  // -1: no document
        // Numbers as TIFF defines them. Compression: 1 none, 3 and 4 fax G3 and G4, 5 LZW, 6 old
        // JPEG, 7 JPEG, 32773 PackBits, 32946 Deflate. Photometric: 0 white is zero, 1 black is
        // zero, 2 RGB, 3 colour map. Predictor 2 stores differences between neighbouring pixels.
        uint16_t compression, photometric, spp, bps, predictor;
        bool lossless;
    };
    const Case cases[] = {
        {"24-bit from a file without Compression", 24, 0, 0, false, 1, 1, 2, 3, 8, 1, true},
        {"24-bit from LZW gets the predictor", 24, 0, 0, false, 5, 5, 2, 3, 8, 2, true},
        {"24-bit from Deflate gets the predictor", 24, 0, 0, false, 32946, 32946, 2, 3, 8, 2, true},
        {"24-bit from PackBits", 24, 0, 0, false, 32773, 32773, 2, 3, 8, 1, true},
        {"24-bit from JPEG", 24, 0, 0, false, 7, 7, 2, 3, 8, 1, false},
        {"24-bit from old JPEG becomes LZW", 24, 0, 0, false, 6, 5, 2, 3, 8, 2, true},
        {"24-bit from G4 becomes LZW", 24, 0, 0, false, 4, 5, 2, 3, 8, 2, true},
        {"24-bit from another format becomes LZW", 24, 0, 0, false, 0, 5, 2, 3, 8, 2, true},
        {"24-bit with a mask: associated alpha", 24, 0, 0, true, 5, 5, 2, 4, 8, 2, true},
        {"8-bit indexed from LZW, no predictor", 8, 0, 0, false, 5, 5, 3, 1, 8, 1, true},
        {"8-bit indexed from JPEG becomes LZW", 8, 0, 0, false, 7, 5, 3, 1, 8, 1, true},
        {"4-bit indexed written as 8 bits", 4, 0, 0, false, 1, 1, 3, 1, 8, 1, true},
        {"bilevel white-on-black stays G4", 1, 0xFFFFFF, 0, false, 4, 4, 0, 1, 1, 1, true},
        {"bilevel black-on-white stays G3", 1, 0, 0xFFFFFF, false, 3, 3, 1, 1, 1, 1, true},
        {"two colours other than black and white: a map, LZW", 1, 0x0000FF, 0x00FF00, false, 4, 5, 3, 1, 1, 1, true},
        {"no document: LZW", 24, 0, 0, false, -1, 5, 2, 3, 8, 2, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = MakePicture(c.bits, c.colour0, c.colour1);
        FakeImageDocument doc;
        doc.values.tiffCompression = c.sourceCompression;
        // With both resolutions at 0 the file must carry no resolution fields, which is checked
        // below for every case.
        doc.values.xDpi = doc.values.yDpi = 0;
        if (c.sourceCompression >= 0) image->owner = &doc;
        if (c.mask) {
            image->CreateMask(255);
            // The mask runs from 128 to 255 and never lower: colour multiplied by a small alpha
            // loses too many levels to be compared after the division back. Pixel (3, 2) gets 128
            // + 113 = 241.
            for (int y = 0; y < image->GetHeight(); ++y)
                for (int x = 0; x < image->GetWidth(); ++x)
                    image->SetMaskValue(x, y, uint8_t(128 + (x * 37 + y) % 128));
        }
        const fs::path out = dir / "out.tif";
        // Every case writes to the same path, so the file of the case before must go, or a save
        // that wrote nothing could be judged by it.
        fs::remove(out);
        ASSERT_TRUE(image->SaveAs(out, img::kSaveTiff));
        // With -D tiffinfo reads the image data too, not just the directory.
        auto info = orv::test::Run({"/usr/bin/tiffinfo", "-D", out.string()});
        ASSERT_TRUE(info);
        const Fields f = ReadFields(out);
        EXPECT_EQ(f.compression, c.compression);
        EXPECT_EQ(f.photometric, c.photometric);
        EXPECT_EQ(f.spp, c.spp);
        EXPECT_EQ(f.bps, c.bps);
        EXPECT_EQ(f.predictor, c.predictor);
        EXPECT_EQ(f.extraCount, c.mask ? 1 : 0);
        if (c.mask) EXPECT_EQ(f.extraType, EXTRASAMPLE_ASSOCALPHA);
        EXPECT_EQ(f.hasResolution, false);
        if (c.sourceCompression < 0) EXPECT_FALSE(f.hasDescription);
        // ImageMagick reads the same picture.
        if (c.mask) {
            const std::string rgba = MagickRgba(out), rgb = ImageRgb(*image), mask = PictureMask(*image);
            // Guards the indexing below: four bytes a pixel in rgba, one in mask.
            ASSERT_EQ(rgba.size(), mask.size() * 4);
            int worst = 0;
            for (size_t i = 0; i < mask.size(); ++i) {
                // Alpha itself is stored unmultiplied, so it must come back exactly; only the
                // colours get a tolerance.
                EXPECT_EQ(uint8_t(rgba[4 * i + 3]), uint8_t(mask[i]));
                for (int k = 0; k < 3; ++k)
                    worst = std::max(
                        worst, std::abs(int(uint8_t(rgba[4 * i + size_t(k)])) - int(uint8_t(rgb[3 * i + size_t(k)]))));
            }
            // Multiplying by alpha and dividing again rounds twice. 100 under mask 129 is 50.6;
            // stored as 51, it comes back as 101.
            EXPECT_LE(worst, 2);
        } else {
            const ByteDiff d = CompareBytes(DecodeRgb(out), ImageRgb(*image));
            // JPEG changes the samples, so that case may differ by up to 40 levels; the other
            // unmasked cases must match byte for byte.
            EXPECT_LE(d.max, c.lossless ? 0 : 40) << "at " << d.at;
        }
        // And our reader gives the picture back at the same depth.
        auto back = img::ReadTiffFile(out, nullptr);
        ASSERT_TRUE(back);
        // A 4-bit picture is the exception: its file has 8-bit samples, so it returns as 8 bits.
        EXPECT_EQ(back->GetBitsPerPixel(), c.bits == 4 ? 8 : c.bits);
    }
}

TEST_F(TiffWrite, FieldsFromTheDocument) {
    // Premultiplied colour: (200, 100, 50) under mask 128 is written (100, 50, 25, 128).
    {
        CDibImage image;
        ASSERT_TRUE(image.Create(3, 2, 24));
        for (int y = 0; y < 2; ++y)
            for (int x = 0; x < 3; ++x) image.SetPixelColor(x, y, img::MakeRgb(200, 100, 50));
        image.CreateMask(128);
        FakeImageDocument doc;
        doc.values.tiffCompression = 1;
        image.owner = &doc;
        ASSERT_TRUE(image.SaveAs(dir / "alpha.tif", img::kSaveTiff));
        TIFF* t = TIFFOpen((dir / "alpha.tif").c_str(), "r");
        ASSERT_TRUE(t);
        // Three pixels of four samples, exactly one row. The value checked is colour x 128 / 255:
        // 200 gives 100.4, 100 gives 50.2 and 50 gives 25.1, written as 100, 50 and 25.
        uint8_t row[12];
        ASSERT_GE(TIFFReadScanline(t, row, 1, 0), 0);
        TIFFClose(t);
        EXPECT_EQ(std::vector<uint8_t>(row, row + 4), (std::vector<uint8_t>{100, 50, 25, 128}));
    }
    // A 16-entry table gives a 256-entry map: the colours x 257, then black.
    {
        CDibImage image;
        ASSERT_TRUE(image.Attach(MakeTestDib(4, 8, 2)));
        image.saveBitCount = 4;
        FakeImageDocument doc;
        doc.values.tiffCompression = 1;
        image.owner = &doc;
        ASSERT_TRUE(image.SaveAs(dir / "map.tif", img::kSaveTiff));
        TIFF* t = TIFFOpen((dir / "map.tif").c_str(), "r");
        ASSERT_TRUE(t);
        uint16_t *r = nullptr, *g = nullptr, *b = nullptr;
        const bool hasMap = TIFFGetField(t, TIFFTAG_COLORMAP, &r, &g, &b);
        // A failed ASSERT leaves the test at once, so the handle is closed first; on success it
        // stays open, as the three arrays are libtiff's and are read until the last check.
        if (!hasMap) TIFFClose(t);
        ASSERT_TRUE(hasMap);
        const img::Palette* pal = image.GetPalette();
        for (int i = 0; i < 16; ++i) {
            // Map entries have 16 bits. Multiplying by 257 repeats the byte, so 0x12 becomes
            // 0x1212 and 255 becomes 65535, the full range.
            EXPECT_EQ(r[i], (*pal)[size_t(i)].peRed * 257);
            EXPECT_EQ(b[i], (*pal)[size_t(i)].peBlue * 257);
        }
        // Entry 16 is the first past the picture's own table and 255 the last of the map.
        EXPECT_EQ(r[16], 0);
        EXPECT_EQ(g[255], 0);
        TIFFClose(t);
    }
    // Resolution, description, profile and DocumentName; rows a strip at least 1.
    struct Strips {
        int width;
        uint32_t rows;
    };
    // The counts are the whole rows that fit in 8192 bytes: rows of 3000 bytes give 2, rows of 300
    // give 27, and a row of 9000 does not fit, so the minimum of 1 applies.
    for (const Strips s : {Strips{1000, 2}, Strips{3000, 1}, Strips{100, 27}}) {
        auto image = MakePicture(24, 0, 0, s.width, 3);
        FakeImageDocument doc;
        doc.values.tiffCompression = 5;
        doc.values.xDpi = 300, doc.values.yDpi = 150;
        doc.values.AddTag(img::CreateCommentTag("a description"));
        // Only the bytes matter here: the 300 of them must return unchanged through the reader
        // below.
        const std::vector<uint8_t> profile(300, 0x42);
        doc.values.AddTag(img::CreateImageTag("tif_icc_profile", 0, profile));
        image->owner = &doc;
        const fs::path out = dir / "fields.tif";
        ASSERT_TRUE(image->SaveAs(out, img::kSaveTiff));
        const Fields f = ReadFields(out);
        // The pictures are 3 rows high, which caps the count: the 100-pixel one expects 3, not 27.
        EXPECT_EQ(f.rowsPerStrip, std::min<uint32_t>(s.rows, 3)) << s.width;
        EXPECT_TRUE(f.hasResolution);
        EXPECT_EQ(f.xres, 300.0f);
        EXPECT_EQ(f.yres, 150.0f);
        EXPECT_EQ(f.unit, RESUNIT_INCH);
        EXPECT_EQ(f.documentName, out.string());
        img::ImageDocValues back;
        ASSERT_TRUE(img::ReadTiffFile(out, &back));
        ASSERT_TRUE(back.FindTag("comment"));
        EXPECT_EQ(back.FindTag("comment")->Text(), "a description");
        ASSERT_TRUE(back.FindTag("tif_icc_profile"));
        EXPECT_EQ(back.FindTag("tif_icc_profile")->data, profile);
    }
    // A save that cannot be made leaves nothing behind and says so.
    auto image = MakePicture(24);
    // The parent directory does not exist; the save has to return false without creating it.
    EXPECT_FALSE(image->SaveAs(dir / "missing" / "x.tif", img::kSaveTiff));
    EXPECT_FALSE(fs::exists(dir / "missing"));
}

// Every strip of every page as libtiff decodes it (predictor undone), and the coded bytes in all.
struct Strips {
    std::vector<std::string> rows;
    uint64_t coded = 0;
};

// A file that cannot be opened gives an empty list, so a caller comparing two results must check
// that they hold something.
Strips DecodedStrips(const fs::path& p) {
    Strips out;
    TIFF* t = TIFFOpen(p.c_str(), "r");
    if (!t) return out;
    // TIFFOpen has already read the first directory, so the body runs before TIFFReadDirectory
    // moves on; that call returns 0 after the last page.
    do {
        // Sized anew for each page, since pages may differ in width and strip height.
        std::string strip(size_t(TIFFStripSize(t)), '\0');
        for (uint32_t s = 0; s < TIFFNumberOfStrips(t); ++s) {
            const tmsize_t n = TIFFReadEncodedStrip(t, s, strip.data(), tmsize_t(strip.size()));
            // A strip that fails keeps its place in the list, so later ones still line up. The
            // last strip of a page may be shorter than the buffer, hence the cut to n.
            out.rows.push_back(n < 0 ? "failed" : strip.substr(0, size_t(n)));
            out.coded += TIFFGetStrileByteCount(t, s);
        }
    } while (TIFFReadDirectory(t));
    TIFFClose(t);
    return out;
}

// Our LZW strips decode in libtiff to the rows libtiff's own coder was given, and come within a
// percent of its size: several rows a strip, the string table cleared inside a strip, four
// samples, a page stored blue first, a single pixel.
TEST_F(TiffWrite, LzwStripsDecodeAsLibtiffsOwn) {
    struct Case {
        const char* name;
        int bits, w, h;
        bool mask, secondPage;
    };
    // TIFF's LZW codes have at most 12 bits, so a table holds no more than 4096 entries; the
    // strips of several thousand bytes are there to outgrow it.
    const Case cases[] = {
        {"24-bit noise, three rows a strip", 24, 700, 40, false, false},
        {"24-bit with a mask", 24, 500, 30, true, false},
        {"24-bit with a second page", 24, 300, 20, false, true},
        {"8-bit noise, one row a strip", 8, 9000, 3, false, false},
        {"one pixel", 24, 1, 1, false, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto image = MakePicture(c.bits, 0, 0, c.w, c.h);
        if (c.mask) {
            image->CreateMask(255);
            // 7 has no factor in common with 256, so each 500-pixel row runs through every mask
            // value, 0 included. That is fine here, as two files are compared and no colour is
            // divided back.
            for (int y = 0; y < c.h; ++y)
                for (int x = 0; x < c.w; ++x) image->SetMaskValue(x, y, uint8_t((x * 7 + y * 13) % 256));
        }
        // The second page has another size, 150 x 23 after 300 x 20, so its strips cannot be taken
        // for those of the first.
        if (c.secondPage) image->SetNextPages(MakePicture(24, 0, 0, c.w / 2, c.h + 3));
        FakeImageDocument doc;
        image->owner = &doc;
        doc.values.tiffCompression = COMPRESSION_LZW;
        const fs::path ours = dir / "ours.tif", plain = dir / "plain.tif", theirs = dir / "theirs.tif";
        ASSERT_TRUE(image->SaveAs(ours, img::kSaveTiff));
        // The same picture is saved again uncompressed, the owner's new value choosing the coding.
        // tiffcp then compresses that copy, so both LZW files start from the same samples.
        doc.values.tiffCompression = COMPRESSION_NONE;
        ASSERT_TRUE(image->SaveAs(plain, img::kSaveTiff));
        // lzw:2 asks tiffcp for predictor 2, which our writer uses at 24 bits; without it the two
        // coded sizes could not be compared fairly.
        ASSERT_TRUE(
            orv::test::Run({"/usr/bin/tiffcp", "-c", c.bits == 24 ? "lzw:2" : "lzw", plain.string(), theirs.string()}));
        ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffinfo", "-D", ours.string()}));
        const Strips a = DecodedStrips(ours), b = DecodedStrips(theirs);
        // Two unreadable files would give two empty lists, and those would pass as equal.
        ASSERT_FALSE(b.rows.empty());
        // Each element is a whole strip, so the files must also divide their pages alike.
        EXPECT_EQ(a.rows, b.rows);
        // Whole-number division: 8050 coded bytes allow 8130, but below 100 there is no slack, so
        // the single pixel must not come out larger at all.
        EXPECT_LE(a.coded, b.coded + b.coded / 100);
        EXPECT_EQ(ReadFields(ours).predictor, c.bits == 24 ? 2 : 1);
    }
}

// A three-page G4 fax opens with its pages and saves back over itself as a three-page G4 file.
TEST_F(TiffWrite, FaxSavesBackWithEveryPage) {
    std::vector<std::string> pages;
    // The black rectangle moves 30 pixels right on each page, covering x 10 to 60, 40 to 90 and 70
    // to 120, so a page lost, repeated or out of order shows in the comparison.
    for (int i = 0; i < 3; ++i) {
        const fs::path p = dir / ("page" + std::to_string(i) + ".tif");
        ASSERT_TRUE(Magick({"-size", "200x120", "xc:white", "-fill", "black", "-draw",
                            "rectangle " + std::to_string(10 + 30 * i) + ",10 " + std::to_string(60 + 30 * i) + ",90",
                            "-monochrome", "-compress", "group4", p.string()}));
        pages.push_back(p.string());
    }
    const fs::path fax = dir / "fax.tif";
    // tiffcp takes the sources first and the target last, and joins their pages in that order.
    std::vector<std::string> argv{"/usr/bin/tiffcp"};
    argv.insert(argv.end(), pages.begin(), pages.end());
    argv.push_back(fax.string());
    ASSERT_TRUE(orv::test::Run(argv));
    std::vector<std::string> before;
    // Decoded now, because the save below overwrites this same file. The [i] suffix picks one
    // page.
    for (int i = 0; i < 3; ++i) before.push_back(DecodeRgb(fax.string() + "[" + std::to_string(i) + "]"));

    FakeImageDocument doc;
    CDibImage image;
    // Set before loading, so that the load can record the file's compression in doc; the save then
    // reads it from there to choose G4 again.
    image.owner = &doc;
    ASSERT_TRUE(image.LoadFile(fax, img::kTypeTiff, false));
    EXPECT_EQ(image.GetBitsPerPixel(), 1);
    EXPECT_EQ(doc.values.tiffCompression, COMPRESSION_CCITTFAX4);
    ASSERT_TRUE(image.SaveAs(fax, img::kSaveTiff));
    ASSERT_TRUE(orv::test::Run({"/usr/bin/tiffinfo", "-D", fax.string()}));
    const Fields f = ReadFields(fax);
    EXPECT_EQ(f.pages, 3);
    EXPECT_EQ(f.compression, COMPRESSION_CCITTFAX4);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(DecodeRgb(fax.string() + "[" + std::to_string(i) + "]"), before[size_t(i)]) << "page " << i;
}

}  // namespace
}  // namespace orv::test
