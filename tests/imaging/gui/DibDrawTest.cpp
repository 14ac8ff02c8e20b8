/*
 * Carries pictures out of the DIB form and back, through wxImage, a memory device context, BMP
 * file bytes and the clipboard, and compares pixels or bytes at the end. A global gtest
 * environment starts the toolkit before the first test and stops it after the last, since device
 * contexts and the clipboard need a running GUI application. The clipboard test skips itself where
 * the display offers none.
 */
#include "imaging/gui/DibDraw.h"

#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/dcmemory.h>
#include <wx/init.h>

#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace img;

namespace {

class WxEnvironment : public ::testing::Environment {
public:
    void SetUp() override {
        int argc = 1;
        static char name[] = "imaging_gui_tests";
        char* argv[] = {name, nullptr};
        wxApp::SetInstance(new wxApp());  // a GUI app, so that GTK opens the display
        ok_ = wxEntryStart(argc, argv);
        if (ok_) wxInitAllImageHandlers();
    }
    void TearDown() override {
        // wxEntryCleanup belongs to a successful wxEntryStart, so it is left out when the start
        // failed.
        if (ok_) wxEntryCleanup();
    }
    bool ok_ = false;
};

::testing::Environment* const kWx = ::testing::AddGlobalTestEnvironment(new WxEnvironment);

}  // namespace

TEST(DibDraw, ImagesOfEveryDepthRoundTrip) {
    // The odd width brings row padding into play: at 24 bits, 7 pixels take 21 bytes, padded to 24
    // in the DIB, while wxImage keeps its rows unpadded.
    for (int bits : {1, 4, 8, 16, 24, 32}) {
        PackedDib dib = orv::test::MakeTestDib(bits, 7, 5, unsigned(bits));
        CDibImage im;
        ASSERT_TRUE(im.Attach(dib.Clone()));
        std::string rgb = orv::test::ImageRgb(im);
        wxImage image = DibToImage(dib);
        ASSERT_TRUE(image.IsOk()) << bits;
        if (bits != 16) {  // our 16-bit test reading rounds 5-bit channels its own way
            EXPECT_EQ(std::string(reinterpret_cast<char*>(image.GetData()), rgb.size()), rgb) << bits;
        }
        PackedDib back = ImageToDib(image);
        CDibImage again;
        ASSERT_TRUE(again.Attach(std::move(back)));
        // Compared with the wxImage and not with the source picture, so the 16-bit case is checked
        // here too.
        EXPECT_EQ(std::string(reinterpret_cast<char*>(image.GetData()), rgb.size()), orv::test::ImageRgb(again));
    }
    EXPECT_FALSE(DibToImage(PackedDib()).IsOk());
    PackedDib bad = CreateEmptyDib(4, 4, 24);
    // A 24-bit row of 4 pixels is 12 bytes, 48 for the picture; with the last byte gone the
    // conversion must refuse it.
    bad.Resize(bad.Size() - 1);
    EXPECT_FALSE(DibToImage(bad).IsOk());
}

TEST(DibDraw, PaintsIntoAMemoryDc) {
    CDibImage im;
    ASSERT_TRUE(im.Create(4, 3, 24));
    im.FillColor(MakeRgb(200, 10, 10));
    im.SetPixel(0, 0, MakeRgb(0, 0, 250));
    wxBitmap target(8, 6, 24);
    wxMemoryDC dc(target);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    EXPECT_EQ(DrawDibImage(im, dc), 3);
    // A 2 x 3 source goes onto a 4 x 6 target, doubled both ways: the blue pixel (0, 0) covers x 4
    // to 5 and y 0 to 1.
    Rect dst{4, 0, 8, 6}, src{0, 0, 2, 3};
    EXPECT_GT(DrawDibImage(im, dc, &dst, &src), 0);  // stretched
    Rect empty{0, 0, 0, 0};
    EXPECT_EQ(DrawDibImage(im, dc, nullptr, &empty), 0);
    // The bitmap must leave the DC before it is read back as an image.
    dc.SelectObject(wxNullBitmap);
    wxImage shot = target.ConvertToImage();
    EXPECT_EQ(shot.GetBlue(0, 0), 250);
    EXPECT_EQ(shot.GetRed(1, 1), 200);
    EXPECT_EQ(shot.GetBlue(4, 0), 250);  // the stretched copy's first pixels
    EXPECT_EQ(shot.GetBlue(5, 1), 250);
    EXPECT_EQ(shot.GetRed(7, 5), 200);
    EXPECT_EQ(shot.GetRed(0, 4), 255);  // below the unstretched picture: untouched
}

TEST(DibDraw, ClipboardBmpBytesAndNoDib) {
    CDibImage none;
    EXPECT_FALSE(CopyDibImageToClipboard(none));
    PackedDib dib = orv::test::MakeTestDib(8, 5, 4, 2);
    std::string bytes = DibToBmpFileBytes(dib);
    // A BMP file is the packed DIB behind a 14-byte file header.
    ASSERT_EQ(bytes.size(), dib.Size() + 14);
    EXPECT_EQ(bytes.substr(0, 2), "BM");
    PackedDib back = BmpFileBytesToDib(bytes.data(), bytes.size());
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(0, std::memcmp(back.Data(), dib.Data(), dib.Size()));
    EXPECT_TRUE(BmpFileBytesToDib(bytes.data(), bytes.size() - 1).IsNull());
    EXPECT_TRUE(BmpFileBytesToDib("BM", 2).IsNull());
}

TEST(DibDraw, ClipboardOffersTheBmpFormat) {
    CDibImage im;
    ASSERT_TRUE(im.Attach(orv::test::MakeTestDib(24, 6, 3, 4)));
    if (!CopyDibImageToClipboard(im)) ORV_SKIP_MISSING() << "no clipboard on this display";
    wxClipboardLocker lock;
    // wxClipboardLocker offers operator! but no conversion to bool, hence the double negative.
    ASSERT_FALSE(!lock);
    wxDataFormat bmp("image/bmp");
    if (!wxTheClipboard->IsSupported(bmp)) ORV_SKIP_MISSING() << "the display's clipboard did not keep the data";
    wxCustomDataObject data(bmp);
    ASSERT_TRUE(wxTheClipboard->GetData(data));
    PackedDib back = BmpFileBytesToDib(data.GetData(), data.GetSize());
    ASSERT_FALSE(back.IsNull());
    EXPECT_EQ(0, std::memcmp(back.Data(), im.dib.Data(), im.dib.Size()));
}
