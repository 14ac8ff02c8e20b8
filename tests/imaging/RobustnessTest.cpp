// Damaged headers and tiny pictures through every operation: under the sanitizers a read or
// write outside a block fails the test.
#include <gtest/gtest.h>

#include <cstdio>

#include "imaging/Imaging.h"
#include "tests/imaging/ImagingTestSupport.h"

using namespace img;

namespace {

// Runs very small and damaged pictures through the image calls and leaves most return values
// unchecked, because an access outside a block is what should fail the test. EveryOperation works
// in place on one image, so a call gets whatever size, depth and mask the calls before it left
// behind. One test feeds it generated pictures of six depths; the other overwrites header bytes
// and passes on what ValidateDib and Attach still accept. Resample to 2 x 3 stands near the end of
// the chain, and the first test checks for that size.
void EveryOperation(CDibImage& im) {
    uint32_t v;
    // Both loops start at -1 and include the size itself, so a ring one pixel wide around the
    // picture is tried too: 1 x 1 gives nine positions, one of them inside.
    for (int y = -1; y <= im.height; ++y)
        for (int x = -1; x <= im.width; ++x) {
            im.GetPixel(x, y, v);
            im.SetPixel(x, y, v);
        }
    im.CountColors();
    LogPalette pal;
    im.CollectExactPalette(pal, 256);
    im.CreateMask(128);
    CDibImage copy;
    Rect r{-2, -2, im.width + 3, im.height + 3};
    im.CopyRect(copy, &r, true);
    im.PasteRect(copy, &r);
    im.FlipVertical();
    im.FlipHorizontal();
    im.RotateRight();
    im.RotateLeft(true);
    im.Rotate180();
    CDibImage target;
    if (target.Create(3, 3, 24)) im.CopyPixelsTo(target, 0, 0, 5, 5, 0, 0);
    uint8_t bg[3] = {0, 0, 0}, out[3];
    // With a width of 1 this samples at x = 0.8, where a blend with the next column would reach
    // past the picture.
    im.SampleBilinear(im.width - 0.2, im.height - 0.2, bg, out);
    CreateDibPalette(im.dib, &pal, 2, 256, 0);
    CreateDibPalette(im.dib, &pal, 3, 16, 0);
    for (auto [w, h] : {std::pair{1, 1}, {3, 2}, {0, 1}})
        for (uint32_t flags : {0u, kResizeFiltered, kResizeFiltered | kResizeTriangle}) ResizeDib(im.dib, w, h, flags);
    im.Resample(2, 3, kResizeFiltered);
    im.ConvertToTrueColor();
    im.FillCheckerboard();
}

}  // namespace

TEST(Robustness, TinyPicturesOfEveryDepth) {
    orv::test::RecordingNotifierScope quiet;
    for (int bits : {1, 4, 8, 16, 24, 32})
        for (auto [w, h] : {std::pair{1, 1}, {2, 7}, {7, 2}, {5, 5}}) {
            CDibImage im;
            ASSERT_TRUE(im.Attach(orv::test::MakeTestDib(bits, w, h, unsigned(w * h))));
            EveryOperation(im);
            EXPECT_EQ(im.width, 2) << bits;
            EXPECT_EQ(im.height, 3);
        }
    PackedDib wide = ResizeDib(orv::test::MakeTestDib(8, 3, 2), 10000, 1, kResizeFiltered);
    ASSERT_FALSE(wide.IsNull());
    EXPECT_EQ(GetDibWidth(wide.Data()), 10000);
}

TEST(Robustness, DamagedHeadersAreRefusedOrHandled) {
    orv::test::RecordingNotifierScope quiet;
    PackedDib good = orv::test::MakeTestDib(8, 5, 3, 1);
    std::string file(14, '\0');
    file[0] = 'B';
    file[1] = 'M';
    file.append(reinterpret_cast<const char*>(good.Data()), good.Size());
    // The fixed start value makes a failing round repeatable.
    uint32_t state = 7;
    auto next = [&] {
        state = state * 1103515245u + 12345u;
        // The low bits of such a generator repeat after few steps, so they are dropped.
        return state >> 8;
    };
    int accepted = 0;
    for (int round = 0; round < 3000; ++round) {
        std::string bytes = file;
        // The limit is drawn again at each check: one to four bytes are written.
        for (int k = 0; k < 1 + int(next() % 4); ++k) {
            size_t at = 14 + next() % 40;  // somewhere in the info header
            bytes[at] = char(next());
        }
        if (next() % 4 == 0) bytes.resize(next() % bytes.size());
        std::FILE* f = fmemopen(bytes.data(), bytes.size(), "rb");
        ASSERT_NE(f, nullptr);
        PackedDib header = ReadBmpHeader(f);
        std::fclose(f);
        if (!header.IsNull()) {
            ASSERT_GE(header.Size(), GetDibHeaderSize(header.Data()) + size_t(GetDibColorTableSize(header.Data())));
        }
        // Without a byte after the 14-byte file header there is no block to copy, and the
        // subtraction below could wrap.
        if (bytes.size() <= 14) continue;
        PackedDib block = PackedDib::CopyOf(bytes.data() + 14, bytes.size() - 14);
        if (!ValidateDib(block.Data(), block.Size())) continue;
        CDibImage im;
        if (!im.Attach(std::move(block))) continue;
        ++accepted;
        EveryOperation(im);
    }
    // Guards against a test that passes only because nothing got as far as EveryOperation.
    EXPECT_GT(accepted, 10);  // some damage leaves a usable picture
}
