// The histogram control under a display: what it paints is the core's picture, the single channel
// with its range inverted and the colour overlay. With ORV_HISTOGRAM_SHOTS set to a folder, the
// test leaves a screenshot of the screen there.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/dcclient.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/sizer.h>
#include <wx/time.h>
#include <wx/utils.h>

#include <filesystem>

#include "photo/Histogram.h"
#include "photo/gui/HistogramView.h"
#include "tests/imaging/ImagingTestSupport.h"
#include "tests/support/TestSupport.h"

namespace {

void Pump(int ms = 100) {
    const wxLongLong end = wxGetLocalTimeMillis() + ms;
    while (wxGetLocalTimeMillis() < end) {
        wxTheApp->Yield(true);
        wxMilliSleep(10);
    }
}

// The control's pixels as they are on the screen.
wxImage Grab(wxWindow* w) {
    const wxSize size = w->GetClientSize();
    wxBitmap bitmap(size);
    wxMemoryDC memory(bitmap);
    wxClientDC client(w);
    memory.Blit(0, 0, size.x, size.y, &client, 0, 0);
    memory.SelectObject(wxNullBitmap);
    return bitmap.ConvertToImage();
}

TEST(HistogramViewGui, PaintsTheSingleChannelWithItsRangeAndTheColourOverlay) {
    if (!orv::test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "convert missing";
    orv::test::ScratchDir dir;
    const auto path = dir / "plasma.png";
    ASSERT_TRUE(orv::test::Run({"/usr/bin/convert", "-size", "120x90", "-seed", "3", "plasma:fractal", "-depth", "8",
                                "PNG24:" + path.string()}));
    img::CDibImage image;
    ASSERT_TRUE(image.LoadFile(path, 209 /* PNG */, true));
    photo::Histogram h;
    h.CalculateImage(image);

    auto* frame = new wxFrame(nullptr, wxID_ANY, "histogram", wxPoint(0, 0), wxSize(600, 200));
    auto* sizer = new wxBoxSizer(wxHORIZONTAL);
    auto* single = new photo::HistogramView(frame);
    auto* colour = new photo::HistogramView(frame, wxID_ANY, true);
    sizer->Add(single, 0, wxALL, 8);
    sizer->Add(colour, 0, wxALL, 8);
    frame->SetSizer(sizer);
    single->SetChannel(1);
    single->SetHistogram(&h);
    single->SetRange(60, 180);
    colour->SetHistogram(&h);
    frame->Show();
    frame->Layout();
    Pump(300);

    for (photo::HistogramView* view : {single, colour}) {
        const wxImage expected = view->PaintedImage();
        // The screen is shared with other tests' windows, which may cover ours for a moment:
        // the frame is raised and the pixels read again until they agree, for a few seconds.
        int differing = -1;
        for (int attempt = 0; attempt < 30 && differing != 0; ++attempt) {
            if (attempt > 0) {
                frame->Raise();
                view->Refresh();
                Pump(100);
            }
            const wxImage shown = Grab(view);
            ASSERT_GE(shown.GetWidth(), expected.GetWidth());
            ASSERT_GE(shown.GetHeight(), expected.GetHeight());
            differing = 0;
            for (int y = 0; y < expected.GetHeight(); ++y)
                for (int x = 0; x < expected.GetWidth(); ++x)
                    differing += shown.GetRed(x, y) != expected.GetRed(x, y) ||
                                 shown.GetGreen(x, y) != expected.GetGreen(x, y) ||
                                 shown.GetBlue(x, y) != expected.GetBlue(x, y);
        }
        EXPECT_EQ(differing, 0) << (view->ColourOverlay() ? "colour" : "single");
    }
    // The range column is inverted over the background: a background pixel inside it is the
    // background's complement.
    const wxImage painted = single->PaintedImage();
    const wxImage plain = [&] {
        single->SetRange(-1, 0);
        return single->PaintedImage();
    }();
    EXPECT_EQ(painted.GetRed(100, 5), 255 - plain.GetRed(100, 5));
    EXPECT_EQ(painted.GetRed(20, 5), plain.GetRed(20, 5));
    single->SetRange(60, 180);

    if (const char* shots = std::getenv("ORV_HISTOGRAM_SHOTS")) {
        Pump(300);
        orv::test::Run(
            {"/usr/bin/import", "-window", "root", (std::filesystem::path(shots) / "histogram-views.png").string()});
    }
    frame->Destroy();
    Pump(50);
}

}  // namespace
