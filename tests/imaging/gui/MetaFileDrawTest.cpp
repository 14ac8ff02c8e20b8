// Metafiles through a graphics context (cairo under it) and from the clipboard's metafile data.
#include "imaging/gui/MetaFileDraw.h"

#include <gtest/gtest.h>

#include <wx/clipbrd.h>
#include <wx/dataobj.h>
#include <wx/graphics.h>
#include <wx/image.h>

#include "tests/imaging/WmfTestSupport.h"
#include "tests/support/TestSupport.h"

namespace orv::test {
namespace {

// A red picture filling its 200 x 100 window.
WmfBuilder RedPicture() {
    WmfBuilder b;
    b.Rec(0x020C, {100, 200});
    b.Rec(0x02FA, {5, 0, 0, 0, 0});
    b.Rec(0x012D, {0});
    b.Rec(0x02FC, {0, 255, 0, 0});
    b.Rec(0x012D, {1});
    b.Rec(0x041B, {100, 200, 0, 0});
    return b;
}

// Alignment 5 keeps the picture's size (200 x 100 units at 400 per inch: 127 x 63 tenths of a
// millimetre, here as pixels) in the middle of the 200 x 200 target; 11 fits it to the width.
TEST(MetaFileDraw, DrawsThroughTheGraphicsContextAtAlignments5And11) {
    const std::string bytes = RedPicture().Placeable(0, 0, 200, 100, 400);
    img::CMetaFile meta;
    ASSERT_TRUE(meta.ReadWmf(std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())));
    struct Row {
        int alignment;
        wxPoint inside, outside;
    };
    for (const Row& row : {Row{5, {100, 100}, {20, 100}}, Row{11, {5, 100}, {100, 40}}}) {
        SCOPED_TRACE(row.alignment);
        wxImage image(200, 200);
        image.SetRGB(wxRect(0, 0, 200, 200), 255, 255, 255);
        {
            std::unique_ptr<wxGraphicsContext> gc(wxGraphicsContext::Create(image));
            ASSERT_TRUE(gc);
            img::DrawMetaFile(meta, *gc, wxRect(0, 0, 200, 200), row.alignment);
        }
        EXPECT_EQ(image.GetRed(row.inside.x, row.inside.y), 255);
        EXPECT_EQ(image.GetGreen(row.inside.x, row.inside.y), 0);
        EXPECT_EQ(image.GetGreen(row.outside.x, row.outside.y), 255);
    }
}

// Data offered as "image/x-wmf" becomes the picture, its box the window extent.
TEST(MetaFileDraw, LoadsTheClipboardsMetafileData) {
    const std::string bytes = RedPicture().Metafile();
    {
        wxClipboardLocker lock;
        if (!lock) ORV_SKIP_MISSING() << "no clipboard on this display";
        auto* data = new wxCustomDataObject(wxDataFormat("image/x-wmf"));
        data->SetData(bytes.size(), bytes.data());
        ASSERT_TRUE(wxTheClipboard->SetData(data));
    }
    img::CMetaFile meta;
    if (!img::LoadMetaFileFromClipboard(meta)) ORV_SKIP_MISSING() << "the display's clipboard did not keep the data";
    EXPECT_EQ(meta.Header().right, 200);
    EXPECT_EQ(meta.Header().bottom, 100);
    EXPECT_EQ(meta.GetSize(), (img::MetaSize{200, 100}));
    {
        wxClipboardLocker lock;
        wxTheClipboard->SetData(new wxTextDataObject("text"));
    }
    EXPECT_FALSE(img::LoadMetaFileFromClipboard(meta));
}

}  // namespace
}  // namespace orv::test
