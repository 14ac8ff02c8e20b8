// The home of print previews: a preview closed by the program is no longer open at once, before
// the toolkit destroys its frame at the next idle time, so that an end of the program that closes
// it (a termination signal, the session's end) goes on instead of waiting for it.
#include "common/gui/PrintPreviewHome.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/frame.h>
#include <wx/init.h>
#include <wx/print.h>

namespace orv::gui {
namespace {

class BlankPage : public wxPrintout {
public:
    bool HasPage(int page) override { return page == 1; }
    void GetPageInfo(int* minPage, int* maxPage, int* from, int* to) override { *minPage = *maxPage = *from = *to = 1; }
    bool OnPrintPage(int) override { return true; }
};

TEST(PrintPreviewHome, ClosedPreviewsAreNoLongerOpen) {
    wxInitializer init;
    ASSERT_TRUE(init.IsOk()) << "no display";
    auto* owner = new wxFrame(nullptr, wxID_ANY, "owner");
    owner->Show();
    for (bool appModal : {true, false}) {
        SCOPED_TRACE(appModal ? "application-modal" : "window-modal");
        ASSERT_FALSE(IsPrintPreviewOpen());
        for (int i = 0; i < 2; ++i) {
            auto* preview = new wxPrintPreview(new BlankPage, new BlankPage);
            ASSERT_TRUE(preview->IsOk());
            ShowPrintPreview(preview, owner, "preview", appModal);
        }
        EXPECT_TRUE(IsPrintPreviewOpen());
        EXPECT_FALSE(owner->IsEnabled());
        CloseOpenPrintPreviews();
        EXPECT_FALSE(IsPrintPreviewOpen()) << "a closed preview still counts as open";
        EXPECT_TRUE(owner->IsEnabled());
        wxTheApp->ProcessIdle();  // the frames go
        EXPECT_FALSE(IsPrintPreviewOpen());
    }
    owner->Destroy();
    wxTheApp->ProcessIdle();
}

}  // namespace
}  // namespace orv::gui
