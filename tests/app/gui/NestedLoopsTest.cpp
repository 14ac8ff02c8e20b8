// Closing what runs a loop of its own before the program ends from outside: a popup menu, a
// modal dialog and a native message box are each closed from a timer that fires inside their
// loop, and the call that showed them returns.
#include <gtest/gtest.h>

#include <chrono>

#include <wx/app.h>
#include <wx/dialog.h>
#include <wx/frame.h>
#include <wx/menu.h>
#include <wx/msgdlg.h>
#include <wx/timer.h>

#include "app/NestedLoops.h"

using namespace orv::app;

namespace {

// Runs `show` (which blocks in its own loop) while a timer inside that loop counts what the
// watch sees and closes it. Returns what the timer saw at its first tick; -1 when it never ran.
struct LoopProbe {
    NestedLoopWatch& watch;
    int menus = -1, dialogs = -1;
    std::chrono::steady_clock::duration took{};

    template <typename Show>
    void Run(Show show) {
        wxTimer timer;
        int ticks = 0;
        timer.Bind(wxEVT_TIMER, [&](wxTimerEvent&) {
            if (ticks++ == 0) {
                menus = watch.OpenMenus();
                dialogs = watch.ModalDialogs();
            }
            if (!watch.CloseAll()) timer.Stop();
        });
        timer.Start(100);
        const auto start = std::chrono::steady_clock::now();
        show();
        took = std::chrono::steady_clock::now() - start;
        timer.Stop();
    }
};

TEST(NestedLoopWatch, ClosesPopupMenusModalDialogsAndMessageBoxes) {
    NestedLoopWatch watch;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "loops", wxPoint(30, 30), wxSize(300, 200));
    frame->Show();
    wxTheApp->Yield(true);

    // A popup menu: shown and dismissed, nothing chosen.
    {
        LoopProbe probe{watch};
        bool shown = false;
        int chosen = 0;
        frame->Bind(wxEVT_MENU, [&](wxCommandEvent& e) { chosen = e.GetId(); });
        for (int attempt = 0; attempt < 5 && !shown; ++attempt) {
            wxMenu menu;
            menu.Append(wxID_HIGHEST + 1, "One");
            menu.Append(wxID_HIGHEST + 2, "Two");
            probe.Run([&] { shown = frame->PopupMenu(&menu, 20, 20); });
            // The display can refuse a popup while another program holds its pointer.
            if (!shown) wxMilliSleep(200);
        }
        ASSERT_TRUE(shown);
        EXPECT_EQ(probe.menus, 1);
        EXPECT_EQ(probe.dialogs, 0);
        EXPECT_EQ(chosen, 0);
        EXPECT_LT(probe.took, std::chrono::seconds(5));
        EXPECT_EQ(watch.OpenMenus(), 0);
    }
    // A dialog of our own, modal: it ends as cancelled.
    {
        LoopProbe probe{watch};
        int rc = 0;
        wxDialog dialog(frame, wxID_ANY, "modal");
        probe.Run([&] { rc = dialog.ShowModal(); });
        EXPECT_EQ(probe.dialogs, 1);
        EXPECT_EQ(rc, wxID_CANCEL);
        EXPECT_LT(probe.took, std::chrono::seconds(5));
    }
    // A question in the toolkit's own message box: answered as if its window were closed.
    {
        LoopProbe probe{watch};
        int rc = 0;
        wxMessageDialog question(frame, "Save changes?", "Orvix", wxYES_NO | wxCANCEL);
        probe.Run([&] { rc = question.ShowModal(); });
        EXPECT_EQ(probe.dialogs, 1);
        EXPECT_NE(rc, wxID_YES);
        EXPECT_LT(probe.took, std::chrono::seconds(5));
    }
    EXPECT_EQ(watch.ModalDialogs(), 0);
    EXPECT_FALSE(watch.CloseAll());
    delete frame;
}

}  // namespace
