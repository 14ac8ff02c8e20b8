/*
 * Checks that the primary display's corners and centre count as on screen and that points one
 * pixel beyond its edges do not.
 */
#include "common/gui/ScreenPoint.h"

#include <gtest/gtest.h>
#include <wx/app.h>
#include <wx/display.h>
#include <wx/init.h>

wxIMPLEMENT_APP_NO_MAIN(wxApp);

namespace orv {
namespace {

TEST(IsPointOnScreen, PrimaryDisplayBounds) {
    wxInitializer init;
    ASSERT_TRUE(init.IsOk()) << "no display";
    int width = 0, height = 0;
    wxDisplaySize(&width, &height);
    ASSERT_GT(width, 0);
    ASSERT_GT(height, 0);
    struct Row {
        int x, y, expected;
    };
    // The far edges are exclusive: at a width of 1920, x = 1919 is on screen and x = 1920 is not.
    const Row rows[] = {
        {0, 0, 1},  {width - 1, height - 1, 1}, {width, 0, 0}, {0, height, 0}, {-1, 0, 0},
        {0, -1, 0}, {width / 2, height / 2, 1},
    };
    for (const auto& r : rows) EXPECT_EQ(IsPointOnScreen(r.x, r.y), r.expected) << r.x << "," << r.y;
}

}  // namespace
}  // namespace orv
