// Damaged and hostile TIFF files: each is refused (or read as far as it goes) without a crash
// and without allocating for what it merely claims.
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <tiffio.h>

#include <cstring>

#include "imaging/DibImage.h"
#include "imaging/formats/TiffFile.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/imaging/codecs/TiffTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

namespace fs = std::filesystem;
using img::DecodeResult;

// Feeds damaged TIFF files from memory to img::ReadTiffMemory and checks that it refuses them or
// returns a usable picture. MakeFile has libtiff write small good files, and each Damage case
// copies one and breaks a tag or some strip bytes, while PeakRssKb bounds the memory the whole
// table may add. The directory test writes its files byte by byte to control the chain of pages,
// and the last test makes repeatable pseudo-random changes to the corpus files.
long PeakRssKb() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    // On Linux this is in kilobytes and is the highest value the process has reached, so it never
    // falls when memory is freed.
    return u.ru_maxrss;
}

// Writes a 16 x 16 picture of 8-bit interleaved samples and returns the file's bytes. An extra of
// 0 leaves the ExtraSamples tag out.
std::string MakeFile(const fs::path& p, uint16_t spp, uint16_t extra, uint16_t photometric, uint16_t compression,
                     uint32_t rowsPerStrip) {
    const uint32_t w = 16, h = 16;
    std::vector<uint8_t> data(size_t(w) * h * spp);
    // A varied pattern, wrapping at 256 (sample 20 is 260 + 2, stored as 6), keeps compressed
    // strips from shrinking to almost nothing, as scramble needs at least 16 bytes.
    for (size_t i = 0; i < data.size(); ++i) data[i] = uint8_t(i * 13 + i / 7);
    EXPECT_TRUE(WriteTiffWithLibtiff(
        p,
        [&](TIFF* t) {
            TIFFSetField(t, TIFFTAG_IMAGEWIDTH, w), TIFFSetField(t, TIFFTAG_IMAGELENGTH, h);
            TIFFSetField(t, TIFFTAG_BITSPERSAMPLE, 8), TIFFSetField(t, TIFFTAG_SAMPLESPERPIXEL, spp);
            TIFFSetField(t, TIFFTAG_PHOTOMETRIC, photometric);
            TIFFSetField(t, TIFFTAG_COMPRESSION, compression);
            // The samples are RGB while the file is YCbCr, so libtiff has to convert them. This
            // setting belongs to the JPEG codec and is known only once the compression has been
            // set.
            if (compression == COMPRESSION_JPEG) TIFFSetField(t, TIFFTAG_JPEGCOLORMODE, JPEGCOLORMODE_RGB);
            if (extra) {
                const uint16_t types[1] = {extra};
                TIFFSetField(t, TIFFTAG_EXTRASAMPLES, 1, types);
            }
        },
        data, size_t(w) * spp, rowsPerStrip));
    return ReadFile(p);
}

// One way to break a file: apply replaces the string with a complete damaged file. Where refused
// is false, either outcome is accepted, since how much can be read depends on the damage.
struct Damage {
    const char* name;
    std::function<bool(std::string&)> apply;  // false: the damage could not be made
    bool refused;                             // no picture at all
};

TEST(TiffDamaged, RefusedOrReadWithoutAllocatingForClaims) {
    ScratchDir dir;
    // With 16 rows per strip and a height of 16 there is a single strip, so tags 273 and 279 each
    // hold one value that can be patched or used directly.
    const std::string grey = MakeFile(dir / "grey.tif", 1, 0, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 16);
    const std::string greyAlpha =
        MakeFile(dir / "ga.tif", 2, EXTRASAMPLE_UNASSALPHA, PHOTOMETRIC_MINISBLACK, COMPRESSION_NONE, 16);
    const std::string rgb = MakeFile(dir / "rgb.tif", 3, 0, PHOTOMETRIC_RGB, COMPRESSION_NONE, 16);
    const std::string lzw = MakeFile(dir / "lzw.tif", 3, 0, PHOTOMETRIC_RGB, COMPRESSION_LZW, 16);
    const std::string jpeg = MakeFile(dir / "jpeg.tif", 3, 0, PHOTOMETRIC_YCBCR, COMPRESSION_JPEG, 16);
    // Returns a function that starts from a fresh copy of the base and overwrites one tag. The
    // inner lambda captures the base by value, so the cases do not disturb one another.
    const auto patch = [](const std::string& base, uint16_t tag, uint32_t value) {
        return [=](std::string& b) {
            b = base;
            return PatchTiffTag(b, tag, value);
        };
    };
    // Corrupts the compressed data but leaves the tags alone, so the fault is met by the decoder
    // and not by the directory checks.
    const auto scramble = [](const std::string& base) {
        return [=](std::string& b) {
            b = base;
            const uint32_t at = TiffTagValue(b, 273), n = TiffTagValue(b, 279);
            if (n < 16) return false;
            // The first quarter stays intact so that decoding can get started. For 400 bytes it
            // changes offsets 100, 103 and so on; XOR with a nonzero value is sure to alter each
            // one.
            for (uint32_t i = n / 4; i < n; i += 3) b[at + i] = char(b[at + i] ^ 0x5A);
            return true;
        };
    };
    // The numbers are TIFF tags: 256 width, 257 height, 258 bits per sample, 262 photometric, 273
    // strip offsets, 277 samples per pixel, 278 rows per strip, 279 strip byte counts. For 100,000
    // strips the second change must use PatchTiffTag directly, because patch would start again
    // from the base and lose the new height.
    const Damage cases[] = {
        {"SamplesPerPixel 0", patch(grey, 277, 0), true},
        {"SamplesPerPixel 5 on RGB", patch(rgb, 277, 5), false},
        {"SamplesPerPixel 65535", patch(rgb, 277, 65535), true},
        {"width 2^32-1", patch(grey, 256, 0xFFFFFFFFu), true},
        {"height 2^32-1", patch(grey, 257, 0xFFFFFFFFu), true},
        {"a tiny file claiming 100,000 strips",
         [&](std::string& b) { return patch(grey, 257, 100000)(b) && PatchTiffTag(b, 278, 1); }, false},
        {"StripByteCounts 0", patch(grey, 279, 0), false},
        {"StripByteCounts past the end", patch(grey, 279, 0x7FFFFFFF), false},
        {"StripOffsets past the end", patch(grey, 273, 0x7FFFFFF0), false},
        {"BitsPerSample 0", patch(grey, 258, 0), true},
        {"BitsPerSample 3", patch(grey, 258, 3), false},
        {"BitsPerSample 64", patch(grey, 258, 64), true},
        {"palette without ColorMap (libtiff reads it as grey)", patch(grey, 262, PHOTOMETRIC_PALETTE), false},
        {"more ExtraSamples than samples", patch(greyAlpha, 277, 1), false},
        {"RowsPerStrip 0", patch(grey, 278, 0), false},
        {"corrupt LZW strip", scramble(lzw), false},
        {"corrupt JPEG strip", scramble(jpeg), false},
        {"ICC profile larger than the file",
         [&](std::string& b) {
             // Patch a profile's count in a copy that has one.
             TIFF* t = TIFFOpen((dir / "icc.tif").c_str(), "w");
             if (!t) return false;
             TIFFClose(t);
             std::vector<uint8_t> data(64);
             const std::vector<uint8_t> icc(32, 7);
             if (!WriteTiffWithLibtiff(
                     dir / "icc.tif",
                     [&](TIFF* tt) {
                         TIFFSetField(tt, TIFFTAG_IMAGEWIDTH, 8), TIFFSetField(tt, TIFFTAG_IMAGELENGTH, 8);
                         TIFFSetField(tt, TIFFTAG_BITSPERSAMPLE, 8), TIFFSetField(tt, TIFFTAG_SAMPLESPERPIXEL, 1);
                         TIFFSetField(tt, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
                         TIFFSetField(tt, TIFFTAG_ICCPROFILE, uint32_t(icc.size()), icc.data());
                     },
                     data, 8, 8))
                 return false;
             b = ReadFile(dir / "icc.tif");
             // The count field sits 4 bytes after the entry's tag and type.
             const size_t ifd = uint8_t(b[4]) | uint8_t(b[5]) << 8 | uint8_t(b[6]) << 16 | size_t(uint8_t(b[7])) << 24;
             const size_t n = uint8_t(b[ifd]) | uint8_t(b[ifd + 1]) << 8;
             for (size_t i = 0; i < n; ++i) {
                 // A directory is a 2-byte entry count followed by 12-byte entries, so entry 1
                 // starts 14 bytes in.
                 const size_t e = ifd + 2 + 12 * i;
                 if ((uint8_t(b[e]) | uint8_t(b[e + 1]) << 8) == 34675) {
                     // Little-endian 0x3FFFFFFF: the 32-byte profile now claims about 1 GiB.
                     b[e + 4] = char(0xFF), b[e + 5] = char(0xFF), b[e + 6] = char(0xFF), b[e + 7] = 0x3F;
                     return true;
                 }
             }
             // Without the tag there is nothing to damage, and false fails the test instead of
             // letting a good file pass as a damaged one.
             return false;
         },
         false},
    };
    // Taken after the base files are made, so their cost is left out. The 200 MB allowance covers
    // all cases together; the width case alone claims about 64 GiB.
    const long before = PeakRssKb();
    for (const Damage& c : cases) {
        std::string bytes;
        ASSERT_TRUE(c.apply(bytes)) << c.name;
        img::ImageDocValues doc;
        DecodeResult result = DecodeResult::Ok;
        auto image = img::ReadTiffMemory(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()), &doc,
                                         {}, &result);
        // A refusal needs both a null image and a reason other than Ok. For the other cases a null
        // image passes too, but a returned one must have a real width.
        if (c.refused) {
            EXPECT_FALSE(image) << c.name;
            EXPECT_NE(result, DecodeResult::Ok) << c.name;
        } else if (image) {
            EXPECT_GT(image->GetWidth(), 0) << c.name;
        }
    }
    // Nothing was allocated for the claims: far below what any of them claims.
    EXPECT_LT(PeakRssKb() - before, 200L * 1024);
}

// Directories: a loop ends the chain; 100,000 pages stop at the page limit.
TEST(TiffDamaged, DirectoryLoopsAndPageFloods) {
    // A little-endian file of `pages` 1 x 1 grey pages sharing one strip, each directory pointing
    // at the next (the last at `lastNext`).
    const auto build = [](uint32_t pages, bool loop) {
        std::string b = {'I', 'I', 42, 0, 8, 0, 0, 0};
        const auto u16 = [&](uint32_t v) { b += char(v), b += char(v >> 8); };
        const auto u32 = [&](uint32_t v) { u16(v & 0xFFFF), u16(v >> 16); };
        // Each directory takes 2 + 9 * 12 + 4 = 114 bytes, the last four being the offset of the
        // next one.
        const uint32_t entries = 9, ifdSize = 2 + 12 * entries + 4;
        // The shared strip lies after all the directories: at 350 for three pages.
        const uint32_t strip = 8 + pages * ifdSize;
        for (uint32_t i = 0; i < pages; ++i) {
            u16(entries);
            const auto entry = [&](uint16_t tag, uint16_t type, uint32_t value) {
                u16(tag), u16(type), u32(1);
                // A 16-bit value sits in the first half of the 4-byte value field, and the other
                // half is filled to keep entries at 12 bytes.
                if (type == 3)
                    u16(value), u16(0);
                else
                    u32(value);
            };
            // Tags go in ascending order, as TIFF requires.
            entry(256, 4, 1), entry(257, 4, 1), entry(258, 3, 8), entry(259, 3, 1), entry(262, 3, 1);
            entry(273, 4, strip), entry(277, 3, 1), entry(278, 4, 1), entry(279, 4, 1);
            const bool last = i + 1 == pages;
            // Page 0 points at 122, the second directory. The last page points back to 8 to form a
            // loop, or holds 0 to end the chain.
            u32(last ? (loop ? 8 : 0) : 8 + (i + 1) * ifdSize);
        }
        // The one pixel that every page's strip offset refers to.
        b += char(0x80);
        return b;
    };
    const auto count = [](const std::string& b, const img::TiffReadOptions& o) {
        auto image = img::ReadTiffMemory(std::span(reinterpret_cast<const uint8_t*>(b.data()), b.size()), nullptr, o);
        int n = 0;
        // Walks the page chain from the first image; a failed read counts as 0 pages.
        for (img::CDibImage* p = image.get(); p; p = p->NextPage()) ++n;
        return n;
    };
    EXPECT_EQ(count(build(3, true), {}), 3);  // the loop back to the first is not followed
    img::TiffReadOptions few;
    few.maxPages = 50;
    EXPECT_EQ(count(build(100000, false), few), 50);
    img::TiffReadOptions small;
    small.maxTotalBytes = 20 * 4;  // a 1 x 1 grey page takes a 4-byte row
    EXPECT_EQ(count(build(100, false), small), 20);
}

// Seeded byte changes of the fuzz corpus's good files (every compression and layout): each
// reads or fails, and never reads or writes outside its buffers (the sanitizers watch).
TEST(TiffDamaged, SeededDamageNeverCrashes) {
    const fs::path corpus = SourceDir() / "tests/imaging/fuzz/corpus/tiff";
    ASSERT_TRUE(fs::is_directory(corpus));
    uint32_t state = 12345;
    const auto next = [&] {
        state = state * 1103515245u + 12345u;
        // The low bits of this kind of generator repeat after short periods, so they are dropped.
        // The fixed seed makes the sequence the same on every run.
        return state >> 8;
    };
    img::TiffReadOptions options;
    options.limits.maxPixels = uint64_t(1) << 20;
    // Allows 64 bits for each of the 1,048,576 pixels, or 8 MiB of samples, which keeps hundreds
    // of rounds quick even when a changed tag claims a huge picture.
    options.limits.maxSampleBits = options.limits.maxPixels * 64;
    options.maxPages = 4;
    int files = 0;
    for (const auto& entry : fs::directory_iterator(corpus)) {
        const std::string good = ReadFile(entry.path());
        // Also keeps the size nonzero for the remainders taken below.
        if (good.size() < 16) continue;
        ++files;
        for (int round = 0; round < 150; ++round) {
            std::string bad = good;
            const int changes = 1 + int(next() % 4);
            for (int i = 0; i < changes; ++i) {
                const size_t at = next() % bad.size();
                // Every third round replaces whole bytes; the others flip a single bit, which
                // leaves values close to valid and gets further into the reader.
                bad[at] = char(round % 3 == 0 ? next() : bad[at] ^ (1 << (next() % 8)));
            }
            // Rounds 9, 19 and so on also cut the file short, to anywhere from nothing to one byte
            // less than its full size.
            if (round % 10 == 9) bad.resize(next() % bad.size());
            auto image = img::ReadTiffMemory(std::span(reinterpret_cast<const uint8_t*>(bad.data()), bad.size()),
                                             nullptr, options);
            if (image) EXPECT_GT(image->GetWidth(), 0);
        }
    }
    // An empty corpus would run no rounds and pass, so a minimum number of files is required.
    EXPECT_GE(files, 5);
}

}  // namespace
}  // namespace orv::test
