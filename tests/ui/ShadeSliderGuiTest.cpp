// The shade slider in a window: keys, the wheel and drags move it within 0..15 and send the
// scroll events the list pane follows.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/frame.h>

#include <vector>

#include "ui/ShadeSlider.h"

using namespace orv::ui;

namespace {

// Drives a real CShadeSlider in a shown frame with made-up key and mouse events and checks its
// value, events and thumb position. The fixture starts each test at 7 within 0..15 and binds
// handlers that append each reported position to changed or tracked. ProcessEvent runs the
// slider's handlers before it returns, so checks can follow at once.
struct ShadeSliderWindow : testing::Test {
    void SetUp() override {
        ASSERT_TRUE(wxTheApp);
        frame = new wxFrame(nullptr, wxID_ANY, "slider");
        slider = new CShadeSlider(frame, wxID_ANY, 7, 0, 15, wxDefaultPosition, wxSize(140, 24));
        frame->Show();
        slider->Bind(wxEVT_SCROLL_CHANGED, [this](wxScrollEvent& e) { changed.push_back(e.GetPosition()); });
        slider->Bind(wxEVT_SCROLL_THUMBTRACK, [this](wxScrollEvent& e) { tracked.push_back(e.GetPosition()); });
    }
    void TearDown() override {
        // The slider goes with its parent frame. Destroy() on a top-level window only schedules
        // the deletion, so pending work is run before the next test.
        frame->Destroy();
        wxTheApp->ProcessPendingEvents();
    }
    void Key(int code) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    }
    void Mouse(wxEventType type, int x, int rotation = 0) {
        wxMouseEvent e(type);
        e.m_x = x;
        e.m_y = 12;
        e.m_wheelRotation = rotation;
        // With 120 per notch, a rotation of -240 means two notches.
        e.m_wheelDelta = 120;
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    }
    wxFrame* frame = nullptr;
    CShadeSlider* slider = nullptr;
    std::vector<int> changed, tracked;
};

TEST_F(ShadeSliderWindow, KeysAndWheelStayInRange) {
    const struct {
        const char* name;
        int key;
        int value;
    } rows[] = {
        {"Right", WXK_RIGHT, 8},
        {"Left", WXK_LEFT, 7},
        {"Page Down", WXK_PAGEDOWN, 10},
        {"End", WXK_END, 15},
        {"Right at the end", WXK_RIGHT, 15},
        {"Home", WXK_HOME, 0},
        {"Up at the start", WXK_UP, 0},
        {"Page Up at the start", WXK_PAGEUP, 0},
    };
    // The rows share one slider, so each starts where the last ended: Page Down takes 7 to 10.
    for (const auto& row : rows) {
        Key(row.key);
        EXPECT_EQ(slider->GetValue(), row.value) << row.name;
    }
    // Each move sent one change; keys that could not move sent none.
    EXPECT_EQ(changed, (std::vector<int>{8, 7, 10, 15, 0}));
    Mouse(wxEVT_MOUSEWHEEL, 0, -240);
    EXPECT_EQ(slider->GetValue(), 2);
    // Five notches up from 2 would give -3; the value must stop at 0.
    Mouse(wxEVT_MOUSEWHEEL, 0, 120 * 5);
    EXPECT_EQ(slider->GetValue(), 0);
}

TEST_F(ShadeSliderWindow, DragFollowsThePointerAndEndsWithAChange) {
    slider->SetValue(0);
    const int width = slider->GetClientSize().x;
    const int left = slider->ValueAt(0), right = slider->ValueAt(width - 1);
    EXPECT_EQ(left, 0);
    EXPECT_EQ(right, 15);
    // Pressing 5 pixels inside the thumb starts the drag on it.
    Mouse(wxEVT_LEFT_DOWN, slider->ThumbRect().GetX() + 5);
    Mouse(wxEVT_MOTION, width / 2);
    int middle = slider->GetValue();
    EXPECT_GT(middle, 5);
    EXPECT_LT(middle, 10);
    Mouse(wxEVT_MOTION, width + 500);  // far outside: the end
    EXPECT_EQ(slider->GetValue(), 15);
    Mouse(wxEVT_LEFT_UP, width + 500);
    EXPECT_EQ(slider->GetValue(), 15);
    EXPECT_EQ(tracked.back(), 15);
    // Motion reports only thumb tracking; the release adds the single change, and SetValue(0)
    // none.
    EXPECT_EQ(changed, (std::vector<int>{15}));
    EXPECT_FALSE(slider->HasCapture());
    // The thumb sits over the value.
    EXPECT_GT(slider->ThumbRect().GetX(), width * 3 / 4);
}

TEST_F(ShadeSliderWindow, ColourMakesTheShades) {
    slider->SetColor({0, 255, 0});
    EXPECT_EQ(slider->Shades().darkest, (Rgb{0, 128, 0}));
    slider->SetColor({128, 128, 128});
    // Halfway from 128 to 255 is 191.5, cut to 191.
    EXPECT_EQ(slider->Shades().light, (Rgb{191, 191, 191}));
    slider->Update();  // paints with the new shades
}

}  // namespace
