// The tabs of an MDI area: each shows the icon of its file's content type and keeps it through
// title changes, and the tab under a point is found for the tabs' menu; the row of tabs shows
// whenever the area's final size holds it.
#include <gtest/gtest.h>

#include <glib.h>
#include <gtk/gtk.h>

#include <wx/app.h>
#include <wx/mdi.h>

#include <string>
#include <vector>

#include "app/frames/TabArea.h"
#include "editorapp/TabLabels.h"
#include "tests/support/TestSupport.h"
#include "tests/support/ToolkitWarnings.h"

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

// An MDI frame whose area is the programs' tab area.
class TabAreaFrame : public wxMDIParentFrame {
public:
    TabAreaFrame() { Create(nullptr, wxID_ANY, "tab area", wxDefaultPosition, wxSize(900, 640)); }
    app::CTabArea* Area() { return static_cast<app::CTabArea*>(GetClientWindow()); }

protected:
    wxMDIClientWindow* OnCreateClient() override { return new app::CTabArea; }
};

// The window goes through sizes on its way to its final one (a restored placement, then the
// maximised state; the window manager's own steps): whether the row shows follows the size the
// area ends at, never one it had on the way.
TEST(TabArea, TheRowOfTabsFollowsTheFinalSize) {
    auto* frame = new TabAreaFrame;
    frame->Show();
    auto* child = new wxMDIChildFrame(frame, wxID_ANY, "walrus.c");
    child->Show();
    Settle();
    ASSERT_TRUE(frame->Area()->TabsShown());

    struct Row {
        const char* name;
        std::vector<wxSize> steps;  // each given in turn, the last one settled
        bool shown;
    };
    const Row rows[] = {
        {"smaller, then back", {{500, 400}, {900, 640}}, true},
        {"a step too small for the row, then larger", {{60, 40}, {1000, 700}}, true},
        {"settled too small for the row", {{60, 40}}, false},
        {"from too small to a plain size", {{700, 500}}, true},
        {"larger, smaller, larger again", {{1100, 800}, {400, 300}, {1100, 800}}, true},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.name);
        for (const wxSize& s : r.steps) frame->SetSize(s);
        Settle();
        EXPECT_EQ(frame->Area()->TabsShown(), r.shown)
            << frame->GetClientWindow()->GetSize().x << "x" << frame->GetClientWindow()->GetSize().y;
        // Settled, the frame is measured again at the same size: nothing changes.
        frame->SendSizeEvent();
        Settle();
        EXPECT_EQ(frame->Area()->TabsShown(), r.shown);
    }

    // A frame that hides the row keeps it hidden at any size, and shows it again where it fits.
    frame->Area()->SetTabsWanted(false);
    frame->SetSize(1000, 700);
    Settle();
    EXPECT_FALSE(frame->Area()->TabsShown());
    frame->Area()->SetTabsWanted(true);
    Settle();
    EXPECT_TRUE(frame->Area()->TabsShown());

    frame->Destroy();
    Settle();
}

// The whole text of a tab's label, and its tooltip (none: empty).
std::string TabTooltip(wxMDIChildFrame* child) {
    auto* notebook = GTK_NOTEBOOK(child->GetMDIParent()->GetClientWindow()->m_widget);
    for (int i = 0; i < gtk_notebook_get_n_pages(notebook); ++i) {
        GtkWidget* page = gtk_notebook_get_nth_page(notebook, i);
        if (page != child->m_widget) continue;
        GtkWidget* label = gtk_notebook_get_tab_label(notebook, page);
        if (label && GTK_IS_BOX(label)) {
            GList* items = gtk_container_get_children(GTK_CONTAINER(label));
            for (GList* c = items; c; c = c->next)
                if (GTK_IS_LABEL(c->data)) label = GTK_WIDGET(c->data);
            g_list_free(items);
        }
        gchar* tip = label ? gtk_widget_get_tooltip_text(label) : nullptr;
        std::string out = tip ? tip : "";
        g_free(tip);
        return out;
    }
    return "<no tab>";
}

// A long name (a file name may have 255 bytes) shortens its own label, with the whole name in the
// label's tooltip: the row of tabs stays, with every tab in it.
TEST(TabArea, ALongNameIsShortenedAndTheRowStays) {
    test::ToolkitWarnings warnings;
    auto* frame = new TabAreaFrame;
    frame->SetSize(900, 600);
    frame->Show();
    const wxString longTitle = wxString('n', 251) + ".txt";
    auto* longTab = new wxMDIChildFrame(frame, wxID_ANY, longTitle);
    longTab->Show();
    Settle();
    EXPECT_TRUE(frame->Area()->TabsShown()) << "one long name";
    auto* shortTab = new wxMDIChildFrame(frame, wxID_ANY, "orders.txt");
    shortTab->Show();
    Settle();
    EXPECT_TRUE(frame->Area()->TabsShown()) << "a long name and a short one";
    const wxRect longRect = TabScreenRect(longTab), shortRect = TabScreenRect(shortTab);
    ASSERT_FALSE(longRect.IsEmpty());
    ASSERT_FALSE(shortRect.IsEmpty());
    EXPECT_LT(longRect.width, 600);
    EXPECT_EQ(TabTooltip(longTab), longTitle.utf8_string());
    EXPECT_EQ(TabTooltip(shortTab), "") << "a label that fits has no tooltip";

    // The title changes (the change mark): the tooltip follows; a short title has none.
    longTab->SetTitle(longTitle + " *");
    Settle();
    EXPECT_TRUE(frame->Area()->TabsShown());
    EXPECT_EQ(TabTooltip(longTab), (longTitle + " *").utf8_string());
    longTab->SetTitle("short.txt");
    Settle();
    EXPECT_EQ(TabTooltip(longTab), "");

    EXPECT_TRUE(warnings.Said().empty()) << warnings.Said().front();
    frame->Destroy();
    Settle();
}

// Tabs come and go while the row is hidden: at the next size the row follows the tabs it would
// show then, never the ones it had when it was hidden.
TEST(TabArea, TheRowOfTabsFollowsTabsChangedWhileHidden) {
    test::ToolkitWarnings warnings;
    auto* frame = new TabAreaFrame;
    frame->SetSize(260, 300);
    frame->Show();
    auto* shortTab = new wxMDIChildFrame(frame, wxID_ANY, "a.c");
    shortTab->Show();
    Settle();
    ASSERT_TRUE(frame->Area()->TabsShown());

    // A tab far wider than the window, opened while the row is hidden.
    frame->SetSize(60, 40);
    Settle();
    ASSERT_FALSE(frame->Area()->TabsShown());
    const wxString longTitle = wxString('w', 30) + ".c";
    auto* longTab = new wxMDIChildFrame(frame, wxID_ANY, longTitle);
    longTab->Show();
    Settle();
    frame->SetSize(260, 300);
    Settle();
    EXPECT_FALSE(frame->Area()->TabsShown()) << "the wide tab does not fit";
    frame->SetSize(900, 600);
    Settle();
    EXPECT_TRUE(frame->Area()->TabsShown()) << "the wide tab fits";

    // The wide tab closed while the row is hidden: the short one fits again.
    frame->SetSize(60, 40);
    Settle();
    ASSERT_FALSE(frame->Area()->TabsShown());
    longTab->Destroy();
    Settle();
    frame->SetSize(260, 300);
    Settle();
    EXPECT_TRUE(frame->Area()->TabsShown()) << "the short tab fits";

    EXPECT_TRUE(warnings.Said().empty()) << warnings.Said().front();
    frame->Destroy();
    Settle();
}

// A window that paints at once (a status bar's text) right after the first tab comes: the row
// of that tab is placed before it is drawn, never drawn at a negative size.
TEST(TabArea, TheFirstTabIsPlacedBeforeItIsPainted) {
    test::ToolkitWarnings warnings;
    auto* frame = new TabAreaFrame;
    frame->Show();
    Settle();
    EXPECT_FALSE(frame->Area()->TabsShown()) << "a row without tabs";
    auto* child = new wxMDIChildFrame(frame, wxID_ANY, "pelican.c");
    child->Show();
    frame->Refresh();
    frame->Update();
    Settle();
    EXPECT_TRUE(frame->Area()->TabsShown());
    EXPECT_TRUE(warnings.Said().empty()) << warnings.Said().front();
    frame->Destroy();
    Settle();
}

}  // namespace
}  // namespace orv::textavo
