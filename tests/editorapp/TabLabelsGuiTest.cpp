// The tabs of an MDI area: each shows the icon of its file's content type and keeps it through
// title changes, and the tab under a point is found for the tabs' menu.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/mdi.h>

#include "editorapp/TabLabels.h"
#include "tests/support/TestSupport.h"

namespace orv::textavo {
namespace {

void Settle() {
    for (int i = 0; i < 20; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxYield();
        wxMilliSleep(10);
    }
}

TEST(TabLabels, EachTabShowsItsTypesIconAndIsFoundUnderThePointer) {
    test::ScratchDir dir;
    test::WriteFile(dir / "walrus.c", "int harbour = 7;\n");
    // HTML by its bytes (the name says nothing).
    test::WriteFile(dir / "pelican", "<!DOCTYPE html>\n<html><body>pelican</body></html>\n");

    auto* frame = new wxMDIParentFrame(nullptr, wxID_ANY, "tabs", wxDefaultPosition, wxSize(700, 400));
    frame->Show();
    auto* source = new wxMDIChildFrame(frame, wxID_ANY, "walrus.c");
    source->Show();
    auto* page = new wxMDIChildFrame(frame, wxID_ANY, "pelican");
    page->Show();
    auto* fresh = new wxMDIChildFrame(frame, wxID_ANY, "Untitled1");
    fresh->Show();
    ShowTabIcon(source, dir / "walrus.c", "text/plain");
    ShowTabIcon(page, dir / "pelican", "text/plain");
    ShowTabIcon(fresh, {}, "text/html");
    Settle();

    struct Row {
        const char* name;
        wxMDIChildFrame* child;
        const char* icon;
        const char* text;
    };
    const Row rows[] = {
        {"a C source by its name", source, "text-x-csrc", "walrus.c"},
        {"HTML by its bytes", page, "text-html", "pelican"},
        {"a new document by its kind", fresh, "text-html", "Untitled1"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        EXPECT_NE(TabIconNames(r.child).find(r.icon), std::string::npos) << TabIconNames(r.child);
        EXPECT_EQ(TabLabelText(r.child), r.text);
        const wxRect rect = TabScreenRect(r.child);
        ASSERT_FALSE(rect.IsEmpty());
        // The tab under its own middle, whichever tab is active.
        EXPECT_EQ(ChildOfTabAt(frame, wxPoint(rect.x + rect.width / 2, rect.y + rect.height / 2)), r.child);
    }
    EXPECT_EQ(ChildOfTabAt(frame, wxPoint(-50, -50)), nullptr);

    // A title change (the modified mark) gives the tab a bare label: the icon comes back with
    // the new text.
    source->SetTitle("walrus.c *");
    Settle();
    EXPECT_EQ(TabLabelText(source), "walrus.c *");
    EXPECT_NE(TabIconNames(source).find("text-x-csrc"), std::string::npos);

    // Saved under another type: the new icon replaces the old.
    test::WriteFile(dir / "walrus.html", "<html></html>\n");
    ShowTabIcon(source, dir / "walrus.html", "text/plain");
    Settle();
    EXPECT_NE(TabIconNames(source).find("text-html"), std::string::npos);
    EXPECT_EQ(TabIconNames(source).find("text-x-csrc"), std::string::npos);
    EXPECT_EQ(TabLabelText(source), "walrus.c *");

    frame->Destroy();
    Settle();
}

}  // namespace
}  // namespace orv::textavo
