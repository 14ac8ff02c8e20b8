// The resource viewer's tree and view in a window (a display: xvfb-run) over a DLL linked at test
// time: expanding types lists their names, choosing one draws it at the view's corner (read back
// from the drawn pixels) or shows the dialog as a look-alike window, and a template with an
// unknown control class gives its message.
#include <gtest/gtest.h>

#include <wx/app.h>
#include <wx/checkbox.h>
#include <wx/dcmemory.h>
#include <wx/frame.h>
#include <wx/splitter.h>
#include <wx/statbmp.h>

#include "common/Notifier.h"
#include "docviewers/gui/ResourceViewer.h"
#include "platform/pe/PEResourceFile.h"
#include "tests/platform/ResViewFixtures.h"

using namespace orv::docviewers;

namespace {

class QuietNotifier : public orv::Notifier {
public:
    void Show(orv::NoticeKind, const std::string& text, const std::string&) override { shown.push_back(text); }
    void AskAsync(orv::Question, orv::AnswerCallback reply) override { reply({orv::NoticeAnswer::No, {}}); }
    std::vector<std::string> shown;
};

class ResourceViewerGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        if (!orv::test::HaveResViewTools()) ORV_SKIP_MISSING() << "mingw-w64 binutils, icoutils or ImageMagick missing";
        dll_ = orv::test::MakeResViewDll(dir_.Path(), Is64());
        orv::SetNotifier(&notifier_);
        frame_ = new wxFrame(nullptr, wxID_ANY, "res", wxDefaultPosition, wxSize(600, 400));
        auto* split = new wxSplitterWindow(frame_);
        ASSERT_TRUE(doc_.Open(dll_));
        orv::app::ViewerRegistry registry;
        RegisterResourceViewer(registry, {{}, [this]() -> wxWindow* { return frame_; }});
        treeView_ = registry[orv::app::ViewerKind::Resource].makeView(doc_, split);
        viewView_ = registry[orv::app::ViewerKind::Resource].makeView(doc_, split);
        tree_ = dynamic_cast<CResourceTree*>(static_cast<wxWindow*>(treeView_->Window()));
        view_ = dynamic_cast<CResviewerView*>(static_cast<wxWindow*>(viewView_->Window()));
        ASSERT_TRUE(tree_ && view_);
        split->SplitVertically(tree_, view_, 200);
        frame_->Show();
        wxYield();
    }
    virtual bool Is64() const { return true; }
    void TearDown() override {
        if (frame_) frame_->Destroy();
        wxYield();
        orv::SetNotifier(nullptr);
    }
    // The item of a name under a type, the type expanded first.
    wxTreeItemId Item(const wxString& type, const wxString& name) {
        wxTreeItemIdValue c1, c2;
        const wxTreeItemId root = tree_->GetRootItem();
        for (wxTreeItemId t = tree_->GetFirstChild(root, c1); t.IsOk(); t = tree_->GetNextChild(root, c1)) {
            if (tree_->GetItemText(t) != type) continue;
            tree_->Expand(t);
            for (wxTreeItemId n = tree_->GetFirstChild(t, c2); n.IsOk(); n = tree_->GetNextChild(t, c2))
                if (tree_->GetItemText(n) == name) return n;
        }
        return {};
    }
    // The view drawn into a bitmap.
    wxImage Drawn() {
        wxBitmap bmp(200, 200, 24);
        wxMemoryDC dc(bmp);
        dc.SetBackground(*wxWHITE_BRUSH);
        dc.Clear();
        view_->OnDraw(dc);
        dc.SelectObject(wxNullBitmap);
        return bmp.ConvertToImage();
    }
    orv::test::ScratchDir dir_;
    std::filesystem::path dll_;
    QuietNotifier notifier_;
    CResviewerDoc doc_;
    wxFrame* frame_ = nullptr;
    std::unique_ptr<orv::app::ViewerView> treeView_, viewView_;
    CResourceTree* tree_ = nullptr;
    CResviewerView* view_ = nullptr;
};

TEST_F(ResourceViewerGuiTest, ChoosingAnIconDrawsItAtTheCorner) {
    EXPECT_EQ(tree_->GetChildrenCount(tree_->GetRootItem(), false), 4u);
    // Clicking a type item changes nothing.
    wxTreeItemIdValue c;
    EXPECT_FALSE(tree_->Choose(tree_->GetFirstChild(tree_->GetRootItem(), c)));
    // Icon 2: the blue disc of 32 x 32 with transparent corners.
    const wxTreeItemId icon = Item("RT_ICON", "2");
    ASSERT_TRUE(icon.IsOk());
    ASSERT_TRUE(tree_->Choose(icon));
    EXPECT_EQ(doc_.Selection(), (ResourceSelection{3, 2, ""}));
    EXPECT_EQ(view_->LastResult(), PictureResult::Ok);
    const wxImage drawn = Drawn();
    EXPECT_EQ(wxColour(drawn.GetRed(16, 16), drawn.GetGreen(16, 16), drawn.GetBlue(16, 16)), *wxBLUE);
    EXPECT_EQ(wxColour(drawn.GetRed(0, 0), drawn.GetGreen(0, 0), drawn.GetBlue(0, 0)), *wxWHITE);
    EXPECT_EQ(wxColour(drawn.GetRed(40, 16), drawn.GetGreen(40, 16), drawn.GetBlue(40, 16)), *wxWHITE);
    // Collapsing and expanding again lists the names once.
    const wxTreeItemId type = tree_->GetItemParent(icon);
    tree_->Collapse(type);
    wxYield();
    tree_->Expand(type);
    EXPECT_EQ(tree_->GetChildrenCount(type, false), 4u);
}

TEST_F(ResourceViewerGuiTest, DialogsShowAsLookalikesAndEndOnTheNextChoice) {
    ASSERT_TRUE(tree_->Choose(Item("RT_DIALOG", "ABOUTBOX")));
    wxDialog* about = view_->Dialog();
    ASSERT_TRUE(about);
    EXPECT_EQ(about->GetTitle(), "About");
    EXPECT_TRUE(about->IsShown());
    EXPECT_FALSE(about->IsModal());
    ASSERT_TRUE(tree_->Choose(Item("RT_DIALOG", "100")));
    ASSERT_TRUE(view_->Dialog());
    EXPECT_EQ(view_->Dialog()->GetTitle(), "Plain Dialog");
    {
        // Its static icon and bitmap show the file's pictures at their own sizes (the group's
        // 32-pixel icon, bitmap 8); the one naming a missing icon stays an empty frame.
        std::vector<wxSize> pictures;
        for (wxWindow* panel : view_->Dialog()->GetChildren())
            for (wxWindow* w : panel->GetChildren())
                if (auto* b = dynamic_cast<wxStaticBitmap*>(w)) pictures.push_back(b->GetBitmap().GetSize());
        ASSERT_EQ(pictures.size(), 2u);
        EXPECT_EQ(pictures[0], wxSize(32, 32));
        EXPECT_GT(pictures[1].x, 0);
    }
    // Its check box is no lower than the toolkit draws one (the template's 10 units are fewer
    // pixels: the toolkit warns of such a box and cuts it).
    for (wxWindow* panel : view_->Dialog()->GetChildren())
        for (wxWindow* w : panel->GetChildren())
            if (auto* box = dynamic_cast<wxCheckBox*>(w))
                EXPECT_GE(box->GetSize().y, box->GetBestSize().y) << box->GetLabel();
    // A bitmap chosen while a dialog shows: the dialog ends, the bitmap draws.
    ASSERT_TRUE(tree_->Choose(Item("RT_BITMAP", "32")));
    EXPECT_FALSE(view_->Dialog());
    EXPECT_EQ(view_->LastResult(), PictureResult::Ok);
    const wxImage drawn = Drawn();
    // Pixel (1, 0) of the 32-bit pattern: blue 19, green 0, red 0.
    EXPECT_EQ(drawn.GetBlue(1, 0), 19);
    EXPECT_EQ(drawn.GetRed(1, 0), 0);
    EXPECT_TRUE(notifier_.shown.empty());
    // An unknown control class: no window, the message.
    ASSERT_TRUE(tree_->Choose(Item("RT_DIALOG", "201")));
    EXPECT_FALSE(view_->Dialog());
    ASSERT_EQ(notifier_.shown.size(), 1u);
    EXPECT_EQ(notifier_.shown[0], "Dialog Cannot be Displayed");
}

TEST_F(ResourceViewerGuiTest, ClosingTheDocumentEmptiesBoth) {
    ASSERT_TRUE(tree_->Choose(Item("RT_CURSOR", "1")));
    EXPECT_EQ(view_->LastResult(), PictureResult::Ok);
    doc_.DeleteContents();
    EXPECT_FALSE(tree_->GetRootItem().IsOk());
    EXPECT_EQ(view_->LastResult(), PictureResult::Missing);
}

TEST_F(ResourceViewerGuiTest, ADamagedProgramFileSaysSo) {
    // The DLL cut inside its headers: no resources can be read, and the view says so instead of
    // staying blank beside an empty tree.
    const std::string whole = orv::test::ReadFile(dll_);
    orv::test::WriteFile(dir_ / "cut.dll", whole.substr(0, 300));
    auto darkRows = [this] {
        const wxImage image = Drawn();
        int dark = 0;
        for (int y = 0; y < 24; ++y)
            for (int x = 0; x < 200; ++x) dark += image.GetRed(x, y) < 128;
        return dark;
    };
    EXPECT_EQ(darkRows(), 0) << "a whole file with nothing chosen draws nothing";
    ASSERT_TRUE(doc_.Open(dir_ / "cut.dll"));
    doc_.UpdateAllViews(nullptr, nullptr);
    wxYield();
    EXPECT_FALSE(doc_.Reader()->HasResources());
    EXPECT_GT(darkRows(), 20) << "the message is drawn at the view's corner";
}

// Every type of the tree opened and every name in it selected, as a click selects it, in a 32-bit
// and a 64-bit program file: each picture is drawn at its own size at the corner, each dialog
// comes up as its look-alike, and the template with an unknown control class gives the message.
class ResourceViewerEveryNode : public ResourceViewerGuiTest, public ::testing::WithParamInterface<bool> {
protected:
    bool Is64() const override { return GetParam(); }
};

TEST_P(ResourceViewerEveryNode, EachNameSelectedShowsItsResource) {
    struct Row {
        const char* type;
        const char* name;
        wxSize size;          // a picture's size; (0, 0) for a dialog
        const char* caption;  // a dialog's caption; null when it cannot be shown
    };
    const Row rows[] = {
        {"RT_ICON", "1", {16, 16}, nullptr},
        {"RT_ICON", "2", {32, 32}, nullptr},
        {"RT_ICON", "3", {48, 48}, nullptr},  // PNG data
        {"RT_ICON", "4", {32, 32}, nullptr},
        {"RT_BITMAP", "TOPDOWN", {13, 7}, nullptr},
        {"RT_BITMAP", "1", {13, 7}, nullptr},
        {"RT_BITMAP", "4", {13, 7}, nullptr},
        {"RT_BITMAP", "8", {13, 7}, nullptr},
        {"RT_BITMAP", "16", {13, 7}, nullptr},
        {"RT_BITMAP", "24", {13, 7}, nullptr},  // two languages: the first one's
        {"RT_BITMAP", "32", {13, 7}, nullptr},
        {"RT_CURSOR", "1", {32, 32}, nullptr},  // its own size, not the desktop's icon size
        {"RT_CURSOR", "2", {32, 32}, nullptr},
        {"RT_DIALOG", "ABOUTBOX", {0, 0}, "About"},
        {"RT_DIALOG", "100", {0, 0}, "Plain Dialog"},
        {"RT_DIALOG", "201", {0, 0}, nullptr},
    };
    // The tree lists exactly the rows' names once each type is open.
    std::vector<std::string> listed, wanted;
    wxTreeItemIdValue c1, c2;
    const wxTreeItemId root = tree_->GetRootItem();
    for (wxTreeItemId t = tree_->GetFirstChild(root, c1); t.IsOk(); t = tree_->GetNextChild(root, c1)) {
        tree_->Expand(t);
        for (wxTreeItemId n = tree_->GetFirstChild(t, c2); n.IsOk(); n = tree_->GetNextChild(t, c2))
            listed.push_back((tree_->GetItemText(t) + " " + tree_->GetItemText(n)).utf8_string());
    }
    for (const Row& r : rows) wanted.push_back(std::string(r.type) + " " + r.name);
    EXPECT_EQ(listed, wanted);

    size_t messages = 0;
    for (const Row& r : rows) {
        SCOPED_TRACE(testing::Message() << r.type << " " << r.name);
        const wxTreeItemId item = Item(r.type, r.name);
        ASSERT_TRUE(item.IsOk());
        tree_->SelectItem(item);  // the selection event, as a click gives it
        wxYield();
        if (r.size.x) {
            EXPECT_EQ(view_->LastResult(), PictureResult::Ok);
            EXPECT_FALSE(view_->Dialog());
            // Drawn at the corner: something of it inside its box, nothing right of or below it.
            const wxImage drawn = Drawn();
            bool inside = false, outside = false;
            for (int y = 0; y < 60; ++y)
                for (int x = 0; x < 60; ++x) {
                    const bool white =
                        drawn.GetRed(x, y) == 255 && drawn.GetGreen(x, y) == 255 && drawn.GetBlue(x, y) == 255;
                    (x < r.size.x && y < r.size.y ? inside : outside) |= !white;
                }
            EXPECT_TRUE(inside);
            EXPECT_FALSE(outside);
        } else if (r.caption) {
            ASSERT_TRUE(view_->Dialog());
            EXPECT_EQ(view_->Dialog()->GetTitle(), r.caption);
            EXPECT_TRUE(view_->Dialog()->IsShown());
        } else {
            EXPECT_FALSE(view_->Dialog());
            ++messages;
            ASSERT_EQ(notifier_.shown.size(), messages);
            EXPECT_EQ(notifier_.shown.back(), "Dialog Cannot be Displayed");
        }
    }
    EXPECT_EQ(notifier_.shown.size(), messages);
}

INSTANTIATE_TEST_SUITE_P(BothKinds, ResourceViewerEveryNode, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Pe32Plus" : "Pe32"; });

}  // namespace
