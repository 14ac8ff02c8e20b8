// The folder list in a real window: a scratch folder filled by the worker, every view mode over
// the same rows, sorting with the header arrow, the newest request replacing a huge fill, and
// opening rows by activation.
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include <wx/app.h>
#include <wx/menu.h>
#include <wx/combobox.h>
#include <wx/toolbar.h>
#include <wx/frame.h>
#include <wx/modalhook.h>
#include <wx/msgdlg.h>
#include <wx/sizer.h>
#include <wx/utils.h>
#include <wx/textctrl.h>
#include <wx/listctrl.h>

#include "common/FileTypeCodes.h"
#include "common/Process.h"
#include "common/gui/ShownText.h"
#include "filelist/gui/FileGridCtrl.h"
#include "imaging/LoadDispatch.h"
#include "filelist/gui/FileListView.h"
#include "filelist/gui/ListBandBar.h"
#include "filelist/gui/ListIcons.h"
#include "filelist/gui/ListPane.h"
#include "filelist/gui/ListPrintout.h"

#include <wx/dcmemory.h>
#include "platform/profile/Profile.h"
#include "platform/shell/ContentTypes.h"
#include "platform/shell/ShellNamespace.h"
#include "tests/filelist/ListTestHelpers.h"
#include "tests/support/GuiPump.h"
#include "tests/support/TestSupport.h"
#include "ui/ShadeSlider.h"

using namespace orv;
using orv::test::LsA;
namespace fs = std::filesystem;

namespace {

void Touch(const fs::path& p, size_t bytes) {
    std::ofstream f(p, std::ios::binary);
    f << std::string(bytes, 'x');
}

// Runs the event loop until the list's newest fill has ended (the fill always ends).
void WaitForFill(CFileListView& list) {
    while (list.IsFilling()) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(2);
    }
    wxTheApp->ProcessPendingEvents();
}

std::vector<std::string> Names(CFileListView& list) {
    std::vector<std::string> out;
    for (size_t i = 0; i < list.RowCount(); ++i) out.push_back(list.RowText(i, kColName));
    return out;
}

struct Fixture {
    orv::test::ScratchDir dir;
    plat::Profile profile;
    plat::shell::ShellNamespace ns{plat::shell::DefaultRoots()};
    ListPaneState state{0};
    wxFrame* frame = nullptr;
    CFileListView* list = nullptr;

    Fixture() {
        fs::create_directory(dir / "sub");
        Touch(dir / "big.bin", 5000);
        Touch(dir / "a.txt", 10);
        Touch(dir / "medium.png", 1500);
        Touch(dir / "sub" / "inner.txt", 1);
        frame = new wxFrame(nullptr, wxID_ANY, "list", wxPoint(20, 20), wxSize(700, 500));
        list = new CFileListView(frame, state, profile, ns);
        auto* sizer = new wxBoxSizer(wxVERTICAL);
        sizer->Add(list, 1, wxEXPAND);
        frame->SetSizer(sizer);
        frame->Show();
    }
    ~Fixture() { delete frame; }
};

}  // namespace

TEST(FileListView, FillsAFolderAndShowsItInEveryViewMode) {
    Fixture f;
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    EXPECT_FALSE(f.list->ShowFolder((f.dir / "missing").string()));
    WaitForFill(*f.list);
    // Folders first, then names in order.
    EXPECT_EQ(Names(*f.list), (std::vector<std::string>{"sub", "a.txt", "big.bin", "medium.png"}));
    EXPECT_EQ(f.state.CurrentFolder(), f.dir.Path().string());

    for (int mode : {kViewDetails, kViewIcons, kViewSmallIcons, kViewList, kViewThumbnails, kViewDetails}) {
        f.list->SetViewMode(mode);
        wxTheApp->Yield(true);
        EXPECT_EQ(f.state.ViewMode(), mode);
        const bool details = mode == kViewDetails;
        EXPECT_EQ(f.list->Details()->IsShown(), details) << mode;
        EXPECT_EQ(f.list->Grid()->IsShown(), !details) << mode;
        if (details) {
            EXPECT_EQ(f.list->Details()->GetItemCount(), 4);
            EXPECT_EQ(f.list->Details()->GetItemText(1, kColName), "a.txt");
            EXPECT_EQ(f.list->Details()->GetItemText(2, kColSize), "5 KB");
        } else {
            EXPECT_EQ(f.list->Grid()->Mode(), mode);
            // The first cell holds the first row; a point past the last cell holds none.
            EXPECT_EQ(f.list->Grid()->HitTest(wxPoint(10, 10)), 0) << mode;
            const wxSize cell = f.list->Grid()->CellSize();
            if (mode == kViewList)
                EXPECT_EQ(f.list->Grid()->HitTest(wxPoint(10, 4 + cell.y * 4 + 2)), -1);
            else
                EXPECT_EQ(f.list->Grid()->HitTest(wxPoint(4 + cell.x * 4 + 2, 10)), -1);
        }
    }
    if (f.state.ViewMode() == kViewThumbnails) EXPECT_EQ(f.list->Grid()->CellSize().x, f.state.ThumbnailBox() + 8);
}

TEST(FileListView, SortsByEveryColumnWithTheHeaderArrow) {
    Fixture f;
    f.list->SetViewMode(kViewList);  // rows listed without stat data: size order lists again
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    WaitForFill(*f.list);

    f.list->ClickColumn(kColSize);
    WaitForFill(*f.list);
    EXPECT_EQ(Names(*f.list), (std::vector<std::string>{"sub", "a.txt", "medium.png", "big.bin"}));
    EXPECT_EQ(f.list->Details()->GetSortIndicator(), kColSize);
    EXPECT_TRUE(f.list->Details()->IsAscendingSortIndicator());

    f.list->ClickColumn(kColSize);  // the same column again: the whole order reversed, in place
    WaitForFill(*f.list);
    EXPECT_EQ(Names(*f.list), (std::vector<std::string>{"big.bin", "medium.png", "a.txt", "sub"}));
    EXPECT_FALSE(f.list->Details()->IsAscendingSortIndicator());

    for (int key : {kColName, kColFolder, kColType, kColModified, kColAttributes, kColImageSize, kColFreeSpace}) {
        f.list->ClickColumn(key);
        WaitForFill(*f.list);
        EXPECT_EQ(f.list->RowCount(), 4u) << key;
        EXPECT_EQ(f.list->Details()->GetSortIndicator(), key);
    }
    f.list->SortBy(kColName);
    WaitForFill(*f.list);
    f.list->ClickColumn(kColName);  // name was ascending: now descending
    WaitForFill(*f.list);
    EXPECT_EQ(Names(*f.list), (std::vector<std::string>{"medium.png", "big.bin", "a.txt", "sub"}));
}

TEST(FileListView, NewRequestReplacesAHugeFillAtOnce) {
    Fixture f;
    fs::create_directory(f.dir / "huge");
    for (int i = 0; i < 20000; ++i) std::ofstream(f.dir / "huge" / ("f" + std::to_string(i)));
    ASSERT_TRUE(f.list->ShowFolder((f.dir / "huge").string()));
    const uint64_t first = f.list->ShownGeneration();
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    EXPECT_GT(f.list->ShownGeneration(), first);
    EXPECT_EQ(f.list->RowCount(), 0u);  // emptied at once, before the new rows come
    WaitForFill(*f.list);
    // No row of the stopped fill reaches the list.
    EXPECT_EQ(Names(*f.list), (std::vector<std::string>{"huge", "sub", "a.txt", "big.bin", "medium.png"}));
}

// Stop while a huge folder is being listed: the list ends listing at once, keeps the rows it had,
// gets none after, and lists the next folder asked for in full.
TEST(FileListView, StoppedFillKeepsItsRowsAndTakesNoMore) {
    Fixture f;
    fs::create_directory(f.dir / "huge");
    for (int i = 0; i < 20000; ++i) std::ofstream(f.dir / "huge" / ("f" + std::to_string(i)));
    EXPECT_FALSE(f.list->StopFill()) << "nothing is being listed";
    ASSERT_TRUE(f.list->ShowFolder((f.dir / "huge").string()));
    ASSERT_TRUE(f.list->IsFilling());
    ASSERT_TRUE(f.list->StopFill());
    EXPECT_FALSE(f.list->IsFilling());
    const size_t kept = f.list->RowCount();
    EXPECT_LT(kept, 20000u);
    for (int i = 0; i < 200; ++i) {
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    EXPECT_EQ(f.list->RowCount(), kept) << "rows of the stopped listing came after Stop";
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    WaitForFill(*f.list);
    EXPECT_EQ(Names(*f.list), (std::vector<std::string>{"huge", "sub", "a.txt", "big.bin", "medium.png"}));
}

TEST(FileListView, ActivationOpensFoldersInPlaceAndHandsFilesOn) {
    Fixture f;
    std::vector<std::string> opened;
    f.list->openFile = [&](const std::string& path, const std::string&) { opened.push_back(path); };
    f.list->SetViewMode(kViewDetails);
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    WaitForFill(*f.list);

    // Enter or a double click on a file row in the details view.
    wxListEvent activate(wxEVT_LIST_ITEM_ACTIVATED, f.list->Details()->GetId());
    activate.SetEventObject(f.list->Details());
    activate.m_itemIndex = 1;
    f.list->Details()->GetEventHandler()->ProcessEvent(activate);
    ASSERT_EQ(opened.size(), 1u);
    EXPECT_EQ(opened[0], (f.dir / "a.txt").string());

    // Enter on the folder row in a grid mode shows that folder.
    f.list->SetViewMode(kViewIcons);
    f.list->Grid()->Select(0);
    wxKeyEvent enter(wxEVT_KEY_DOWN);
    enter.m_keyCode = WXK_RETURN;
    f.list->Grid()->GetEventHandler()->ProcessEvent(enter);
    WaitForFill(*f.list);
    EXPECT_EQ(f.state.CurrentFolder(), (f.dir / "sub").string());
    EXPECT_EQ(Names(*f.list), (std::vector<std::string>{"inner.txt"}));
    EXPECT_EQ(opened.size(), 1u);
}

TEST(FileListView, ColumnWidthsAreKeptInTheProfile) {
    Fixture f;
    f.list->SetViewMode(kViewDetails);
    f.list->Details()->SetColumnWidth(kColSize, 91);
    f.list->SetViewMode(kViewList);  // leaving details saves the layout
    EXPECT_EQ(f.profile.GetInt("Default", "tab 0 3", -1), 91);
    EXPECT_EQ(f.profile.GetInt("Default", "tab 0 1", -1), 0);  // Folder stays hidden in a folder list
    f.list->SetViewMode(kViewDetails);
    EXPECT_EQ(f.list->Details()->GetColumnWidth(kColSize), 91);

    // Toggling shows a hidden column at 100 and hides a shown one; each change is kept.
    f.list->ToggleColumn(kColImageSize);
    EXPECT_EQ(f.list->Details()->GetColumnWidth(kColImageSize), 100);
    EXPECT_EQ(f.profile.GetInt("Default", "tab 0 6", -1), 100);
    f.list->ToggleColumn(kColSize);
    EXPECT_EQ(f.profile.GetInt("Default", "tab 0 3", -1), 0);
    f.list->DefaultColumns();
    EXPECT_EQ(f.list->Details()->GetColumnWidth(kColSize), 125);
    EXPECT_EQ(f.list->Details()->GetColumnWidth(kColImageSize), 0);
    EXPECT_EQ(f.profile.GetInt("Default", "tab 0 6", -1), 0);
}

TEST(ListPane, StartsAtHomeAndSwitchesModesFromItsToolBar) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    Touch(home / "note.txt", 3);
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(700, 500));
    std::vector<std::string> opened;
    auto* pane =
        new CListPane(frame, 1, profile, [&](const std::string& p, const std::string&) { opened.push_back(p); });
    frame->Show();
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), home.Path().string());
    EXPECT_EQ(pane->HasListItems(), 1);
    EXPECT_EQ(pane->State().ViewMode(), kViewList);

    // The View and Sort menus' commands.
    wxCommandEvent details(wxEVT_MENU, ViewModeCommand(kViewDetails));
    pane->GetEventHandler()->ProcessEvent(details);
    EXPECT_EQ(pane->State().ViewMode(), kViewDetails);
    EXPECT_TRUE(pane->List().Details()->IsShown());
    EXPECT_TRUE(pane->OnCommand(SortCommand(kColSize)));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().Sort().key, kColSize);
    EXPECT_EQ(pane->List().Details()->GetSortIndicator(), kColSize);
    EXPECT_FALSE(pane->OnCommand(wxID_OPEN));

    pane->OnSetViewMode(kViewThumbnails);
    EXPECT_TRUE(pane->State().SliderEnabled());
    pane->SetSlider(0);
    EXPECT_EQ(pane->List().Grid()->CellSize().x, 68);

    orv::test::ScratchDir other;
    Touch(other / "x.txt", 1);
    ASSERT_TRUE(pane->ShowFolder(other.Path().string()));  // a hand-over replaces the folder
    WaitForFill(pane->List());
    EXPECT_EQ(pane->List().RowText(0, kColName), "x.txt");
    delete frame;
    // The pane's settings are written when it closes.
    EXPECT_EQ(profile.GetInt("Default", "list type0", -1), kViewThumbnails);
    EXPECT_EQ(profile.GetInt("Default", "slider0", -1), 0);
}

// The list toolbar's slider is the shade slider: grey and disabled outside thumbnail view, blue
// in it; its keys and wheel size the thumbnail boxes (value x 8 + 60 pixels) and are kept.
TEST(ListPane, ShadeSliderSizesTheThumbnails) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    Touch(home / "note.txt", 3);
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(700, 500));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    frame->Show();
    WaitForFill(pane->List());
    auto* slider = dynamic_cast<orv::ui::CShadeSlider*>(pane->FindWindow(CListPane::kThumbnailSliderId));
    ASSERT_NE(slider, nullptr);
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_EQ(slider->Shades().base, (orv::ui::Rgb{192, 192, 192}));
    EXPECT_EQ(slider->GetMin(), 0);
    EXPECT_EQ(slider->GetMax(), 15);
    EXPECT_EQ(slider->GetValue(), 6);

    pane->OnSetViewMode(kViewThumbnails);
    EXPECT_TRUE(slider->IsEnabled());
    EXPECT_EQ(slider->Shades().base, (orv::ui::Rgb{82, 142, 181}));
    auto key = [&](int code) {
        wxKeyEvent e(wxEVT_KEY_DOWN);
        e.m_keyCode = code;
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    };
    auto wheel = [&](int rotation) {
        wxMouseEvent e(wxEVT_MOUSEWHEEL);
        e.m_wheelRotation = rotation;
        e.m_wheelDelta = 120;
        e.SetEventObject(slider);
        slider->GetEventHandler()->ProcessEvent(e);
    };
    const struct {
        const char* what;
        std::function<void()> move;
        int value;
    } rows[] = {
        {"End", [&] { key(WXK_END); }, 15},
        {"Page Up", [&] { key(WXK_PAGEUP); }, 12},
        {"wheel towards the user", [&] { wheel(-120); }, 13},
        {"Home", [&] { key(WXK_HOME); }, 0},
        {"Left at the start", [&] { key(WXK_LEFT); }, 0},
        {"Right", [&] { key(WXK_RIGHT); }, 1},
    };
    for (const auto& row : rows) {
        row.move();
        EXPECT_EQ(slider->GetValue(), row.value) << row.what;
        EXPECT_EQ(pane->State().Slider(), row.value) << row.what;
        EXPECT_EQ(pane->List().Grid()->CellSize().x, row.value * 8 + 68) << row.what;  // box and margin
    }
    pane->OnSetViewMode(kViewDetails);
    EXPECT_FALSE(slider->IsEnabled());
    EXPECT_EQ(slider->GetValue(), 1);
    delete frame;
    EXPECT_EQ(profile.GetInt("Default", "slider0", -1), 1);
}

TEST(ListPane, ClosingDuringAHugeFillWaitsForIt) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    for (int i = 0; i < 20000; ++i) std::ofstream(home / ("f" + std::to_string(i)));
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(500, 400));
    auto* pane = new CListPane(frame, 2, profile, nullptr);
    // The second pane lists the home folder once it is first shown.
    pane->Hide();
    frame->Show();
    EXPECT_EQ(pane->PendingOperations(), 0);
    EXPECT_FALSE(pane->List().HasFolder());
    pane->Show();
    EXPECT_TRUE(pane->List().HasFolder());
    // The fill still runs over the namespace and state of the pane: closing stops and waits for it.
    delete frame;
    EXPECT_EQ(profile.GetInt("Default", "list type1", -1), kViewList);
}

TEST(FileGrid, ClicksKeysAndRubberBandSelect) {
    Fixture f;
    for (int i = 0; i < 6; ++i) Touch(f.dir / ("n" + std::to_string(i)), 1);
    f.list->SetViewMode(kViewIcons);
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    WaitForFill(*f.list);
    CFileGridCtrl& g = *f.list->Grid();
    using Rows = std::vector<size_t>;

    g.ClickRow(1, false, false);
    EXPECT_EQ(g.SelectedRows(), (Rows{1}));
    g.ClickRow(4, false, true);  // Shift: the range from the anchor
    EXPECT_EQ(g.SelectedRows(), (Rows{1, 2, 3, 4}));
    g.ClickRow(2, true, false);  // Ctrl: toggles one row, the rest stay
    EXPECT_EQ(g.SelectedRows(), (Rows{1, 3, 4}));
    EXPECT_EQ(g.Selection(), 1);   // the focused row is no longer selected: the first one is
    g.ClickRow(-1, false, false);  // empty space
    EXPECT_TRUE(g.SelectedRows().empty());

    // The band meets the first two cells of the first line.
    const wxSize cell = g.CellSize();
    g.SelectInRect(wxRect(10, 10, cell.x, 4), false);
    EXPECT_EQ(g.SelectedRows(), (Rows{0, 1}));

    wxKeyEvent ctrlA(wxEVT_KEY_DOWN);
    ctrlA.m_keyCode = 'A';
    ctrlA.SetControlDown(true);
    g.GetEventHandler()->ProcessEvent(ctrlA);
    EXPECT_EQ(g.SelectedRows().size(), f.list->RowCount());

    // A new folder drops the selection with the rows.
    ASSERT_TRUE(f.list->ShowFolder((f.dir / "sub").string()));
    WaitForFill(*f.list);
    EXPECT_EQ(g.SelectedRows(), Rows{});
}

TEST(FileListPrint, PagesOfTheReportColumns) {
    Fixture f;
    for (int i = 0; i < 60; ++i) Touch(f.dir / ("row" + std::to_string(i)), 1);
    f.list->SetViewMode(kViewDetails);
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    WaitForFill(*f.list);

    wxBitmap page(600, 800, 24);
    wxMemoryDC dc(page);
    dc.SetBackground(*wxWHITE_BRUSH);
    dc.Clear();
    CListPrintout printout(*f.list, "Orvix");
    printout.SetDC(&dc);
    printout.SetPPIPrinter(72, 72);
    printout.SetPageSizePixels(600, 800);
    printout.OnPreparePrinting();
    const ListPrintPlan& plan = printout.Plan();
    ASSERT_GT(plan.rowsPerPage, 0);
    EXPECT_EQ(plan.pageCount, static_cast<int>((f.list->RowCount() + plan.rowsPerPage - 1) / plan.rowsPerPage));
    EXPECT_TRUE(printout.HasPage(plan.pageCount));
    EXPECT_FALSE(printout.HasPage(plan.pageCount + 1));
    ASSERT_TRUE(printout.OnPrintPage(1));
    const int lh = std::max(1, static_cast<int>(dc.GetCharHeight()));  // the printout's font is still set
    dc.SelectObject(wxNullBitmap);

    // Ink in the header, the rows and the footer; nothing between the last row and the footer
    // of a full page is required, so only the three bands are checked.
    wxImage img = page.ConvertToImage();
    auto inkInRows = [&](int y0, int y1) {
        for (int y = std::max(0, y0); y < std::min(img.GetHeight(), y1); ++y)
            for (int x = 0; x < img.GetWidth(); ++x)
                if (img.GetRed(x, y) < 128) return true;
        return false;
    };
    EXPECT_TRUE(inkInRows(0, 3 * lh));
    EXPECT_TRUE(inkInRows(5 * lh, 7 * lh));
    EXPECT_TRUE(inkInRows(800 - 3 * lh, 800));
}

TEST(ListPane, BackForwardAndFoldersThatCannotBeShown) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    fs::create_directory(home / "inner");
    Touch(home / "inner" / "deep.txt", 1);
    Touch(home / "plain.txt", 1);
    orv::test::ScratchDir empty;
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 400));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    std::vector<std::string> status;
    pane->onStatusText = [&](const std::string& t) { status.push_back(t); };
    frame->Show();
    WaitForFill(pane->List());
    const std::string start = home.Path().string(), inner = (home / "inner").string();

    ASSERT_TRUE(pane->ShowFolder(inner));
    WaitForFill(pane->List());
    ASSERT_TRUE(pane->ShowFolder(empty.Path().string()));
    WaitForFill(pane->List());
    EXPECT_FALSE(pane->GoForward());
    ASSERT_TRUE(pane->GoBack());
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), inner);
    EXPECT_EQ(pane->List().RowText(0, kColName), "deep.txt");
    ASSERT_TRUE(pane->GoBack());
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), start);
    EXPECT_FALSE(pane->State().CanGoBack());
    EXPECT_EQ(pane->State().History().UsedCount(), 3);  // going back recorded nothing

    // A file or a missing path is refused with a status text; the list stays as it was.
    for (const std::string bad : {(home / "plain.txt").string(), (home / "none").string()}) {
        EXPECT_FALSE(pane->ShowFolder(bad));
        EXPECT_EQ(pane->State().CurrentFolder(), start);
    }
    // A history entry that went away is reported, not shown.
    ASSERT_TRUE(pane->GoForward());
    ASSERT_TRUE(pane->GoForward());
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), empty.Path().string());
    fs::remove_all((home / "inner"));
    ASSERT_TRUE(pane->GoBack());
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), empty.Path().string());
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), FormatNotAFolder(inner));
    EXPECT_NE(status.back().find(inner), std::string::npos);
    delete frame;
}

TEST(ListPane, FolderSourcesOfAFolderThatWentAway) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    for (const char* f : {"gone", "kept", "bar|"}) fs::create_directory(home / f);
    Touch(home / "kept" / "k.txt", 1);
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 400));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    frame->Show();
    WaitForFill(pane->List());
    const std::string gone = (home / "gone").string(), kept = (home / "kept").string();
    ASSERT_TRUE(pane->ShowFolder(gone));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->List().FolderSourceCount(), 1u);
    // The entry names its folders by file URIs: a "|" in a folder's name is no separator.
    EXPECT_EQ(pane->List().FolderPathsText(), "file://" + gone + "|");

    // The folder goes: its sources' visit is recorded, in the address box and the history.
    fs::remove(home / "gone");
    pane->OnShownFolderRemoved();
    const auto& top = pane->State().Addresses().Items().front();
    EXPECT_EQ(top.text, "1 Folder(s)");
    EXPECT_EQ(top.data, "file://" + gone + "|");
    EXPECT_EQ(pane->AddressBox()->GetString(0), "1 Folder(s)");
    ASSERT_TRUE(pane->ShowFolder(kept));
    WaitForFill(pane->List());

    // A list of folder sources shows its first folder that can be shown; a folder whose name
    // ends in "|" is still that folder.
    ASSERT_TRUE(pane->FollowAddress(gone + "|" + home.Path().string() + "|"));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), home.Path().string());
    ASSERT_TRUE(pane->FollowAddress((home / "bar|").string()));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), (home / "bar|").string());
    EXPECT_FALSE(pane->FollowAddress(gone + "|"));
    // Search rows come from no folder source.
    pane->List().BeginSearchRows();
    EXPECT_EQ(pane->List().FolderSourceCount(), 0u);
    EXPECT_EQ(pane->List().FolderPathsText(), "");
    delete frame;
}

// The list toolbar's and the filter bar's buttons send these program commands.
TEST(ListPane, ToolBarCommandsUpLockOpenSelectionAndSearchOptions) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    fs::create_directory(home / "inner");
    Touch(home / "inner" / "deep.txt", 1);
    Touch(home / "inner" / "other.txt", 1);
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 400));
    std::vector<std::string> opened;
    auto* pane =
        new CListPane(frame, 1, profile, [&](const std::string& path, const std::string&) { opened.push_back(path); });
    int lockedCalls = 0;
    pane->onLocked = [&] { ++lockedCalls; };
    frame->Show();
    WaitForFill(pane->List());
    ASSERT_TRUE(pane->ShowFolder((home / "inner").string()));
    WaitForFill(pane->List());
    CFileListView& list = pane->List();

    // Selection buttons: Select All, Clear Selection, Select Marked.
    EXPECT_TRUE(pane->ExecuteListCommand(43933));
    EXPECT_EQ(list.SelectedRows().size(), 2u);
    EXPECT_TRUE(pane->ExecuteListCommand(43945));
    EXPECT_TRUE(list.SelectedRows().empty());
    EXPECT_TRUE(pane->ExecuteListCommand(43939));
    EXPECT_TRUE(list.SelectedRows().empty());

    // Open As Default: the first selected file goes to the viewer.
    list.SetSelectedRows({1}, 1);
    EXPECT_TRUE(pane->ExecuteListCommand(43523));
    EXPECT_EQ(opened, std::vector<std::string>{list.RowFullPath(1)});

    // Lock toggles (with both lists on show), and tells the frame when it locks.
    pane->bothListsShown = [] { return true; };
    EXPECT_TRUE(pane->ExecuteListCommand(9938));
    EXPECT_TRUE(pane->IsLocked());
    EXPECT_TRUE(pane->ExecuteListCommand(9938));
    EXPECT_FALSE(pane->IsLocked());
    EXPECT_EQ(lockedCalls, 1);

    // Exclude Types is refused while every type is listed; Include Folder toggles.
    EXPECT_TRUE(pane->ExecuteListCommand(43825));
    EXPECT_FALSE(pane->State().ExcludeTypes());
    pane->EnterTypeFilter("*.txt");
    EXPECT_TRUE(pane->ExecuteListCommand(43825));
    EXPECT_TRUE(pane->State().ExcludeTypes());
    const bool include = pane->State().IncludeFolders();
    EXPECT_TRUE(pane->ExecuteListCommand(43870));
    EXPECT_NE(pane->State().IncludeFolders(), include);
    // New Folder is refused while folders are not listed.
    if (!pane->State().IncludeFolders()) {
        EXPECT_TRUE(pane->NewFolder().empty());
        pane->ExecuteListCommand(43870);
    }
    pane->EnterTypeFilter("*.*");
    WaitForFill(list);

    // New Folder: made in the folder shown, its row selected and its name edited in place; the
    // next one is numbered.
    pane->OnSetViewMode(kViewDetails);
    WaitForFill(list);
    for (const char* name : {"New Folder", "New Folder (2)"}) {
        EXPECT_TRUE(pane->ExecuteListCommand(43377));
        const std::string made = (home / "inner" / name).string();
        EXPECT_TRUE(fs::is_directory(made));
        for (int i = 0; i < 3000 && !(list.Details()->GetEditControl() && list.SelectedRow() >= 0 &&
                                      list.RowFullPath(size_t(list.SelectedRow())) == made);
             ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        ASSERT_GE(list.SelectedRow(), 0);
        EXPECT_EQ(list.RowFullPath(size_t(list.SelectedRow())), made);
        EXPECT_NE(list.Details()->GetEditControl(), nullptr);
        list.Details()->EndEditLabel(true);
    }

    // Up: the folder above, until the top.
    EXPECT_TRUE(pane->ExecuteListCommand(41778));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), home.Path().string());
    ASSERT_TRUE(pane->ShowFolder("/"));
    WaitForFill(pane->List());
    EXPECT_FALSE(pane->GoUp());
    delete frame;
}

TEST(ListPane, AddressBoxFollowsTypedAndChosenFolders) {
    orv::test::ScratchDir home, other;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    Touch(other / "o.txt", 1);
    Touch(home / "plain.txt", 1);
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 400));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    std::vector<std::string> status;
    pane->onStatusText = [&](const std::string& t) { status.push_back(t); };
    frame->Show();
    WaitForFill(pane->List());
    wxComboBox* box = pane->AddressBox();
    EXPECT_EQ(box->GetValue().utf8_string(), home.Path().string());

    // Enter in the box, with blanks around the path.
    box->ChangeValue(wxString::FromUTF8("  " + other.Path().string() + " "));
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    box->GetEventHandler()->ProcessEvent(enter);
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), other.Path().string());
    EXPECT_EQ(pane->List().RowText(0, kColName), "o.txt");
    ASSERT_EQ(box->GetCount(), 2u);
    EXPECT_EQ(box->GetString(0).utf8_string(), other.Path().string());

    // Choosing the older item goes back there.
    box->SetSelection(1);
    wxCommandEvent chosen(wxEVT_COMBOBOX, box->GetId());
    chosen.SetEventObject(box);
    chosen.SetInt(1);
    box->GetEventHandler()->ProcessEvent(chosen);
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), home.Path().string());

    // A file, a missing path and a bare word are refused; the box shows the folder on show.
    for (const std::string bad : {(home / "plain.txt").string(), (home / "none").string(), std::string("no such")}) {
        box->ChangeValue(wxString::FromUTF8(bad));
        box->GetEventHandler()->ProcessEvent(enter);
        EXPECT_EQ(pane->State().CurrentFolder(), home.Path().string());
        ASSERT_FALSE(status.empty());
        EXPECT_EQ(status.back(), FormatNotAFolder(bad));
        EXPECT_EQ(box->GetValue().utf8_string(), home.Path().string());
    }
    EXPECT_FALSE(pane->FollowAddress("0 Folder(s)"));
    EXPECT_FALSE(pane->FollowAddress("   "));

    delete frame;
    // The box's items come back at the next start.
    EXPECT_EQ(profile.GetString("MyRecent Folder List0", "MyFolder1"), other.Path().string());
}

// A folder whose name is not UTF-8, on show: Enter on the address box as it shows it stays there.
TEST(ListPane, EnterOnTheAddressOfAFolderNotInUtf8StaysThere) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 400));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    std::vector<std::string> status;
    pane->onStatusText = [&](const std::string& t) { status.push_back(t); };
    frame->Show();
    WaitForFill(pane->List());
    wxComboBox* box = pane->AddressBox();
    wxCommandEvent enter(wxEVT_TEXT_ENTER, box->GetId());
    enter.SetEventObject(box);
    const std::filesystem::path latin1 = home / std::string("dossier\xe9");
    std::filesystem::create_directory(latin1);
    Touch(latin1 / "inside.txt", 1);
    ASSERT_TRUE(pane->FollowAddress(latin1.native()));
    WaitForFill(pane->List());
    status.clear();
    box->GetEventHandler()->ProcessEvent(enter);
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().CurrentFolder(), latin1.native());
    EXPECT_EQ(pane->List().RowText(0, kColName), "inside.txt");
    for (const std::string& s : status) EXPECT_NE(s, FormatNotAFolder(latin1.native()));
    delete frame;
}

TEST(ListPane, FilterBarFiltersTheListAndMarksTheCaption) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    Touch(home / "a.png", 1);
    Touch(home / "b.txt", 1);
    Touch(home / "c.bmp", 1);
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(700, 400));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    OpeningFilterGroups groups;
    groups[kImageGroup] = {{"PNG", "*.png", 1}, {"BMP", "*.bmp", 2}};
    pane->typeGroups = [&] { return groups; };
    frame->Show();
    WaitForFill(pane->List());
    EXPECT_EQ(pane->List().RowCount(), 3u);
    EXPECT_EQ(pane->Caption(), home.Path().string());
    EXPECT_TRUE(pane->FilterBar()->IsShown());

    // A group's menu entry, then a second one added with Add Types.
    EXPECT_TRUE(pane->OnCommand(TypeGroupItemCommand(kImageGroup, 0)));
    WaitForFill(pane->List());
    EXPECT_EQ(Names(pane->List()), (std::vector<std::string>{"a.png"}));
    EXPECT_EQ(pane->Caption(), home.Path().string() + " [filtered]");
    EXPECT_EQ(pane->FilterBox()->GetValue().utf8_string(), "*.png");
    EXPECT_TRUE(pane->OnCommand(AddTypesCommand()));
    EXPECT_TRUE(pane->OnCommand(TypeGroupItemCommand(kImageGroup, 1)));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->State().TypeFilter(), "*.png;*.bmp");
    EXPECT_EQ(pane->List().RowCount(), 2u);

    // Typed in the box (in capitals), then chosen again from it, then All File Types.
    pane->FilterBox()->ChangeValue("*.TXT");
    wxCommandEvent enter(wxEVT_TEXT_ENTER, pane->FilterBox()->GetId());
    enter.SetEventObject(pane->FilterBox());
    pane->FilterBox()->GetEventHandler()->ProcessEvent(enter);
    WaitForFill(pane->List());
    EXPECT_EQ(Names(pane->List()), (std::vector<std::string>{"b.txt"}));
    EXPECT_EQ(pane->FilterBox()->GetValue().utf8_string(), "*.txt");
    pane->ChooseTypeFilter(1);  // "*.png;*.bmp"
    WaitForFill(pane->List());
    EXPECT_EQ(pane->List().RowCount(), 2u);
    EXPECT_TRUE(pane->OnCommand(AllTypesCommand()));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->List().RowCount(), 3u);
    EXPECT_EQ(pane->Caption(), home.Path().string());
    // A group's button takes the whole group; the bar hides and comes back.
    EXPECT_TRUE(pane->OnCommand(TypeGroupCommand(kImageGroup)));
    WaitForFill(pane->List());
    EXPECT_EQ(pane->List().RowCount(), 2u);
    EXPECT_TRUE(pane->OnCommand(FilterBarCommand()));
    EXPECT_FALSE(pane->FilterBar()->IsShown());
    delete frame;
    EXPECT_EQ(profile.GetInt("Default", "tool search bar0", -1), 0);
    EXPECT_EQ(profile.GetString("MyRecent Filter List0", "MyFilter"), "*.png;*.bmp;|*.png;*.bmp;");
}

TEST(ListPane, BandArrangementIsKeptAcrossARestart) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    plat::Profile profile;
    auto open = [&](int number) {
        auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(700, 400));
        auto* pane = new CListPane(frame, number, profile, nullptr);
        frame->Show();
        frame->SendSizeEvent();
        pane->Layout();
        return std::make_pair(frame, pane);
    };
    auto [frame, pane] = open(1);
    CListBandBar& bar = pane->BandBar();
    // Each band starts on a row of its own: the filter bar lies below the list toolbar.
    auto toolbarRect = [&](CListPane* p) {
        for (wxWindow* w : p->BandBar().GetChildren())
            if (auto* t = dynamic_cast<wxToolBar*>(w); t && t != p->FilterBar()) return t->GetRect();
        return wxRect();
    };
    EXPECT_GT(pane->FilterBar()->GetRect().y, toolbarRect(pane).y);

    // The filter bar's gripper dropped at the right end of the toolbar's row: it joins that row.
    const wxRect top = toolbarRect(pane);
    bar.DropBand(kFilterBand, wxPoint(bar.GetClientSize().x - 5, top.y + top.height / 2));
    EXPECT_EQ(pane->FilterBar()->GetRect().y, toolbarRect(pane).y);
    EXPECT_GT(pane->FilterBar()->GetRect().x, toolbarRect(pane).x);
    // Dropped where it stands but further left, the band before it (the list toolbar) takes
    // that width and the filter bar the room it leaves.
    const int left = pane->FilterBar()->GetRect().x;
    ASSERT_GT(left, 250);
    bar.DropBand(kFilterBand, wxPoint(left - 100, pane->FilterBar()->GetRect().y + 2));
    const std::vector<BandInfo> arranged = bar.Bands();
    ASSERT_EQ(arranged.front().id, kListToolBand);
    ASSERT_EQ(arranged[1].id, kFilterBand);
    EXPECT_FALSE(arranged[1].style & app::kBandBreak);
    const int toolWidth = arranged.front().cx;
    EXPECT_EQ(toolWidth, left - 100);
    EXPECT_EQ(pane->FilterBar()->GetRect().x, toolWidth + 8);  // after its gripper

    // The frame saves the arrangement when it closes; the next pane 1 comes up the same.
    pane->SaveRebarState();
    const std::string text = profile.GetString("ListRebar10", "RebarStateInfo");
    EXPECT_EQ(text.substr(0, 12), "wID=0000,cx=") << text;
    EXPECT_NE(text.find("\nwID=0004,cx="), std::string::npos) << text;
    delete frame;
    auto [frame2, pane2] = open(1);
    EXPECT_EQ(pane2->BandBar().Bands(), arranged);
    EXPECT_EQ(pane2->FilterBar()->GetRect().y, toolbarRect(pane2).y);
    EXPECT_EQ(pane2->FilterBar()->GetRect().x, toolWidth + 8);
    delete frame2;
    // Pane 2 keeps its own section: it starts with a row per band.
    auto [frame3, pane3] = open(2);
    EXPECT_GT(pane3->FilterBar()->GetRect().y, toolbarRect(pane3).y);
    EXPECT_EQ(pane3->BandSection(), "ListRebar11");
    delete frame3;
}

TEST(FileListView, InvertSelectionAndCellTips) {
    Fixture f;
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    WaitForFill(*f.list);
    // Rows: sub, a.txt, big.bin, medium.png.
    f.list->SetViewMode(kViewDetails);
    wxTheApp->Yield(true);
    CDetailsListCtrl* details = f.list->Details();
    details->SetItemState(1, wxLIST_STATE_SELECTED, wxLIST_STATE_SELECTED);
    ASSERT_TRUE(f.list->InvertSelection());
    std::vector<long> selected;
    for (long i = 0; i < details->GetItemCount(); ++i)
        if (details->GetItemState(i, wxLIST_STATE_SELECTED)) selected.push_back(i);
    EXPECT_EQ(selected, (std::vector<long>{0, 2, 3}));

    // A cell's tip is its whole text; the column is found by its shown span.
    // A height where the list's own hit test finds row 2.
    int y = 0, flags = 0;
    while (y < details->GetClientSize().y && details->HitTest(wxPoint(5, y), flags) != 2) ++y;
    ASSERT_LT(y, details->GetClientSize().y);
    const int nameWidth = details->GetColumnWidth(kColName);
    const wxPoint inName(nameWidth / 2, y);
    EXPECT_EQ(details->CellTipAt(inName).utf8_string(), "big.bin");
    long row = -1;
    int column = -1;
    ASSERT_TRUE(details->HitTestCell(wxPoint(nameWidth + 2, inName.y), row, column));
    EXPECT_EQ(row, 2);
    EXPECT_NE(column, kColName);
    EXPECT_EQ(details->CellTipAt(wxPoint(nameWidth + 2, inName.y)).utf8_string(), f.list->RowText(2, column));
    EXPECT_EQ(details->CellTipAt(wxPoint(5, details->GetClientSize().y - 2)), "");  // below the rows
    // Moving the mouse over a cell sets the tip of the window that draws the rows.
    wxWindow* rows = details->RowWindow();
    ASSERT_NE(rows, nullptr);
    EXPECT_GT(rows->GetSize().y, details->GetClientSize().y / 2);  // the rows, not the header
    wxMouseEvent move(wxEVT_MOTION);
    move.SetPosition(inName);
    move.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(rows->GetToolTipText().utf8_string(), "big.bin");
    // The tip goes when the focus goes (a dialog opened over the list) and when the rows change
    // (the row it named may be gone); the same mouse position sets it again.
    wxFocusEvent lost(wxEVT_KILL_FOCUS);
    lost.SetEventObject(rows);
    rows->GetEventHandler()->ProcessEvent(lost);
    EXPECT_EQ(rows->GetToolTip(), nullptr);
    rows->GetEventHandler()->ProcessEvent(move);
    EXPECT_EQ(rows->GetToolTipText().utf8_string(), "big.bin");
    fs::remove(f.dir / "big.bin");
    f.list->RefreshRows();
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !f.list->IsRefreshing() && f.list->RowCount() == 3; }));
    EXPECT_EQ(rows->GetToolTip(), nullptr);

    // The grid views invert their own marks.
    f.list->SetViewMode(kViewList);
    wxTheApp->Yield(true);
    f.list->Grid()->Select(0);
    ASSERT_TRUE(f.list->InvertSelection());
    EXPECT_EQ(f.list->Grid()->SelectedRows(), (std::vector<size_t>{1, 2}));
    // A name's tip in the grid goes with the rows too.
    f.list->Grid()->SetToolTip("a.txt");
    orv::test::WriteFile(f.dir / "new.txt", "n");
    f.list->RefreshRows();
    ASSERT_TRUE(orv::test::PumpUntil([&] { return !f.list->IsRefreshing() && f.list->RowCount() == 4; }));
    EXPECT_EQ(f.list->Grid()->GetToolTip(), nullptr);

    // An empty list has nothing to invert.
    ASSERT_TRUE(f.list->ShowFolder((f.dir / "sub").string()));
    fs::remove(f.dir / "sub" / "inner.txt");
    ASSERT_TRUE(f.list->ShowFolder((f.dir / "sub").string()));
    WaitForFill(*f.list);
    EXPECT_FALSE(f.list->InvertSelection());
}

// ---- the live list: outside changes, thumbnail cells, closing with work in flight ----

namespace {

// Runs the event loop until `done` holds; false after twenty seconds.
template <typename Pred>
bool PumpUntil(Pred done) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!done()) {
        if (std::chrono::steady_clock::now() > end) return false;
        wxTheApp->ProcessPendingEvents();
        wxTheApp->Yield(true);
        wxMilliSleep(5);
    }
    return true;
}

std::set<std::string> RowNames(CFileListView& list) {
    std::set<std::string> out;
    for (size_t i = 0; i < list.RowCount(); ++i) out.insert(std::string(list.Row(i).Name()));
    return out;
}

bool RunTool(const std::vector<std::string>& argv) { return RunProcess(argv) == 0; }

// The list fixture with the picture types known (the program publishes its opening filters).
struct LiveFixture : Fixture {
    LiveFixture() {
        auto table = std::make_shared<OpeningPatternTable>();
        table->entries = {
            {"*.JPG", img::kTypeJpeg}, {"*.PNG", img::kTypePng}, {"*.GIF", img::kTypeGif}, {"*.BMP", img::kTypeBmp}};
        PublishOpeningPatternTable(table);
        frame->SetSize(900, 700);
    }
    ~LiveFixture() { PublishOpeningPatternTable(nullptr); }
    bool Follows(const fs::path& folder) {
        return PumpUntil([&] { return !list->IsFilling() && !list->IsRefreshing() && RowNames(*list) == LsA(folder); });
    }
};

}  // namespace

TEST(LiveList, RowsFollowOtherProgramsAndTheListsOwnRenameRefreshesNot) {
    LiveFixture f;
    const fs::path shown = f.dir / "shown";
    fs::create_directory(shown);
    f.list->SetViewMode(kViewDetails);
    ASSERT_TRUE(f.list->ShowFolder(shown.string()));
    // An empty folder shown: files copied in appear.
    ASSERT_TRUE(PumpUntil([&] { return !f.list->IsFilling(); }));
    EXPECT_EQ(f.list->RowCount(), 0u);
    test::WriteFile(f.dir / "src.txt", "twelve bytes");
    ASSERT_TRUE(RunTool({"/bin/cp", (f.dir / "src.txt").string(), (shown / "a.txt").string()}));
    ASSERT_TRUE(f.Follows(shown));
    EXPECT_EQ(f.list->Totals().count, 1u);
    EXPECT_EQ(f.list->Totals().totalSize, 12u);

    ASSERT_TRUE(RunTool({"/bin/cp", (f.dir / "src.txt").string(), (shown / "b.txt").string()}));
    ASSERT_TRUE(RunTool({"/bin/mv", (shown / "a.txt").string(), (shown / "c.txt").string()}));
    ASSERT_TRUE(f.Follows(shown));
    ASSERT_TRUE(RunTool({"/bin/rm", (shown / "b.txt").string()}));
    ASSERT_TRUE(f.Follows(shown));
    EXPECT_EQ(f.list->Totals().count, 1u);

    // An editor's save (a new file renamed over the old): still one row, with the new size.
    test::WriteFile(shown / ".c.txt.swp", "a longer text now");
    fs::rename(shown / ".c.txt.swp", shown / "c.txt");
    ASSERT_TRUE(f.Follows(shown));
    ASSERT_TRUE(PumpUntil([&] { return f.list->Totals().totalSize == 17; }));

    // The list's own rename: the change it causes only re-arms the flag.
    f.list->SetRefreshOnChange(false);
    fs::rename(shown / "c.txt", shown / "d.txt");
    ASSERT_TRUE(PumpUntil([&] { return f.list->IsRefreshOnChange(); }));
    EXPECT_EQ(RowNames(*f.list), (std::set<std::string>{"c.txt"}));
    EXPECT_FALSE(f.list->IsRefreshing());
    // The next change refreshes again.
    test::WriteFile(shown / "e.txt", "");
    ASSERT_TRUE(f.Follows(shown));

    // The shown folder deleted: the rows go.
    fs::remove_all(shown);
    ASSERT_TRUE(PumpUntil([&] { return !f.list->IsRefreshing() && f.list->RowCount() == 0; }));
}

TEST(LiveList, ThumbnailCellsGetPicturesOrIconsAndDetailsShowPictureSizes) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    LiveFixture f;
    const fs::path shown = f.dir / "pics";
    fs::create_directory(shown);
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "640x480", "gradient:red-blue", (shown / "a.jpg").string()}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "100x50", "xc:green", (shown / "b.png").string()}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "30x20", "xc:yellow", (shown / "c.gif").string()}));
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "300x300", "xc:blue", (shown / "d.bmp").string()}));
    test::WriteFile(shown / "damaged.jpg", "\xFF\xD8\xFF\xE0 not really");
    test::WriteFile(shown / "notes.txt", "text");
    fs::create_directory(shown / "folder");

    f.list->SetViewMode(kViewThumbnails);
    ASSERT_TRUE(f.list->ShowFolder(shown.string()));
    auto allDone = [&] {
        if (f.list->IsFilling() || f.list->RowCount() != 7) return false;
        f.list->Grid()->Update();  // drawing queues the visible rows
        for (size_t i = 0; i < f.list->RowCount(); ++i) {
            const FileListItem& item = f.list->Row(i);
            if (!item.thumbnail && item.largeIcon < 0) return false;
        }
        return true;
    };
    ASSERT_TRUE(PumpUntil(allDone));
    for (size_t i = 0; i < f.list->RowCount(); ++i) {
        const FileListItem& item = f.list->Row(i);
        const std::string name(item.Name());
        const bool picture = name == "a.jpg" || name == "b.png" || name == "c.gif" || name == "d.bmp";
        EXPECT_EQ(item.thumbnail != nullptr, picture) << name;
        if (name == "a.jpg") {
            EXPECT_EQ(item.thumbWidth, 181u);
            EXPECT_EQ(item.thumbHeight, 136u);
        }
        if (name == "folder" || name == "notes.txt") {
            // Icon cells: a 32 x 32 thumbnail, and no picture size.
            EXPECT_EQ(item.thumbWidth, 32u) << name;
            EXPECT_FALSE(item.pictureSizeRead && item.pictureWidth == 32) << name;
        }
    }

    // Details with the Image Size column: picture sizes as the headers give them.
    f.list->SetViewMode(kViewDetails);
    if (f.list->Details()->GetColumnWidth(kColImageSize) <= 0) f.list->ToggleColumn(kColImageSize);
    f.list->RefreshRows();
    ASSERT_TRUE(PumpUntil([&] {
        for (size_t i = 0; i < f.list->RowCount(); ++i)
            if (f.list->Row(i).Name() == "d.bmp") return f.list->RowText(i, kColImageSize) == "(300,300)";
        return false;
    }));
    for (size_t i = 0; i < f.list->RowCount(); ++i) {
        if (f.list->Row(i).Name() == "a.jpg") {
            EXPECT_EQ(f.list->RowText(i, kColImageSize), "(640,480)");
        }
        if (f.list->Row(i).Name() == "folder") {
            EXPECT_EQ(f.list->RowText(i, kColImageSize), "");
        }
    }
    EXPECT_FALSE(f.list->TotalsTexts().size.empty());
}

// Closing while a fill, a refresh and many picture jobs are in flight: nothing waits on this
// thread, nothing is used after it is freed (the sanitizers watch).
TEST(LiveList, ClosingDuringAFillARefreshAndJobsIsClean) {
    if (!test::HaveTool("/usr/bin/convert")) ORV_SKIP_MISSING() << "ImageMagick missing";
    orv::test::ScratchDir dir;
    ASSERT_TRUE(RunTool({"/usr/bin/convert", "-size", "1200x900", "plasma:", (dir / "p0.jpg").string()}));
    for (int i = 1; i < 60; ++i) fs::copy_file(dir / "p0.jpg", dir / ("p" + std::to_string(i) + ".jpg"));
    for (int round = 0; round < 3; ++round) {
        LiveFixture f;
        f.list->SetViewMode(kViewThumbnails);
        ASSERT_TRUE(f.list->ShowFolder(dir.Path().string()));
        if (round > 0) {
            ASSERT_TRUE(PumpUntil([&] { return !f.list->IsFilling(); }));
            f.list->Grid()->Update();
            wxTheApp->ProcessPendingEvents();
        }
        if (round == 2) {
            f.list->RefreshRows();
            fs::copy_file(dir / "p0.jpg", dir / "late.jpg");
        }
    }
}

namespace {

// The labels of a menu and its submenus, without mnemonics and keys, each with its id.
void MenuLabels(wxMenu& menu, std::vector<std::pair<std::string, int>>& out) {
    for (wxMenuItem* item : menu.GetMenuItems()) {
        if (item->IsSeparator()) continue;
        out.emplace_back(item->GetItemLabelText().utf8_string(), item->GetId());
        if (item->GetSubMenu()) MenuLabels(*item->GetSubMenu(), out);
    }
}

}  // namespace

// The list's empty space offers the list's commands: view and sort, new folder and the desktop's
// templates, selection, paste, refresh, printing and saving the list, the folder's properties.
TEST(ListPane, EmptySpaceMenuOffersTheListCommands) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    orv::test::ScopedEnv noUserDirs("XDG_CONFIG_HOME", (home / "config").string());
    fs::create_directories(home / "Templates");
    orv::test::WriteFile(home / "Templates" / "Letter.txt", "template body\n");
    fs::create_directories(home / "shown");
    Touch(home / "shown" / "a.txt", 1);
    Touch(home / "shown" / "b.txt", 2);
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 400));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    frame->Show();
    const std::string shown = (home / "shown").string();
    ASSERT_TRUE(pane->ShowFolder(shown));
    WaitForFill(pane->List());

    std::vector<std::pair<std::string, int>> labels;
    std::string choose;
    pane->popupMenu = [&](wxMenu& menu, const wxPoint&) {
        labels.clear();
        MenuLabels(menu, labels);
        for (const auto& [label, id] : labels)
            if (label == choose) return id;
        return 0;
    };
    const fs::path listFile = home / "saved" / "list.txt";
    pane->askListFile = [&](std::string& path) {
        path = listFile.string();
        return true;
    };
    auto run = [&](const std::string& label) {
        choose = label;
        const int id = pane->List().backgroundMenu(wxPoint(50, 50));
        WaitForFill(pane->List());
        for (int i = 0; i < 20 && pane->List().IsRefreshing(); ++i) {
            wxTheApp->Yield(true);
            wxMilliSleep(20);
        }
        return id;
    };
    run("");
    std::set<std::string> offered;
    for (const auto& l : labels) offered.insert(l.first);
    for (const char* want :
         {"View", "Sort", "New Folder", "New", "Select All", "Invert Selection", "Paste", "Refresh",
          "Print File List Preview", "Print File List...", "Save File List...", "Properties", "Letter"})
        EXPECT_TRUE(offered.count(want)) << want << " is not in the menu";

    fs::create_directories(listFile.parent_path());
    EXPECT_NE(run("Save File List..."), 0);
    EXPECT_EQ(orv::test::ReadFile(listFile), shown + "\na.txt\nb.txt\n");
    EXPECT_EQ(profile.GetString("List", "Name"), "list.txt");
    EXPECT_EQ(profile.GetString("List", "Dir"), listFile.parent_path().string());

    // The name typed without its extension: the list would go over list.txt, which is asked
    // about first; No keeps the file that is there.
    {
        struct AnswerNo : wxModalDialogHook {
            std::vector<std::string> asked;
            int Enter(wxDialog* dialog) override {
                if (auto* box = dynamic_cast<wxMessageDialog*>(dialog))
                    asked.push_back(box->GetMessage().utf8_string());
                return wxID_NO;
            }
            void Exit(wxDialog*) override {}
        } no;
        no.Register();
        orv::test::WriteFile(listFile, "kept");
        pane->askListFile = [&](std::string& path) {
            path = (listFile.parent_path() / "list").string();
            return true;
        };
        run("Save File List...");
        no.Unregister();
        ASSERT_EQ(no.asked.size(), 1u);
        EXPECT_NE(no.asked[0].find(listFile.string()), std::string::npos) << no.asked[0];
        EXPECT_EQ(orv::test::ReadFile(listFile), "kept");
        EXPECT_FALSE(fs::exists(listFile.parent_path() / "list"));
        pane->askListFile = [&](std::string& path) {
            path = listFile.string();
            return true;
        };
    }

    // A template becomes a new file of the folder, never over an existing one.
    EXPECT_NE(run("Letter"), 0);
    EXPECT_NE(run("Letter"), 0);
    EXPECT_EQ(orv::test::ReadFile(home / "shown" / "Letter.txt"), "template body\n");
    EXPECT_EQ(orv::test::ReadFile(home / "shown" / "Letter (2).txt"), "template body\n");

    // The two new files are rows before the selection is turned over (the folder's watch may
    // bring them a moment later on a busy machine).
    ASSERT_TRUE(PumpUntil(
        [&] { return !pane->List().IsFilling() && !pane->List().IsRefreshing() && pane->List().RowCount() == 4; }));
    pane->List().ClearSelection();
    EXPECT_NE(run("Invert Selection"), 0);
    EXPECT_EQ(pane->List().SelectedRows().size(), pane->List().RowCount());
    delete frame;
}

// Refresh of a folder that was removed while shown goes to the nearest folder above it that is
// still there, and says so; a folder that cannot be read says why instead of showing no rows.
TEST(ListPane, FoldersThatWentOrCannotBeReadAreSaidInWords) {
    orv::test::ScratchDir home;
    orv::test::ScopedEnv env("HOME", home.Path().string());
    fs::create_directories(home / "a" / "b" / "c");
    plat::Profile profile;
    auto* frame = new wxFrame(nullptr, wxID_ANY, "pane", wxPoint(20, 20), wxSize(600, 400));
    auto* pane = new CListPane(frame, 1, profile, nullptr);
    std::vector<std::string> status;
    pane->onStatusText = [&](const std::string& t) { status.push_back(t); };
    frame->Show();
    const std::string deep = (home / "a" / "b" / "c").string(), top = (home / "a").string();
    ASSERT_TRUE(pane->ShowFolder(deep));
    WaitForFill(pane->List());
    fs::remove_all(home / "a" / "b");
    pane->Refresh();
    WaitForFill(pane->List());
    EXPECT_EQ(pane->List().ShownFolderPath(), top);
    ASSERT_FALSE(status.empty());
    EXPECT_EQ(status.back(), "The folder no longer exists, the nearest folder above it is shown: " + deep);

    if (::geteuid() == 0) {
        delete frame;
        ORV_SKIP_FOR_THIS_USER() << "root reads every folder";
    }
    fs::create_directories(home / "locked");
    ASSERT_EQ(::chmod((home / "locked").c_str(), 0), 0);
    pane->ShowFolder((home / "locked").string());
    WaitForFill(pane->List());
    ASSERT_EQ(::chmod((home / "locked").c_str(), 0755), 0);
    ASSERT_FALSE(status.empty());
    EXPECT_NE(status.back().find("No permission to read the folder"), std::string::npos) << status.back();
    delete frame;
}

TEST(ListIcons, FilesOfDifferentKindsShowTheirThemeIcons) {
    // Each row's icon comes from the icon theme's name for its type (the toolkit's own theme is
    // installed with it): text, sound, archive, web page, picture and folder rows all look
    // different, where a list that knew one generic file icon would show five alike.
    const struct {
        const char* name;
        bool folder;
    } rows[] = {{"notes.txt", false}, {"song.mp3", false},  {"pack.zip", false},
                {"page.html", false}, {"photo.png", false}, {"album", true}};
    CListIcons icons;
    std::vector<std::string> pixels;
    for (const auto& r : rows) {
        const wxBitmap& bmp = icons.Get(plat::shell::IconIndexForName(r.name, r.folder), 16);
        ASSERT_TRUE(bmp.IsOk()) << r.name;
        const wxImage img = bmp.ConvertToImage();
        ASSERT_EQ(img.GetSize(), wxSize(16, 16)) << r.name;
        std::string bytes(reinterpret_cast<const char*>(img.GetData()), 16 * 16 * 3);
        if (img.HasAlpha()) bytes.append(reinterpret_cast<const char*>(img.GetAlpha()), 16 * 16);
        pixels.push_back(bytes);
    }
    for (size_t a = 0; a < pixels.size(); ++a)
        for (size_t b = a + 1; b < pixels.size(); ++b)
            EXPECT_NE(pixels[a], pixels[b]) << rows[a].name << " and " << rows[b].name << " show the same icon";
}

// F2 in the Details view on names that are not UTF-8 (and one that is): the in-place box starts
// from the name's bytes (the toolkit's file-name text, never the readable \xE9 text), and a name
// typed around them keeps them on disk; nothing else is made or lost.
TEST(FileListView, AnInPlaceRenameKeepsTheBytesOfTheNameTypedAround) {
    Fixture f;
    const struct {
        const char* what;
        std::string name, typed, result;  // "2" typed after `typed` characters of the box's text
    } rows[] = {
        {"Latin-1", "caf\xe9.jpg", "caf\xe9",
         "caf\xe9"
         "2.jpg"},
        {"a lone continuation byte", "x\x80y.txt", "x\x80y", "x\x80y2.txt"},
        {"UTF-8", "caf\xc3\xa9.png", "caf\xc3\xa9",
         "caf\xc3\xa9"
         "2.png"},
        {"the readable form of a byte", "r\\xE9.txt", "r\\xE9", "r\\xE92.txt"},
    };
    for (const auto& r : rows) Touch(f.dir / r.name, 3);
    ASSERT_TRUE(f.list->ShowFolder(f.dir.Path().string()));
    f.list->SetViewMode(kViewDetails);
    WaitForFill(*f.list);
    for (const auto& r : rows) {
        SCOPED_TRACE(r.what);
        const std::set<std::string> before = [&] {
            std::set<std::string> names;
            for (const auto& e : fs::directory_iterator(f.dir.Path())) names.insert(e.path().filename().native());
            return names;
        }();
        long row = -1;
        for (size_t i = 0; i < f.list->RowCount(); ++i)
            if (f.list->RowName(i) == r.name) row = long(i);
        ASSERT_GE(row, 0);
        wxListCtrl* details = f.list->Details();
        details->SetItemState(row, wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED,
                              wxLIST_STATE_FOCUSED | wxLIST_STATE_SELECTED);
        ASSERT_TRUE(f.list->BeginRename());
        wxTextCtrl* edit = details->GetEditControl();
        ASSERT_NE(edit, nullptr);
        EXPECT_EQ(edit->GetValue(), orv::gui::ToolkitFileName(r.name));
        const wxString start = orv::gui::ToolkitFileName(r.typed);
        edit->SetInsertionPoint(long(start.length()));
        edit->WriteText("2");
        details->EndEditLabel(false);
        for (int i = 0; i < 2000 && !fs::exists(f.dir / r.result); ++i) {
            wxTheApp->ProcessPendingEvents();
            wxTheApp->Yield(true);
            wxMilliSleep(2);
        }
        std::set<std::string> want = before;
        want.erase(r.name);
        want.insert(r.result);
        std::set<std::string> after;
        for (const auto& e : fs::directory_iterator(f.dir.Path())) after.insert(e.path().filename().native());
        EXPECT_EQ(after, want);
        // The row shows its readable text again once the edit is over.
        for (size_t i = 0; i < f.list->RowCount(); ++i)
            if (f.list->RowName(i) == r.result)
                EXPECT_EQ(details->GetItemText(long(i), kColName), orv::gui::ShownText(r.result));
    }
}

// Save File List of a folder holding names that are not UTF-8: each row is written as the file is
// named (its bytes), as the folder line is, never as its readable \xE9 text.
TEST(FileListView, SaveFileListWritesTheNamesBytes) {
    Fixture f;
    const fs::path folder = f.dir / "dossier\xe9";
    fs::create_directory(folder);
    Touch(folder / "caf\xe9.jpg", 3);
    Touch(folder / "plain.txt", 3);
    ASSERT_TRUE(f.list->ShowFolder(folder.string()));
    WaitForFill(*f.list);
    const fs::path saved = f.dir / "list.txt";
    std::string error;
    ASSERT_TRUE(f.list->SaveFileList(saved.string(), &error)) << error;
    std::ifstream in(saved, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("caf\xe9.jpg"), std::string::npos) << text;
    EXPECT_NE(text.find("plain.txt"), std::string::npos) << text;
    EXPECT_NE(text.find(folder.string()), std::string::npos) << text;
    EXPECT_EQ(text.find("\\x"), std::string::npos) << text;
}
