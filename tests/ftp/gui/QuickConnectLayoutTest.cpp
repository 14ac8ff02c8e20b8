// The quick-connect form in a narrow tree pane: its rows stack (label above field) instead of
// running past the right edge, and stand side by side again when the pane is wide.
#include <gtest/gtest.h>

#include <wx/collpane.h>
#include <wx/frame.h>
#include <wx/sizer.h>

#include "ftp/gui/FtpTreeView.h"
#include "ftp/gui/QuickConnect.h"
#include "platform/profile/Profile.h"
#include "platform/secrets/SecretStore.h"
#include "tests/ftp/gui/FtpGuiTestSupport.h"
#include "tests/support/TestSupport.h"

using namespace orv::ftp::gui;
using namespace orv::ftp::gui::test;

namespace {

// The controls of `form` whose right edge lies past the form's visible width.
std::vector<std::string> ClippedControls(CQuickConnect* form) {
    std::vector<std::string> clipped;
    const int right = form->GetScreenRect().GetRight();
    std::function<void(wxWindow*)> walk = [&](wxWindow* w) {
        for (wxWindow* child : w->GetChildren()) {
            if (!child->IsShown()) continue;
            if (!dynamic_cast<wxPanel*>(child) && child->GetScreenRect().GetRight() > right + 1)
                clipped.push_back(std::string(child->GetName().utf8_str()) + " " +
                                  std::to_string(child->GetScreenRect().GetRight() - right));
            walk(child);
        }
    };
    walk(form);
    return clipped;
}

TEST(QuickConnectForm, RowsStackInANarrowPaneAndStandSideBySideInAWideOne) {
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    plat::MemorySecretStore keyring;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "quick connect", wxPoint(0, 0), wxSize(170, 700));
    FtpTreeViewOptions options;
    options.siteFile = scratch / "Orvixsite.kst";
    options.secrets = &keyring;
    auto* tree = new CFTPTreeView(frame, profile, options);
    auto* form = new CQuickConnect(frame, profile, *tree);
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(tree, 1, wxEXPAND);
    sizer->Add(form, 4, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    form->InitFromSiteTree();
    form->LogonSection()->Expand();
    form->FirewallSection()->Expand();
    frame->Layout();
    Pump(300);
    EXPECT_TRUE(form->Stacked());
    EXPECT_EQ(ClippedControls(form), std::vector<std::string>{});
    Shot("quick-connect-narrow");

    frame->SetSize(wxSize(700, 700));
    frame->Layout();
    Pump(300);
    EXPECT_FALSE(form->Stacked());
    EXPECT_EQ(ClippedControls(form), std::vector<std::string>{});
    frame->Destroy();
    Pump(50);
}

// The Server page as the program makes it, in a pane of a laptop's height: the form shows all of
// itself, Connect included, without the wheel; the tree keeps the rest.
TEST(QuickConnectForm, TheServerPageShowsTheWholeFormWithoutScrolling) {
    orv::test::ScratchDir scratch;
    plat::Profile profile{scratch / "test.ini"};
    auto* frame = new wxFrame(nullptr, wxID_ANY, "server page", wxPoint(0, 0), wxSize(320, 560));
    wxWindow* page = MakeFtpServerPage(frame, profile, {});
    auto* sizer = new wxBoxSizer(wxVERTICAL);
    sizer->Add(page, 1, wxEXPAND);
    frame->SetSizer(sizer);
    frame->Show();
    frame->Layout();
    Pump(300);
    CQuickConnect* form = nullptr;
    CFTPTreeView* tree = nullptr;
    for (wxWindow* child : page->GetChildren()) {
        if (auto* f = dynamic_cast<CQuickConnect*>(child)) form = f;
        if (auto* t = dynamic_cast<CFTPTreeView*>(child)) tree = t;
    }
    ASSERT_TRUE(form && tree);
    const wxRect visible = form->GetScreenRect();
    const wxRect connect = form->Control("wxID_OK")->GetScreenRect();
    EXPECT_TRUE(visible.Contains(connect))
        << "the form ends at " << visible.GetBottom() << ", Connect at " << connect.GetBottom();
    EXPECT_GE(tree->GetSize().y, 5 * page->GetCharHeight());
    frame->Destroy();
    Pump(50);
}

}  // namespace
