// DICOM files: data sets written by dcmtk (dump2dcm from a text dump and raw samples, dcmconv,
// dcmcjpeg) read as dcmj2pnm draws them; byte-built data sets show the refusals and the bounds.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>

#include "imaging/DibImage.h"
#include "imaging/LoadDispatch.h"
#include "imaging/formats/DicomFile.h"
#include "imaging/formats/LosslessJpeg.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/imaging/codecs/RasterTestSupport.h"
#include "tests/support/TestSupport.h"

// The fixtures' designated initializers name only the fields a row changes.
#pragma GCC diagnostic ignored "-Wmissing-field-initializers"

namespace orv::test {
namespace {

// The view borrows the string's bytes without copying, so the string must outlive it. A temporary
// such as Span(ReadFile(good)) lasts only to the end of the full expression that makes it.
std::span<const uint8_t> Span(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// Largest difference of two equally long byte strings, or 256 when the lengths differ.
int MaxDifference(const std::string& a, const std::string& b) {
    // Two empty strings also count as different. Reference returns an empty string when its tool
    // fails, so a failed reference exceeds every tolerance instead of matching a failed picture.
    if (a.size() != b.size() || a.empty()) return 256;
    int d = 0;
    // Each char goes through uint8_t first because plain char may be signed: 0xFF against 0x00
    // would otherwise differ by 1 instead of 255.
    for (size_t i = 0; i < a.size(); ++i) d = std::max(d, std::abs(int(uint8_t(a[i])) - int(uint8_t(b[i]))));
    return d;
}

// Samples of a test picture: a ramp with a diagonal pattern, `bits` wide, little-endian.
std::string Samples(int width, int height, int samplesPerPixel, int bytesPerSample, uint32_t maxValue,
                    unsigned seed = 1) {
    std::string s;
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < samplesPerPixel; ++c) {
                // Unsigned arithmetic makes the product wrap in a defined way. With seed 1 and
                // maxValue 255, x=1, y=0, c=0 gives 37 * 7919 = 293003, and modulo 256 that is
                // 139. The seed changes the pattern, so frames built with different seeds can be
                // told apart. maxValue must stay below 0xFFFFFFFF, or the divisor wraps to 0.
                const uint32_t v =
                    (uint32_t(x * 37 + y * 101 + c * 53) * (seed * 7919u) + uint32_t(x * y)) % (maxValue + 1);
                // Low byte first. The range has to fit the sample size: a maxValue above 255 with
                // one byte per sample would lose its upper bits here.
                s += char(v & 0xFF);
                if (bytesPerSample == 2) s += char(v >> 8);
            }
    return s;
}

// Interleaved samples rearranged plane by plane.
std::string Planar(const std::string& interleaved, int samplesPerPixel) {
    // Works on single bytes, so it suits 8-bit samples only: RGBRGB becomes RRGGBB.
    const size_t pixels = interleaved.size() / size_t(samplesPerPixel);
    std::string out;
    for (int c = 0; c < samplesPerPixel; ++c)
        for (size_t p = 0; p < pixels; ++p) out += interleaved[p * size_t(samplesPerPixel) + size_t(c)];
    return out;
}

// The parameters Make turns into dump lines. `bits` is the allocated size of a sample and `stored`
// the number of its low bits in use. The default 13 by 7 has unequal sides, so swapped rows and
// columns show, and an odd byte count of 91 per 8-bit grey frame.
struct DicomPicture {
    int width = 13, height = 7, samples = 1, bits = 8, stored = 8, frames = 1;
    bool isSigned = false, planar = false;
    std::string photometric = "MONOCHROME2";
    // Make puts this text directly in front of the pixel data line, so it must be empty or end
    // with a newline.
    std::string extra;  // further dump lines
};

// Holds the scratch directory that the dcmtk tools write into and the helpers that run them. Tests
// build a file with Make, perhaps re-encode it with Convert, and compare what Read returns with
// Reference or with another reading.
class DicomFilesTest : public ::testing::Test {
protected:
    // Only the tools that the shared helpers and several tests need are checked here. The restart
    // interval test asks for dcmdjpeg itself, so the other tests still run without it.
    void SetUp() override {
        for (const char* tool : {"/usr/bin/dump2dcm", "/usr/bin/dcmj2pnm", "/usr/bin/dcmconv", "/usr/bin/dcmcjpeg"})
            if (!HaveTool(tool)) ORV_SKIP_MISSING() << tool << " missing (dcmtk)";
    }

    // A data set by dump2dcm with the given samples; `write` are dump2dcm's output options.
    std::filesystem::path Make(const std::string& name, const DicomPicture& p, const std::string& pixels,
                               std::vector<std::string> write = {"+te"}) {
        // The samples must be on disk before dump2dcm runs, because the dump names this file with
        // "=" instead of holding the values.
        WriteFile(dir / (name + ".raw"), pixels);
        // The counter gives each data set made by one fixture its own instance UID.
        std::string dump =
            "(0008,0016) UI =SecondaryCaptureImageStorage\n(0008,0018) UI [1.2.3.4." + std::to_string(++serial) + "]\n";
        dump += "(0028,0002) US " + std::to_string(p.samples) + "\n";
        dump += "(0028,0004) CS [" + p.photometric + "]\n";
        // The planar configuration has a meaning only with several samples per pixel, so grey and
        // palette pictures leave it out.
        if (p.samples > 1) dump += std::string("(0028,0006) US ") + (p.planar ? "1" : "0") + "\n";
        if (p.frames > 1) dump += "(0028,0008) IS [" + std::to_string(p.frames) + "]\n";
        dump += "(0028,0010) US " + std::to_string(p.height) + "\n(0028,0011) US " + std::to_string(p.width) + "\n";
        dump += "(0028,0100) US " + std::to_string(p.bits) + "\n(0028,0101) US " + std::to_string(p.stored) + "\n";
        // The high bit is always stored - 1, so the used bits sit at the bottom of the word: 12
        // stored bits give a high bit of 11.
        dump += "(0028,0102) US " + std::to_string(p.stored - 1) + "\n";
        dump += std::string("(0028,0103) US ") + (p.isSigned ? "1" : "0") + "\n" + p.extra;
        // Samples wider than 8 bits are declared as words (OW), the others as bytes (OB).
        dump +=
            std::string("(7fe0,0010) ") + (p.bits > 8 ? "OW" : "OB") + " =" + (dir / (name + ".raw")).string() + "\n";
        WriteFile(dir / (name + ".dump"), dump);
        std::vector<std::string> argv = {"/usr/bin/dump2dcm"};
        argv.insert(argv.end(), write.begin(), write.end());
        argv.push_back((dir / (name + ".dump")).string());
        argv.push_back((dir / (name + ".dcm")).string());
        // The ASSERT macros return without a value and cannot be used in a function that returns a
        // path. After a failure the path is still returned, and the caller's own check on the
        // picture ends the test.
        EXPECT_TRUE(orv::test::Run(argv)) << name;
        return dir / (name + ".dcm");
    }
    std::filesystem::path Convert(const std::string& tool, std::vector<std::string> options,
                                  const std::filesystem::path& in, const std::string& name) {
        // Builds the argument order tool, options, input, output. The output lands in the scratch
        // directory, and a repeated name means the same path, so a caller has to finish reading
        // one result before converting the next.
        options.insert(options.begin(), tool);
        options.push_back(in.string());
        options.push_back((dir / name).string());
        EXPECT_TRUE(orv::test::Run(options)) << name;
        return dir / name;
    }
    // Frame `frame` (from 1) as dcmj2pnm draws it, as RGB bytes.
    std::string Reference(const std::filesystem::path& file, int frame, bool minMax) {
        // The same file name serves every call, which works because the pixels are returned as a
        // string before the next call writes it.
        const auto out = dir / "reference.pnm";
        std::vector<std::string> argv = {"/usr/bin/dcmj2pnm", "+op", "+F", std::to_string(frame)};
        // The min-max window stretches the samples from the darkest to the lightest, as the reader
        // is expected to do for deep pictures. Without it the tool's drawing could not be compared
        // for samples of more than 8 bits.
        if (minMax) argv.push_back("+Wm");
        argv.push_back(file.string());
        argv.push_back(out.string());
        // Empty on failure, which MaxDifference reports as 256.
        if (!orv::test::Run(argv)) return {};
        return NetpbmRgb("/usr/bin/pamtopnm", out);
    }
    ScratchDir dir;
    int serial = 0;
};

// A null `doc` or `result` means the caller does not want that output. Only firstPageOnly departs
// from the default options.
std::unique_ptr<img::CDibImage> Read(const std::filesystem::path& file, img::DecodeResult* result = nullptr,
                                     img::ImageDocValues* doc = nullptr, bool firstPageOnly = false) {
    img::DicomReadOptions options;
    options.firstPageOnly = firstPageOnly;
    return img::ReadDicomFile(file, doc, options, result);
}

TEST_F(DicomFilesTest, PicturesReadAsDcmj2pnmDrawsThem) {
    struct Case {
        const char* name;
        DicomPicture picture;
        std::vector<std::string> write;
        int tolerance;  // deep samples are stretched from their darkest to their lightest
    };
    DicomPicture grey;
    DicomPicture rgb{.samples = 3, .photometric = "RGB"};
    DicomPicture deep{.bits = 16, .stored = 12};
    DicomPicture full{.bits = 16, .stored = 16};
    DicomPicture negative{.bits = 16, .stored = 12, .isSigned = true};
    DicomPicture mono1{.bits = 16, .stored = 12, .photometric = "MONOCHROME1"};
    DicomPicture frames{.frames = 3};
    DicomPicture tall{.width = 9, .height = 17};
    // Each row changes one property of the default picture or its encoding, so a failure points at
    // that property. The 8-bit rows must match exactly; the 16-bit ones may be off by 2 because
    // both programs round when they stretch the range.
    const Case cases[] = {
        {"8-bit grey, implicit VR", grey, {"+ti"}, 0},
        {"8-bit grey, explicit VR", grey, {"+te"}, 0},
        {"rows and columns kept apart", tall, {"+ti"}, 0},
        {"RGB interleaved", rgb, {"+te"}, 0},
        {"three frames", frames, {"+ti"}, 0},
        {"16-bit, 12 stored", deep, {"+te"}, 2},
        {"16-bit, 16 stored", full, {"+ti"}, 2},
        {"16-bit signed", negative, {"+te"}, 2},
        {"MONOCHROME1 is drawn inverted", mono1, {"+te"}, 2},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const DicomPicture& p = c.picture;
        const int bytes = p.bits > 8 ? 2 : 1;
        std::string pixels;
        // Frame f uses seed f + 1, so a frame read twice or out of order differs from its
        // reference.
        for (int f = 0; f < p.frames; ++f)
            pixels += Samples(p.width, p.height, p.samples, bytes, (1u << p.stored) - 1, unsigned(f + 1));
        if (p.isSigned)  // sign-extend the stored bits into the 16-bit words
            for (size_t i = 0; i + 1 < pixels.size(); i += 2) {
                // For 12 stored bits the word 0x0800 has its sign bit, bit 11, set. OR with 0xFFFF
                // << 12 fills the bits above it, and the word becomes 0xF800, which is -2048.
                int v = uint8_t(pixels[i]) | (uint8_t(pixels[i + 1]) << 8);
                if (v & (1 << (p.stored - 1))) v |= 0xFFFF << p.stored;
                // Only the high byte is written back: with at least 8 stored bits, the extension
                // never touches the low one.
                pixels[i + 1] = char((v >> 8) & 0xFF);
            }
        // The file is rebuilt under the same name for every row, so the picture and its references
        // must be compared within the same turn of the loop.
        const auto file = Make("case", p, pixels, c.write);
        img::DecodeResult result{};
        FakeImageDocument doc;
        auto image = Read(file, &result, &doc.values);
        // The checks below dereference the picture, so a null one must end the test here. The
        // printed result tells why the read failed.
        ASSERT_TRUE(image) << int(result);
        EXPECT_EQ(image->GetWidth(), p.width);
        EXPECT_EQ(image->GetHeight(), p.height);
        // Counts from 1 because dcmj2pnm numbers frames that way. The loop leaves it one past the
        // last page, so three pages end with f = 4 and f - 1 is the page count.
        int f = 1;
        for (img::CDibImage* page = image.get(); page; page = page->NextPage(), ++f)
            EXPECT_LE(MaxDifference(ImageRgb(*page), Reference(file, f, p.bits > 8)), c.tolerance) << "frame " << f;
        EXPECT_EQ(f - 1, p.frames);
        EXPECT_EQ(doc.values.pageCount, p.frames);
    }
}

// Covers layouts in which the stored bytes are not the displayed ones: colour planes and palette
// indexes. It also covers reading just the first frame.
TEST_F(DicomFilesTest, PlanarPaletteAndOtherLayouts) {
    DicomPicture rgb{.samples = 3, .photometric = "RGB"};
    const std::string samples = Samples(rgb.width, rgb.height, 3, 1, 255);
    const auto interleaved = Make("interleaved", rgb, samples);
    rgb.planar = true;
    // Holds the same picture as the interleaved file with its bytes regrouped, so both readings
    // must be identical. The comparison with dcmj2pnm further down catches a mistake that both
    // readings share.
    const auto planar = Make("planar", rgb, Planar(samples, 3));
    auto a = Read(interleaved), b = Read(planar);
    ASSERT_TRUE(a && b);
    EXPECT_TRUE(SameRgb(ImageRgb(*b), ImageRgb(*a)));
    EXPECT_TRUE(SameRgb(ImageRgb(*b), Reference(planar, 1, false)));

    // Palette colour: three 256-entry tables of 16-bit values.
    std::string lut[3];
    for (int c = 0; c < 3; ++c) {
        for (int i = 0; i < 256; ++i) {
            // A backslash separates the values of one element in the dump, so none may stand
            // before the first.
            if (i) lut[c] += "\\";
            // Multiplying by 257 repeats an 8-bit value in both bytes: i = 1 in the first table
            // gives 97 * 257 = 24929 = 0x6161. The high byte alone and a scaling by 257 therefore
            // give the same 8-bit colour. The factor c + 1 makes the tables differ, so exchanged
            // channels show.
            lut[c] += std::to_string(((i * (c + 1) * 97) % 256) * 257);
        }
    }
    DicomPicture palette{.photometric = "PALETTE COLOR"};
    // Each descriptor reads as 256 entries, first index 0, 16 bits per entry, and has to agree
    // with the 256 values of the tables that follow.
    palette.extra =
        "(0028,1101) US 256\\0\\16\n(0028,1102) US 256\\0\\16\n(0028,1103) US 256\\0\\16\n"
        "(0028,1201) OW " +
        lut[0] + "\n(0028,1202) OW " + lut[1] + "\n(0028,1203) OW " + lut[2] + "\n";
    // The samples run over 0 to 255, which are all valid indexes into the tables.
    const auto pal = Make("palette", palette, Samples(13, 7, 1, 1, 255));
    auto p = Read(pal);
    ASSERT_TRUE(p);
    EXPECT_LE(MaxDifference(ImageRgb(*p), Reference(pal, 1, false)), 1);

    // The first-page-only flag reads one frame and leaves the page count alone.
    DicomPicture frames{.frames = 3};
    const auto multi =
        Make("frames", frames, Samples(13, 7, 1, 1, 255) + Samples(13, 7, 1, 1, 255, 2) + Samples(13, 7, 1, 1, 255, 3));
    FakeImageDocument doc;
    // 9 is neither the file's 3 frames nor the 1 that is read, so any write to the count shows.
    doc.values.pageCount = 9;
    auto first = Read(multi, nullptr, &doc.values, true);
    ASSERT_TRUE(first);
    EXPECT_EQ(first->NextPage(), nullptr);
    EXPECT_EQ(doc.values.pageCount, 9);
}

TEST_F(DicomFilesTest, JpegTransferSyntaxes) {
    DicomPicture grey{.width = 32, .height = 24};
    DicomPicture rgb{.width = 32, .height = 24, .samples = 3, .photometric = "RGB"};
    // Two frames with different seeds also check that each compressed frame is matched to its own
    // page.
    DicomPicture deep{.width = 31, .height = 9, .bits = 16, .stored = 12, .frames = 2};
    const auto g = Make("grey", grey, Samples(32, 24, 1, 1, 255));
    const auto c = Make("rgb", rgb, Samples(32, 24, 3, 1, 255));
    const auto d = Make("deep", deep, Samples(31, 9, 1, 2, 4095) + Samples(31, 9, 1, 2, 4095, 5));
    // `lossless` demands equality with the uncompressed source. `deep` asks dcmj2pnm for the
    // min-max window and must be set for the 12-bit source.
    struct Case {
        const char* name;
        std::filesystem::path source;
        std::vector<std::string> options;
        bool lossless;
        bool deep = false;
    };
    const Case cases[] = {
        {"baseline grey", g, {"+eb"}, false},
        {"baseline RGB", c, {"+eb"}, false},
        {"lossless SV1 grey", g, {"+e1"}, true},
        {"lossless SV1 RGB", c, {"+e1"}, true},
        {"lossless 12-bit frames", d, {"+e1"}, true, true},
        {"lossless, predictor 6", d, {"+el"}, true, true},
        {"lossless, predictor 2", c, {"+el", "+sv", "2"}, true},
        {"lossless, predictor 3", d, {"+el", "+sv", "3"}, true, true},
        {"lossless, predictor 4", c, {"+el", "+sv", "4"}, true},
        {"lossless, predictor 5", d, {"+el", "+sv", "5"}, true, true},
        {"lossless, predictor 7", g, {"+el", "+sv", "7"}, true},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        // Every row writes the same jpeg.dcm, so it is read and compared before the next
        // conversion replaces it.
        const auto compressed = Convert("/usr/bin/dcmcjpeg", k.options, k.source, "jpeg.dcm");
        img::DecodeResult result{};
        auto image = Read(compressed, &result);
        ASSERT_TRUE(image) << int(result);
        auto original = Read(k.source);
        ASSERT_TRUE(original);
        int f = 1;
        // Walks both page lists in step. The compressed page is held against the source page where
        // the coding is lossless, and against dcmj2pnm's drawing of the compressed file in every
        // case. Baseline coding alters the samples, so there only the second comparison can hold.
        for (img::CDibImage *page = image.get(), *same = original.get(); page && same;
             page = page->NextPage(), same = same->NextPage(), ++f) {
            if (k.lossless)  // the same samples as the uncompressed file
                EXPECT_TRUE(SameRgb(ImageRgb(*page), ImageRgb(*same))) << "frame " << f;
            EXPECT_LE(MaxDifference(ImageRgb(*page), Reference(compressed, f, k.deep)), k.lossless ? 2 : 3);
        }
    }
}

// One picture in several containers: as long as the data set can be read, its packaging must not
// change a single pixel. Encodings that are not supported have to be refused.
TEST_F(DicomFilesTest, DataSetsOfEveryShape) {
    DicomPicture grey;
    const std::string samples = Samples(13, 7, 1, 1, 255);
    const auto good = Make("good", grey, samples);
    auto reference = Read(good);
    ASSERT_TRUE(reference);
    const std::string rgb = ImageRgb(*reference);

    // An icon inside a sequence of undefined length must not override the picture's own size.
    DicomPicture withIcon = grey;
    // The nested item carries its own rows, columns and pixel data under the same tags as the main
    // picture. Group 0088 comes after 0028 and before 7FE0, so a reader that ignored nesting would
    // replace 13 by 7 with 2 by 2 just before it reached the real samples.
    withIcon.extra =
        "(0088,0200) SQ (Sequence with undefined length #=1)\n"
        "  (fffe,e000) na (Item with undefined length #=4)\n"
        "    (0028,0002) US 1\n    (0028,0010) US 2\n    (0028,0011) US 2\n"
        "    (7fe0,0010) OB 01\\02\\03\\04\n"
        "  (fffe,e00d) na (ItemDelimitationItem)\n"
        "(fffe,e0dd) na (SequenceDelimitationItem)\n";
    struct Case {
        const char* name;
        std::filesystem::path file;
    };
    // "-F" writes the bare data set, so the reader has no transfer syntax element to go by. "-e"
    // closes sequences and items with delimiters instead of giving their lengths, so their end has
    // to be found by parsing the content.
    const Case cases[] = {
        {"no preamble or meta information", Make("bare", grey, samples, {"-F", "+ti"})},
        {"icon image sequence, undefined lengths, implicit", Make("icon1", withIcon, samples, {"+ti", "-e"})},
        {"icon image sequence, undefined lengths, explicit", Make("icon2", withIcon, samples, {"+te", "-e"})},
        {"icon image sequence, defined lengths", Make("icon3", withIcon, samples, {"+te"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        img::DecodeResult result{};
        auto image = Read(c.file, &result);
        ASSERT_TRUE(image) << int(result);
        EXPECT_TRUE(SameRgb(ImageRgb(*image), rgb));
    }

    // The marker in lower case.
    std::string bytes = ReadFile(good);
    // The marker follows the 128-byte preamble, so only these four bytes change.
    bytes.replace(128, 4, "dicm");
    img::DecodeResult result{};
    auto lower = img::ReadDicomMemory(Span(bytes), nullptr, {}, &result);
    ASSERT_TRUE(lower);
    EXPECT_TRUE(SameRgb(ImageRgb(*lower), rgb));

    // Transfer syntaxes that are not read are refused, not drawn.
    for (const char* option : {"+tb", "+td"}) {
        SCOPED_TRACE(option);
        const auto other = Convert("/usr/bin/dcmconv", {option}, good, "other.dcm");
        EXPECT_FALSE(Read(other, &result));
        EXPECT_EQ(result, img::DecodeResult::Unsupported);
    }

    // Through the dispatcher, with the size probe.
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(good, img::kTypeDicom, false));
    EXPECT_TRUE(SameRgb(ImageRgb(image), rgb));
    // Starting at 0 and expecting unequal sides shows both a probe that writes nothing and one
    // that swaps the values.
    int w = 0, h = 0;
    EXPECT_TRUE(img::GetDicomImageSize(Span(ReadFile(good)), &w, &h));
    EXPECT_EQ(w, 13);
    EXPECT_EQ(h, 7);
}

// Explicit VR little endian data sets built byte by byte.
class DataSet {
public:
    // Starts with the preamble, the marker and the transfer syntax. Elements are then appended in
    // call order with no sorting or check for duplicates. Tests that add 0002,0010 again leave two
    // of them in the file and count on the later one: the JPEG-LS row would otherwise end as
    // Truncated for want of pixel data.
    explicit DataSet(const std::string& transferSyntax = "1.2.840.10008.1.2.1") {
        bytes_.assign(128, '\0');
        bytes_ += "DICM";
        Add(0x0002, 0x0010, "UI", transferSyntax);
    }
    DataSet& Add(uint16_t group, uint16_t element, const char* vr, const std::string& value) {
        U16(group), U16(element);
        bytes_ += vr;
        // DICOM values have an even length, so an odd one gets a NUL, and the length written below
        // includes it: the 19 characters of the default transfer syntax are stored as 20.
        const std::string v = value.size() % 2 ? value + '\0' : value;
        const std::string_view longForms[] = {"OB", "OW", "UN", "SQ", "UT", "OF"};
        if (std::find(std::begin(longForms), std::end(longForms), std::string_view(vr)) != std::end(longForms)) {
            // These VRs have two reserved bytes and a 32-bit length. The others have a 16-bit
            // length, so their padded value must stay below 65536 bytes; the 140,000-byte table
            // fits only because it is written as OW.
            U16(0), U32(uint32_t(v.size()));
        } else {
            U16(uint16_t(v.size()));
        }
        bytes_ += v;
        return *this;
    }
    DataSet& US(uint16_t group, uint16_t element, uint16_t v) {
        return Add(group, element, "US", std::string{char(v & 0xFF), char(v >> 8)});
    }
    // Takes width before height but writes rows before columns, in tag order. Photometric
    // interpretation and stored bits are left out, so the reader has to manage without them.
    DataSet& Picture(int w, int h, int bits = 8) {
        US(0x0028, 0x0002, 1);
        US(0x0028, 0x0010, uint16_t(h));
        US(0x0028, 0x0011, uint16_t(w));
        return US(0x0028, 0x0100, uint16_t(bits));
    }
    // Raw tag, VR and 32-bit length (sequences, items, a length past the end).
    DataSet& Raw(uint16_t group, uint16_t element, const char* vr, uint32_t length) {
        U16(group), U16(element);
        // Items and delimiters have no VR, so a null `vr` leaves just the tag and the length. The
        // comma keeps the two reserved bytes under the same condition as the VR. The length is
        // written as given, whether or not that many bytes follow.
        if (vr) bytes_ += vr, U16(0);
        U32(length);
        return *this;
    }
    DataSet& Bytes(const std::string& b) {
        bytes_ += b;
        return *this;
    }
    const std::string& Data() const { return bytes_; }

private:
    void U16(uint16_t v) { bytes_ += char(v & 0xFF), bytes_ += char(v >> 8); }
    // Low half first, each half low byte first, so the whole value is little-endian.
    void U32(uint32_t v) { U16(uint16_t(v)), U16(uint16_t(v >> 16)); }
    std::string bytes_;
};

TEST(DicomBytes, HostileDataSets) {
    using img::DecodeResult;
    std::string deep;  // 10,000 nested sequences of undefined length
    {
        DataSet d;
        d.Picture(2, 2);
        // Each level takes 12 bytes for the sequence and 8 for its item, so 200,000 bytes open
        // 10,000 levels and close none. A reader must limit its depth, since one call per level
        // could exhaust the stack.
        for (int i = 0; i < 10000; ++i)
            d.Raw(0x0008, 0x1115, "SQ", 0xFFFFFFFF).Raw(0xFFFE, 0xE000, nullptr, 0xFFFFFFFF);
        deep = d.Data();
    }
    const std::string lut(140000, '\x01');  // a 70,000-entry grey table
    struct Row {
        const char* name;
        std::string file;
        DecodeResult result;
    };
    // Each row bends one claim of the data set. The 1000 bytes hold 62 whole frames of 4 * 4 = 16
    // bytes, although 2,000,000 are announced, and this still reads as Ok. The 70,000-entry table
    // is larger than a 16-bit sample can address, and its two samples pick the highest and the
    // lowest index. The undecodable JPEG has an empty offset table item, then a fragment without
    // any frame header.
    const Row rows[] = {
        {"rows 0", DataSet().Picture(4, 0).Add(0x7FE0, 0x0010, "OB", "abcd").Data(), DecodeResult::Damaged},
        {"2,000,000 frames in 1 KB",
         DataSet()
             .Picture(4, 4)
             .Add(0x0028, 0x0008, "IS", "2000000")
             .Add(0x7FE0, 0x0010, "OB", std::string(1000, 'x'))
             .Data(),
         DecodeResult::Ok},
        {"bits allocated 0", DataSet().Picture(2, 2, 0).Add(0x7FE0, 0x0010, "OB", "abcd").Data(),
         DecodeResult::Damaged},
        {"bits allocated 64", DataSet().Picture(1, 1, 64).Add(0x7FE0, 0x0010, "OB", "abcdefgh").Data(),
         DecodeResult::Unsupported},
        {"70,000-entry table",
         DataSet()
             .Picture(2, 1, 16)
             .Add(0x0028, 0x1200, "OW", lut)
             .Add(0x7FE0, 0x0010, "OW", std::string("\xff\xff\x00\x00", 4))
             .Data(),
         DecodeResult::Ok},
        {"sequences 10,000 deep", deep, DecodeResult::Damaged},
        {"a length past the end", DataSet().Picture(2, 2).Raw(0x0008, 0x0070, "UT", 5000).Bytes("ab").Data(),
         DecodeResult::Truncated},
        {"pixel data shorter than a frame", DataSet().Picture(20, 20).Add(0x7FE0, 0x0010, "OB", "abcd").Data(),
         DecodeResult::Truncated},
        {"no pixel data", DataSet().Picture(2, 2).Data(), DecodeResult::Truncated},
        {"JPEG-LS", DataSet().Add(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.80").Picture(2, 2).Data(),
         DecodeResult::Unsupported},
        {"a JPEG frame that does not decode",
         DataSet()
             .Add(0x0002, 0x0010, "UI", "1.2.840.10008.1.2.4.50")
             .Picture(8, 8)
             .Raw(0x7FE0, 0x0010, "OB", 0xFFFFFFFF)
             .Raw(0xFFFE, 0xE000, nullptr, 0)
             .Raw(0xFFFE, 0xE000, nullptr, 8)
             .Bytes(std::string("\xff\xd8\xff\xe0\x00\x02\x00\x00", 8))
             .Raw(0xFFFE, 0xE0DD, nullptr, 0)
             .Data(),
         DecodeResult::Truncated},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        // Starts as Ok, so a refusal that forgets to set the result fails its row.
        DecodeResult result = DecodeResult::Ok;
        auto image = img::ReadDicomMemory(Span(row.file), nullptr, {}, &result);
        EXPECT_EQ(result, row.result);
        // A picture comes back exactly when the result is Ok; no refusal may hand out a partial
        // one.
        EXPECT_EQ(bool(image), row.result == DecodeResult::Ok);
    }
}

// A lossless JPEG (SOF3) stream written by the rules of ITU T.81 annex H, for the restart
// intervals that dcmcjpeg cannot write: one Huffman table in which every size category 0-16 has
// a 5-bit code, the chosen predictor, and a DRI segment with an RSTn marker (n counting 0-7)
// after every `restartRows` rows. The first sample of the image and of every restart interval
// predicts from 2^(precision - 1), the rest of that first row from the left, the first column
// from above. Samples are interleaved by component, rows from the top.
std::string EncodeLosslessJpeg(const std::vector<uint16_t>& samples, int width, int height, int components,
                               int precision, int predictor, int restartRows) {
    std::string out;
    auto u8 = [&](int v) { out += char(v & 0xFF); };
    // JPEG writes its 16-bit fields high byte first, the reverse of DataSet.
    auto u16 = [&](int v) { u8(v >> 8), u8(v); };
    u16(0xFFD8);
    u16(0xFFC4), u16(2 + 1 + 16 + 17), u8(0x00);
    // All 17 codes have length 5, and canonical Huffman codes of one length count up from 0. The
    // code of size category s is therefore the number s itself, which is why the loop below can
    // write a category as a plain 5-bit value.
    for (int len = 1; len <= 16; ++len) u8(len == 5 ? 17 : 0);
    for (int s = 0; s <= 16; ++s) u8(s);
    // SOF3 with sampling 1x1 for every component, so an MCU holds one sample of each. The length
    // is 8 + 3 per component: 11 for grey, 17 for RGB.
    u16(0xFFC3), u16(8 + 3 * components), u8(precision), u16(height), u16(width), u8(components);
    for (int c = 0; c < components; ++c) u8(c + 1), u8(0x11), u8(0);
    const int interval = restartRows * width;  // in MCUs: one sample of each component
    // With restartRows 0 the segment is left out and the scan is one interval. Three rows of width
    // 19 give 57 MCUs.
    if (restartRows) u16(0xFFDD), u16(4), u16(interval);
    u16(0xFFDA), u16(6 + 2 * components), u8(components);
    for (int c = 0; c < components; ++c) u8(c + 1), u8(0x00);
    // In a lossless scan the first of these bytes selects the predictor. The zeros after it mean
    // that no point transform is applied.
    u8(predictor), u8(0), u8(0);

    uint32_t acc = 0;
    int count = 0;
    // Writes the lowest n bits of `bits`, highest first. A finished 0xFF byte is followed by a
    // zero byte, so that a decoder does not take it for the start of a marker. The accumulator
    // restarts after every byte and never exceeds 8 bits.
    auto put = [&](uint32_t bits, int n) {
        for (int i = n - 1; i >= 0; --i) {
            acc = (acc << 1) | ((bits >> i) & 1);
            if (++count == 8) {
                out += char(acc);
                if (acc == 0xFF) out += '\0';
                acc = 0, count = 0;
            }
        }
    };
    // Padding goes through put, so a last byte that becomes 0xFF is stuffed as well. Three pending
    // bits 101 end as 10111111.
    auto flush = [&] {
        while (count) put(1, 1);  // pad with 1-bits
    };
    const int initial = 1 << (precision - 1);
    auto at = [&](int x, int y, int c) { return int(samples[(size_t(y) * width + x) * components + c]); };
    int marker = 0;
    for (int y = 0; y < height; ++y) {
        const bool intervalStart = y == 0 || (restartRows && y % restartRows == 0);
        if (y && intervalStart) {
            // Markers start on a byte boundary, so the pending bits must go out first. The marker
            // itself is written past put, because its 0xFF must not be stuffed.
            flush();
            // The mask wraps the number after 7. With 21 rows and a restart every two there are
            // ten markers: RST0 to RST7, then RST0 and RST1.
            u16(0xFFD0 + marker), marker = (marker + 1) & 7;
        }
        for (int x = 0; x < width; ++x)
            for (int c = 0; c < components; ++c) {
                int pred;
                if (intervalStart && x == 0)
                    pred = initial;
                else if (intervalStart)
                    pred = at(x - 1, y, c);
                else if (x == 0)
                    pred = at(x, y - 1, c);
                else {
                    // Left, above and above left, all from the original samples: the coding is
                    // lossless, so a decoder has the same values at this point. The shifts in
                    // predictors 5 and 6 round down, so -3 >> 1 is -2 where a division would give
                    // -1.
                    const int a = at(x - 1, y, c), b = at(x, y - 1, c), cc = at(x - 1, y - 1, c);
                    switch (predictor) {
                    case 1: pred = a; break;
                    case 2: pred = b; break;
                    case 3: pred = cc; break;
                    case 4: pred = a + b - cc; break;
                    case 5: pred = a + ((b - cc) >> 1); break;
                    case 6: pred = b + ((a - cc) >> 1); break;
                    default: pred = (a + b) >> 1; break;
                    }
                }
                // Differences are taken modulo 65536, which keeps them within 16 bits: sample
                // 65535 predicted as 0 is sent as -1, and the decoder's addition wraps back to
                // 65535.
                int diff = (at(x, y, c) - pred) & 0xFFFF;
                if (diff >= 0x8000) diff -= 0x10000;  // -32768 stands for +32768
                // Category 16 stands for this one value and carries no further bits. The 16-bit
                // rows reach it with 0x7FFF after 0xFFFF in the first row, where the prediction
                // comes from the left.
                if (diff == -32768) {
                    put(16, 5);
                    continue;
                }
                int size = 0;
                while ((1 << size) <= std::abs(diff)) ++size;
                put(uint32_t(size), 5);
                // A negative difference is sent as diff + 2^size - 1, so its first bit is 0. Both
                // 5 and -5 have size 3: 5 is sent as 101 and -5 as -5 + 7 = 2, or 010. A
                // difference of 0 has size 0 and no extra bits.
                if (size) put(uint32_t(diff < 0 ? diff + (1 << size) - 1 : diff), size);
            }
    }
    flush();
    u16(0xFFD9);
    return out;
}

TEST_F(DicomFilesTest, LosslessJpegWithRestartIntervals) {
    if (!HaveTool("/usr/bin/dcmdjpeg")) ORV_SKIP_MISSING() << "dcmdjpeg missing (dcmtk)";
    struct Row {
        const char* name;
        int width, height, components, precision, predictor, restartRows;
    };
    // The rows combine precisions, component counts and predictors with different restart
    // spacings. The last row has no restart interval, as a control.
    const Row rows[] = {
        {"8-bit grey, a restart every row, predictor 1", 17, 9, 1, 8, 1, 1},
        {"12-bit grey, every two rows, predictor 7", 23, 11, 1, 12, 7, 2},
        {"8-bit RGB, every three rows, predictor 4", 19, 10, 3, 8, 4, 3},
        {"16-bit grey, every row, predictor 6", 13, 8, 1, 16, 6, 1},
        {"16-bit grey, more than eight intervals, predictor 5", 9, 21, 1, 16, 5, 2},
        {"no restart interval, predictor 2", 15, 6, 1, 10, 2, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        std::vector<uint16_t> samples;
        const uint32_t maxValue = (1u << row.precision) - 1;
        // The unsigned multiplication wraps and scatters the positions, so neighbouring samples
        // jump and many size categories occur.
        for (int y = 0; y < row.height; ++y)
            for (int x = 0; x < row.width; ++x)
                for (int c = 0; c < row.components; ++c)
                    samples.push_back(uint16_t((uint32_t(x * 97 + y * 61 + c * 31) * 2654435761u >> 7) & maxValue));
        // Full-range jumps between neighbours give differences of size 16 (and 32768 itself).
        if (row.precision == 16) samples[1] = 0xFFFF, samples[2] = 0x7FFF;
        const std::string stream = EncodeLosslessJpeg(samples, row.width, row.height, row.components, row.precision,
                                                      row.predictor, row.restartRows);
        img::LosslessJpegImage decoded;
        ASSERT_EQ(img::DecodeLosslessJpeg(Span(stream), {}, decoded), img::DecodeResult::Ok);
        // Compares the raw samples, before any scaling for display could hide a small error.
        EXPECT_EQ(decoded.samples, samples);

        // The same stream in a DICOM file: dcmtk's own decoder must read what the generator meant,
        // and our reading of the file equals our reading of dcmdjpeg's uncompressed copy.
        const int bits = row.precision > 8 ? 16 : 8;
        DataSet d("1.2.840.10008.1.2.4.70");
        d.Add(0x0008, 0x0016, "UI", "1.2.840.10008.5.1.4.1.1.7").Add(0x0008, 0x0018, "UI", "1.2.3.4.5");
        d.US(0x0028, 0x0002, uint16_t(row.components));
        d.Add(0x0028, 0x0004, "CS", row.components == 3 ? "RGB" : "MONOCHROME2");
        if (row.components == 3) d.US(0x0028, 0x0006, 0);
        d.US(0x0028, 0x0010, uint16_t(row.height)).US(0x0028, 0x0011, uint16_t(row.width));
        d.US(0x0028, 0x0100, uint16_t(bits)).US(0x0028, 0x0101, uint16_t(row.precision));
        d.US(0x0028, 0x0102, uint16_t(row.precision - 1)).US(0x0028, 0x0103, 0);
        // Raw and Bytes do not pad as Add does, so a fragment of odd length gets its NUL here,
        // after the end marker.
        const std::string item = stream.size() % 2 ? stream + '\0' : stream;
        // Encapsulated pixel data: undefined length, an empty offset table item, one fragment with
        // the whole stream, then the sequence delimiter.
        d.Raw(0x7FE0, 0x0010, "OB", 0xFFFFFFFF).Raw(0xFFFE, 0xE000, nullptr, 0);
        d.Raw(0xFFFE, 0xE000, nullptr, uint32_t(item.size())).Bytes(item).Raw(0xFFFE, 0xE0DD, nullptr, 0);
        WriteFile(dir / "restart.dcm", d.Data());
        const auto plain = Convert("/usr/bin/dcmdjpeg", {}, dir / "restart.dcm", "plain.dcm");
        img::DecodeResult result{};
        auto ours = Read(dir / "restart.dcm", &result);
        ASSERT_TRUE(ours) << int(result);
        // Both files pass through the same reader, so any stretching for display affects them
        // equally and a difference can only come from the decoding.
        auto theirs = Read(plain, &result);
        ASSERT_TRUE(theirs) << int(result);
        EXPECT_TRUE(SameRgb(ImageRgb(*ours), ImageRgb(*theirs)));
    }

    // A restart marker missing from the data: the samples after it decode as something, the
    // read stays inside the stream, and nothing fails.
    std::vector<uint16_t> flat(size_t(8) * 6, 100);
    std::string stream = EncodeLosslessJpeg(flat, 8, 6, 1, 8, 1, 1);
    // Stuffing keeps 0xFF 0xD0 out of the entropy-coded data, so the first match is the real
    // marker between the first two rows.
    const size_t rst = stream.find("\xff\xd0");
    ASSERT_NE(rst, std::string::npos);
    stream.erase(rst, 2);
    img::LosslessJpegImage decoded;
    EXPECT_EQ(img::DecodeLosslessJpeg(Span(stream), {}, decoded), img::DecodeResult::Ok);
    // Just the number of samples is checked, since their values after the lost marker are not
    // defined.
    EXPECT_EQ(decoded.samples.size(), flat.size());
}

// A stream whose data ends early: the rows decoded from its bytes stay, the rows not reached
// are left at 0 instead of being decoded from fill (which a few bytes claiming a frame at the
// size limit would make last minutes).
TEST(DicomBytes, LosslessJpegEndingEarlyLeavesTheRowsNotReachedAtZero) {
    const int w = 64, h = 64;
    std::vector<uint16_t> samples;
    // The values lie between 40 and 239. No real sample is 0, so a zero in the output means that
    // the position was not decoded.
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x) samples.push_back(uint16_t(40 + (x * 7 + y * 3) % 200));
    const std::string whole = EncodeLosslessJpeg(samples, w, h, 1, 8, 1, 0);
    const size_t sos = whole.find("\xff\xda");
    ASSERT_NE(sos, std::string::npos);
    // Skips the two marker bytes and the segment, whose big-endian length counts its own two
    // bytes. For one component that length is 8, so the data starts at sos + 10.
    const size_t data = sos + 2 + (uint8_t(whole[sos + 2]) << 8 | uint8_t(whole[sos + 3]));
    // A tenth of the entropy-coded bytes, then the end marker.
    const std::string cut = whole.substr(0, data + (whole.size() - 2 - data) / 10) + "\xff\xd9";
    img::LosslessJpegImage decoded;
    ASSERT_EQ(img::DecodeLosslessJpeg(Span(cut), {}, decoded), img::DecodeResult::Ok);
    ASSERT_EQ(decoded.samples.size(), samples.size());
    // Counts the leading rows that came out intact. The bound is tested first, so a complete match
    // stops at the last row.
    int same = 0;
    while (same < h &&
           std::equal(samples.begin() + same * w, samples.begin() + (same + 1) * w, decoded.samples.begin() + same * w))
        ++same;
    // A tenth of the data should cover roughly six of the 64 rows. The limits of 2 and 16 leave
    // room for rows that take more or fewer bits.
    EXPECT_GE(same, 2) << "rows decoded from the bytes";
    EXPECT_LT(same, h / 4);
    // The row after the last intact one may be partly decoded, and one more is allowed as a
    // margin. From there on every sample must be 0.
    EXPECT_TRUE(std::all_of(decoded.samples.begin() + (same + 2) * w, decoded.samples.end(), [](uint16_t v) {
        return v == 0;
    })) << "rows after the data were decoded from fill";
}

TEST(DicomBytes, KnownElementsWrittenAsUnknown) {
    // Rows and columns stored with VR "UN" (32-bit length) still read as rows and columns.
    const std::string file = DataSet()
                                 .US(0x0028, 0x0002, 1)
                                 .Add(0x0028, 0x0010, "UN", std::string("\x02\x00", 2))
                                 .Add(0x0028, 0x0011, "UN", std::string("\x03\x00", 2))
                                 .US(0x0028, 0x0100, 8)
                                 .Add(0x7FE0, 0x0010, "OB", std::string("\x00\x40\x80\xc0\xff\x10", 6))
                                 .Data();
    img::DecodeResult result{};
    auto image = img::ReadDicomMemory(Span(file), nullptr, {}, &result);
    ASSERT_TRUE(image) << int(result);
    EXPECT_EQ(image->GetWidth(), 3);
    EXPECT_EQ(image->GetHeight(), 2);
    // Grey samples become three equal bytes each, and 8-bit values are not stretched: 0x40 stays
    // 0x40. The explicit length of 18 is needed because the text begins with NUL bytes, which
    // would otherwise end it at once.
    EXPECT_EQ(ImageRgb(*image),
              std::string("\x00\x00\x00\x40\x40\x40\x80\x80\x80\xc0\xc0\xc0\xff\xff\xff\x10\x10\x10", 18));
}

}  // namespace
}  // namespace orv::test
