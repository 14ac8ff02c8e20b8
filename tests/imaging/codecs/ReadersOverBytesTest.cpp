// The readers over bytes: each format's signature test, open (size, limits) and decode, and the
// reason each gives for bytes cut short or pictures beyond the limits; PNG chunks that claim more
// than the file holds.
#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>

#include "imaging/DibImage.h"
#include "imaging/NativeImageFile.h"
#include "imaging/formats/BmpFile.h"
#include "imaging/formats/GifFile.h"
#include "imaging/formats/Jpeg2000File.h"
#include "imaging/formats/JpegFile.h"
#include "imaging/formats/PhotoCdFile.h"
#include "imaging/formats/PngFile.h"
#include "imaging/formats/WbmpFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/CodecsTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

using img::DecodeLimits;
using img::DecodeResult;
using Bytes = std::span<const uint8_t>;

Bytes AsBytes(const std::string& s) { return {reinterpret_cast<const uint8_t*>(s.data()), s.size()}; }

// What one open and decode gave.
struct Outcome {
    DecodeResult open = DecodeResult::Ok;
    DecodeResult decode = DecodeResult::Ok;  // not run when the open failed
    int width = 0, height = 0;               // reported by the open
    int decodedWidth = 0, decodedHeight = 0;
};

// Opens and decodes with a reader of the one shape; `decode` fills the picture's size.
template <typename Reader>
Outcome OpenAndDecode(Bytes bytes, const DecodeLimits& limits,
                      const std::function<DecodeResult(Reader&, int&, int&)>& decode) {
    Reader reader;
    Outcome o;
    o.open = reader.Open(bytes, limits);
    o.width = reader.Width();
    o.height = reader.Height();
    if (o.open == DecodeResult::Ok) o.decode = decode(reader, o.decodedWidth, o.decodedHeight);
    return o;
}

DecodeResult DibSize(DecodeResult r, const img::PackedDib& dib, int& w, int& h) {
    if (r == DecodeResult::Ok) {
        w = img::GetDibWidth(dib.Data());
        h = std::abs(img::GetDibHeight(dib.Data()));
    }
    return r;
}

template <typename Reader>
Outcome RunDib(Bytes bytes, const DecodeLimits& limits) {
    return OpenAndDecode<Reader>(bytes, limits, [](Reader& r, int& w, int& h) {
        img::PackedDib dib;
        return DibSize(r.Decode(dib), dib, w, h);
    });
}

struct Format {
    const char* name;
    std::string bytes;
    std::function<bool(Bytes)> sniff;
    std::function<Outcome(Bytes, const DecodeLimits&)> run;
    int width, height;
    size_t headerCut;      // bytes that end inside the headers
    bool limitAtOpen;      // the size limits refuse at the open (else at the decode)
    bool halfIsTruncated;  // the first half of the file is refused as truncated
};

TEST(ReadersOverBytes, OpenDecodeAndTheReasonsOfEveryReader) {
    if (!HaveTool("/usr/bin/convert") || !HaveTool("/usr/bin/opj_compress"))
        ORV_SKIP_MISSING() << "needs ImageMagick and OpenJPEG tools";
    ScratchDir dir;
    const auto ppm = dir / "src.ppm";
    WriteTestPpm(ppm, 37, 23);
    auto made = [&](const std::string& spec) {
        const auto out = dir / ("out." + spec.substr(0, spec.find(':')));
        EXPECT_TRUE(Magick({ppm.string(), spec + out.string()}));
        return ReadFile(out);
    };
    ASSERT_TRUE(
        orv::test::Run({"/usr/bin/opj_compress", "-i", ppm.string(), "-o", (dir / "a.jp2").string(), "-n", "3"}));
    const auto pcdSource = dir / "pcd.ppm";
    ASSERT_TRUE(Magick({"-size", "768x512", "gradient:red-blue", "ppm:" + pcdSource.string()}));
    ASSERT_TRUE(Magick({pcdSource.string(), "PCD:" + (dir / "a.pcd").string()}));
    img::CDibImage native;
    ASSERT_TRUE(native.Attach(MakeTestDib(24, 37, 23)));
    ASSERT_TRUE(img::WriteNativeImageFile(dir / "a.qvl", native, {}));

    auto native_run = [](Bytes b, const DecodeLimits& l) {
        return OpenAndDecode<img::NativeImageReader>(b, l, [](img::NativeImageReader& r, int& w, int& h) {
            img::CDibImage image;
            img::ImageDocValues values;
            const DecodeResult d = r.Decode(image, values);
            w = image.GetWidth();
            h = image.GetHeight();
            return d;
        });
    };
    auto gif_run = [](Bytes b, const DecodeLimits& l) {
        return OpenAndDecode<img::GifReader>(b, l, [](img::GifReader& r, int& w, int& h) {
            img::PackedDib dib;
            return DibSize(r.Decode(dib), dib, w, h);
        });
    };
    auto pcd_run = [](Bytes b, const DecodeLimits& l) {
        return OpenAndDecode<img::PhotoCdReader>(b, l, [](img::PhotoCdReader& r, int& w, int& h) {
            img::PackedDib dib;
            return DibSize(r.Decode(dib, 3), dib, w, h);
        });
    };
    const Format formats[] = {
        {"bmp", made("BMP3:"), img::IsBmpSignature, RunDib<img::BmpReader>, 37, 23, 30, true, true},
        {"gif", made("GIF:"), img::IsGifSignature, gif_run, 37, 23, 10, true, true},
        {"jpeg", made("JPG:"), img::IsJpegSignature, RunDib<img::JpegReader>, 37, 23, 40, false, true},
        {"native", ReadFile(dir / "a.qvl"), img::IsNativeImageSignature, native_run, 37, 23, 20, true, true},
        {"wbmp", made("WBMP:"), img::IsWbmpSignature, RunDib<img::WbmpReader>, 37, 23, 3, true, true},
        {"photocd", ReadFile(dir / "a.pcd"), img::IsPhotoCdSignature, pcd_run, 768, 512, 0x400, false, true},
        {"jpeg2000", ReadFile(dir / "a.jp2"), img::IsJpeg2000Signature, RunDib<img::Jpeg2000Reader>, 37, 23, 8, true,
         true},
    };
    const DecodeLimits small{.maxPixels = 100};
    const std::string other = "not a picture at all, but long enough to be read as one";
    for (const Format& f : formats) {
        SCOPED_TRACE(f.name);
        const Bytes whole = AsBytes(f.bytes);
        ASSERT_GT(whole.size(), 64u);
        EXPECT_TRUE(f.sniff(whole));
        if (std::string(f.name) != "wbmp") EXPECT_FALSE(f.sniff(AsBytes(other)));

        Outcome o = f.run(whole, {});
        EXPECT_EQ(o.open, DecodeResult::Ok);
        EXPECT_EQ(o.decode, DecodeResult::Ok);
        EXPECT_EQ(o.width, f.width);
        EXPECT_EQ(o.height, f.height);
        EXPECT_EQ(o.decodedWidth, f.width);
        EXPECT_EQ(o.decodedHeight, f.height);

        // Bytes that end inside the headers, and half a file.
        EXPECT_EQ(f.run(whole.first(f.headerCut), {}).open, DecodeResult::Truncated);
        o = f.run(whole.first(whole.size() / 2), {});
        if (f.halfIsTruncated) EXPECT_EQ(o.open == DecodeResult::Ok ? o.decode : o.open, DecodeResult::Truncated);

        // The load job's limits: a picture above them is refused before its pixels are made.
        o = f.run(whole, small);
        EXPECT_EQ(f.limitAtOpen ? o.open : o.decode, DecodeResult::TooLarge);
        EXPECT_EQ(o.decodedWidth, 0);

        // Someone else's bytes.
        o = f.run(AsBytes(other), {});
        EXPECT_NE(o.open == DecodeResult::Ok ? o.decode : o.open, DecodeResult::Ok);
    }
}

// Headers that claim pictures far beyond the limits are refused at the open from a few bytes.
TEST(ReadersOverBytes, HugeDeclaredSizesAreRefusedAtTheOpen) {
    std::string bmp(54, '\0');
    auto* b = reinterpret_cast<uint8_t*>(bmp.data());
    b[0] = 'B', b[1] = 'M';
    img::StoreU32LE(b + 10, 54);
    img::StoreU32LE(b + 14, 40);
    img::StoreU32LE(b + 18, 30000);
    img::StoreU32LE(b + 22, 30000);
    b[26] = 1, b[28] = 24;
    img::BmpReader bmpReader;
    EXPECT_EQ(bmpReader.Open(AsBytes(bmp)), DecodeResult::TooLarge);
    EXPECT_EQ(bmpReader.Width(), 0);  // nothing opened

    // GIF: 60000 x 60000 in the first image descriptor.
    std::string gif = "GIF89a";
    gif += std::string("\x10\x00\x10\x00\x00\x00\x00", 7);
    gif += std::string("\x2C\x00\x00\x00\x00\x60\xEA\x60\xEA\x00\x02\x02\x4C\x01\x00\x3B", 16);
    img::GifReader gifReader;
    EXPECT_EQ(gifReader.Open(AsBytes(gif)), DecodeResult::TooLarge);
    EXPECT_EQ(gifReader.Width(), 60000);  // the size is still known

    // WBMP: type 0, 30000 x 30000 in multi-byte integers.
    const std::string wbmp("\x00\x00\x81\xEA\x30\x81\xEA\x30", 8);
    img::WbmpReader wbmpReader;
    EXPECT_EQ(wbmpReader.Open(AsBytes(wbmp)), DecodeResult::TooLarge);
    EXPECT_EQ(wbmpReader.Height(), 30000);

    // JPEG 2000: 8 x 131078 pixels in tiles of 8 x 6 (21,846 tiles) in a 200-byte codestream,
    // which cannot hold a tile-part of each.
    std::string j2k("\xFF\x4F\xFF\x51\x00\x2F\x00\x00", 8);
    for (uint32_t v : {8u, 131078u, 0u, 0u, 8u, 6u, 0u, 0u})
        for (int shift : {24, 16, 8, 0}) j2k += char(v >> shift);
    j2k += std::string("\x00\x03\x07\x01\x01\x07\x01\x01\x07\x01\x01", 11);
    j2k.resize(200, '\0');
    img::Jpeg2000Reader j2kReader;
    EXPECT_EQ(j2kReader.Open(AsBytes(j2k)), DecodeResult::Truncated);
}

// A chunk that claims more bytes than the file holds ends the read at once as truncated (libpng
// would allocate the claimed size of a text chunk before reading it); the same file whole reads.
TEST(ReadersOverBytes, PngChunksBeyondTheFileAreTruncated) {
    if (!HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "needs ImageMagick";
    ScratchDir dir;
    const auto png = dir / "a.png";
    ASSERT_TRUE(Magick({"-size", "9x7", "xc:red", "PNG24:" + png.string()}));
    const std::string whole = ReadFile(png);
    DecodeResult result = DecodeResult::Damaged;
    ASSERT_TRUE(img::ReadPngMemory(AsBytes(whole), nullptr, nullptr, nullptr, nullptr, {}, &result));
    EXPECT_EQ(result, DecodeResult::Ok);

    // Behind IHDR: a tEXt chunk claiming 1.5 GB, then the rest of the file.
    const size_t ihdrEnd = 8 + 12 + 13;
    const std::string claim = std::string("\x5E\x00\x00\x00", 4) + "tEXt" + "date:modify";
    const std::string bad = whole.substr(0, ihdrEnd) + claim + whole.substr(ihdrEnd);
    EXPECT_FALSE(img::ReadPngMemory(AsBytes(bad), nullptr, nullptr, nullptr, nullptr, {}, &result));
    EXPECT_EQ(result, DecodeResult::Truncated);
    // Cut inside the image data, and with no IEND: the rows there are, with the reason (every
    // row without IEND); nothing for a caller that cannot learn the reason.
    for (size_t cut : {whole.size() / 2, whole.size() - 12}) {
        const auto part =
            img::ReadPngMemory(AsBytes(whole.substr(0, cut)), nullptr, nullptr, nullptr, nullptr, {}, &result);
        EXPECT_EQ(result, DecodeResult::Truncated) << cut;
        if (cut == whole.size() - 12) {
            ASSERT_TRUE(part);
            EXPECT_EQ(part->GetHeight(), 7);
        }
        EXPECT_FALSE(img::ReadPngMemory(AsBytes(whole.substr(0, cut)), nullptr, nullptr, nullptr, nullptr, {}));
    }
    WriteFile(dir / "bad.png", bad);
    int w = 0, h = 0;
    EXPECT_FALSE(img::GetPngImageSize(dir / "bad.png", &w, &h));
    EXPECT_TRUE(img::GetPngImageSize(png, &w, &h));
    EXPECT_EQ(w, 9);
}

}  // namespace
}  // namespace orv::test
