// The percentage bar in a window: a border drag tells the parent of each step and of the drop,
// with the border's index; the values follow the mouse and keep their sum; a capture the toolkit
// takes mid-drag ends the drag with a drop.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>

#include <vector>

#include "ui/PercentageBar.h"

using namespace orv::ui;

namespace {

struct PercentageBarWindow : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(wxTheApp);
        frame = new wxFrame(nullptr, wxID_ANY, "bar");
        bar = new CPercentageBar(frame, wxID_ANY, wxDefaultPosition, wxSize(200, 16));
        bar->AddSegment(127, "", *wxGREEN);
        bar->AddSegment(127, "", *wxLIGHT_GREY);
        bar->SetStyle(0);
        frame->SetClientSize(200, 16);
        bar->SetSize(200, 16);
        frame->Show();
        // The parent hears both kinds, as the tool windows do.
        frame->Bind(EVT_PERCENTAGE_CHANGED, [this](wxCommandEvent& e) {
            EXPECT_EQ(e.GetEventObject(), bar);
            changed.push_back(e.GetInt());
        });
        frame->Bind(EVT_PERCENTAGE_DROP, [this](wxCommandEvent& e) { dropped.push_back(e.GetInt()); });
    }
    void TearDown() override {
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    wxFrame* frame = nullptr;
    CPercentageBar* bar = nullptr;
    std::vector<int> changed, dropped;
};

TEST_F(PercentageBarWindow, DragStepsAndDrop) {
    ASSERT_EQ(bar->Extent(), 200);
    bar->LeftDown(wxPoint(100, 8));
    bar->MouseMove(wxPoint(150, 8));
    bar->MouseMove(wxPoint(250, 8));  // beyond the end: all of the pair
    EXPECT_EQ(bar->GetSegmentValue(0), 254u);
    EXPECT_EQ(bar->GetSegmentValue(1), 0u);
    bar->MouseMove(wxPoint(50, 8));
    EXPECT_EQ(bar->GetSegmentValue(0) + bar->GetSegmentValue(1), 254u);
    EXPECT_NEAR(int(bar->GetSegmentValue(0)), 63, 1);
    bar->LeftUp();
    EXPECT_EQ(changed, (std::vector<int>{0, 0, 0}));
    EXPECT_EQ(dropped, (std::vector<int>{0}));
    // A press away from the border drags nothing and sends nothing.
    bar->LeftDown(wxPoint(180, 8));
    bar->MouseMove(wxPoint(190, 8));
    bar->LeftUp();
    EXPECT_EQ(changed.size(), 3u);
    EXPECT_EQ(dropped.size(), 1u);
}

TEST_F(PercentageBarWindow, LostCaptureEndsTheDragWithADrop) {
    const int border = bar->Model().BorderPositions(bar->Extent())[0];
    bar->LeftDown(wxPoint(border, 8));
    ASSERT_TRUE(bar->Model().Dragging());
    wxMouseCaptureLostEvent lost(bar->GetId());
    lost.SetEventObject(bar);
    bar->GetEventHandler()->ProcessEvent(lost);
    EXPECT_FALSE(bar->Model().Dragging());
    EXPECT_EQ(dropped, (std::vector<int>{0}));
    bar->MouseMove(wxPoint(10, 8));
    EXPECT_TRUE(changed.empty()) << "no drag after the capture went";
}

}  // namespace
